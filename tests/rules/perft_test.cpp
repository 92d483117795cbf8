// Move-tree counts against published figures, and the zchess-perft program.
#include "rules/perft.h"
#include "rules/moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>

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

struct ToolRun {
  int Status;
  std::string Out;
};

ToolRun RunPerft(const std::string& args) {
  const std::string cmd = std::string(ZC_BINARY_DIR "/tools/zchess-perft ") + args + " 2>&1";
  ToolRun run{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) run.Out += buf;
  const int status = pclose(p);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(PerftTool, PrintsTheCountsLine) {
  const ToolRun run = RunPerft(std::string("'") + kStart + "' 3");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "nodes 8902 checks 12 mates 0 stalemates 0\n");
  const ToolRun stale = RunPerft("'7k/8/6Q1/8/8/8/8/K7 b - -' 0");
  EXPECT_EQ(stale.Out, "nodes 1 checks 0 mates 0 stalemates 1\n");
  const ToolRun mate = RunPerft("'k7/8/8/8/8/8/PP6/K6q w - -' 0");
  EXPECT_EQ(mate.Out, "nodes 1 checks 1 mates 1 stalemates 0\n");
}

TEST(PerftTool, DividePrintsEachFirstMove) {
  const ToolRun run = RunPerft("--divide '4k3/8/8/8/8/8/4P3/4K3 w - -' 1");
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out,
            "e1d1 1\ne1d2 1\ne1f1 1\ne1f2 1\ne2e3 1\ne2e4 1\nnodes 6 checks 0 mates 0 stalemates 0\n");
}

TEST(PerftTool, BadInputExitsTwo) {
  const char* bad[] = {"'not a position' 2", "'4k3/8/8/8/8/8/8/4K3 w - -' x", "'4k3/8/8/8/8/8/8/4K3 w - -' -1",
                       "'4k3/8/8/8/8/8/8/4K3 w - -'", ""};
  for (const char* args : bad) {
    const ToolRun run = RunPerft(args);
    EXPECT_EQ(run.Status, 2) << args;
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1) << args << ": " << run.Out;
  }
}

}  // namespace
