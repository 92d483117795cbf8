// The ways a game ends besides mate and stalemate: resigning, withdrawing an
// open game, a draw agreed or claimed, and the draws the rules make at once;
// with the texts the players see and the menu actions that offer them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/board.h"
#include "screens/gamelist.h"
#include "store/gameend.h"
#include "store/history.h"
#include "store/moveend.h"

// The work under the game's lock that keeps its history (store/games.h).
UnderGameLock KeepHistoryStep(const HistoryNote& note = {});

// The text for the caller playing colour, shown by the run that ended the
// game: the written texts for mate and stalemate (no key read after them, as
// written), the others followed by a key.
void ShowEnd(const TurnEnd& end, char colour);

// Which of the new menu actions apply to the caller's list as the menu shows it.
struct EndActions {
  bool Offer = false;     // a running game of his on his move
  bool Claim = false;     // ... in which the position lets him claim a draw
  bool Resign = false;    // a running game of his
  bool Withdraw = false;  // an open game of his
};
EndActions ActionsFor(const GameList& list, int16_t playerNumber);

// For the game list: the mark of each finished game of the caller's among
// games (index = record number; empty for the others), from the headers of
// their histories alone.
std::vector<std::string> FinishedMarks(const std::vector<GameRecord>& games, int16_t playerNumber);
// The same for some records given with their record numbers (numbers[i] is
// records[i]'s), one mark each: what the menu needs from a file it does not
// decode whole.
std::vector<std::string> FinishedMarksOf(const std::vector<int>& numbers, const std::vector<const GameRecord*>& records,
                                         int16_t playerNumber);

// Menu actions.
void ResignGame(GameList& list, int16_t playerNumber);
void WithdrawGame(GameList& list, int16_t playerNumber);
void ClaimDraw(GameList& list, int16_t playerNumber);
