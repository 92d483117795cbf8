// How a move or a claim ends a game, by the rules and the game's history:
// the same tests for a move typed here and for one that comes from another
// board, so that both boards end a game at the same move in the same way.
#pragma once
#include <optional>

#include "rules/board.h"
#include "store/gameend.h"
#include "store/history.h"

// How a turn's move ended the game, when it did.
struct TurnEnd {
  GameOutcome Outcome;
  GameEnd End;
};

// The note for a game that ends so.
HistoryNote EndNote(const TurnEnd& end);

// The end a move by mover from before to after brings, history being the
// game's before the move: mate, stalemate, then a dead position, the fifth
// time the position stands, or the 150th ply without a capture or pawn move.
std::optional<TurnEnd> EndAfterMove(const ChessBoard& before, const ChessBoard& after, char mover,
                                    const GameHistory& history);

// The draw the player to move may claim in the game as history has it:
// Repetition, FiftyMoves, or None.
GameEnd ClaimableDraw(const GameHistory& history);
GameEnd ClaimableDraw(const HistoryHeader& header);
