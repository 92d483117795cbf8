// Planned replies as the planner sees them (store/plans.h): in a game on his
// opponent's move he plans "if he plays X, I answer Y", pairs or whole lines,
// with a message for the answers, looks at his plan and cancels it, and is
// shown the answers it played. Nothing here is ever shown to the opponent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rules/board.h"
#include "screens/gamelist.h"
#include "store/history.h"
#include "store/plans.h"

// A game of his list in which a plan can wait: running, on his opponent's move.
bool CanPlan(const GameSummary& node, int16_t playerNumber);

// The menu action: chooses such a game and shows its plan, to add lines to,
// give a message or cancel.
void PlanReplies(GameList& list, int16_t playerNumber);

// A line as the planner reads it, from board at moveNumber: "14. Nf3 Nc6
// 15. Bb5 a6", or "14... e5 15. Nf3 Nc6" when black's move comes first.
std::string PlanLineText(const ChessBoard& board, int16_t moveNumber, const PlanLine& line);

// The answers played for the planner in game n that he has not been shown,
// as lines of text (none when there are none); they count as shown once
// taken.
std::vector<std::string> TakePlayedRepliesText(int n, int16_t planner);
