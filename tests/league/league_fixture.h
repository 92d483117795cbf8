// Two or three boards in temporary directories of one process, each with its
// own data directory, inbound and outbound; the mailer's part (carrying the
// files listed in one board's flow file into the other's inbound) is done by
// Carry, so that every fault of a mailer can be made on purpose.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "league/apply.h"
#include "league/bso.h"
#include "league/log.h"
#include "league/outgoing.h"
#include "league/records.h"
#include "league/settings.h"
#include "league/sync.h"
#include "platform/clock.h"
#include "rules/board.h"
#include "rules/claim.h"
#include "rules/moves.h"
#include "store/gameclock.h"
#include "store/games.h"
#include "store/history.h"
#include "store/moveend.h"
#include "store/pgn.h"
#include "store/players.h"

namespace fs = std::filesystem;

struct Board {
  std::string Root, Data, Inbound, Outbound;
  LeagueSettings Settings;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline const char* KeyAB() { return "alpha-bravo-secret-1"; }
inline const char* KeyAC() { return "alpha-charlie-secret"; }
inline const char* KeyBC() { return "bravo-charlie-secret"; }

struct LeagueTest : ::testing::Test {
  std::string Top, OldCwd;
  Board A, B, C;

  Board MakeBoard(const std::string& name, const std::string& address) {
    Board b;
    b.Root = Top + "/" + name;
    b.Data = b.Root + "/data";
    b.Inbound = b.Root + "/inbound";
    b.Outbound = b.Root + "/outbound";
    for (const std::string& d : {b.Data, b.Inbound, b.Outbound}) fs::create_directories(d);
    ParseFtnAddress(address, b.Settings.Address);
    b.Settings.Inbound = b.Inbound;
    b.Settings.Outbound = b.Outbound;
    return b;
  }

  static void Peer(Board& b, const std::string& address, const std::string& key, const std::string& name) {
    LeaguePeer p;
    ParseFtnAddress(address, p.Address);
    p.Key = key;
    p.BoardName = name;
    b.Settings.Peers.push_back(p);
  }

  void SetUp() override {
    char tmpl[] = "/tmp/zc-league-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Top = tmpl;
    OldCwd = fs::current_path().string();
    A = MakeBoard("a", "2:5020/1");
    B = MakeBoard("b", "2:5020/2");
    C = MakeBoard("c", "2:5020/3");
    Peer(A, "2:5020/2", KeyAB(), "Far Board");
    Peer(B, "2:5020/1", KeyAB(), "Home Board");
    ClockTime t{2026, 3, 5, 10, 30, 0};
    SetTestClock(&t);
    LeagueTestUtc = 1772706600;
  }

  void WithThird() {
    Peer(A, "2:5020/3", KeyAC(), "Third Board");
    Peer(C, "2:5020/1", KeyAC(), "Home Board");
    Peer(B, "2:5020/3", KeyBC(), "Third Board");
    Peer(C, "2:5020/2", KeyBC(), "Far Board");
  }

  void TearDown() override {
    SetTestClock(nullptr);
    LeagueTestUtc = 0;
    fs::current_path(OldCwd);
    std::error_code ec;
    fs::remove_all(Top, ec);
  }

  // Makes b the board this process runs as.
  void Use(const Board& b) {
    fs::current_path(b.Data);
    League = b.Settings;
    LeagueActive = true;
    ForgetLocalGames();
    InstallLeague();
    EnsureGameFile();
    EnsurePlayerFile();
  }

  SyncReport Sync(const Board& b) {
    Use(b);
    return LeagueSync();
  }

  // The files from's flow file lists for to, in order, taken out of from's
  // outbound as the mailer takes them once it has sent them.
  std::vector<std::string> TakeSent(const Board& from, const Board& to) {
    const std::string flow = NodeBasePath(from.Outbound, from.Settings.Address.Zone, to.Settings.Address) + ".flo";
    std::vector<std::string> files;
    std::istringstream lines(ReadText(flow));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] != '^') continue;
      files.push_back(ReadText(line.substr(1)));
      fs::remove(line.substr(1));
    }
    fs::remove(flow);
    return files;
  }

  // Puts a file into to's inbound under name.
  void Drop(const Board& to, const std::string& name, const std::string& bytes) { WriteText(to.Inbound + "/" + name, bytes); }

  // Carries everything from sent to to's inbound, as a mailer does.
  int Carry(const Board& from, const Board& to) {
    int k = 0;
    for (const std::string& f : TakeSent(from, to)) Drop(to, "carried" + std::to_string(counter++) + ".zcl", f), ++k;
    return k;
  }

  // One round: from's step makes files, the mailer carries them, to's step applies them.
  void Round(const Board& from, const Board& to) {
    Sync(from);
    Carry(from, to);
    Sync(to);
  }

  int counter = 0;
};

// A local move of the side to move in game n, as the turn stores it.
inline bool LocalMove(int n, const std::string& text, bool offerDraw = false) {
  GameRecord r = ReadGameRecord(n);
  ChessBoard board = UnpackBoard(r.Board);
  const ChessBoard before = board;
  const char side = r.MoveNumber % 2 ? 'B' : 'W';
  int ff = text[0] - 'a' + 1, fr = text[1] - '0', tf = text[2] - 'a' + 1, tr = text[3] - '0';
  if (board.At(ff, fr).Colour() != side) return false;
  if (!ValidateMove(board, ff, fr, tf, tr, true, text.size() > 4 ? char(text[4] - 'a' + 'A') : 'Q')) return false;
  const GameHistory history = UsableHistory(ReadHistory(n), r, GameTimeStamp());
  auto keep = [](HistoryNote note) {
    return [note](int g, const GameRecord& b, const GameRecord& a) { KeepHistoryOrFail(g, b, a, note, GameTimeStamp()); };
  };
  if (auto end = EndAfterMove(before, board, side, history)) {
    return EndGame(n, r.MoveNumber, end->Outcome, &board, keep(EndNote(*end)));
  }
  HistoryNote note;
  note.OfferDraw = offerDraw;
  return StoreTurn(n, r.MoveNumber, board, static_cast<int16_t>(r.MoveNumber + 1), "", "", keep(note));
}

// Makes the move text and claims the draw it brings, as the turn does when
// the caller answers Y; false when the move brings no claim.
inline bool LocalMoveClaiming(int n, const std::string& text) {
  const GameRecord r = ReadGameRecord(n);
  const ChessBoard before = UnpackBoard(r.Board);
  ChessBoard board = before;
  int ff = text[0] - 'a' + 1, fr = text[1] - '0', tf = text[2] - 'a' + 1, tr = text[3] - '0';
  const GameHistory history = UsableHistory(ReadHistory(n), r, GameTimeStamp());
  const MoveClaim claim = ClaimWithMove(before, ff, fr, tf, tr, 'Q', history.PositionKeys, history.HalfmoveClock);
  if (claim == MoveClaim::None || !ValidateMove(board, ff, fr, tf, tr, true)) return false;
  const TurnEnd end{GameOutcome::Draw, claim == MoveClaim::Repetition ? GameEnd::Repetition : GameEnd::FiftyMoves};
  const HistoryNote note = EndNote(end);
  return EndGame(n, r.MoveNumber, end.Outcome, &board, [note](int g, const GameRecord& b, const GameRecord& a) {
    KeepHistoryOrFail(g, b, a, note, GameTimeStamp());
  });
}

// Opens a league game for player with white's first move, as the start does.
inline int OpenLeagueGame(int player, const std::string& first, int days = 0) {
  ChessBoard board;
  SetupBoard(board);
  int ff = first[0] - 'a' + 1, fr = first[1] - '0', tf = first[2] - 'a' + 1, tr = first[3] - '0';
  ValidateMove(board, ff, fr, tf, tr, true);
  auto keep = [](int g, const GameRecord& b, const GameRecord& a) { KeepHistoryOrFail(g, b, a, HistoryNote{}, GameTimeStamp()); };
  return CreateGame(static_cast<int16_t>(player), board, "", "", LeagueOpenStep(keep, days));
}

// A local caller joining game n with black's first move.
inline bool LocalJoin(int n, int player, const std::string& move) {
  GameRecord r = ReadGameRecord(n);
  ChessBoard board = UnpackBoard(r.Board);
  int ff = move[0] - 'a' + 1, fr = move[1] - '0', tf = move[2] - 'a' + 1, tr = move[3] - '0';
  if (!ValidateMove(board, ff, fr, tf, tr, true)) return false;
  auto keep = [](int g, const GameRecord& b, const GameRecord& a) { KeepHistoryOrFail(g, b, a, HistoryNote{}, GameTimeStamp()); };
  return JoinGameRecord(n, static_cast<int16_t>(player), board, 2, "", "", keep);
}
