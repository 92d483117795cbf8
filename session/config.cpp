/*
 * Defines the shared settings globals; ReadChessCfg fills ChessConfig only after parsing succeeds.
 */
#include "session/config.h"

ChessConfigRecord ChessConfig;
std::string ConfigFileName = "Chess.Cfg";
std::vector<std::string> CommandLine;
