// zchess-perft: counts the move tree of a position with the door's own rules.
//   zchess-perft [--divide] 'FEN' DEPTH
#include <cstdio>
#include <string>
#include <string_view>

#include "rules/fen.h"
#include "rules/perft.h"
#include "session/version.h"

namespace {

// Kept to two digits because ReadDepth takes no more; the usage text and the depth error in main
// repeat the value.
constexpr int kMaxDepth = 20;

const char kUsage[] =
    "Usage: zchess-perft [--divide] FEN DEPTH\n"
    "Counts every line of play of DEPTH half-moves (0 to 20) from the position FEN\n"
    "(one argument, quoted) with Zephyr Chess's rules, each promotion once for\n"
    "every piece it may make, and prints the positions reached with how many are\n"
    "checks, checkmates and stalemates.\n"
    "\n"
    "  --divide       first print each legal move with the positions below it\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

int Fail(const std::string& why) {
  std::fprintf(stderr, "zchess-perft: %s\n", why.c_str());
  return 2;
}

// Help and version go to standard output; a failed write is an error.
int Answer(const std::string& text) {
  // The flush brings out a failure that buffered output would otherwise hide until exit.
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return Fail("cannot write the output");
  return 0;
}

bool ReadDepth(std::string_view text, int& depth) {
  // Two digits at most keep the sum at 99 or below, so it cannot overflow; "007" is turned down
  // for its length.
  if (text.empty() || text.size() > 2) return false;
  depth = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    // "20" gives 2, then 2 * 10 + 0 = 20 and passes; "21" is read too but fails the last test, so
    // depth may be changed even when the result is false.
    depth = depth * 10 + (ch - '0');
  }
  return depth <= kMaxDepth;
}

void PrintCounts(const PerftCounts& c) {
  std::printf("nodes %llu checks %llu mates %llu stalemates %llu\n", static_cast<unsigned long long>(c.Nodes),
              static_cast<unsigned long long>(c.Checks), static_cast<unsigned long long>(c.Mates),
              static_cast<unsigned long long>(c.Stalemates));
}

}  // namespace

int main(int argc, char** argv) {
  // Looked for in every argument before anything is checked, so help is shown even beside a bad
  // FEN or a wrong count.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") return Answer(kUsage);
    if (arg == "-V" || arg == "--version") return Answer("zchess-perft (Zephyr Chess) " + std::string(ProgramVersion) + "\n");
  }
  int arg = 1;
  const bool divide = argc > 1 && std::string_view(argv[1]) == "--divide";
  if (divide) ++arg;
  // Exactly FEN and DEPTH must remain: with --divide argc is 4 and arg 2, without it 3 and 1.
  if (argc - arg != 2) return Fail("usage: zchess-perft [--divide] 'FEN' DEPTH (zchess-perft --help shows more)");
  FenPosition pos;
  std::string error;
  if (!ReadFen(argv[arg], pos, error)) return Fail("bad FEN: " + error);
  int depth = 0;
  if (!ReadDepth(argv[arg + 1], depth)) return Fail("bad depth '" + std::string(argv[arg + 1]) + "' (0 to 20)");

  // At depth 0 there is no first move to divide by, so --divide then prints just the counts.
  if (!divide || depth == 0) {
    PrintCounts(Perft(pos.Board, pos.SideToMove, depth));
    return 0;
  }
  PerftCounts total;
  // The total is added up from the lines, which spares a second walk of the tree.
  for (const PerftDivideLine& line : PerftDivide(pos.Board, pos.SideToMove, depth)) {
    std::printf("%s %llu\n", MoveText(line.Move).c_str(), static_cast<unsigned long long>(line.Counts.Nodes));
    total.Nodes += line.Counts.Nodes;
    total.Checks += line.Counts.Checks;
    total.Mates += line.Counts.Mates;
    total.Stalemates += line.Counts.Stalemates;
  }
  PrintCounts(total);
  return 0;
}
