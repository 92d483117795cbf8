// Runs an installed-style program of the build from the tests of tools/.
#pragma once
#include <string>

struct ShellRun {
  int Status = -1;  // the exit status, -1 when the program did not exit by itself
  std::string Out, Err;
};

// Runs a shell command with its standard error kept apart.
ShellRun Shell(const std::string& command);

// The path of zchess-NAME in the build.
std::string ToolPath(const std::string& name);

// The version as the project line of CMakeLists.txt sets it, read apart from the build.
std::string ProjectVersion();
