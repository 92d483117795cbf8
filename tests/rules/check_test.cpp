// InCheck and the CheckLines it leaves: single checks by each kind of piece,
// double checks, and the outward-looking test against the full scan.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "rules/moves.h"
#include "rules/perft.h"
#include "rules_util.h"

std::vector<std::string> MarkedSquares() {
  std::vector<std::string> out;
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r)
      if (CheckLines[f][r]) out.push_back(std::string{char('a' + f - 1), char('0' + r)});
  return out;
}

namespace {

using Squares = std::vector<std::string>;

struct CheckCase {
  const char* Name;
  const char* Fen;
  char Colour;
  bool Check;
  Squares Marked;  // in board order: file by file, rank by rank
};

const std::vector<CheckCase> kCheckCases = {
    {"NoCheck", "4k3/8/8/8/8/8/8/r3K3 w - -", 'B', false, {}},
    {"NoCheckBehindBlocker", "4k3/8/8/8/8/8/8/r1N1K3 w - -", 'W', false, {}},
    {"Pawn", "4k3/8/8/8/8/8/3p4/4K3 w - -", 'W', true, {"d2"}},
    {"PawnBehindDoesNotCheck", "4k3/8/8/8/8/8/8/3pK3 w - -", 'W', false, {}},
    {"WhitePawn", "4k3/3P4/8/8/8/8/8/4K3 b - -", 'B', true, {"d7"}},
    {"WhitePawnAboveDoesNotCheck", "3Pk3/8/8/8/8/8/8/4K3 b - -", 'B', false, {}},
    {"Knight", "4k3/8/8/8/8/3n4/8/4K3 w - -", 'W', true, {"d3"}},
    {"King", "8/8/8/8/8/8/3k4/4K3 w - -", 'W', true, {"d2"}},
    {"Rook", "4k3/8/8/8/8/8/8/r3K3 w - -", 'W', true, {"a1", "b1", "c1", "d1"}},
    {"RookAdjacent", "4k3/8/8/8/8/8/8/3rK3 w - -", 'W', true, {"d1"}},
    {"Bishop", "4k3/8/8/8/1b6/8/8/4K3 w - -", 'W', true, {"b4", "c3", "d2"}},
    {"QueenOnFile", "4k3/8/8/8/4q3/8/8/4K3 w - -", 'W', true, {"e2", "e3", "e4"}},
    {"QueenOnDiagonal", "4k3/8/8/8/7q/8/8/4K3 w - -", 'W', true, {"f2", "g3", "h4"}},
    {"BlackKingByWhiteRook", "4k2R/8/8/8/8/8/8/4K3 b - -", 'B', true, {"f8", "g8", "h8"}},
    // Double checks: pawns, knights and kings are always marked; a slider
    // only when nothing came before it in board order.
    {"RookThenKnight", "4k3/8/8/8/8/3n4/8/r3K3 w - -", 'W', true, {"a1", "b1", "c1", "d1", "d3"}},
    {"KnightThenRook", "4k3/8/8/8/8/3n4/8/4K2r w - -", 'W', true, {"d3"}},
    {"RookThenRook", "k3r3/8/8/8/8/8/8/r3K3 w - -", 'W', true, {"a1", "b1", "c1", "d1"}},
    {"BishopThenPawn", "4k3/8/8/8/1b6/8/5p2/4K3 w - -", 'W', true, {"b4", "c3", "d2", "f2"}},
    {"PawnThenRook", "4k3/8/8/8/8/8/3p4/4K2r w - -", 'W', true, {"d2"}},
    {"QueenThenKnight", "4k3/8/8/q7/8/8/6n1/4K3 w - -", 'W', true, {"a5", "b4", "c3", "d2", "g2"}},
    {"KnightThenQueen", "4k3/8/8/8/8/8/2n5/4K2q w - -", 'W', true, {"c2"}},
    // Hand-edited: two kings of one colour; a bishop marks only its first
    // diagonal, in the order (+1, +1), (-1, +1), ...
    {"BishopSeesTwoKings", "4k3/8/1K3K2/8/3b4/8/8/8 w - -", 'W', true, {"d4", "e5"}},
};

class InCheckCase : public ::testing::TestWithParam<CheckCase> {};

TEST_P(InCheckCase, AnswerAndCheckLines) {
  const CheckCase& c = GetParam();
  const ChessBoard b = BoardOf(c.Fen);
  std::memset(CheckLines, 1, sizeof CheckLines);  // stale flags must be cleared
  EXPECT_EQ(InCheck(b, c.Colour), c.Check);
  EXPECT_EQ(MarkedSquares(), c.Marked);
  std::memset(CheckLines, 1, sizeof CheckLines);
  EXPECT_EQ(InCheckByScan(b, c.Colour), c.Check);
  EXPECT_EQ(MarkedSquares(), c.Marked);
}

INSTANTIATE_TEST_SUITE_P(Rules, InCheckCase, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(InCheck, TestModeRewritesCheckLines) {
  // The trial of Kd1 stands in the rook's line; the flags are those of the trial.
  ChessBoard b = BoardOf("4k3/8/8/8/8/8/8/r3K3 w - -");
  ASSERT_TRUE(InCheck(b, 'W'));
  EXPECT_FALSE(ValidateMove(b, 5, 1, 4, 1, false));
  EXPECT_EQ(MarkedSquares(), (Squares{"a1", "b1", "c1"}));
  EXPECT_TRUE(ValidateMove(b, 5, 1, 5, 2, false));
  EXPECT_EQ(MarkedSquares(), Squares{});
}

void ExpectSameAsScan(const ChessBoard& b, char colour) {
  const bool fast = InCheck(b, colour);
  bool fastLines[9][9];
  std::memcpy(fastLines, CheckLines, sizeof fastLines);
  const bool scan = InCheckByScan(b, colour);
  ASSERT_EQ(fast, scan);
  ASSERT_EQ(std::memcmp(fastLines, CheckLines, sizeof fastLines), 0);
}

// Positions met in play: random games from the test positions.
TEST(InCheck, MatchesTheFullScanInPlayedGames) {
  std::mt19937 rng(20240601);
  const char* starts[] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"};
  int checks = 0;
  for (int game = 0; game < 60; ++game) {
    FenPosition pos = Position(starts[game % 3]);
    char side = pos.SideToMove;
    for (int ply = 0; ply < 80; ++ply) {
      ExpectSameAsScan(pos.Board, 'W');
      ExpectSameAsScan(pos.Board, 'B');
      checks += InCheck(pos.Board, side);
      const std::vector<PerftMove> moves = LegalMoves(pos.Board, side);
      if (moves.empty()) break;
      const PerftMove m = moves[rng() % moves.size()];
      ASSERT_TRUE(ValidateMove(pos.Board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true));
      side = side == 'W' ? 'B' : 'W';
    }
  }
  EXPECT_GT(checks, 20);  // the games did pass through checks
}

// Random boards, several kings of a colour included, many checks from all sides.
TEST(InCheck, MatchesTheFullScanOnRandomBoards) {
  std::mt19937 rng(7);
  const char pieces[] = "PNBRQK";
  for (int n = 0; n < 20000; ++n) {
    ChessBoard b;
    const int count = 2 + int(rng() % 20);
    for (int i = 0; i < count; ++i)
      b.At(1 + int(rng() % 8), 1 + int(rng() % 8)) = MakeSquare(rng() % 2 ? 'W' : 'B', pieces[rng() % 6], '2');
    ExpectSameAsScan(b, 'W');
    ExpectSameAsScan(b, 'B');
  }
}

}  // namespace
