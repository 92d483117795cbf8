// Time per move on the stored games: each game's clock is read from its
// history, started for a game that has none, and a game past its limit is
// ended exactly once, by whichever node sees it first, through the one step
// by which every game ends (store/gameend.h).
#pragma once
#include <cstdint>
#include <vector>

#include "store/callers.h"
#include "store/games.h"
#include "store/history.h"
#include "store/timelimit.h"

// The clock start is kept in the history record's bytes 32-35 (reserved bytes
// before, HistoryHeader::ClockStart): the stamp at which a run
// with a limit first saw the game, 0 before that. A game from before the
// setting thus gets the whole limit from the moment a node with the setting
// first sees it.
int32_t ClockStartOf(const GameHistory& history);

// How time per move applies to one game: the days each of its moves has, and
// whether this board is the one that ends it on time (a league game is ended
// on time only by the board of the player on move).
struct GameClockRule {
  int DaysPerMove = 0;
  bool DecidedHere = true;
};
// The rule for game n given the board's own limit; null: that limit, decided here.
extern GameClockRule (*GameClockRuleHook)(int n, const GameRecord& record, int daysPerMove);
// True when some games may carry a limit of their own (the league's), so that
// a board without a limit of its own still looks at their clocks.
extern bool ClocksPerGame;
// The days per move of game n under the board's own limit, as the rule gives them.
int GameDaysPerMove(int n, const GameRecord& record, int daysPerMove);
void SetClockStart(GameHistory& history, int32_t stamp);

// The stamp the present move's clock runs from: the later of the last move
// (or the start, or the join) and the clock start; 0 when the history is not
// this game's or its clock was never started under a limit.
int32_t ClockStamp(const HistoryHeader& header, const GameRecord& record);

// The minutes since stamp (the clock's start) until now in which the clock of
// the game in record stood still: the holidays of either of its players, from
// book when given (read once for a whole list), else read for the game.
int64_t AwayMinutes(const GameRecord& record, int32_t stamp, int32_t now, const HolidayBook* book = nullptr);
// The book of holidays for the players of the games records (running or not).
HolidayBook HolidaysForGames(const std::vector<const GameRecord*>& records);

// Game n as a screen is about to show it, record and history as just read.
// The time its players were on holiday does not count. A game without a
// clock has it started now; a game past its limit is ended
// (lost on time by the player to move, scored for his opponent; or, open,
// withdrawn on time without a score) and its history marked so. Either way
// record is read again, so it shows the game as it now stands (finished,
// whoever ended it), and the clock returned is that game's.
ClockReading SeeGameClock(int n, GameRecord& record, const HistoryHeader& history, int daysPerMove,
                          const HolidayBook* book = nullptr);
// The same, reading the history's header itself.
ClockReading SeeGameClock(int n, GameRecord& record, int daysPerMove);
// The same for the games numbered, records indexed by record number; the
// headers of their histories are read in one opening of the file.
std::vector<ClockReading> SeeGameClocks(const std::vector<int>& numbers, std::vector<GameRecord>& records,
                                        int daysPerMove);
