// The settings of Chess.Cfg and the command line, set once at start-up and then
// only read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ChessConfigRecord {
  std::string BoardTitle;    // line 1, at most 255; "The Unknown Board" in a local start
  char NodeChar = 26;        // line 2, first character (26 when the line is missing)
  std::string DropFilePath;  // line 3, any length; empty: the current directory
  int16_t SysopLevel = 0;    // line 5
  bool SysopLevelSet = false;  // line 5 was present and not empty
};

extern ChessConfigRecord ChessConfig;
extern std::string ConfigFileName;
// The program's arguments, without the program name.
extern std::vector<std::string> CommandLine;
