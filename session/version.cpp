/*
 * Joins the version the build supplies to the program's name for display.
 */
#include "session/version.h"

#ifndef ZC_VERSION
#error "ZC_VERSION is set by the build from the CMake project version"
#endif

const char ProgramVersion[] = ZC_VERSION;

std::string VersionLine() { return std::string("zchess (Zephyr Chess) ") + ProgramVersion; }
