/*
 * Plays the intended move on a copy of the board and measures the outcome against the repetition
 * and move-count limits. An illegal move, a finished game or a restarted clock returns before
 * anything is hashed. The caller's board and history stay unchanged.
 */
#include "rules/claim.h"

#include <algorithm>

#include "rules/draws.h"
#include "rules/moves.h"

MoveClaim ClaimWithMove(const ChessBoard& before, int fromFile, int fromRank, int toFile, int toRank,
                        char promoteTo, const std::vector<uint64_t>& positions, int halfmoveClock) {
  const char mover = before.At(fromFile, fromRank).Colour();
  if (mover != 'W' && mover != 'B') return MoveClaim::None;
  const char opponent = mover == 'W' ? 'B' : 'W';
  ChessBoard after = before;
  // Committed, because the hash below reads state digits: a king that moves must already have lost
  // its castling rights.
  if (!ValidateMove(after, fromFile, fromRank, toFile, toRank, true, promoteTo)) return MoveClaim::None;
  if (IsCheckmate(after, opponent) || IsStalemate(after, opponent) || IsDeadPosition(after)) return MoveClaim::None;
  // A capture or a pawn move makes every position after it new, and starts
  // the fifty moves again.
  if (ResetsHalfmoveClock(before, fromFile, fromRank, toFile, toRank)) return MoveClaim::None;
  const uint64_t key = PositionHash(after, opponent);
  // The new position is not in positions yet, hence the 1: two earlier matches give 3, a claim.
  const int stood = 1 + static_cast<int>(std::count(positions.begin(), positions.end(), key));
  const int plies = halfmoveClock + 1;
  if (stood >= DrawRepetitions || plies >= SeventyFiveMovePlies) return MoveClaim::None;
  if (stood >= ClaimRepetitions) return MoveClaim::Repetition;
  if (plies >= FiftyMovePlies) return MoveClaim::FiftyMoves;
  return MoveClaim::None;
}
