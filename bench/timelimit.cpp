// What a time limit per move costs the caller's wait for the menu: key to the
// complete menu at 32,767 games and 1,000 players, with DaysPerMove=7 beside
// the same files without a limit. Under a limit the menu reads the history of
// every game it shows (the caller's own and those needing players) to see its
// clock; the histories are in place, every clock running, as on a board that
// has had the setting for a while.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchdir.h"
#include "bench/caller.h"
#include "bench/games.h"
#include "door/bbs/session.h"
#include "door/term/reset.h"
#include "platform/clock.h"
#include "platform/port.h"
#include "platform/stop.h"
#include "rules/board.h"
#include "screens/options.h"
#include "session/config.h"
#include "session/menu.h"
#include "store/gameclock.h"
#include "store/games.h"
#include "store/history.h"
#include "store/players.h"

namespace {

constexpr int Players = BenchPlayers;
constexpr int Games = 32767;
constexpr int CallerRecord = 42;
const ClockTime Today{2026, 12, 22, 9, 30, 0};

// The game file of the screen benchmark: games spread evenly over the players,
// one in 500 waiting for black, one in 3 finished.
std::vector<GameRecord> MakeGames() {
  std::vector<GameRecord> games;
  for (int n = 0; n < Games; ++n) games.push_back(BenchGame(n));
  return games;
}

// The data directory, written once: players, games, and a CHISTORY.DAT of a
// record for every game, those the caller's menu shows holding a running clock
// (the others empty, as a sparse file).
struct DataSet {
  std::string Dir;
  DataSet() {
    char pattern[] = "/tmp/zc-bench-timelimit-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    Dir = pattern;
    std::vector<uint8_t> players(static_cast<size_t>(Players) * PlayerRecordSize);
    for (int n = 0; n < Players; ++n) {
      PlayerRecord p;
      p.PlayerName = "Player " + std::to_string(n);
      EncodePlayerRecord(p, players.data() + static_cast<size_t>(n) * PlayerRecordSize);
    }
    WriteFile(Dir + "/CPLAYER.DAT", players);
    const std::vector<GameRecord> games = MakeGames();
    std::vector<uint8_t> raw(games.size() * GameRecordSize);
    for (size_t n = 0; n < games.size(); ++n) EncodeGameRecord(games[n], raw.data() + n * GameRecordSize);
    WriteFile(Dir + "/CGAMES.DAT", raw);
    SetTestClock(&Today);
    const int32_t now = GameTimeStamp();
    int fd = open((Dir + "/CHISTORY.DAT").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(Games) * static_cast<off_t>(HistoryRecordSize)) != 0)
      std::abort();
    std::vector<uint8_t> record(HistoryRecordSize);
    for (int n = 0; n < Games; ++n) {
      const GameRecord& g = games[static_cast<size_t>(n)];
      bool shown = g.WhitePlayer == CallerRecord || g.BlackPlayer == CallerRecord || g.BlackPlayer == -1;
      if (!shown || g.FinishedStamp != 0) continue;
      GameHistory h = HistoryFromRecord(g, now - 1440);  // each last moved a day ago
      SetClockStart(h, now - 30 * 1440);
      EncodeHistory(h, record.data());
      if (pwrite(fd, record.data(), record.size(), static_cast<off_t>(n) * static_cast<off_t>(HistoryRecordSize)) !=
          static_cast<ssize_t>(record.size()))
        std::abort();
    }
    close(fd);
  }
  ~DataSet() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
};

const DataSet& Data() {
  static DataSet set;
  return set;
}

// The caller's end of an inherited socket; a thread reads all the door sends.
struct Caller : BenchCaller {
  explicit Caller(const std::string& dataDir) : BenchCaller(dataDir, true, CallerRecord, &Today) {}
};

// From the caller's key to the complete menu, with days per move (0: none).
void BM_KeyToMenuTimeLimit(benchmark::State& state) {
  WaitUntilSettled(Data().Dir);
  Caller caller(Data().Dir);
  ChessOptions = ChessOptionsRecord{};
  ChessOptions.DaysPerMove = static_cast<int>(state.range(0));
  // The figure is the steady state: every clock the menu reads is running.
  std::vector<GameRecord> games = ReadAllGames();
  for (int n = 0; n < Games; ++n) {
    GameRecord& g = games[static_cast<size_t>(n)];
    if (ChessOptions.DaysPerMove > 0 && g.FinishedStamp == 0 && (g.WhitePlayer == CallerRecord || g.BlackPlayer == -1) &&
        SeeGameClock(n, g, ChessOptions.DaysPerMove).Verdict != ClockVerdict::Running) {
      state.SkipWithError("a clock of the data set is not running");
      return;
    }
  }
  for (auto _ : state) {
    caller.Type("Q");
    if (!RunScreen(state, [] { MainMenu(); })) return;
  }
  state.counters["games"] = Games;
  state.counters["players"] = Players;
}
BENCHMARK(BM_KeyToMenuTimeLimit)->ArgName("days")->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
