// The program's version, set once by the build from the CMake project version.
#pragma once
#include <string>

extern const char ProgramVersion[];

// "zchess (Zephyr Chess) 1.2.3": the first line of --version and of each run's debug log.
std::string VersionLine();
