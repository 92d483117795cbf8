// Speed of the rules engine: move-tree counts of well-known positions as
// nodes per second, and the end-of-game tests the turn screen runs after
// every move.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "rules/fen.h"
#include "rules/moves.h"
#include "rules/perft.h"

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
// The tricky middlegame tree of the published perft tables (castling, en
// passant and pins within three moves, promotions to every piece from the
// fourth on).
constexpr const char* TrickyFen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
// The published "position 5": a pawn promotes at once, by a capture too.
constexpr const char* PromotionFen = "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8";
// A quiet middlegame (neither mate nor stalemate, so the search runs through
// every piece) and a king-and-pawn ending with few pieces.
constexpr const char* MiddlegameFen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R b KQ -";
constexpr const char* EndgameFen = "8/8/4k3/3p4/3P4/4K3/8/8 w - -";
// The side to move is in check, so the search tries candidates until one
// ends it.
constexpr const char* CheckFen = "4k3/8/8/8/8/8/3q4/R3K3 w Q -";

FenPosition Load(const char* fen) {
  FenPosition pos;
  std::string error;
  if (!ReadFen(fen, pos, error)) {
    std::fprintf(stderr, "bad position %s: %s\n", fen, error.c_str());
    std::abort();
  }
  return pos;
}

void PerftTree(benchmark::State& state, const char* fen, int depth, uint64_t expected) {
  const FenPosition pos = Load(fen);
  uint64_t nodes = 0;
  for (auto _ : state) {
    const PerftCounts counts = Perft(pos.Board, pos.SideToMove, depth);
    if (counts.Nodes != expected) {
      state.SkipWithError("node count differs from the published figure");
      return;
    }
    nodes += counts.Nodes;
  }
  state.counters["nodes/s"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}

void BM_PerftStart5(benchmark::State& state) { PerftTree(state, StartFen, 5, 4865609); }
void BM_PerftTricky3(benchmark::State& state) { PerftTree(state, TrickyFen, 3, 97862); }
void BM_PerftTricky4(benchmark::State& state) { PerftTree(state, TrickyFen, 4, 4085603); }
void BM_PerftPromotion4(benchmark::State& state) { PerftTree(state, PromotionFen, 4, 2103487); }

void EndTest(benchmark::State& state, const char* fen, bool mate) {
  const FenPosition pos = Load(fen);
  for (auto _ : state) {
    const bool answer = mate ? IsCheckmate(pos.Board, pos.SideToMove) : IsStalemate(pos.Board, pos.SideToMove);
    benchmark::DoNotOptimize(answer);
  }
}

void BM_IsCheckmateMiddlegame(benchmark::State& state) { EndTest(state, MiddlegameFen, true); }
void BM_IsCheckmateEndgame(benchmark::State& state) { EndTest(state, EndgameFen, true); }
void BM_IsCheckmateInCheck(benchmark::State& state) { EndTest(state, CheckFen, true); }
void BM_IsStalemateMiddlegame(benchmark::State& state) { EndTest(state, MiddlegameFen, false); }
void BM_IsStalemateEndgame(benchmark::State& state) { EndTest(state, EndgameFen, false); }

}  // namespace

BENCHMARK(BM_PerftStart5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerftTricky3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerftTricky4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerftPromotion4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsCheckmateMiddlegame);
BENCHMARK(BM_IsCheckmateEndgame);
BENCHMARK(BM_IsCheckmateInCheck);
BENCHMARK(BM_IsStalemateMiddlegame);
BENCHMARK(BM_IsStalemateEndgame);

BENCHMARK_MAIN();
