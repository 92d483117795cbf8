// The game store under load: the menu's scan of a full CGAMES.DAT, and game
// ends recorded by many nodes at once on the same CPLAYER.DAT.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rules/board.h"
#include "store/games.h"
#include "store/players.h"

namespace {

constexpr int FullGameFile = 32767;

// Each benchmark works in a fresh directory of its own under /tmp.
struct BenchDir {
  std::string Path, Old;
  BenchDir() {
    char tmpl[] = "/tmp/zc-bench-store-XXXXXX";
    Path = mkdtemp(tmpl);
    Old = std::filesystem::current_path().string();
    std::filesystem::current_path(Path);
  }
  ~BenchDir() {
    std::filesystem::current_path(Old);
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
};

void WriteFullGameFile() {
  ChessBoard board;
  SetupBoard(board);
  std::vector<uint8_t> all(static_cast<size_t>(FullGameFile) * GameRecordSize);
  for (int n = 0; n < FullGameFile; ++n) {
    GameRecord g;
    g.Board = PackBoard(board);
    g.MoveNumber = static_cast<int16_t>(n % 60);
    g.MessageLine1 = "Your move, and mind the bishop";
    g.WhitePlayer = static_cast<int16_t>(n % 500);
    g.BlackPlayer = n % 7 == 0 ? -1 : static_cast<int16_t>((n + 1) % 500);
    g.FinishedStamp = n % 3 == 0 ? 8000000 : 0;
    EncodeGameRecord(g, all.data() + static_cast<size_t>(n) * GameRecordSize);
  }
  FILE* f = std::fopen("CGAMES.DAT", "wb");
  std::fwrite(all.data(), 1, all.size(), f);
  std::fclose(f);
}

// The menu's two passes over every record: the caller's games with whose move
// it is, then the games needing a player.
void BM_MenuScanOfFullGameFile(benchmark::State& state) {
  BenchDir dir;
  WriteFullGameFile();
  const int16_t me = 42;
  for (auto _ : state) {
    std::vector<GameRecord> games = ReadAllGames();
    int mine = 0, myMove = 0, needing = 0;
    for (const GameRecord& g : games) {
      if (g.WhitePlayer != me && g.BlackPlayer != me) continue;
      ++mine;
      if (g.FinishedStamp != 0) continue;
      int16_t toMove = (g.MoveNumber % 2 != 0) ? g.BlackPlayer : g.WhitePlayer;
      if (toMove == me) ++myMove;
    }
    for (const GameRecord& g : games)
      if ((g.WhitePlayer == -1 || g.BlackPlayer == -1) && g.WhitePlayer != me) ++needing;
    benchmark::DoNotOptimize(mine + myMove + needing);
  }
  state.counters["records"] = FullGameFile;
  state.SetItemsProcessed(state.iterations() * FullGameFile);
}
BENCHMARK(BM_MenuScanOfFullGameFile)->Unit(benchmark::kMillisecond);

// Choosing a record for a new game in a full file with nothing reusable: the
// scan a start of a game makes before it appends.
void BM_ChooseNewGameRecordInFullFile(benchmark::State& state) {
  BenchDir dir;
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
  BenchDir dir;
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
  BenchDir dir;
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
