// The draw claimed together with the move that brings it (the Laws of Chess,
// 9.2 and 9.3): the player writes down the move he is about to make and
// claims, when that move would make the same position stand for the third
// time, or would complete fifty moves by each side without a capture or a
// pawn move. The move itself is then never played on: the claim ends the game.
#pragma once
#include <cstdint>
#include <vector>

#include "rules/board.h"

enum class MoveClaim { None, Repetition, FiftyMoves };

// What the player to move may claim with the move from..to (promoteTo for a
// pawn reaching its last rank), on board before it. positions holds the
// PositionHash of every position since the last capture or pawn move, oldest
// first, the present one last; halfmoveClock counts the plies since then.
//
// None for an illegal move, and for a move after which the game ends by
// itself, since there is nothing left to claim: a mate, a stalemate, a dead
// position, the fifth time a position stands, the 75th move by each side.
// A repetition goes before the fifty moves when the move gives both.
MoveClaim ClaimWithMove(const ChessBoard& before, int fromFile, int fromRank, int toFile, int toRank,
                        char promoteTo, const std::vector<uint64_t>& positions, int halfmoveClock);
