// What the league costs: applying 10,000 events from another board (each one
// step of its own, synced to the disk as the door syncs it, and once more
// without the syncs), and the door's
// first menu on a board in a league against the same files without one.
//
// BM_ApplyEvents plays 500 league games between two boards in this process,
// all at once move by move: board A opens them, board B's callers join, and
// the two play the same 19 plies in every game. Each round, one board's
// local moves and the making of its file are left out of the figure; what is
// timed is the other board's league step that reads the file, applies every
// event in it and writes the acknowledgements back. 500 x (OPEN, JOIN,
// JOINED, 17 moves) = 10,000 events, acknowledgements not counted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/benchdir.h"
#include "bench/caller.h"
#include "bench/games.h"
#include "league/apply.h"
#include "league/bso.h"
#include "league/log.h"
#include "league/outgoing.h"
#include "league/records.h"
#include "league/settings.h"
#include "league/sync.h"
#include "platform/step.h"
#include "platform/stop.h"
#include "rules/board.h"
#include "rules/moves.h"
#include "session/menu.h"
#include "store/gameclock.h"
#include "store/games.h"
#include "store/history.h"
#include "store/moveend.h"
#include "store/players.h"

namespace fs = std::filesystem;

namespace {

constexpr int LeagueGames = 500;
// A Ruy Lopez to white's tenth move: no capture, no repetition, no end.
const char* const Line[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7",
                            "f1e1", "b7b5", "a4b3", "d7d6", "c2c3", "e8g8", "h2h3", "c6b8", "d2d4"};
constexpr int Plies = sizeof Line / sizeof Line[0];

struct Board {
  std::string Data, Inbound, Outbound;
  LeagueSettings Settings;
};

Board MakeBoard(const std::string& root, const char* address) {
  Board b;
  b.Data = root + "/data";
  b.Inbound = root + "/inbound";
  b.Outbound = root + "/outbound";
  for (const std::string& d : {b.Data, b.Inbound, b.Outbound}) fs::create_directories(d);
  ParseFtnAddress(address, b.Settings.Address);
  b.Settings.Inbound = b.Inbound;
  b.Settings.Outbound = b.Outbound;
  return b;
}

void AddPeer(Board& b, const char* address, const char* name) {
  LeaguePeer p;
  ParseFtnAddress(address, p.Address);
  p.Key = "bench-league-pair-secret";
  p.BoardName = name;
  b.Settings.Peers.push_back(p);
}

void Use(const Board& b) {
  fs::current_path(b.Data);
  League = b.Settings;
  LeagueActive = true;
  ForgetLocalGames();
  InstallLeague();
  EnsureGameFile();
  EnsurePlayerFile();
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The mailer's part: every file from's flow file lists for to goes into to's
// inbound, and the flow file is emptied, as binkd does once it has sent them.
void Carry(const Board& from, const Board& to, int& counter) {
  const std::string flow = NodeBasePath(from.Outbound, from.Settings.Address.Zone, to.Settings.Address) + ".flo";
  std::istringstream lines(ReadWhole(flow));
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 2 || line[0] != '^') continue;
    fs::rename(line.substr(1), to.Inbound + "/c" + std::to_string(counter++) + ".zcl");
  }
  fs::remove(flow);
}

UnderGameLock Keep() {
  return [](int g, const GameRecord& b, const GameRecord& a) { KeepHistoryOrFail(g, b, a, HistoryNote{}, GameTimeStamp()); };
}

WireMove Parse(const char* text) {
  WireMove m;
  ParseMoveText(text, m);
  return m;
}

bool LocalOpen(int player) {
  ChessBoard board;
  SetupBoard(board);
  const WireMove m = Parse(Line[0]);
  ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true);
  return CreateGame(static_cast<int16_t>(player), board, "", "", LeagueOpenStep(Keep(), 7)) >= 0;
}

// The ply of the line in game n, as the turn stores it.
bool LocalPly(int n, int ply, int player) {
  const GameRecord r = ReadGameRecord(n);
  if (r.MoveNumber != ply) return false;
  ChessBoard board = UnpackBoard(r.Board);
  const WireMove m = Parse(Line[ply]);
  if (!ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true)) return false;
  if (ply == 1) return JoinGameRecord(n, static_cast<int16_t>(player), board, 2, "", "", Keep());
  return StoreTurn(n, r.MoveNumber, board, static_cast<int16_t>(r.MoveNumber + 1), "", "", Keep());
}

struct Timed {
  double Seconds = 0;
  int Events = 0, Acks = 0;
};

// The receiving board's league step, the figure.
bool TimedSync(const Board& b, Timed& timed) {
  Use(b);
  const auto t0 = std::chrono::steady_clock::now();
  const SyncReport report = LeagueSync();
  timed.Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  timed.Events += report.Applied;
  timed.Acks += report.Acks;
  return report.Ran && report.FilesBad == 0;
}

void BM_ApplyEvents(benchmark::State& state) {
  StepSyncs = state.range(0) != 0;
  for (auto _ : state) {
    BenchDir dir("zc-bench-league");
    Board a = MakeBoard(dir.Path + "/a", "2:5020/1");
    Board b = MakeBoard(dir.Path + "/b", "2:5020/2");
    AddPeer(a, "2:5020/2", "Far Board");
    AddPeer(b, "2:5020/1", "Home Board");
    Timed timed;
    int counter = 0;
    bool ok = true;
    // Game k is record k on both boards: B makes its copies in the order A opened them.
    std::vector<int> white, black;
    Use(a);
    for (int k = 0; k < LeagueGames; ++k) white.push_back(FindOrAddPlayer("Alice " + std::to_string(k % 50)));
    for (int k = 0; k < LeagueGames && ok; ++k) ok = LocalOpen(white[static_cast<size_t>(k)]);
    Use(b);
    for (int k = 0; k < LeagueGames; ++k) black.push_back(FindOrAddPlayer("Bob " + std::to_string(k % 50)));
    for (int ply = 1; ply < Plies && ok; ++ply) {
      // The board that made the last ply sends; the other applies and answers.
      const bool whiteMoved = ply % 2 == 1;
      const Board& from = whiteMoved ? a : b;
      const Board& to = whiteMoved ? b : a;
      Use(from);
      LeagueSync();
      Carry(from, to, counter);
      ok = TimedSync(to, timed);
      // The acknowledgements (and a JOINED) go back, applied by the mover's board.
      Use(to);
      Carry(to, from, counter);
      ok = ok && TimedSync(from, timed);
      Use(to);
      const std::vector<int>& players = whiteMoved ? black : white;
      for (int k = 0; k < LeagueGames && ok; ++k) ok = LocalPly(k, ply, players[static_cast<size_t>(k)]);
    }
    // The last ply, white's, travels too.
    Use(a);
    LeagueSync();
    Carry(a, b, counter);
    ok = ok && TimedSync(b, timed);
    Use(b);
    Carry(b, a, counter);
    ok = ok && TimedSync(a, timed);
    // Both boards end with the same 500 games, each at its last ply, and
    // every event acknowledged.
    Use(a);
    const std::vector<GameRecord> onA = ReadAllGames();
    for (const auto& [k, out] : ReadOutbox()) ok = ok && out.State == OutFree;
    Use(b);
    const std::vector<GameRecord> onB = ReadAllGames();
    for (const auto& [k, out] : ReadOutbox()) ok = ok && out.State == OutFree;
    ok = ok && onA.size() == static_cast<size_t>(LeagueGames) && onB.size() == onA.size();
    for (size_t n = 0; ok && n < onA.size(); ++n) ok = onA[n].Board == onB[n].Board && onA[n].MoveNumber == Plies;
    if (!ok || timed.Events != LeagueGames * (Plies + 1)) {
      state.SkipWithError(("the boards do not agree after the games (" + std::to_string(timed.Events) +
                           " events applied)").c_str());
      break;
    }
    state.SetIterationTime(timed.Seconds);
    state.counters["events"] = timed.Events;
    state.counters["acks"] = timed.Acks;
    state.counters["us_per_event"] = timed.Seconds * 1e6 / timed.Events;
    state.counters["events_per_s"] = timed.Events / timed.Seconds;
  }
  LeagueActive = false;
  StepSyncs = true;
}
// synced:1 as the door runs; synced:0 without the journal's and the files'
// syncs to the disk, which shows what the syncing costs.
BENCHMARK(BM_ApplyEvents)->ArgName("synced")->Arg(1)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the menu ----------------------------------------------------------------

constexpr int MenuGames = 5000;
constexpr int CallerRecord = 42;

// The screen benchmark's 5,000 games and 1,000 players, with the companion
// files of a board in a league: one game in ten a league game (its stream to
// the peer acknowledged), one player in ten another board's, and the events
// of the last moves still waiting for their acknowledgement.
struct MenuData {
  std::string Dir, Inbound, Outbound;
  MenuData() {
    char pattern[] = "/tmp/zc-bench-league-menu-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    Dir = pattern;
    Inbound = Dir + "/inbound";
    Outbound = Dir + "/outbound";
    fs::create_directories(Inbound);
    fs::create_directories(Outbound);
    std::vector<uint8_t> players(static_cast<size_t>(BenchPlayers) * PlayerRecordSize);
    std::vector<uint8_t> remote(static_cast<size_t>(BenchPlayers) * RemotePlayerSize);
    FtnAddress peer;
    ParseFtnAddress("2:5020/2", peer);
    for (int n = 0; n < BenchPlayers; ++n) {
      PlayerRecord p;
      p.PlayerName = "Player " + std::to_string(n);
      if (n % 10 == 3) {
        RemotePlayer r;
        r.Present = true;
        r.Board = peer;
        r.Name = p.PlayerName;
        EncodeRemotePlayer(r, remote.data() + static_cast<size_t>(n) * RemotePlayerSize);
        p.PlayerName += " @ Far Board";
      }
      EncodePlayerRecord(p, players.data() + static_cast<size_t>(n) * PlayerRecordSize);
    }
    WriteFile(Dir + "/CPLAYER.DAT", players);
    WriteFile(Dir + "/CREMOTE.DAT", remote);
    std::vector<uint8_t> games(static_cast<size_t>(MenuGames) * GameRecordSize);
    std::vector<uint8_t> league(static_cast<size_t>(MenuGames) * LeagueGameSize);
    std::vector<uint8_t> outbox;
    FtnAddress home;
    ParseFtnAddress("2:5020/1", home);
    for (int n = 0; n < MenuGames; ++n) {
      const GameRecord g = BenchGame(n);
      EncodeGameRecord(g, games.data() + static_cast<size_t>(n) * GameRecordSize);
      if (n % 10 != 0) continue;
      LeagueGame lg;
      lg.Present = true;
      lg.CreatedStamp = g.CreatedStamp;
      lg.WhitePlayer = g.WhitePlayer;
      lg.Id = LeagueGameId{home, n, 1772706600};
      lg.WhiteBoard = home;
      lg.BlackBoard = peer;
      GameStream s;
      s.Peer = peer;
      s.NextOut = static_cast<uint32_t>(g.MoveNumber) + 1;
      s.NextIn = static_cast<uint32_t>(g.MoveNumber) + 1;
      lg.Streams.push_back(s);
      EncodeLeagueGame(lg, league.data() + static_cast<size_t>(n) * LeagueGameSize);
      if (n % 50 != 0) continue;
      OutEvent out;
      out.State = OutWaiting;
      out.Kind = EventKind::Move;
      out.LocalGame = static_cast<int16_t>(n);
      out.Peer = peer;
      out.Seq = s.NextOut - 1;
      // Sent a moment ago, its file not yet taken by the mailer: not due again.
      out.MadeAt = out.SentAt = LeagueUtcNow();
      out.SentBatch = 1;
      out.Body = "MOVE o=2:5020/1 d=2:5020/2 h=2:5020/1 n=" + std::to_string(n) + " c=1772706600 s=" +
                 std::to_string(out.Seq) + " t=1772706600 m=e2e4";
      outbox.resize(outbox.size() + OutEventSize);
      EncodeOutEvent(out, outbox.data() + outbox.size() - OutEventSize);
    }
    WriteFile(Dir + "/CGAMES.DAT", games);
    WriteFile(Dir + "/CLEAGUE.DAT", league);
    WriteFile(Dir + "/COUTBOX.DAT", outbox);
  }
  ~MenuData() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
};

const MenuData& Menu() {
  static MenuData data;
  return data;
}

// From the caller's key to the complete first menu of a visit: with a league
// set, the door's league step at its start (an empty inbound, nothing new to
// send) comes first; without one, the same files and the door as it is
// without the league.
void BM_FirstMenu(benchmark::State& state) {
  const bool league = state.range(0) != 0;
  WaitUntilSettled(Menu().Dir);
  BenchCaller caller(Menu().Dir, true, CallerRecord);
  GameStepHook = nullptr;
  MessagesStoredHook = nullptr;
  PlayerKeptElsewhere = nullptr;
  GameClockRuleHook = nullptr;
  ClocksPerGame = false;
  LeagueActive = false;
  if (league) {
    League = LeagueSettings{};
    ParseFtnAddress("2:5020/1", League.Address);
    League.Inbound = Menu().Inbound;
    League.Outbound = Menu().Outbound;
    LeaguePeer p;
    ParseFtnAddress("2:5020/2", p.Address);
    p.Key = "bench-league-pair-secret";
    p.BoardName = "Far Board";
    League.Peers.push_back(p);
    LeagueActive = true;
  }
  for (auto _ : state) {
    caller.Type("Q");
    if (!RunScreen(state, [] { MainMenu(); })) break;
  }
  state.counters["games"] = MenuGames;
  state.counters["league_games"] = MenuGames / 10;
  LeagueActive = false;
  GameStepHook = nullptr;
  MessagesStoredHook = nullptr;
  PlayerKeptElsewhere = nullptr;
  GameClockRuleHook = nullptr;
  ClocksPerGame = false;
}
BENCHMARK(BM_FirstMenu)->ArgName("league")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
