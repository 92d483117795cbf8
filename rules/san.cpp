/*
 * Writes a move in notation and, in the other direction, finds the move that links two positions.
 * MoveSan reads piece, capture and target from the board before the move, then plays it on a copy
 * to learn whether the opponent stands in check or mate. FindMoveBetween works by trial, playing
 * each legal move on a copy until the result equals the second board. Both rely on LegalMoves,
 * MoveSan only to tell like pieces apart.
 */
#include "rules/san.h"

#include <cstdlib>

#include "rules/moves.h"
#include "rules/perft.h"

namespace {

// The file letter, the rank digit, both or neither: what tells this move's
// piece apart from others of its kind that could go to the same square.
std::string Disambiguation(const ChessBoard& board, char side, int fromFile, int fromRank, int toFile,
                           int toRank) {
  const char piece = board.At(fromFile, fromRank).Piece();
  bool rival = false, sameFile = false, sameRank = false;
  // Since these moves are legal, a pinned piece that could otherwise reach the square is no rival.
  for (const PerftMove& m : LegalMoves(board, side)) {
    if (m.ToFile != toFile || m.ToRank != toRank) continue;
    if (m.FromFile == fromFile && m.FromRank == fromRank) continue;
    if (board.At(m.FromFile, m.FromRank).Piece() != piece) continue;
    rival = true;
    sameFile |= m.FromFile == fromFile;
    sameRank |= m.FromRank == fromRank;
  }
  if (!rival) return "";
  const std::string square = SquareName(fromFile, fromRank);
  // The file letter is preferred: knights on b1 and f3 bound for d2 give "b". Rooks on e1 and e3
  // bound for e2 share the file, so the rank "1" decides.
  if (!sameFile) return square.substr(0, 1);
  if (!sameRank) return square.substr(1, 1);
  return square;
}

}  // namespace

std::string SquareName(int file, int rank) {
  return {static_cast<char>('a' + file - 1), static_cast<char>('0' + rank)};
}

std::string MoveSan(const ChessBoard& board, char side, int fromFile, int fromRank, int toFile, int toRank,
                    char promotion) {
  const SquareCode& from = board.At(fromFile, fromRank);
  const SquareCode& to = board.At(toFile, toRank);
  const char piece = from.Piece();
  std::string san;
  // An ordinary king step changes the file by at most one, so two files mean castling.
  if (piece == 'K' && std::abs(toFile - fromFile) == 2) {
    san = toFile > fromFile ? "O-O" : "O-O-O";
  } else if (piece == 'P') {
    const bool capture = fromFile != toFile;  // onto a piece or en passant
    if (capture) san = std::string(1, static_cast<char>('a' + fromFile - 1)) + "x";
    san += SquareName(toFile, toRank);
    if (IsPromotionMove(board, fromFile, fromRank, toFile, toRank))
      san += std::string("=") + (promotion == 'R' || promotion == 'B' || promotion == 'N' ? promotion : 'Q');
  } else {
    san = std::string(1, piece) + Disambiguation(board, side, fromFile, fromRank, toFile, toRank);
    if (!to.Empty() && to.Colour() != side) san += "x";
    san += SquareName(toFile, toRank);
  }
  ChessBoard after = board;
  ValidateMove(after, fromFile, fromRank, toFile, toRank, true, promotion);
  const char other = side == 'W' ? 'B' : 'W';
  if (InCheck(after, other)) san += IsCheckmate(after, other) ? "#" : "+";
  return san;
}

bool FindMoveBetween(const ChessBoard& before, char side, const ChessBoard& after, int& fromFile, int& fromRank,
                     int& toFile, int& toRank, char& promotion) {
  for (const PerftMove& m : LegalMoves(before, side)) {
    const bool promotes = IsPromotionMove(before, m.FromFile, m.FromRank, m.ToFile, m.ToRank);
    for (char piece : {'Q', 'R', 'B', 'N'}) {
      ChessBoard trial = before;
      ValidateMove(trial, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, piece);
      if (trial == after) {
        fromFile = m.FromFile;
        fromRank = m.FromRank;
        toFile = m.ToFile;
        toRank = m.ToRank;
        promotion = promotes ? piece : 0;
        return true;
      }
      // The piece letter matters only to a promotion, so other moves need a single trial.
      if (!promotes) break;
    }
  }
  // The output arguments keep their old values here.
  return false;
}
