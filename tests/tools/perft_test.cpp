// zchess-perft as a sysop runs it: the published counts of the six standard
// positions of the chessprogramming wiki's "Perft Results" (promotions to
// every piece count, as they do there), the divide listing, the refusals, and
// --help and --version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/tools/tool_run.h"

namespace {

// Negative, so it cannot be mistaken for a published count of 0, which is still compared.
constexpr int64_t kNotPublished = -1;

struct PublishedCount {
  // Only labels a failure; the tool is given Fen and Depth.
  const char* Position;
  const char* Fen;
  int Depth;
  int64_t Nodes, Checks, Mates;  // kNotPublished where the table gives nodes only
};

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Ends after the en passant field, without move counters, so the tool has to accept a FEN of four
// fields as well as one of six.
constexpr const char* kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
constexpr const char* kPosition3 = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -";
constexpr const char* kPosition4 = "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1";
// kPosition4 with the ranks reversed and the colours swapped. Its counts must equal those of
// kPosition4, so a rule that works for one side only shows up as a difference between the two.
constexpr const char* kPosition4Mirrored = "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1";
constexpr const char* kPosition5 = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";
constexpr const char* kPosition6 = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

// Depths of a few seconds in all; the deeper trees are measured by bench-rules.
const PublishedCount kPublished[] = {
    {"Start", kStart, 1, 20, 0, 0},
    {"Start", kStart, 2, 400, 0, 0},
    {"Start", kStart, 3, 8902, 12, 0},
    {"Start", kStart, 4, 197281, 469, 8},
    {"Kiwipete", kKiwipete, 1, 48, 0, 0},
    {"Kiwipete", kKiwipete, 2, 2039, 3, 0},
    {"Kiwipete", kKiwipete, 3, 97862, 993, 1},
    // The first depth with promotions (15,172 of them): queens alone give 4,074,224.
    {"Kiwipete", kKiwipete, 4, 4085603, 25523, 43},
    {"Position3", kPosition3, 1, 14, 2, 0},
    {"Position3", kPosition3, 2, 191, 10, 0},
    {"Position3", kPosition3, 3, 2812, 267, 0},
    {"Position3", kPosition3, 4, 43238, 1680, 17},
    {"Position3", kPosition3, 5, 674624, 52950, 0},
    {"Position4", kPosition4, 1, 6, 0, 0},
    {"Position4", kPosition4, 2, 264, 10, 0},
    {"Position4", kPosition4, 3, 9467, 38, 22},
    {"Position4", kPosition4, 4, 422333, 15492, 5},
    {"Position4Mirrored", kPosition4Mirrored, 1, 6, 0, 0},
    {"Position4Mirrored", kPosition4Mirrored, 2, 264, 10, 0},
    {"Position4Mirrored", kPosition4Mirrored, 3, 9467, 38, 22},
    {"Position4Mirrored", kPosition4Mirrored, 4, 422333, 15492, 5},
    {"Position5", kPosition5, 1, 44, kNotPublished, kNotPublished},
    {"Position5", kPosition5, 2, 1486, kNotPublished, kNotPublished},
    {"Position5", kPosition5, 3, 62379, kNotPublished, kNotPublished},
    {"Position6", kPosition6, 1, 46, kNotPublished, kNotPublished},
    {"Position6", kPosition6, 2, 2079, kNotPublished, kNotPublished},
    {"Position6", kPosition6, 3, 89890, kNotPublished, kNotPublished},
};

// The arguments reach the shell as they are, so a FEN must go through Quoted or carry its own
// quotes.
ShellRun Perft(const std::string& args) { return Shell(ToolPath("perft") + " " + args); }

// The quotes keep the spaces of a FEN from splitting it into several arguments. The text itself
// must hold no single quote.
std::string Quoted(const char* fen) { return std::string("'") + fen + "'"; }

// The four numbers of the tool's closing line.
struct Counts {
  // No real count is -1, so output that could not be read fails the comparison with an expected
  // number instead of passing as zero.
  int64_t Nodes = -1, Checks = -1, Mates = -1, Stalemates = -1;
};

Counts LastLine(const std::string& out) {
  Counts c;
  // Searched from the end, because a divide listing comes before the totals.
  const size_t at = out.rfind("nodes ");
  if (at == std::string::npos) return c;
  long long n, ch, m, s;
  // All four numbers must be read before any is taken over; a partly matching line leaves every
  // field at -1.
  if (std::sscanf(out.c_str() + at, "nodes %lld checks %lld mates %lld stalemates %lld", &n, &ch, &m, &s) == 4)
    c = {n, ch, m, s};
  return c;
}

TEST(PerftTool, PublishedCountsOfTheSixPositions) {
  for (const PublishedCount& p : kPublished) {
    SCOPED_TRACE(std::string(p.Position) + " depth " + std::to_string(p.Depth));
    const ShellRun run = Perft(Quoted(p.Fen) + " " + std::to_string(p.Depth));
    // A failed run ends the whole test here, as its counts would mean nothing.
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const Counts got = LastLine(run.Out);
    EXPECT_EQ(got.Nodes, p.Nodes);
    if (p.Checks != kNotPublished) {
      EXPECT_EQ(got.Checks, p.Checks);
    }
    if (p.Mates != kNotPublished) {
      EXPECT_EQ(got.Mates, p.Mates);
    }
  }
}

TEST(PerftTool, DivideListsEveryPromotionPiece) {
  // Position 5's d7 pawn takes the bishop on c8 and may become any of four pieces.
  const ShellRun run = Perft("--divide " + Quoted(kPosition5) + " 2");
  ASSERT_EQ(run.Status, 0) << run.Err;
  int lines = 0;
  int64_t sum = 0;
  // Takes one line per newline; text after the last newline would not be looked at.
  for (size_t at = 0, end; (end = run.Out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = run.Out.substr(at, end - at);
    // The totals line must stay out of the sums: it would make 45 lines and add its own 1486,
    // giving 2972.
    if (line.rfind("nodes ", 0) == 0) break;
    ++lines;
    sum += std::stoll(line.substr(line.find(' ') + 1));
  }
  // The position's published counts again: 44 moves at depth 1, whose subtrees add up to the 1486
  // nodes of depth 2.
  EXPECT_EQ(lines, 44);
  EXPECT_EQ(sum, 1486);
  EXPECT_EQ(LastLine(run.Out).Nodes, 1486);
  for (const char* move : {"d7c8q ", "d7c8r ", "d7c8b ", "d7c8n "})
    EXPECT_NE(run.Out.find(std::string("\n") + move), std::string::npos) << move << " missing in\n" << run.Out;
  // A bare d7c8 would mean that promotions were listed without their piece.
  EXPECT_EQ(run.Out.find("\nd7c8 "), std::string::npos);
}

TEST(PerftTool, PrintsTheCountsLine) {
  EXPECT_EQ(Perft(Quoted(kStart) + " 3").Out, "nodes 8902 checks 12 mates 0 stalemates 0\n");
  // Depth 0 counts the given position itself as the one node, so these two lines show how it is
  // classed: first a stalemate, then a mate, which counts as a check too.
  EXPECT_EQ(Perft("'7k/8/6Q1/8/8/8/8/K7 b - -' 0").Out, "nodes 1 checks 0 mates 0 stalemates 1\n");
  EXPECT_EQ(Perft("'k7/8/8/8/8/8/PP6/K6q w - -' 0").Out, "nodes 1 checks 1 mates 1 stalemates 0\n");
  // The pawn on e2 blocks its own king, leaving four king moves and two pawn moves, 6 in all.
  EXPECT_EQ(Perft("--divide '4k3/8/8/8/8/8/4P3/4K3 w - -' 1").Out,
            "e1d1 1\ne1d2 1\ne1f1 1\ne1f2 1\ne2e3 1\ne2e4 1\nnodes 6 checks 0 mates 0 stalemates 0\n");
}

TEST(PerftTool, BadInputExitsTwoWithOneLine) {
  // In order: a broken FEN, a depth that is no number, one below zero, one too large, a missing
  // depth, no arguments at all and an unknown option.
  const char* bad[] = {"'not a position' 2", "'4k3/8/8/8/8/8/8/4K3 w - -' x", "'4k3/8/8/8/8/8/8/4K3 w - -' -1",
                       "'4k3/8/8/8/8/8/8/4K3 w - -' 21", "'4k3/8/8/8/8/8/8/4K3 w - -'", "", "--fast x 1"};
  for (const char* args : bad) {
    const ShellRun run = Perft(args);
    EXPECT_EQ(run.Status, 2) << args;
    EXPECT_EQ(run.Out, "") << args;
    // Counting newlines holds the message to exactly one finished line.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << args << ": " << run.Err;
  }
}

TEST(PerftTool, HelpAndVersionOnStandardOutput) {
  // The last case shows that --help wins even after a FEN that would otherwise be refused with
  // status 2.
  for (const char* args : {"--help", "-h", "--divide --help", "'bad fen' 3 --help"}) {
    const ShellRun run = Perft(args);
    EXPECT_EQ(run.Status, 0) << args;
    EXPECT_EQ(run.Err, "") << args;
    EXPECT_EQ(run.Out.rfind("Usage: zchess-perft ", 0), 0u) << args << ": " << run.Out;
  }
  for (const char* args : {"--version", "-V"}) {
    const ShellRun run = Perft(args);
    EXPECT_EQ(run.Status, 0) << args;
    EXPECT_EQ(run.Out, "zchess-perft (Zephyr Chess) " + ProjectVersion() + "\n") << args;
  }
}

}  // namespace
