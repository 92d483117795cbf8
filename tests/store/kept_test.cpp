// Reads kept between two menus: given again while the file is as it was, and
// every way another node or a foreign program changes a file is seen by the
// next read, whether the file had settled before or was written a moment ago.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/files.h"
#include "rules/board.h"
#include "store/games.h"
#include "store/history.h"
#include "store/kept.h"
#include "store/players.h"
#include "store/scan.h"
#include "tests/store/store_fixture.h"
#include "tests/support/door_test.h"

namespace {

constexpr int16_t Me = 3;

GameRecord Game(int16_t white, int16_t black, int16_t moveNumber, const std::string& message = "") {
  GameRecord g;
  g.WhitePlayer = white;
  g.BlackPlayer = black;
  g.MoveNumber = moveNumber;
  g.CreatedStamp = 1000 + moveNumber;
  g.MessageLine1 = message;
  return g;
}

// Record 1 and 3 are the caller's, 2 waits for a player, 0 and 4 are others'.
std::vector<GameRecord> BaseGames() {
  return {Game(1, 2, 10), Game(Me, 5, 4, "mine"), Game(6, -1, 1), Game(7, Me, 9, "also mine"), Game(8, 9, 2)};
}

// What a list shows of each record, to compare lists by.
using Row = std::tuple<int, int, int, int, bool, bool, std::string>;
std::vector<Row> Rows(const std::vector<ListedGame>& listed) {
  std::vector<Row> rows;
  for (const ListedGame& g : listed)
    rows.emplace_back(g.GameNumber, g.Record.WhitePlayer, g.Record.BlackPlayer, g.Record.MoveNumber, g.Own, g.Open,
                      g.MessageLine1);
  return rows;
}

// The list worked out from every record the file holds now.
std::vector<Row> ExpectedRows(int16_t me) {
  std::vector<Row> rows;
  const std::vector<GameRecord> all = ReadAllGames();
  for (size_t n = 0; n < all.size(); ++n) {
    const GameRecord& g = all[n];
    const bool own = g.WhitePlayer == me || g.BlackPlayer == me;
    const bool open = (g.WhitePlayer == -1 || g.BlackPlayer == -1) && g.WhitePlayer != me;
    if (own || open)
      rows.emplace_back(static_cast<int>(n), g.WhitePlayer, g.BlackPlayer, g.MoveNumber, own, open,
                        own ? g.MessageLine1 : "");
  }
  return rows;
}

// Writes bytes at offset without the door's code or locks, as a foreign program would.
void PokeFile(const char* name, off_t at, const uint8_t* bytes, size_t size) {
  const int fd = open(name, O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes, size, at), static_cast<ssize_t>(size));
  close(fd);
}

void PokeGame(int n, const GameRecord& g) {
  uint8_t raw[GameRecordSize];
  EncodeGameRecord(g, raw);
  PokeFile("CGAMES.DAT", static_cast<off_t>(n) * static_cast<off_t>(GameRecordSize), raw, sizeof raw);
}

struct KeptReads : StoreTest {
  int64_t OldSettleMs = 0;
  void SetUp() override {
    StoreTest::SetUp();
    OldSettleMs = FileSettleMs;
    FileSettleMs = 40;  // the quiet time of a board, shortened for the test
    ForgetKeptReads();
  }
  void TearDown() override {
    FileSettleMs = OldSettleMs;
    ForgetKeptReads();
    StoreTest::TearDown();
  }
};

// Waits until the file has gone unwritten for FileSettleMs, as a board's
// files do between two moves.
void Settle(const char* name) {
  const int fd = open(name, O_RDONLY);
  ASSERT_GE(fd, 0);
  FileStamp stamp;
  ASSERT_TRUE(StampOfFile(fd, stamp));
  close(fd);
  while (!StampSettled(stamp, FileSettleMs)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Each way the game file can change after a list was kept; the next list
// must be read afresh and show the file as it is.
TEST_F(KeptReads, EveryChangeToASettledGameFileIsSeen) {
  struct Change {
    const char* What;
    std::function<void()> Make;
  };
  const std::vector<Change> changes = {
      {"a record rewritten in place by a foreign program",
       [] { PokeGame(4, Game(Me, 8, 3, "now mine")); }},
      {"the caller's message changed, nothing else",
       [] { PokeGame(1, Game(Me, 5, 4, "mind")); }},
      {"a turn stored by the door's own writer",
       [] {
         ASSERT_TRUE(StoreTurn(3, 9, ChessBoard{}, 10, "", ""));
       }},
      {"a record appended",
       [] {
         uint8_t raw[GameRecordSize];
         EncodeGameRecord(Game(-1, Me, 1), raw);
         PokeFile("CGAMES.DAT", static_cast<off_t>(5 * GameRecordSize), raw, sizeof raw);
       }},
      {"the last two records cut to a torn tail",
       [] { ASSERT_EQ(truncate("CGAMES.DAT", static_cast<off_t>(3 * GameRecordSize + 100)), 0); }},
      {"the file replaced by one of the same length",
       [] {
         std::vector<GameRecord> games = BaseGames();
         games[0] = Game(Me, 1, 12);
         WriteGameFile("CGAMES.NEW", games);
         ASSERT_EQ(rename("CGAMES.NEW", "CGAMES.DAT"), 0);
       }},
      {"a record rewritten by another process",
       [] {
         const pid_t child = fork();
         if (child == 0) {
           uint8_t raw[GameRecordSize];
           EncodeGameRecord(Game(2, 1, 30), raw);
           const int fd = open("CGAMES.DAT", O_WRONLY);
           _exit(fd >= 0 && pwrite(fd, raw, sizeof raw, static_cast<off_t>(GameRecordSize)) ==
                                static_cast<ssize_t>(sizeof raw)
                     ? 0
                     : 1);
         }
         int status = 0;
         ASSERT_EQ(waitpid(child, &status, 0), child);
         ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.What);
    WriteGameFile("CGAMES.DAT", BaseGames());
    Settle("CGAMES.DAT");
    const KeptCounts before = KeptListScans;
    const std::vector<Row> first = ExpectedRows(Me);
    ASSERT_EQ(Rows(ScanListedGames(Me)), first);
    ASSERT_EQ(Rows(ScanListedGames(Me)), first);
    // The second list came from the first: nothing was written in between.
    EXPECT_EQ(KeptListScans.Reads - before.Reads, 1);
    EXPECT_EQ(KeptListScans.Reuses - before.Reuses, 1);
    change.Make();
    const std::vector<Row> now = ExpectedRows(Me);
    ASSERT_NE(now, first);  // else a kept list would pass for a fresh one
    EXPECT_EQ(Rows(ScanListedGames(Me)), now);
    EXPECT_EQ(KeptListScans.Reads - before.Reads, 2);
  }
}

// A file written a moment ago may be written again within the same tick of
// its file system's clock, leaving its stamp as it was: what is read from it
// is never given again, however quickly the next write follows.
TEST_F(KeptReads, AFileStillBeingWrittenIsReadEveryTime) {
  FileSettleMs = 2000;
  WriteGameFile("CGAMES.DAT", BaseGames());
  const KeptCounts before = KeptListScans;
  for (int16_t move = 20; move < 60; ++move) {
    SCOPED_TRACE(move);
    EXPECT_EQ(Rows(ScanListedGames(Me)), ExpectedRows(Me));
    PokeGame(4, Game(Me, 8, move));  // the same length, at once
    EXPECT_EQ(Rows(ScanListedGames(Me)), ExpectedRows(Me));
  }
  EXPECT_EQ(KeptListScans.Reuses, before.Reuses);
}

// The list kept for one caller is his alone.
TEST_F(KeptReads, AnotherCallersListIsReadForHim) {
  WriteGameFile("CGAMES.DAT", BaseGames());
  Settle("CGAMES.DAT");
  ASSERT_EQ(Rows(ScanListedGames(Me)), ExpectedRows(Me));
  EXPECT_EQ(Rows(ScanListedGames(7)), ExpectedRows(7));
  EXPECT_EQ(Rows(ScanListedGames(Me)), ExpectedRows(Me));
}

// The caller's record number and the names on his screen, against a player
// file changed behind the door's back after they were kept.
TEST_F(KeptReads, PlayerFileChangesAreSeen) {
  auto writePlayers = [](const std::vector<std::string>& names) {
    std::vector<PlayerRecord> players;
    for (const std::string& name : names) {
      PlayerRecord p;
      p.PlayerName = name;
      players.push_back(p);
    }
    WritePlayerFile("CPLAYER.DAT", players);
  };
  writePlayers({"Ann", "Bob", "Cid"});
  Settle("CPLAYER.DAT");
  ASSERT_EQ(FindOrAddPlayer("Bob"), 1);
  ASSERT_EQ(FindOrAddPlayer("Bob"), 1);
  PlayerNames names = ReadPlayerNames({0, 2, 1});
  ASSERT_EQ(NameOf(names, 2), "Cid");
  ASSERT_EQ(NameOf(ReadPlayerNames({0, 2, 1}), 2), "Cid");

  // Names swapped in place: same length, same inode.
  PlayerRecord swapped;
  uint8_t raw[PlayerRecordSize];
  swapped.PlayerName = "Bob";
  EncodePlayerRecord(swapped, raw);
  PokeFile("CPLAYER.DAT", 0, raw, sizeof raw);
  swapped.PlayerName = "Ann";
  EncodePlayerRecord(swapped, raw);
  PokeFile("CPLAYER.DAT", static_cast<off_t>(PlayerRecordSize), raw, sizeof raw);
  EXPECT_EQ(FindOrAddPlayer("Bob"), 0);
  names = ReadPlayerNames({1, 0});
  EXPECT_EQ(NameOf(names, 0), "Bob");
  EXPECT_EQ(NameOf(names, 1), "Ann");

  // A score changed by a game's end, by the door's own writer.
  Settle("CPLAYER.DAT");
  auto scoreOf = [](int n) {
    int16_t found = -32768;
    ScanPlayerScores([&](int r, int16_t, int16_t score) {
      if (r == n) found = score;
    });
    return found;
  };
  const int16_t before = scoreOf(2);
  EXPECT_EQ(scoreOf(2), before);
  RecordWin(2, 0);
  EXPECT_EQ(scoreOf(2), ReadPlayer(2).Score);
  EXPECT_NE(ReadPlayer(2).Score, before);

  // A settled file replaced by another of the same length, the caller gone from it.
  Settle("CPLAYER.DAT");
  EXPECT_EQ(FindOrAddPlayer("Bob"), 0);
  EXPECT_EQ(NameOf(ReadPlayerNames({0, 1, 2}), 2), "Cid");
  writePlayers({"Ann", "Dee", "Eve"});
  EXPECT_EQ(NameOf(ReadPlayerNames({0, 1, 2}), 2), "Eve");
  EXPECT_EQ(FindOrAddPlayer("Bob"), 3);  // added at the end
  EXPECT_EQ(ReadPlayer(3).PlayerName, "Bob");
  EXPECT_EQ(FindOrAddPlayer("Bob"), 3);
}

// History headers kept for the menu's marks and claims, against a header
// rewritten after they were kept and a history file that appears later.
TEST_F(KeptReads, HistoryHeaderChangesAreSeen) {
  EXPECT_FALSE(ReadHistoryHeaders({0})[0].Present);  // no history file yet
  auto writeHistory = [](int n, int32_t created) {
    GameRecord g = Game(Me, 5, 4);
    g.CreatedStamp = created;
    std::vector<uint8_t> raw(HistoryRecordSize);
    EncodeHistory(HistoryFromRecord(g, 5000), raw.data());
    const int fd = open("CHISTORY.DAT", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, raw.data(), raw.size(), static_cast<off_t>(n) * static_cast<off_t>(HistoryRecordSize)),
              static_cast<ssize_t>(raw.size()));
    close(fd);
  };
  writeHistory(0, 11);
  writeHistory(2, 12);
  EXPECT_EQ(ReadHistoryHeaders({0})[0].CreatedStamp, 11);  // the file that appeared is read
  Settle("CHISTORY.DAT");
  std::vector<HistoryHeader> h = ReadHistoryHeaders({2, 0, 1});
  ASSERT_TRUE(h[0].Present && h[1].Present);
  EXPECT_FALSE(h[2].Present);
  EXPECT_EQ(h[0].CreatedStamp, 12);
  EXPECT_EQ(ReadHistoryHeaders({2})[0].CreatedStamp, 12);
  writeHistory(2, 13);
  writeHistory(1, 14);
  h = ReadHistoryHeaders({2, 0, 1});
  EXPECT_EQ(h[0].CreatedStamp, 13);
  EXPECT_EQ(h[1].CreatedStamp, 11);
  EXPECT_EQ(h[2].CreatedStamp, 14);
}

// Which stamps count as settled, against the real-time clock.
TEST(StampSettled, OnlyAFileQuietForTheWholeTimeIsSettled) {
  struct timespec now {};
  ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
  const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  const int64_t second = 1000000000;
  struct Case {
    const char* What;
    int64_t ChangedAgo, ModifiedAgo;
    bool Settled;
  } cases[] = {
      {"changed and modified 3 s ago", 3 * second, 3 * second, true},
      {"changed just now", 0, 3 * second, false},
      {"modified just now", 3 * second, 0, false},
      {"changed 1.9 s ago", 19 * second / 10, 3 * second, false},
      {"a change time ahead of the clock", -5 * second, 3 * second, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FileStamp stamp;
    stamp.Size = 10;
    stamp.ChangedNs = nowNs - c.ChangedAgo;
    stamp.ModifiedNs = nowNs - c.ModifiedAgo;
    EXPECT_EQ(StampSettled(stamp, 2000), c.Settled);
  }
}

}  // namespace
