// Move validation: shape and path per piece, then a trial on the board itself
// that is undone unless the move is committed.
#include <algorithm>
#include <cstdlib>

#include "rules/moves.h"
#include "rules/scan.h"

namespace {

inline bool OnBoard(int f, int r) { return f >= 1 && f <= 8 && r >= 1 && r <= 8; }

// After a committed move only the moved piece carries "8" or "9".
void StateSweep(ChessBoard& board, int toFile, int toRank, char newState) {
  rules_scan::SweepLastMoved(board);
  board.At(toFile, toRank).Text[2] = newState;
}

struct MoveParts {
  int FromFile, FromRank, ToFile, ToRank;
  char Colour;
  char NewState = '9';
  bool Promote = false;
  char PromoteTo = 'Q';
  int CapturedFile = 0;  // en passant: file of the pawn taken on the mover's rank
};

// Puts the move on the board, rejects it if it leaves the mover's king
// attacked, and keeps it (finished) only in commit mode.
bool TryMove(ChessBoard& board, const MoveParts& m, bool commit) {
  SquareCode& from = board.At(m.FromFile, m.FromRank);
  SquareCode& to = board.At(m.ToFile, m.ToRank);
  const SquareCode savedFrom = from, savedTo = to;
  SquareCode savedCaptured;
  to = from;
  from = EmptySquare();
  if (m.CapturedFile) {
    savedCaptured = board.At(m.CapturedFile, m.FromRank);
    board.At(m.CapturedFile, m.FromRank) = EmptySquare();
  }
  const bool legal = !InCheck(board, m.Colour);
  if (!legal || !commit) {
    from = savedFrom;
    to = savedTo;
    if (m.CapturedFile) board.At(m.CapturedFile, m.FromRank) = savedCaptured;
    return legal;
  }
  if (m.Promote) to.Text[1] = m.PromoteTo;
  StateSweep(board, m.ToFile, m.ToRank, m.NewState);
  return true;
}

bool PawnMove(ChessBoard& board, MoveParts& m, bool commit) {
  const bool white = m.Colour == 'W';
  const int forward = white ? 1 : -1;
  const int df = std::abs(m.ToFile - m.FromFile);
  const SquareCode& to = board.At(m.ToFile, m.ToRank);
  m.Promote = m.ToRank == (white ? 8 : 1);
  if (df == 1 && m.ToRank == m.FromRank + forward) {
    if (!to.Empty()) return TryMove(board, m, commit);
    if (m.FromRank != (white ? 5 : 4)) return false;
    // Only a pawn of the other side that has just made its double step can be
    // taken in passing (a hand-edited board may hold an own pawn in state "8").
    const SquareCode& passed = board.At(m.ToFile, m.FromRank);
    if (passed.Piece() != 'P' || passed.State() != '8' || passed.Colour() == m.Colour) return false;
    m.CapturedFile = m.ToFile;
    return TryMove(board, m, commit);
  }
  if (df != 0 || !to.Empty()) return false;
  if (m.ToRank == m.FromRank + forward) return TryMove(board, m, commit);
  if (m.FromRank == (white ? 2 : 7) && m.ToRank == m.FromRank + 2 * forward &&
      board.At(m.FromFile, m.FromRank + forward).Empty()) {
    m.NewState = '8';
    return TryMove(board, m, commit);
  }
  return false;
}

// Castling: the king's two-square move along its back rank, with the rook
// jumping over it. The attack tests place the king on each square it crosses.
bool Castle(ChessBoard& board, const MoveParts& m, bool commit) {
  const SquareCode king = board.At(m.FromFile, m.FromRank);
  const int rank = m.FromRank;
  if (king.State() != '1') return false;
  if ((rank != 1 && rank != 8) || m.ToRank != rank || std::abs(m.ToFile - m.FromFile) != 2) return false;
  const int dir = m.ToFile > m.FromFile ? 1 : -1;
  if (m.ToFile != (dir > 0 ? 7 : 3)) return false;
  const int corner = dir > 0 ? 8 : 1;
  for (int f = m.FromFile + dir; f != corner; f += dir)
    if (!board.At(f, rank).Empty()) return false;

  bool attacked = false;
  board.At(m.FromFile, rank) = EmptySquare();
  for (int f = m.FromFile;; f += dir) {
    board.At(f, rank) = king;
    attacked = InCheck(board, m.Colour);
    board.At(f, rank) = EmptySquare();
    if (attacked || f == m.ToFile) break;
  }
  board.At(m.FromFile, rank) = king;
  if (attacked) return false;

  // An unmoved piece in the corner is, in play, the king's own rook; the
  // colour and letter are checked too, as a hand-edited board may hold any
  // piece in state "1" there.
  const SquareCode rook = board.At(corner, rank);
  if (rook.State() != '1' || rook.Colour() != m.Colour || rook.Piece() != 'R') return false;
  if (commit) {
    board.At(m.FromFile, rank) = EmptySquare();
    board.At(corner, rank) = EmptySquare();
    board.At(m.FromFile + dir, rank) = rook;
    board.At(m.ToFile, rank) = king;
    StateSweep(board, m.ToFile, rank, '9');
  }
  return true;
}

}  // namespace

bool StraightPathClear(const ChessBoard& board, int fromFile, int fromRank, int toFile, int toRank) {
  if (!OnBoard(fromFile, fromRank) || !OnBoard(toFile, toRank)) return false;
  if (fromRank == toRank) {
    const int lo = std::min(fromFile, toFile), hi = std::max(fromFile, toFile);
    for (int f = lo + 1; f < hi; ++f)
      if (!board.At(f, fromRank).Empty()) return false;
    return true;
  }
  if (fromFile != toFile) return false;
  const int lo = std::min(fromRank, toRank), hi = std::max(fromRank, toRank);
  for (int r = lo + 1; r < hi; ++r)
    if (!board.At(fromFile, r).Empty()) return false;
  return true;
}

bool DiagonalPathClear(const ChessBoard& board, int fromFile, int fromRank, int toFile, int toRank) {
  if (!OnBoard(fromFile, fromRank) || !OnBoard(toFile, toRank)) return false;
  if (std::abs(toFile - fromFile) != std::abs(toRank - fromRank)) return false;
  const int df = toFile > fromFile ? 1 : -1, dr = toRank > fromRank ? 1 : -1;
  for (int f = fromFile + df, r = fromRank + dr; f != toFile; f += df, r += dr)
    if (!board.At(f, r).Empty()) return false;
  return true;
}

bool IsPromotionMove(const ChessBoard& board, int fromFile, int fromRank, int toFile, int toRank) {
  if (!OnBoard(fromFile, fromRank) || !OnBoard(toFile, toRank)) return false;
  const SquareCode& from = board.At(fromFile, fromRank);
  return from.Piece() == 'P' && toRank == (from.Colour() == 'W' ? 8 : 1);
}

bool ValidateMove(ChessBoard& board, int fromFile, int fromRank, int toFile, int toRank, bool commit,
                  char promoteTo) {
  if (!OnBoard(fromFile, fromRank) || !OnBoard(toFile, toRank)) return false;
  const SquareCode& from = board.At(fromFile, fromRank);
  MoveParts m{fromFile, fromRank, toFile, toRank, from.Colour()};
  if (promoteTo == 'R' || promoteTo == 'B' || promoteTo == 'N') m.PromoteTo = promoteTo;
  if (board.At(toFile, toRank).Colour() == m.Colour) return false;
  const int df = std::abs(toFile - fromFile), dr = std::abs(toRank - fromRank);
  switch (from.Piece()) {
    case 'R':
      if ((df == 0) == (dr == 0) || !StraightPathClear(board, fromFile, fromRank, toFile, toRank)) return false;
      return TryMove(board, m, commit);
    case 'B':
      if (df != dr || !DiagonalPathClear(board, fromFile, fromRank, toFile, toRank)) return false;
      return TryMove(board, m, commit);
    case 'Q':
      if (df == 0 || dr == 0) {
        if (!StraightPathClear(board, fromFile, fromRank, toFile, toRank)) return false;
      } else if (df != dr || !DiagonalPathClear(board, fromFile, fromRank, toFile, toRank)) {
        return false;
      }
      return TryMove(board, m, commit);
    case 'N':
      if (!((df == 1 && dr == 2) || (df == 2 && dr == 1))) return false;
      return TryMove(board, m, commit);
    case 'K':
      if (df <= 1 && dr <= 1) return TryMove(board, m, commit);
      return Castle(board, m, commit);
    case 'P': return PawnMove(board, m, commit);
    default: return false;
  }
}
