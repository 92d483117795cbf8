// The program's version, set once by the build from the CMake project version.
#pragma once
#include <string>

extern const char ProgramVersion[];

// "zchess (Zephyr Chess) 1.2.3": what --version says (the debug log keeps its
// written lines only).
std::string VersionLine();
