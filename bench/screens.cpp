// What each screen costs the caller's channel, and how long the main menu
// takes to come back: the door runs in-process against an inherited socket
// (the caller's end read in the background, as a terminal would), on data
// files of 1,000 players and 5,000 or 32,767 games.
//
// Every screen benchmark reports bytes_per_screen, write_calls_per_screen and
// one_call_per_byte (what a driver writing each character on its own would
// make of the same screen: one call per byte).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
#include "platform/step.h"
#include "platform/stop.h"
#include "rules/board.h"
#include "rules/fen.h"
#include "screens/display.h"
#include "screens/rankings.h"
#include "screens/view.h"
#include "session/config.h"
#include "session/menu.h"
#include "store/games.h"
#include "store/history.h"
#include "store/players.h"
#include "store/kept.h"

namespace {

constexpr int Players = BenchPlayers;
constexpr int CallerRecord = 42;  // "Player 42" is the caller in every data set

// The data sets, written once per run in a private directory under /tmp (or,
// for the process figures of tools/bench.sh, in a directory it names).
struct DataSets {
  std::string Root;
  bool Keep = false;
  std::string Games0, Games5000, Games32767, Listed32767, List20, Rank20, Rank10000;
  std::string History5000, History32767;  // the same games with CHISTORY.DAT beside them
  explicit DataSets(const std::string& root);
  ~DataSets() {
    std::error_code ec;
    if (!Keep) std::filesystem::remove_all(Root, ec);
  }
};

void WritePlayerFile(const std::string& dir, int players = Players) {
  std::vector<uint8_t> all(static_cast<size_t>(players) * PlayerRecordSize);
  for (int n = 0; n < players; ++n) {
    PlayerRecord p;
    p.PlayerName = "Player " + std::to_string(n);
    p.GamesPlayed = static_cast<int16_t>(n % 40);
    p.Score = static_cast<int16_t>((n * 37) % 900);
    EncodePlayerRecord(p, all.data() + static_cast<size_t>(n) * PlayerRecordSize);
  }
  WriteFile(dir + "/CPLAYER.DAT", all);
}

// The records of the caller's menu: his games and those waiting for a player.
bool Listed(const GameRecord& g) {
  return g.WhitePlayer == CallerRecord || g.BlackPlayer == CallerRecord ||
         ((g.WhitePlayer == -1 || g.BlackPlayer == -1) && g.WhitePlayer != CallerRecord);
}

// onlyListed keeps just the records the caller's menu shows, in their order:
// the same screen from a file that holds nothing else.
void WriteGameFile(const std::string& dir, int count, bool onlyListed = false) {
  std::vector<uint8_t> all;
  all.reserve(static_cast<size_t>(count) * GameRecordSize);
  for (int n = 0; n < count; ++n) {
    const GameRecord g = BenchGame(n);
    if (onlyListed && !Listed(g)) continue;
    all.resize(all.size() + GameRecordSize);
    EncodeGameRecord(g, all.data() + all.size() - GameRecordSize);
  }
  WriteFile(dir + "/CGAMES.DAT", all);
}

// CHISTORY.DAT beside the games, as long as the game file: a history (ended
// by mate when the game is finished) for every game of the caller's, the
// only records the menu reads; the rest of the file is left sparse.
void WriteHistoryFile(const std::string& dir, int count) {
  FILE* f = std::fopen((dir + "/CHISTORY.DAT").c_str(), "wb");
  if (!f || ftruncate(fileno(f), static_cast<off_t>(count) * static_cast<off_t>(HistoryRecordSize)) != 0) std::abort();
  std::vector<uint8_t> raw(HistoryRecordSize);
  for (int n = 0; n < count; ++n) {
    const GameRecord g = BenchGame(n);
    if (g.WhitePlayer != CallerRecord && g.BlackPlayer != CallerRecord) continue;
    GameHistory h = HistoryFromRecord(g, 7000000);
    if (g.FinishedStamp != 0) {
      h.End = GameEnd::Checkmate;
      h.Result = GameResult::WhiteWon;
    }
    EncodeHistory(h, raw.data());
    if (fseek(f, static_cast<long>(n) * static_cast<long>(HistoryRecordSize), SEEK_SET) != 0 ||
        std::fwrite(raw.data(), 1, raw.size(), f) != raw.size())
      std::abort();
  }
  if (std::fclose(f) != 0) std::abort();
}

// An empty root means a fresh private directory, removed at the end.
DataSets::DataSets(const std::string& root) : Root(root), Keep(!root.empty()) {
  if (Root.empty()) {
    char pattern[] = "/tmp/zc-bench-screens-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      std::abort();
    }
    Root = pattern;
  }
  Games0 = Root + "/g0";
  Games5000 = Root + "/g5000";
  Games32767 = Root + "/g32767";
  Listed32767 = Root + "/listed32767";
  List20 = Root + "/list20";
  Rank20 = Root + "/rank20";
  Rank10000 = Root + "/rank10000";
  struct Set {
    const std::string* Dir;
    int Games, Players;
    bool OnlyListed;
  } sets[] = {{&Games0, 0, Players, false},         {&Games5000, 5000, Players, false},
              {&Games32767, 32767, Players, false}, {&Listed32767, 32767, Players, true},
              {&List20, 20, Players, false},        {&Rank20, 0, 20, false},
              {&Rank10000, 0, 10000, false}};
  for (const Set& set : sets) {
    std::filesystem::create_directories(*set.Dir);
    WritePlayerFile(*set.Dir, set.Players);
    WriteGameFile(*set.Dir, set.Games, set.OnlyListed);
  }
  History5000 = Root + "/g5000h";
  History32767 = Root + "/g32767h";
  for (const auto& [dir, games] : {std::pair<const std::string*, int>{&History5000, 5000}, {&History32767, 32767}}) {
    std::filesystem::create_directories(*dir);
    WritePlayerFile(*dir);
    WriteGameFile(*dir, games);
    WriteHistoryFile(*dir, games);
  }
}

const DataSets& Data() {
  static DataSets sets("");
  return sets;
}

struct Caller : BenchCaller {
  Caller(const std::string& dataDir, bool ansi) : BenchCaller(dataDir, ansi, CallerRecord) {}
};

void Report(benchmark::State& state, const PortCounters& c) {
  double screens = static_cast<double>(state.iterations());
  state.counters["bytes_per_screen"] = static_cast<double>(c.BytesWritten) / screens;
  state.counters["write_calls_per_screen"] = static_cast<double>(c.WriteCalls) / screens;
  state.counters["one_call_per_byte"] = static_cast<double>(c.BytesWritten) / screens;
}

ChessBoard MiddleGame() {
  FenPosition pos;
  std::string error;
  if (!ReadFen("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R b KQ -", pos, error)) std::abort();
  return pos.Board;
}

// One board screen (frame, pieces, side panel) in the style the caller chose.
void BM_BoardScreen(benchmark::State& state) {
  const bool ansi = state.range(0) != 0;
  Caller caller(Data().List20, ansi);
  const ChessBoard board = MiddleGame();
  PortResetStats();
  for (auto _ : state)
    if (!RunScreen(state, [&] { DrawBoard(board, 'W', 17, "Player 42", "Player 7"); })) return;
  Report(state, PortStats());
}
BENCHMARK(BM_BoardScreen)->ArgName("ansi")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A page of the list of all games: 20 lines with scores and the prompt; the
// caller answers with CR, which ends a list of exactly 20.
void BM_ListPageScreen(benchmark::State& state) {
  Caller caller(Data().List20, true);
  PortResetStats();
  for (auto _ : state) {
    caller.Type("\r");
    if (!RunScreen(state, [] { ListAllGames(); })) return;
  }
  Report(state, PortStats());
}
BENCHMARK(BM_ListPageScreen)->Unit(benchmark::kMicrosecond);

const std::string& GamesSet(int games) {
  return games == 0 ? Data().Games0 : games == 5000 ? Data().Games5000 : Data().Games32767;
}

// From the caller's key to the complete menu on his screen, the time a caller
// waits after each action. The menu checks the game file's stamp before every
// display and reads it again when another node wrote since its last scan;
// here nobody did (BM_KeyToMenuAfterWrite has the other case). Its byte
// counts are the menu screen's: clear, title, his games, the games needing
// players, the choices.
void BM_KeyToMenu(benchmark::State& state) {
  const int games = static_cast<int>(state.range(0));
  WaitUntilSettled(GamesSet(games));
  Caller caller(GamesSet(games), true);
  PortResetStats();
  const long scansBefore = KeptListScans.Reads;
  for (auto _ : state) {
    caller.Type("Q");
    if (!RunScreen(state, [] { MainMenu(); })) return;
  }
  state.counters["games"] = games;
  state.counters["players"] = Players;
  state.counters["scans_per_menu"] = static_cast<double>(KeptListScans.Reads - scansBefore) / static_cast<double>(state.iterations());
  Report(state, PortStats());
}
BENCHMARK(BM_KeyToMenu)->ArgName("games")->Arg(0)->Arg(5000)->Arg(32767)->Unit(benchmark::kMillisecond);

// The same menu as before there were steps: no journal to look at when the
// menu starts (every menu of this benchmark is a fresh MainMenu, as every
// caller's first menu is).
void BM_KeyToMenuWithoutSteps(benchmark::State& state) {
  StepsKept = false;
  BM_KeyToMenu(state);
  StepsKept = true;
}
BENCHMARK(BM_KeyToMenuWithoutSteps)->ArgName("games")->Arg(32767)->Unit(benchmark::kMillisecond);

// Types keys at the menu over and over, with record 0 of CGAMES.DAT written
// again (the same bytes) before each time, as another node's store would;
// counter: the list's reads per round.
void KeysAfterWrite(benchmark::State& state, const char* keys, const char* counter) {
  const int games = static_cast<int>(state.range(0));
  Caller caller(GamesSet(games), true);
  const int fd = open((GamesSet(games) + "/CGAMES.DAT").c_str(), O_RDWR);
  uint8_t record[GameRecordSize];
  if (fd < 0 || pread(fd, record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) std::abort();
  PortResetStats();
  const long scansBefore = KeptListScans.Reads;
  for (auto _ : state) {
    state.PauseTiming();
    if (pwrite(fd, record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) std::abort();
    state.ResumeTiming();
    caller.Type(keys);
    if (!RunScreen(state, [] { MainMenu(); })) break;
  }
  close(fd);
  state.counters["games"] = games;
  state.counters[counter] = static_cast<double>(KeptListScans.Reads - scansBefore) / static_cast<double>(state.iterations());
  Report(state, PortStats());
}

// The same menu when another node has written a record since the last one:
// before every key, record 0 is written again (the same bytes, so the screen
// stays the same), and the menu scans the whole file.
void BM_KeyToMenuAfterWrite(benchmark::State& state) { KeysAfterWrite(state, "Q", "scans_per_menu"); }
BENCHMARK(BM_KeyToMenuAfterWrite)->ArgName("games")->Arg(5000)->Arg(32767)->Unit(benchmark::kMillisecond);

// The same with CHISTORY.DAT beside the games: the menu also reads the
// history headers of the caller's finished games (how each ended) and of the
// games on his move (whether he may claim a draw).
void BM_KeyToMenuWithHistory(benchmark::State& state) {
  const int games = static_cast<int>(state.range(0));
  const std::string& dir = games == 5000 ? Data().History5000 : Data().History32767;
  WaitUntilSettled(dir);
  Caller caller(dir, true);
  PortResetStats();
  for (auto _ : state) {
    caller.Type("Q");
    if (!RunScreen(state, [] { MainMenu(); })) return;
  }
  state.counters["games"] = games;
  Report(state, PortStats());
}
BENCHMARK(BM_KeyToMenuWithHistory)->ArgName("games")->Arg(5000)->Arg(32767)->Unit(benchmark::kMillisecond);

// T at the menu, the turn chooser left with Enter (or its notice with a key),
// and the menu again: two menus and a chooser. The chooser works on the list
// as the files hold it when the key is pressed, read again while the menu's
// reads are kept (nobody wrote since), so this costs what two menus and the
// chooser cost.
void BM_TurnChooserRoundTrip(benchmark::State& state) {
  const int games = static_cast<int>(state.range(0));
  WaitUntilSettled(GamesSet(games));
  Caller caller(GamesSet(games), true);
  PortResetStats();
  for (auto _ : state) {
    caller.Type("T\rQ");
    if (!RunScreen(state, [] { MainMenu(); })) return;
  }
  state.counters["games"] = games;
  Report(state, PortStats());
}
BENCHMARK(BM_TurnChooserRoundTrip)->ArgName("games")->Arg(5000)->Arg(32767)->Unit(benchmark::kMillisecond);

// The same when another node has written a record while the menu waited:
// before every T, record 0 is written again (the same bytes), so the list is
// read again for the chooser, and for each menu.
void BM_TurnChooserRoundTripAfterWrite(benchmark::State& state) { KeysAfterWrite(state, "T\rQ", "scans_per_round"); }
BENCHMARK(BM_TurnChooserRoundTripAfterWrite)->ArgName("games")->Arg(5000)->Arg(32767)->Unit(benchmark::kMillisecond);

// The menu of the 32,767-game set from a file holding only the 131 records it
// lists: the same screen, bytes and names, with nothing else to read. The
// difference to BM_KeyToMenu/games:32767 is what the other 32,636 records cost.
void BM_KeyToMenuListedRecordsOnly(benchmark::State& state) {
  WaitUntilSettled(Data().Listed32767);
  Caller caller(Data().Listed32767, true);
  PortResetStats();
  for (auto _ : state) {
    caller.Type("Q");
    if (!RunScreen(state, [] { MainMenu(); })) return;
  }
  Report(state, PortStats());
}
BENCHMARK(BM_KeyToMenuListedRecordsOnly)->Unit(benchmark::kMillisecond);

// The ranking screen, from the caller's key to "Press any key to continue",
// with 20 or 10,000 players in CPLAYER.DAT.
void BM_Ranking(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  const std::string& dir = players == 20 ? Data().Rank20 : Data().Rank10000;
  WaitUntilSettled(dir);
  Caller caller(dir, true);
  PortResetStats();
  for (auto _ : state) {
    caller.Type(" ");
    if (!RunScreen(state, [] { ShowTopScorers(7); })) return;
  }
  state.counters["players"] = players;
  Report(state, PortStats());
}
BENCHMARK(BM_Ranking)->ArgName("players")->Arg(20)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same ranking when a game has ended since the last one (a score changed):
// before every key, player record 0 is written again with the same bytes, and
// the ranking reads every score and its names afresh.
void BM_RankingAfterWrite(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  const std::string& dir = players == 20 ? Data().Rank20 : Data().Rank10000;
  Caller caller(dir, true);
  const int fd = open((dir + "/CPLAYER.DAT").c_str(), O_RDWR);
  uint8_t record[PlayerRecordSize];
  if (fd < 0 || pread(fd, record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) std::abort();
  PortResetStats();
  for (auto _ : state) {
    state.PauseTiming();
    if (pwrite(fd, record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) std::abort();
    state.ResumeTiming();
    caller.Type(" ");
    if (!RunScreen(state, [] { ShowTopScorers(7); })) break;
  }
  close(fd);
  state.counters["players"] = players;
  Report(state, PortStats());
}
BENCHMARK(BM_RankingAfterWrite)->ArgName("players")->Arg(20)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// "--write-data DIR" only writes the data sets into DIR/g0, g5000, g32767,
// listed32767, list20, rank20, rank10000, g5000h and g32767h and ends, so
// that whole-process figures use the same files.
int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-data") {
    DataSets sets(argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
