// Sixteen nodes playing at once on one data directory: every node draws its
// menu (a read of the whole CGAMES.DAT) and stores a turn in its own game,
// again and again, with the writers-first turnstile and without it; and the
// same while four more processes hold read locks of 60 ms in turn, the load
// under which plain fcntl locks never let a writer in.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchdir.h"
#include "platform/files.h"
#include "rules/board.h"
#include "store/games.h"

namespace {

constexpr int Nodes = 16;
constexpr int Games = 5000;
constexpr auto RunFor = std::chrono::milliseconds(1500);


void WriteGameFile() {
  ChessBoard board;
  SetupBoard(board);
  std::vector<uint8_t> all(static_cast<size_t>(Games) * GameRecordSize);
  for (int n = 0; n < Games; ++n) {
    GameRecord g;
    g.Board = PackBoard(board);
    g.MoveNumber = 2;
    g.WhitePlayer = static_cast<int16_t>(n % 300);
    g.BlackPlayer = static_cast<int16_t>((n + 1) % 300);
    EncodeGameRecord(g, all.data() + static_cast<size_t>(n) * GameRecordSize);
  }
  FILE* f = std::fopen("CGAMES.DAT", "wb");
  std::fwrite(all.data(), 1, all.size(), f);
  std::fclose(f);
}

// What one node did: stores made, menus read, the longest a store waited for
// its lock (microseconds), and whether a lock was given up (run-time error 5).
struct NodeCounts {
  long Stores = 0, Menus = 0, LongestStoreUs = 0, GaveUp = 0;
};

// A slow reader: read locks of the whole file held for 60 ms, one after the
// other, started 15 ms apart from the other slow readers, until the run ends.
void RunSlowReader(int k) {
  usleep(static_cast<useconds_t>(k * 15000));
  const auto end = std::chrono::steady_clock::now() + RunFor;
  try {
    while (std::chrono::steady_clock::now() < end)
      WithRecordFile("CGAMES.DAT", GameRecordSize, RecordOpen::Existing, [](RecordFile& file) {
        LockWholeFile(file, LockKind::Shared);
        usleep(60000);
      });
  } catch (...) {
  }
}

NodeCounts RunNode(int node) {
  NodeCounts counts;
  ChessBoard board;
  SetupBoard(board);
  const int game = node * (Games / Nodes);
  int16_t move = 2;
  const auto end = std::chrono::steady_clock::now() + RunFor;
  try {
    while (std::chrono::steady_clock::now() < end) {
      ReadAllGames();
      ++counts.Menus;
      auto t0 = std::chrono::steady_clock::now();
      if (StoreTurn(game, move, board, static_cast<int16_t>(move + 1), "", "")) ++move, ++counts.Stores;
      long us = static_cast<long>(
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());
      counts.LongestStoreUs = std::max(counts.LongestStoreUs, us);
    }
  } catch (...) {
    counts.GaveUp = 1;
  }
  return counts;
}

// state.range(0): 1 with the writers-first turnstile, 0 with plain fcntl
// locks; state.range(1): 1 with the four slow readers. A lock is given up
// after 3 s here instead of 30, so that a starved run ends.
void BM_SixteenNodesPlaying(benchmark::State& state) {
  BenchDir dir("zc-bench-lock");
  WriteGameFile();
  WritersFirst = state.range(0) != 0;
  LockWaitMs = 3000;
  const int slowReaders = state.range(1) != 0 ? 4 : 0;
  NodeCounts total;
  double seconds = 0;
  for (auto _ : state) {
    std::vector<std::pair<pid_t, int>> nodes;
    auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> readers;
    for (int k = 0; k < slowReaders; ++k) {
      pid_t pid = fork();
      if (pid == 0) {
        RunSlowReader(k);
        _exit(0);
      }
      readers.push_back(pid);
    }
    for (int node = 0; node < Nodes; ++node) {
      int out[2];
      if (pipe(out) != 0) state.SkipWithError("pipe");
      pid_t pid = fork();
      if (pid == 0) {
        NodeCounts c = RunNode(node);
        ssize_t put = write(out[1], &c, sizeof c);
        _exit(put == sizeof c ? 0 : 1);
      }
      close(out[1]);
      nodes.emplace_back(pid, out[0]);
    }
    for (auto [pid, fd] : nodes) {
      NodeCounts c;
      if (read(fd, &c, sizeof c) == sizeof c) {
        total.Stores += c.Stores;
        total.Menus += c.Menus;
        total.GaveUp += c.GaveUp;
        total.LongestStoreUs = std::max(total.LongestStoreUs, c.LongestStoreUs);
      }
      close(fd);
      int status = 0;
      waitpid(pid, &status, 0);
    }
    for (pid_t pid : readers) waitpid(pid, nullptr, 0);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    seconds += took.count();
  }
  WritersFirst = true;
  LockWaitMs = 30000;
  state.counters["stores_per_s"] = static_cast<double>(total.Stores) / seconds;
  state.counters["menus_per_s"] = static_cast<double>(total.Menus) / seconds;
  state.counters["longest_store_ms"] = static_cast<double>(total.LongestStoreUs) / 1000.0;
  state.counters["nodes_gave_up"] = static_cast<double>(total.GaveUp);
}
BENCHMARK(BM_SixteenNodesPlaying)
    ->ArgNames({"writers_first", "slow_readers"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
