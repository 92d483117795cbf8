/*
 * Helpers for tests that run built programs: Shell collects a command's output and exit status,
 * ToolPath finds a program, ProjectVersion reads the version from the source tree.
 */
#include "tests/tools/tool_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "tests/support/door_test.h"

ShellRun Shell(const std::string& command) {
  // The process id keeps test processes running side by side from overwriting each other's file.
  const std::string errFile = std::filesystem::temp_directory_path() / ("zc-tool-err-" + std::to_string(getpid()));
  ShellRun run;
  FILE* p = popen((command + " 2>" + errFile).c_str(), "r");
  if (!p) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.Out.append(buf, n);
  // pclose waits for the command to end, so errFile is complete before it is read.
  const int status = pclose(p);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Err = ReadWholeFile(errFile);
  std::filesystem::remove(errFile);
  return run;
}

std::string ToolPath(const std::string& name) { return ZC_BINARY_DIR "/tools/zchess-" + name; }

std::string ProjectVersion() {
  const std::string cmake = ReadWholeFile(std::string(ZC_SOURCE_DIR) + "/CMakeLists.txt");
  std::smatch m;
  if (!std::regex_search(cmake, m, std::regex(R"(project\(ZephyrChess VERSION ([0-9]+\.[0-9]+\.[0-9]+))")))
    return "(no version in CMakeLists.txt)";
  return m[1];
}
