// The field-only readers against the whole-record decoders they replace, on
// clean and damaged files; a file cut under the mapping; and a scan racing
// another process that appends and rewrites records.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rules/board.h"
#include "store/games.h"
#include "store/mapped.h"
#include "store/players.h"
#include "store/record_bytes.h"
#include "store/scan.h"
#include "tests/store/store_fixture.h"
#include "tests/support/door_test.h"

namespace {

struct Sequence {
  uint32_t State;
  uint32_t Next() {
    State = State * 1664525u + 1013904223u;
    return State >> 8;
  }
};

// Bytes anywhere, with the player numbers drawn mostly from a small range so
// that the caller, -1 and numbers past the player file all turn up.
std::string RandomGameFile(Sequence& seq, int records, size_t tail) {
  std::string bytes(static_cast<size_t>(records) * GameRecordSize + tail, '\0');
  for (char& c : bytes) c = static_cast<char>(seq.Next());
  for (int n = 0; n < records; ++n) {
    uint8_t* r = reinterpret_cast<uint8_t*>(bytes.data()) + static_cast<size_t>(n) * GameRecordSize;
    for (size_t at : {237u, 239u}) {
      int16_t v = static_cast<int16_t>(static_cast<int>(seq.Next() % 12) - 2);  // -2 .. 9
      if (seq.Next() % 10 == 0) v = static_cast<int16_t>(seq.Next());
      r[at] = static_cast<uint8_t>(v & 0xFF);
      r[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
    if (seq.Next() % 2) std::memset(r + 229, 0, 4);  // running
  }
  return bytes;
}

std::string RandomPlayerFile(Sequence& seq, int records, size_t tail) {
  std::string bytes(static_cast<size_t>(records) * PlayerRecordSize + tail, '\0');
  for (char& c : bytes) c = static_cast<char>(seq.Next());
  return bytes;
}

// The record fields the scan gives, next to DecodeGameRecord, for records
// with every length byte and stamp a file may hold.
TEST(ScanFields, AgreeWithTheWholeRecordDecoder) {
  Sequence seq{7};
  std::string bytes = RandomGameFile(seq, 400, 0);
  for (int n = 0; n < 400; ++n) {
    SCOPED_TRACE(n);
    const uint8_t* r = reinterpret_cast<const uint8_t*>(bytes.data()) + static_cast<size_t>(n) * GameRecordSize;
    GameRecord whole = DecodeGameRecord(r);
    GameFields f = GameFieldsOf(r);
    EXPECT_EQ(f.MoveNumber, whole.MoveNumber);
    EXPECT_EQ(f.WhitePlayer, whole.WhitePlayer);
    EXPECT_EQ(f.BlackPlayer, whole.BlackPlayer);
    EXPECT_EQ(f.FinishedStamp, whole.FinishedStamp);
    GameRecord part = GameWithoutMessagesOf(r);
    EXPECT_EQ(part.Board, whole.Board);
    EXPECT_EQ(part.Reserved, whole.Reserved);
    EXPECT_EQ(part.CreatedStamp, whole.CreatedStamp);
    EXPECT_TRUE(part.MessageLine1.empty() && part.MessageLine2.empty());
    std::string m1, m2;
    MessagesOf(r, m1, m2);
    EXPECT_EQ(m1, whole.MessageLine1);
    EXPECT_EQ(m2, whole.MessageLine2);
  }
}

// The menu's selection, worked out from every decoded record, for several
// callers over damaged files with torn tails.
TEST(ScanListedGames, SameRecordsAsDecodingEveryRecord) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    TempDataDir dir;
    Sequence seq{seed};
    const int records = seed == 3 ? 3000 : 150;  // 3000 records cross several megabyte steps
    WriteWholeFile("CGAMES.DAT", RandomGameFile(seq, records, seed * 70));
    const std::vector<GameRecord> all = ReadAllGames();
    ASSERT_EQ(all.size(), static_cast<size_t>(records));
    for (int16_t me : {int16_t{0}, int16_t{3}, int16_t{-1}, int16_t{-2}}) {
      SCOPED_TRACE(std::to_string(seed) + " caller " + std::to_string(me));
      std::vector<ListedGame> listed = ScanListedGames(me);
      size_t k = 0;
      for (size_t n = 0; n < all.size(); ++n) {
        const GameRecord& g = all[n];
        bool own = g.WhitePlayer == me || g.BlackPlayer == me;
        bool open = (g.WhitePlayer == -1 || g.BlackPlayer == -1) && g.WhitePlayer != me;
        if (!own && !open) continue;
        ASSERT_LT(k, listed.size());
        const ListedGame& l = listed[k++];
        EXPECT_EQ(l.GameNumber, static_cast<int16_t>(n));
        EXPECT_EQ(l.Own, own);
        EXPECT_EQ(l.Open, open);
        EXPECT_EQ(l.Fields.MoveNumber, g.MoveNumber);
        EXPECT_EQ(l.Fields.WhitePlayer, g.WhitePlayer);
        EXPECT_EQ(l.Fields.BlackPlayer, g.BlackPlayer);
        EXPECT_EQ(l.Fields.FinishedStamp, g.FinishedStamp);
        EXPECT_EQ(l.MessageLine1, own ? g.MessageLine1 : "");
        EXPECT_EQ(l.MessageLine2, own ? g.MessageLine2 : "");
      }
      EXPECT_EQ(k, listed.size());
    }
  }
}

TEST(ScanListedGames, EmptyFileListsNothing) {
  TempDataDir dir;
  WriteWholeFile("CGAMES.DAT", "");
  EXPECT_TRUE(ScanListedGames(0).empty());
  WriteWholeFile("CGAMES.DAT", std::string(GameRecordSize - 1, '\xFF'));  // only a torn record
  EXPECT_TRUE(ScanListedGames(-1).empty());
}

// A game file grown past the last numbered record (a 2 GiB sparse file, or
// records appended by other means): the menu lists none of the records past
// it and reads no further; the sysop is told once a run.
TEST(ScanListedGames, NothingPastTheLastNumberedRecord) {
  TempDataDir dir;
  GameRecord mine;
  mine.WhitePlayer = 7;
  mine.BlackPlayer = 8;
  std::string one(GameRecordSize, '\0');
  EncodeGameRecord(mine, reinterpret_cast<uint8_t*>(one.data()));
  // Records 0 and 32767 are his, and so are the three after them.
  std::string file = one;
  file.resize(static_cast<size_t>(MaxGameRecord) * GameRecordSize, '\0');
  for (int k = 0; k < 4; ++k) file += one;
  WriteWholeFile("CGAMES.DAT", file);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<int> numbers;
    for (const ListedGame& g : ScanListedGames(7)) numbers.push_back(g.GameNumber);
    EXPECT_EQ(numbers, (std::vector<int>{0, MaxGameRecord}));
  }
  const std::string log = ReadWholeFile("ZCHESS.LOG");
  EXPECT_NE(log.find("CGAMES.DAT holds 32771 records; only the first 32768 can be numbered"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("CGAMES.DAT holds", log.find("CGAMES.DAT holds") + 1), std::string::npos) << log;
}

// Names by the batch, against GetPlayerName one by one: unsorted numbers,
// repeats, -1 and other negatives, numbers past the file, the torn record at
// its end, a damaged length byte, and numbers further apart than one read.
TEST(PlayerNamesInOnePass, SameAsOneLookupEach) {
  TempDataDir dir;
  Sequence seq{11};
  const int players = 3000;  // 255 KB: several reads' worth
  WriteWholeFile("CPLAYER.DAT", RandomPlayerFile(seq, players, 40));
  std::vector<int16_t> numbers = {2999, 0, 5, 5, -1, -7, 3000, 3001, 32767, 771, 770, 1542, 2998, 1};
  for (int k = 0; k < 60; ++k) numbers.push_back(static_cast<int16_t>(seq.Next() % 3100));
  PlayerNames names = ReadPlayerNames(numbers);
  for (int16_t n : numbers) EXPECT_EQ(NameOf(names, n), GetPlayerName(n)) << n;
  EXPECT_EQ(NameOf(names, -1), "No One");
  EXPECT_EQ(NameOf(names, 3000), "No One");
  EXPECT_EQ(NameOf(names, 42), GetPlayerName(42)) << "a number outside the set is read on its own";
}

TEST(PlayerNamesInOnePass, NoNumberReadsNoFile) {
  TempDataDir dir;  // no CPLAYER.DAT at all
  PlayerNames names = ReadPlayerNames({-1, -1});
  EXPECT_TRUE(names.Numbers.empty());
  EXPECT_EQ(NameOf(names, -1), "No One");
}

// The caller's record found by comparing the stored bytes, as the decoded
// name compared before: exact case, the field's 80 characters, a length byte
// past the field cut to it.
TEST(FindPlayerByName, ExactStoredNameOnly) {
  TempDataDir dir;
  std::vector<PlayerRecord> players(4);
  players[0].PlayerName = "alice";
  players[1].PlayerName = std::string(80, 'L');
  players[2].PlayerName = "Alice";
  players[3].PlayerName = "Alice Cooper";
  WritePlayerFile("CPLAYER.DAT", players);
  std::string bytes = ReadWholeFile("CPLAYER.DAT");
  bytes[3 * PlayerRecordSize] = static_cast<char>(200);  // record 3 reads as 80 characters
  WriteWholeFile("CPLAYER.DAT", bytes + "torn");
  std::string record3 = "Alice Cooper" + std::string(80 - 12, '\0');
  struct Case {
    std::string Name;
    int Want;
  } cases[] = {{"Alice", 2}, {"alice", 0}, {"ALICE", -1}, {std::string(80, 'L'), 1},
               {std::string(81, 'L'), 1}, {"Alice Cooper", -1}, {record3, 3}, {"", -1}};
  for (const Case& c : cases) {
    int count = 0, found = -2;
    WithRecordFile("CPLAYER.DAT", PlayerRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
      found = FindPlayerNamed(file, c.Name.substr(0, 80), count);
    });
    EXPECT_EQ(found, c.Want) << c.Name.size() << " " << c.Name.substr(0, 12);
    EXPECT_EQ(count, 4);
  }
}

// The new-game record choice on stamps at the edges.
TEST(FirstReusableGame, LowestRecordFinishedLongEnoughAgo) {
  struct Case {
    const char* Name;
    std::vector<int32_t> Finished;
    int32_t Now;
    int Want;
  } cases[] = {
      {"exactly 14 days", {0, 1000, 1000}, 1000 + 20160, 1},
      {"a minute short: append", {0, 1001, 0}, 1000 + 20160, 3},
      {"several: the lowest", {0, 5, 3, 0, 1}, 100000, 1},
      {"empty file", {}, 100000, 0},
      {"damaged stamps at the int32 limits", {2147483647, -2147483647 - 1, 0}, 2147483647, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    std::vector<GameRecord> games(c.Finished.size());
    for (size_t k = 0; k < games.size(); ++k) games[k].FinishedStamp = c.Finished[k];
    WriteGameFile("CGAMES.DAT", games);
    EXPECT_EQ(ChooseNewGameRecord(c.Now), c.Want);
  }
}

// Scores and games played of every record, torn tail left out.
TEST(ScanPlayerScores, EveryWholeRecordInOrder) {
  TempDataDir dir;
  Sequence seq{5};
  WriteWholeFile("CPLAYER.DAT", RandomPlayerFile(seq, 2000, 84));
  const std::vector<PlayerRecord> all = ReadAllPlayers();
  int seen = 0;
  ScanPlayerScores([&](int n, int16_t played, int16_t score) {
    ASSERT_EQ(n, seen);
    EXPECT_EQ(played, all[static_cast<size_t>(n)].GamesPlayed);
    EXPECT_EQ(score, all[static_cast<size_t>(n)].Score);
    ++seen;
  });
  EXPECT_EQ(seen, 2000);
}

// Fields gathered window by window across several windows, against the
// decoded records; the torn tail is no record.
TEST(MappedWindows, GatherFieldAcrossWindowsAgreesWithDecoding) {
  TempDataDir dir;
  Sequence seq{9};
  const int records = 3 * static_cast<int>(MapWindowBytes / GameRecordSize) + 17;
  WriteWholeFile("CGAMES.DAT", RandomGameFile(seq, records, 100));
  const std::vector<GameRecord> all = ReadAllGames();
  WithRecordFile("CGAMES.DAT", GameRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    std::vector<uint8_t> stamps, players;
    GatherField(file, 229, 4, stamps);
    GatherField(file, 237, 4, players);
    ASSERT_EQ(stamps.size(), all.size() * 4);
    ASSERT_EQ(players.size(), all.size() * 4);
    int windows = 0, next = 0;
    ForEachWindow(file, [&](int first, int count, const uint8_t*) {
      EXPECT_EQ(first, next);
      next = first + count;
      ++windows;
    });
    EXPECT_EQ(next, records);
    EXPECT_GE(windows, 4);
    // A count given by a caller that sized its storage by it is never passed,
    // however many records the file holds by then; a larger one is the file's.
    for (int given : {0, 1, records / 2, records - 1, records, records + 500}) {
      next = 0;
      ForEachWindow(file, [&](int first, int count, const uint8_t*) {
        EXPECT_EQ(first, next);
        next = first + count;
      }, given);
      EXPECT_EQ(next, std::min(given, records)) << given;
    }
    for (size_t n = 0; n < all.size(); ++n) {
      EXPECT_EQ(GetInt32(stamps.data() + n * 4), all[n].FinishedStamp) << n;
      EXPECT_EQ(GetInt16(players.data() + n * 4), all[n].WhitePlayer) << n;
      EXPECT_EQ(GetInt16(players.data() + n * 4 + 2), all[n].BlackPlayer) << n;
    }
  });
}

// A program that ignores the locks cuts the file while a window is mapped:
// the copy ends with run-time error 100, as a read past the end does, the
// window is unmapped, and the door's own SIGBUS handling is as it was.
TEST(MappedWindows, FileCutUnderTheMappingIsError100) {
  TempDataDir dir;
  WriteGameFile("CGAMES.DAT", std::vector<GameRecord>(200));
  struct sigaction before {};
  sigaction(SIGBUS, nullptr, &before);
  WithRecordFile("CGAMES.DAT", GameRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    std::vector<uint8_t> out(GameRecordSize);
    int error = RunTimeErrorOf([&] {
      ForEachWindow(file, [&](int, int count, const uint8_t* bytes) {
        ASSERT_EQ(ftruncate(file.Fd, 0), 0);
        GuardedCopy([&] { std::memcpy(out.data(), bytes + static_cast<size_t>(count - 1) * GameRecordSize, GameRecordSize); });
      });
    });
    EXPECT_EQ(error, 100);
  });
  struct sigaction after {};
  sigaction(SIGBUS, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// Every stored record of the race carries its move number in its first
// message line, so a record read half before and half after a write shows.
ChessBoard BoardFor(int16_t moveNumber) {
  ChessBoard b;
  SetupBoard(b);
  if (moveNumber % 2) b.At(1 + moveNumber % 8, 2) = EmptySquare();
  return b;
}

// While a second process appends games and rewrites moves with the door's own
// locked writers, each scan sees every record either before or after each
// write: the message, move number and board of each listed game agree.
TEST(ScanRace, EveryRecordBeforeOrAfterEachWrite) {
  TempDataDir dir;
  const int16_t me = 3;
  std::vector<GameRecord> start;
  for (int n = 0; n < 400; ++n) {
    GameRecord g;
    g.WhitePlayer = me;
    g.BlackPlayer = 5;
    g.MoveNumber = 2;
    g.MessageLine1 = "2";
    g.MessageLine2 = std::string(80, '2');
    g.Board = PackBoard(BoardFor(2));
    start.push_back(g);
  }
  WriteGameFile("CGAMES.DAT", start);
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    int code = 0;
    try {
      // The only writer, so it knows every record's move number; the turns
      // go to a few records so each is rewritten often.
      std::vector<int16_t> moves(400, 2);
      Sequence seq{static_cast<uint32_t>(getpid())};
      for (int k = 0; k < 6000; ++k) {
        if (k % 200 == 0) {
          CreateGame(me, BoardFor(1), "1", std::string(80, '1'));
          continue;
        }
        int n = static_cast<int>(seq.Next() % 8) * 50;
        int16_t next = static_cast<int16_t>(moves[n] % 9000 + 1);
        std::string text = std::to_string(next);
        if (!StoreTurn(n, moves[n], BoardFor(next), next, text, std::string(80, text[0]))) code = 2;
        moves[n] = next;
      }
    } catch (...) {
      code = 1;
    }
    _exit(code);
  }
  int scans = 0, bad = 0, status = 0;
  size_t most = 0;
  for (bool running = true; running || scans < 5; ++scans) {
    if (running && waitpid(writer, &status, WNOHANG) == writer) running = false;
    for (const ListedGame& g : ScanListedGames(me)) {
      std::string move = std::to_string(g.Fields.MoveNumber);
      if (g.MessageLine1 != move || g.MessageLine2 != std::string(80, move[0])) ++bad;
      most = std::max(most, static_cast<size_t>(g.GameNumber) + 1);
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(bad, 0) << "records seen half written in " << scans << " scans";
  EXPECT_GT(scans, 5);
  EXPECT_EQ(GameCount(), 430);
  EXPECT_GT(most, 400u) << "appended games were seen while the writer ran";
  // Every record, read whole at the end, agrees with itself too.
  for (const GameRecord& g : ReadAllGames()) {
    EXPECT_EQ(g.MessageLine1, std::to_string(g.MoveNumber));
    EXPECT_EQ(g.Board, PackBoard(BoardFor(g.MoveNumber)));
  }
}

// A writer that keeps to the lock but writes slowly: it holds the exclusive
// lock with record 7 half rewritten for a while. A scan started meanwhile
// waits for it and sees the record whole, after the write.
TEST(ScanRace, ScanWaitsOutAHalfWrittenRecord) {
  TempDataDir dir;
  GameRecord before;
  before.WhitePlayer = 3;
  before.BlackPlayer = 5;
  before.MoveNumber = 2;
  before.MessageLine1 = "2";
  before.MessageLine2 = std::string(80, '2');
  WriteGameFile("CGAMES.DAT", std::vector<GameRecord>(20, before));
  GameRecord after = before;
  after.MoveNumber = 7;
  after.MessageLine1 = "7";
  after.MessageLine2 = std::string(80, '7');
  uint8_t raw[GameRecordSize];
  EncodeGameRecord(after, raw);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    int fd = open("CGAMES.DAT", O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    bool ok = fd >= 0 && fcntl(fd, F_SETLKW, &fl) == 0;
    const off_t at = 7 * static_cast<off_t>(GameRecordSize);
    ok = ok && pwrite(fd, raw, 120, at) == 120;
    ok = ok && write(ready[1], "x", 1) == 1;
    usleep(300000);
    ok = ok && pwrite(fd, raw + 120, GameRecordSize - 120, at + 120) == static_cast<ssize_t>(GameRecordSize - 120);
    _exit(ok ? 0 : 1);
  }
  char x;
  ASSERT_EQ(read(ready[0], &x, 1), 1);
  std::vector<ListedGame> listed = ScanListedGames(3);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(listed.size(), 20u);
  EXPECT_EQ(listed[7].Fields.MoveNumber, 7);
  EXPECT_EQ(listed[7].MessageLine1, "7");
  EXPECT_EQ(listed[7].MessageLine2, std::string(80, '7'));
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
