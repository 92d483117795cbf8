// The game store under load: the menu's scan of a full CGAMES.DAT beside one
// plain read of the whole file, the ranking's read of the scores, and game
// ends recorded by many nodes at once on the same CPLAYER.DAT.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchdir.h"
#include "bench/games.h"
#include "rules/board.h"
#include "store/games.h"
#include "store/players.h"
#include "store/kept.h"
#include "store/scan.h"

namespace {

constexpr int FullGameFile = 32767;


void WriteFullGameFile() {
  std::vector<uint8_t> all(static_cast<size_t>(FullGameFile) * GameRecordSize);
  for (int n = 0; n < FullGameFile; ++n)
    EncodeGameRecord(BenchGame(n), all.data() + static_cast<size_t>(n) * GameRecordSize);
  FILE* f = std::fopen("CGAMES.DAT", "wb");
  std::fwrite(all.data(), 1, all.size(), f);
  std::fclose(f);
}

// The menu's scan of a full file: the caller's games (read whole) and the
// games needing a player, found from the player numbers of every record.
void BM_MenuScanOfFullGameFile(benchmark::State& state) {
  BenchDir dir("zc-bench-store");
  WriteFullGameFile();
  size_t listed = 0;
  for (auto _ : state) {
    ForgetKeptReads();  // the scan itself, never a list kept from the last
    std::vector<ListedGame> games = ScanListedGames(42);
    listed = games.size();
    benchmark::DoNotOptimize(games.data());
  }
  state.counters["records"] = FullGameFile;
  state.counters["listed"] = static_cast<double>(listed);
  state.SetItemsProcessed(state.iterations() * FullGameFile);
}
BENCHMARK(BM_MenuScanOfFullGameFile)->Unit(benchmark::kMillisecond);

// What the menu did before: every record decoded whole, message lines and all.
void BM_DecodeEveryRecordOfFullGameFile(benchmark::State& state) {
  BenchDir dir("zc-bench-store");
  WriteFullGameFile();
  for (auto _ : state) {
    std::vector<GameRecord> games = ReadAllGames();
    benchmark::DoNotOptimize(games.data());
  }
  state.SetItemsProcessed(state.iterations() * FullGameFile);
}
BENCHMARK(BM_DecodeEveryRecordOfFullGameFile)->Unit(benchmark::kMillisecond);

// The yardstick: the whole of CGAMES.DAT read once, with one read call of its
// size into a buffer made beforehand, from the page cache.
void BM_ReadFullGameFileOnce(benchmark::State& state) {
  BenchDir dir("zc-bench-store");
  WriteFullGameFile();
  const size_t size = static_cast<size_t>(FullGameFile) * GameRecordSize;
  std::vector<uint8_t> buffer(size);
  int fd = open("CGAMES.DAT", O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  for (auto _ : state) {
    if (pread(fd, buffer.data(), size, 0) != static_cast<ssize_t>(size)) std::abort();
    benchmark::DoNotOptimize(buffer.data());
  }
  close(fd);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_ReadFullGameFileOnce)->Unit(benchmark::kMillisecond);

// The ranking's read of CPLAYER.DAT: the scores of 10,000 players.
void BM_ScoresOfTenThousandPlayers(benchmark::State& state) {
  BenchDir dir("zc-bench-store");
  std::vector<uint8_t> all(10000 * PlayerRecordSize);
  for (int n = 0; n < 10000; ++n) {
    PlayerRecord p;
    p.PlayerName = "Player " + std::to_string(n);
    p.Score = static_cast<int16_t>(n % 700);
    EncodePlayerRecord(p, all.data() + static_cast<size_t>(n) * PlayerRecordSize);
  }
  FILE* f = std::fopen("CPLAYER.DAT", "wb");
  std::fwrite(all.data(), 1, all.size(), f);
  std::fclose(f);
  for (auto _ : state) {
    int best = 0;
    ScanPlayerScores([&](int, int16_t, int16_t score) { best = std::max<int>(best, score); });
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ScoresOfTenThousandPlayers)->Unit(benchmark::kMicrosecond);

// Choosing a record for a new game in a full file with nothing reusable: the
// scan a start of a game makes before it appends.
void BM_ChooseNewGameRecordInFullFile(benchmark::State& state) {
  BenchDir dir("zc-bench-store");
  WriteFullGameFile();
  for (auto _ : state) benchmark::DoNotOptimize(ChooseNewGameRecord(8000100));
  state.SetItemsProcessed(state.iterations() * FullGameFile);
}
BENCHMARK(BM_ChooseNewGameRecordInFullFile)->Unit(benchmark::kMillisecond);

void WritePlayers(int count) {
  for (int i = 0; i < count; ++i) FindOrAddPlayer("Player " + std::to_string(i));
}

// Game ends of one node alone: open, lock, read two records, write two.
void BM_RecordWinOneNode(benchmark::State& state) {
  BenchDir dir("zc-bench-store");
  WritePlayers(50);
  int k = 0;
  for (auto _ : state) {
    RecordWin(k % 50, (k + 1) % 50);
    ++k;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordWinOneNode);

// Sixteen processes each record state.range(0) game ends on the same players
// at once; the time is the wall time until the last one is done.
void BM_RecordWinSixteenNodes(benchmark::State& state) {
  BenchDir dir("zc-bench-store");
  WritePlayers(50);
  const int nodes = 16;
  const int perNode = static_cast<int>(state.range(0));
  int failed = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    for (int node = 0; node < nodes; ++node) {
      pid_t pid = fork();
      if (pid == 0) {
        int code = 0;
        try {
          for (int k = 0; k < perNode; ++k) RecordWin((node + k) % 4, (node + k + 1) % 4);
        } catch (...) {
          code = 1;
        }
        _exit(code);
      }
      pids.push_back(pid);
    }
    for (pid_t pid : pids) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    seconds += took.count();
  }
  // Wall-clock rate: the parent's own CPU time says nothing about the nodes.
  state.counters["wins_per_s"] = static_cast<double>(nodes) * perNode * state.iterations() / seconds;
  state.counters["failed_nodes"] = failed;
}
BENCHMARK(BM_RecordWinSixteenNodes)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
