// A game's moves for the caller to read, and the marks that say how a game
// ended in the lists that show "(Finished)".
#pragma once
#include <string>
#include <vector>

#include "store/games.h"
#include "store/history.h"

// The mark for a finished game in a list, from the side of the caller playing
// colour ('W', 'B', or ' ' for neither): "(Won by mate)", "(He resigned)",
// "(Drawn by agreement)" ... "(Finished)" when the end is not known.
std::string EndMark(GameEnd end, GameResult result, char colour);

// The text of one game's history screen, cut into pages of at most
// HistoryPageRows lines of at most 79 characters: a line of who plays whom,
// then the moves in SAN, three full moves a line, then how the game stands.
constexpr int HistoryPageRows = 21;
std::vector<std::vector<std::string>> HistoryPages(const GameRecord& record, const GameHistory& history,
                                                   const std::string& whiteName, const std::string& blackName);

// Whether any of the games (numbers[i] is records[i]'s) has moves for its
// history screen: a history that follows its record and holds moves. Only
// the headers are read.
bool AnyMovesToShow(const std::vector<int>& numbers, const std::vector<const GameRecord*>& records);

// Shows game n's moves page by page; Q or Escape stops early.
void ShowGameHistory(int n);
// Menu action: asks for a game number (any game may be looked at) and shows it.
void ChooseGameHistory();
