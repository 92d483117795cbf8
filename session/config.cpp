#include "session/config.h"

ChessConfigRecord ChessConfig;
std::string ConfigFileName = "Chess.Cfg";
bool AnsiMode = false;
std::vector<std::string> CommandLine;
ChessOptionsRecord ChessOptions;
