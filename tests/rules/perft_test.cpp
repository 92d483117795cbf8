// Move-tree counts against published figures (the program zchess-perft is
// tested in tests/tools/).
#include "rules/perft.h"
#include "rules/moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rules_util.h"

namespace {

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
constexpr const char* kRookEnding = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -";

struct PerftCase {
  const char* Fen;
  int Depth;
  uint64_t Nodes, Checks, Mates;
};

const PerftCase kPerftCases[] = {
    {kStart, 1, 20, 0, 0},          {kStart, 2, 400, 0, 0},       {kStart, 3, 8902, 12, 0},
    {kStart, 4, 197281, 469, 8},    {kKiwipete, 1, 48, 0, 0},     {kKiwipete, 2, 2039, 3, 0},
    {kKiwipete, 3, 97862, 993, 1},  {kRookEnding, 1, 14, 2, 0},   {kRookEnding, 2, 191, 10, 0},
    {kRookEnding, 3, 2812, 267, 0}, {kRookEnding, 4, 43238, 1680, 17},
};

TEST(Perft, PublishedFigures) {
  for (const PerftCase& c : kPerftCases) {
    const FenPosition pos = Position(c.Fen);
    const PerftCounts got = Perft(pos.Board, pos.SideToMove, c.Depth);
    EXPECT_EQ(got.Nodes, c.Nodes) << c.Fen << " depth " << c.Depth;
    EXPECT_EQ(got.Checks, c.Checks) << c.Fen << " depth " << c.Depth;
    EXPECT_EQ(got.Mates, c.Mates) << c.Fen << " depth " << c.Depth;
    EXPECT_EQ(got.Stalemates, 0u) << c.Fen << " depth " << c.Depth;
  }
}

TEST(Perft, DivideSumsToTheWhole) {
  const FenPosition pos = Position(kKiwipete);
  const std::vector<PerftDivideLine> lines = PerftDivide(pos.Board, pos.SideToMove, 2);
  ASSERT_EQ(lines.size(), 48u);
  uint64_t sum = 0;
  bool castles = false;
  for (const PerftDivideLine& l : lines) {
    sum += l.Counts.Nodes;
    castles |= MoveText(l.Move) == "e1g1";
  }
  EXPECT_EQ(sum, 2039u);
  EXPECT_TRUE(castles);
}

TEST(Perft, CountsStalematesAndMatesAtTheLeaves) {
  // Several queen moves leave black stalemated (Qc7, Qb5, ...); the counts
  // must agree with the replies found move by move.
  const FenPosition pos = Position("k7/8/1Q6/8/8/8/8/K7 w - -");
  uint64_t stalemates = 0, mates = 0;
  for (const PerftMove& m : LegalMoves(pos.Board, 'W')) {
    ChessBoard child = pos.Board;
    ASSERT_TRUE(ValidateMove(child, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true));
    const bool none = LegalMoves(child, 'B').empty();
    const bool check = InCheck(child, 'B');
    stalemates += none && !check;
    mates += none && check;
  }
  const PerftCounts got = Perft(pos.Board, 'W', 1);
  EXPECT_GT(stalemates, 0u);
  EXPECT_EQ(got.Stalemates, stalemates);
  EXPECT_EQ(got.Mates, mates);
  EXPECT_EQ(got.Nodes, LegalMoves(pos.Board, 'W').size());
}

TEST(Perft, EveryPromotionPieceCounts) {
  // Position 5 of the published tables: d7xc8 may make any of four pieces.
  const FenPosition pos = Position("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8");
  EXPECT_EQ(Perft(pos.Board, pos.SideToMove, 1).Nodes, 44u);
  EXPECT_EQ(Perft(pos.Board, pos.SideToMove, 2).Nodes, 1486u);
  std::vector<std::string> promotions;
  for (const PerftDivideLine& l : PerftDivide(pos.Board, pos.SideToMove, 1))
    if (l.Move.Promotion) promotions.push_back(MoveText(l.Move));
  EXPECT_EQ(promotions, (std::vector<std::string>{"d7c8q", "d7c8r", "d7c8b", "d7c8n"}));
  // The legal moves name each pair of squares once, as a caller types them.
  const std::vector<PerftMove> legal = LegalMoves(pos.Board, pos.SideToMove);
  EXPECT_EQ(legal.size(), 41u);
  EXPECT_EQ(std::count_if(legal.begin(), legal.end(), [](const PerftMove& m) { return m.Promotion != 0; }), 0);
  // Black's b2 pawn promotes on a1 and b1 at the second ply of position 4.
  const FenPosition four = Position("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1");
  EXPECT_EQ(Perft(four.Board, four.SideToMove, 2).Nodes, 264u);
  EXPECT_EQ(Perft(four.Board, four.SideToMove, 3).Mates, 22u);
}

}  // namespace
