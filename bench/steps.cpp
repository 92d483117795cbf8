// What it costs to make every step whole after a crash: a stored turn (the
// game record and its history) and a game's end (record, history, both
// scores and the GAMES.PGN entry), each kept as a step (the journal written
// and synced, then the files, synced, then the journal marked done) against
// the same writes made straight to the files, as before there were steps.
// "kept:1 synced:0" is a step without the syncs, to tell the journal's own
// cost from the disk's.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/benchdir.h"
#include "bench/games.h"
#include "platform/step.h"
#include "rules/board.h"
#include "rules/moves.h"
#include "store/gameend.h"
#include "store/games.h"
#include "store/history.h"
#include "store/players.h"

namespace {

constexpr int Games = 5000;

void WriteDataSet() {
  for (int i = 0; i < 50; ++i) FindOrAddPlayer("Player " + std::to_string(i));
  std::vector<uint8_t> all(static_cast<size_t>(Games) * GameRecordSize);
  for (int n = 0; n < Games; ++n) {
    GameRecord g = BenchGame(n);
    if (n == 0) g = GameRecord{g.Board, 0, 0, "", "", 0, 7000000, 1, 2};
    EncodeGameRecord(g, all.data() + static_cast<size_t>(n) * GameRecordSize);
  }
  FILE* f = std::fopen("CGAMES.DAT", "wb");
  std::fwrite(all.data(), 1, all.size(), f);
  std::fclose(f);
}

void Settings(benchmark::State& state) {
  StepsKept = state.range(0) != 0;
  StepSyncs = state.range(1) != 0;
  state.counters["kept"] = static_cast<double>(state.range(0));
  state.counters["synced"] = static_cast<double>(state.range(1));
}

void Restore() {
  StepsKept = true;
  StepSyncs = true;
}

UnderGameLock History() {
  return [](int n, const GameRecord& before, const GameRecord& after) {
    KeepHistoryOrFail(n, before, after, HistoryNote{}, GameTimeStamp());
  };
}

// Game 0's knights go out and back, one move a turn, the history kept with each.
void BM_StoreTurn(benchmark::State& state) {
  BenchDir dir("zc-bench-steps");
  WriteDataSet();
  Settings(state);
  static const char* const moves[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  ChessBoard board;
  SetupBoard(board);
  int16_t number = 0;
  for (auto _ : state) {
    const char* m = moves[number % 4];
    ValidateMove(board, m[0] - 'a' + 1, m[1] - '0', m[2] - 'a' + 1, m[3] - '0', true);
    if (!StoreTurn(0, number, board, static_cast<int16_t>(number + 1), "", "", History())) {
      state.SkipWithError("the turn was not stored");
      break;
    }
    ++number;
  }
  Restore();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreTurn)->ArgNames({"kept", "synced"})->Args({1, 1})->Args({1, 0})->Args({0, 0});

// A mate on game 0's board, scored and archived; the game is set running
// again (outside the timing) before each one.
void BM_GameEnd(benchmark::State& state) {
  BenchDir dir("zc-bench-steps");
  WriteDataSet();
  Settings(state);
  ChessBoard board;
  SetupBoard(board);
  const GameRecord running = ReadGameRecord(0);
  for (auto _ : state) {
    state.PauseTiming();
    const bool kept = StepsKept;
    StepsKept = false;  // the reset is no part of what is measured
    PatchGameRecord(0, [&](GameRecord& g) {
      g = running;
      return true;
    });
    StepsKept = kept;
    state.ResumeTiming();
    if (!EndGame(0, 0, GameOutcome::WhiteWins, &board, History())) {
      state.SkipWithError("the game did not end");
      break;
    }
  }
  Restore();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameEnd)->ArgNames({"kept", "synced"})->Args({1, 1})->Args({1, 0})->Args({0, 0});

}  // namespace

BENCHMARK_MAIN();
