// The named settings of Chess.Cfg lines 6 and on, set once at start-up and then
// only read by the screens; each keeps its default (the door as written)
// unless the sysop sets it.
#pragma once
#include "league/settings.h"

struct ChessOptionsRecord {
  int DaysPerMove = 0;               // DaysPerMove=1..365; 0: no time limit
  bool MyMoveFirst = false;          // MyMoveFirst=Yes: games on the caller's move first
  bool StandardCoordinates = false;  // Coordinates=Standard: Black's board keeps real squares
  LeagueSettings League;             // League*=...: the league between boards (league/settings.h)
};
extern ChessOptionsRecord ChessOptions;
