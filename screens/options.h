// The named settings of Chess.Cfg lines 6 and on, set once at start-up and then
// only read by the screens; each keeps its default (the door as written)
// unless the sysop sets it. A caller's own choices (store/callers.h) are made
// over the sysop's for his visit.
#pragma once
#include "league/settings.h"

struct CallerRecord;

struct ChessOptionsRecord {
  int DaysPerMove = 0;               // DaysPerMove=1..365; 0: no time limit
  bool MyMoveFirst = false;          // MyMoveFirst=Yes: games on the caller's move first
  bool StandardCoordinates = false;  // Coordinates=Standard: Black's board keeps real squares
  bool ConfirmMoves = false;         // ConfirmMove=Yes: "Make this move (Y/N) ?" before a move is stored
  int VacationDays = 0;              // VacationDays=1..365: days of holiday a year per caller; 0: none
  LeagueSettings League;             // League*=...: the league between boards (league/settings.h)
};
// The settings the screens follow for this visit's caller.
extern ChessOptionsRecord ChessOptions;
// The sysop's, as read at start-up: every caller's defaults.
extern ChessOptionsRecord BoardOptions;

// The settings for a caller with these choices of his own: the board's where
// he made none (the coordinates, his games on move first, the move's
// confirmation; the rest are the board's alone).
ChessOptionsRecord OptionsFor(const ChessOptionsRecord& board, const CallerRecord& own);
