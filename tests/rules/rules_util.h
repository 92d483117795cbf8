// Helpers shared by the rules tests: positions from FEN, squares by name.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/board.h"
#include "rules/fen.h"

struct Sq {
  int File, Rank;
};

// "e2" -> {5, 2}.
inline Sq ParseSq(const std::string& name) { return Sq{name[0] - 'a' + 1, name[1] - '0'}; }

inline FenPosition Position(const std::string& fen) {
  FenPosition pos;
  std::string error;
  EXPECT_TRUE(ReadFen(fen, pos, error)) << fen << ": " << error;
  return pos;
}

inline ChessBoard BoardOf(const std::string& fen) { return Position(fen).Board; }

inline std::string TextAt(const ChessBoard& b, const std::string& name) {
  const Sq s = ParseSq(name);
  return b.At(s.File, s.Rank).Str();
}

// Squares whose state digit marks the piece that moved last.
inline int LastMovedCount(const ChessBoard& b) {
  int n = 0;
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) n += b.At(f, r).State() == '8' || b.At(f, r).State() == '9';
  return n;
}

// The squares set in CheckLines, by name, in board order.
std::vector<std::string> MarkedSquares();
