// CGAMES.DAT: the record layout, reuse of finished records, and the steps
// that change a game.
#include <cstring>
#include <filesystem>

#include "rules/board.h"
#include "store/games.h"
#include "store_fixture.h"

namespace {

using GamesTest = StoreTest;

// The stamp is (year - 1980) * 535680 + (month * 31 + day) * 1440 + hour * 60 + minute. Here 15 *
// 535680 = 8035200, (3 * 31 + 5) * 1440 = 141120 and 10 * 60 + 30 = 630, together 8176950.
constexpr int32_t Now1995 = 8176950;  // 10:30 on 5 March 1995, the fixture's clock

// A record written byte by byte: board bytes 0..63 (the packed start
// position), MoveNumber 258, reserved A5h, message 1 "abc" followed by junk,
// message 2 empty with junk behind it, stamps 04030201h and FFFFFFFEh
// (-2), white 5, black -1.
Bytes HandMadeRecord() {
  // The parts add up to 241 bytes, and the tests use the offsets as plain numbers: 64 move number,
  // 66 reserved, 67 and 148 the message lengths with 80 text bytes behind each, 229 finished
  // stamp, 233 created stamp, 237 white, 239 black.
  ChessBoard start;
  SetupBoard(start);
  PackedBoard packed = PackBoard(start);
  Bytes r(packed.begin(), packed.end());
  Append(r, {0x02, 0x01, 0xA5});
  Bytes m1 = {3, 'a', 'b', 'c'};
  m1.resize(81, 'x');
  Append(r, m1);
  Bytes m2 = {0};
  m2.resize(81, 'y');
  Append(r, m2);
  Append(r, {0x01, 0x02, 0x03, 0x04, 0xFE, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0xFF, 0xFF});
  return r;
}

// A finished stamp of 0 makes a running game. Black defaults to 1 rather than -1, so the record is
// not taken for a game that still waits for an opponent.
Bytes RecordWithStamp(int32_t finished, int16_t white = 0, int16_t black = 1) {
  GameRecord g;
  g.MoveNumber = 10;
  g.FinishedStamp = finished;
  g.WhitePlayer = white;
  g.BlackPlayer = black;
  Bytes r(GameRecordSize);
  EncodeGameRecord(g, r.data());
  return r;
}

// The conversion to unsigned gives negative stamps a defined bit pattern to shift, and storing
// single bytes puts the low byte first whatever the machine's own order.
void PutStampLE(uint8_t* at, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(u >> (8 * i));
}

// The caller must keep from + length within b.size(). The casts are there because iterator offsets
// are signed.
Bytes Slice(const Bytes& b, size_t from, size_t length) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + length));
}

ChessBoard StartBoard() {
  ChessBoard b;
  SetupBoard(b);
  return b;
}

// Every month weighs 31 days, so a year is 372 * 1440 = 535680 minutes. Day and month count from
// 1, which puts the first minute of 1980 at 32 days and leaves 0 free to mean a running game.
// Seconds are dropped: 23:59:59 counts as 1439 minutes.
TEST_F(GamesTest, TimeStampCountsMinutesWithThirtyOneDayMonths) {
  EXPECT_EQ(GameTimeStamp(), Now1995);
  ClockTime t{1980, 1, 1, 0, 0, 0};
  SetTestClock(&t);
  EXPECT_EQ(GameTimeStamp(), 32 * 1440);
  t = {2037, 12, 31, 23, 59, 59};
  SetTestClock(&t);
  EXPECT_EQ(GameTimeStamp(), 57 * 535680 + (12 * 31 + 31) * 1440 + 23 * 60 + 59);
}

TEST_F(GamesTest, DecodesAndEncodesTheHandMadeRecordFieldByField) {
  Bytes raw = HandMadeRecord();
  ASSERT_EQ(raw.size(), GameRecordSize);
  GameRecord g = DecodeGameRecord(raw.data());
  EXPECT_EQ(g.Board, PackBoard(StartBoard()));
  EXPECT_EQ(g.MoveNumber, 258);
  EXPECT_EQ(g.Reserved, 0xA5);
  EXPECT_EQ(g.MessageLine1, "abc");
  EXPECT_EQ(g.MessageLine2, "");
  EXPECT_EQ(g.FinishedStamp, 0x04030201);
  EXPECT_EQ(g.CreatedStamp, -2);
  EXPECT_EQ(g.WhitePlayer, 5);
  EXPECT_EQ(g.BlackPlayer, -1);

  // The filler is neither zero nor record data, so a byte the encoder failed to write would show
  // up in the comparison. The junk behind each text must come out as zeros, from 68 + 3 = 71 up to
  // 148 and from 149 up to 229.
  Bytes out(GameRecordSize, 0xCC);
  EncodeGameRecord(g, out.data());
  Bytes want = raw;
  std::fill(want.begin() + 71, want.begin() + 148, 0);   // behind "abc"
  std::fill(want.begin() + 149, want.begin() + 229, 0);  // behind ""
  EXPECT_EQ(out, want);
}

TEST_F(GamesTest, OversizeLengthBytesAreCutToTheField) {
  Bytes raw = HandMadeRecord();
  raw[67] = 200;
  raw[148] = 255;
  GameRecord g = DecodeGameRecord(raw.data());
  // The length 200 is cut to 80, so the text is "abc" and the 77 junk bytes behind it. The stamp
  // checked below shows that a bad length does not shift the later fields.
  EXPECT_EQ(g.MessageLine1, std::string(reinterpret_cast<const char*>(&raw[68]), 80));
  EXPECT_EQ(g.MessageLine2, std::string(80, 'y'));
  EXPECT_EQ(g.FinishedStamp, 0x04030201);

  // Also when it is the last record of the file: nothing past it is read.
  WriteBytes("CGAMES.DAT", raw);
  EXPECT_EQ(ReadGameRecord(0).MessageLine2, std::string(80, 'y'));
}

struct ReuseCase {
  const char* Name;
  std::vector<int32_t> Finished;  // FinishedStamp of records 0, 1, ...
  int Chosen;
};

// The result is a record index, and an index equal to the record count means append. Fourteen days
// are 14 * 1440 = 20160 minutes. A stamp of -1 gives an age of 8176951 minutes and is reused,
// while a stamp ahead of the clock gives a negative age and is kept.
TEST_F(GamesTest, ChoosesTheLowestRecordFinishedAtLeastFourteenDaysAgo) {
  const ReuseCase cases[] = {
      {"empty file", {}, 0},
      {"running games only", {0, 0}, 2},
      {"20159 minutes is too recent", {Now1995 - 20159}, 1},
      {"exactly 20160 minutes", {0, Now1995 - 20160}, 1},
      {"lowest of several", {Now1995 - 20159, Now1995 - 30000, Now1995 - 20160}, 1},
      {"finished in the future", {Now1995 + 5}, 1},
      {"damaged huge stamp", {0x7FFFFFFF, Now1995 - 20160}, 1},
      {"damaged negative stamp", {0, -1}, 1},
  };
  for (const ReuseCase& c : cases) {
    Bytes file;
    for (int32_t f : c.Finished) Append(file, RecordWithStamp(f));
    WriteBytes("CGAMES.DAT", file);
    EXPECT_EQ(ChooseNewGameRecord(Now1995), c.Chosen) << c.Name;
  }
}

TEST_F(GamesTest, CreateGameTakesTheReusableRecordAndWritesItWhole) {
  Bytes old = HandMadeRecord();
  // Exactly old enough to be reused. Record 0 is still running and record 1 finished only 100
  // minutes ago, so record 2 is the one candidate.
  PutStampLE(&old[229], Now1995 - 20160);
  Bytes file = RecordWithStamp(0);
  Append(file, RecordWithStamp(Now1995 - 100));
  Append(file, old);
  WriteBytes("CGAMES.DAT", file);

  ChessBoard b = StartBoard();
  b.At(5, 4) = b.At(5, 2);
  b.At(5, 2) = EmptySquare();
  EXPECT_EQ(CreateGame(7, b, "hello", std::string(90, 'z')), 2);

  Bytes after = ReadBytes("CGAMES.DAT");
  ASSERT_EQ(after.size(), 3 * GameRecordSize);
  // The neighbours must stay byte for byte the same. The checks that follow show that the old A5h,
  // stamps and players are gone, so nothing of the finished game leaks into the new one.
  EXPECT_EQ(Slice(after, 0, 2 * GameRecordSize), Slice(file, 0, 2 * GameRecordSize));
  GameRecord g = DecodeGameRecord(&after[2 * GameRecordSize]);
  EXPECT_EQ(g.Board, PackBoard(b));
  EXPECT_EQ(g.MoveNumber, 1);
  EXPECT_EQ(g.Reserved, 0);
  EXPECT_EQ(g.MessageLine1, "hello");
  EXPECT_EQ(g.MessageLine2, std::string(80, 'z'));
  EXPECT_EQ(g.FinishedStamp, 0);
  EXPECT_EQ(g.CreatedStamp, Now1995);
  EXPECT_EQ(g.WhitePlayer, 7);
  EXPECT_EQ(g.BlackPlayer, -1);

  // Nothing else reusable now: the next one is appended.
  EXPECT_EQ(CreateGame(8, b, "", ""), 3);
  EXPECT_EQ(GameCount(), 4);
}

// The record starts with a nonzero reserved byte, both stamps and both players set, so that an
// accidental rewrite of any of them is visible. Move number 259 is 0103h, stored as 03h 01h, and
// the 85 letters are cut to 80.
TEST_F(GamesTest, WriteGameBoardChangesOnlyBoardMoveAndMessages) {
  Bytes raw = HandMadeRecord();
  WriteBytes("CGAMES.DAT", raw);
  ChessBoard b = StartBoard();
  b.At(4, 4) = b.At(4, 2);
  b.At(4, 2) = EmptySquare();
  WriteGameBoard(b, 0, 259, std::string(85, 'q'), "second");

  Bytes after = ReadBytes("CGAMES.DAT");
  ASSERT_EQ(after.size(), GameRecordSize);
  PackedBoard packed = PackBoard(b);
  EXPECT_EQ(Slice(after, 0, 64), Bytes(packed.begin(), packed.end()));
  EXPECT_EQ(Slice(after, 64, 2), (Bytes{0x03, 0x01}));
  EXPECT_EQ(after[66], 0xA5);
  EXPECT_EQ(after[67], 80);
  EXPECT_EQ(Slice(after, 68, 80), Bytes(80, 'q'));
  EXPECT_EQ(after[148], 6);
  EXPECT_EQ(Slice(after, 229, 12), Slice(raw, 229, 12));  // stamps and players

  ChessBoard read;
  int16_t move = 0;
  ReadGameBoard(read, 0, move);
  EXPECT_EQ(read, b);
  EXPECT_EQ(move, 259);
}

// Working on record 1 also proves the offset arithmetic: a stamp written to the wrong record would
// differ from the expected file. Finishing takes the time from the test clock, and reopening
// stores 0.
TEST_F(GamesTest, FinishingAndReopeningTouchOnlyTheFinishedStamp) {
  Bytes raw = HandMadeRecord();
  Bytes file = RecordWithStamp(0);
  Append(file, raw);
  WriteBytes("CGAMES.DAT", file);

  MarkGameFinished(1);
  Bytes want = file;
  PutStampLE(&want[GameRecordSize + 229], Now1995);
  EXPECT_EQ(ReadBytes("CGAMES.DAT"), want);

  ReopenGame(1);
  std::memset(&want[GameRecordSize + 229], 0, 4);
  EXPECT_EQ(ReadBytes("CGAMES.DAT"), want);
}

// A game waits only while black is -1 and the move number is 1. Record 0 fails the second attempt
// because black is now 4, and record 1 fails because its number is already 2.
TEST_F(GamesTest, JoiningSucceedsOnceAndOnlyOnAGameStillWaiting) {
  Bytes file;
  GameRecord waiting;
  waiting.MoveNumber = 1;
  waiting.WhitePlayer = 3;
  waiting.BlackPlayer = -1;
  waiting.MessageLine1 = "come on";
  Bytes w(GameRecordSize);
  EncodeGameRecord(waiting, w.data());
  Append(file, w);
  waiting.MoveNumber = 2;  // black -1 but already played on: damaged or edited
  EncodeGameRecord(waiting, w.data());
  Append(file, w);
  WriteBytes("CGAMES.DAT", file);

  ChessBoard b = StartBoard();
  EXPECT_TRUE(JoinGameRecord(0, 4, b, 2, "joined", ""));
  GameRecord g = ReadGameRecord(0);
  EXPECT_EQ(g.WhitePlayer, 3);
  EXPECT_EQ(g.BlackPlayer, 4);
  EXPECT_EQ(g.MoveNumber, 2);
  EXPECT_EQ(g.MessageLine1, "joined");

  Bytes before = ReadBytes("CGAMES.DAT");
  EXPECT_FALSE(JoinGameRecord(0, 5, b, 2, "too late", ""));
  EXPECT_FALSE(JoinGameRecord(1, 5, b, 3, "moved on", ""));
  EXPECT_EQ(ReadBytes("CGAMES.DAT"), before);
}

// The second argument is the move number the caller last saw, and it must equal the stored one.
// Storing 11 makes a repeat of the same call with 10 stale, so one turn cannot be stored twice.
TEST_F(GamesTest, StoreTurnRefusesAStaleMoveNumber) {
  WriteBytes("CGAMES.DAT", RecordWithStamp(0));  // MoveNumber 10
  ChessBoard b = StartBoard();
  Bytes before = ReadBytes("CGAMES.DAT");
  EXPECT_FALSE(StoreTurn(0, 9, b, 10, "stale", ""));
  EXPECT_EQ(ReadBytes("CGAMES.DAT"), before);
  EXPECT_TRUE(StoreTurn(0, 10, b, 11, "fresh", ""));
  EXPECT_EQ(ReadGameRecord(0).MoveNumber, 11);
  EXPECT_EQ(ReadGameRecord(0).MessageLine1, "fresh");
  EXPECT_FALSE(StoreTurn(0, 10, b, 11, "again", ""));
}

// The count is the file size divided by 241, rounded down: 582 bytes give 2 records. The new game
// goes to index 2, at byte 482, over the 100 torn bytes, which keeps later records aligned.
TEST_F(GamesTest, TornLastRecordIsIgnoredAndOverwrittenByTheNextGame) {
  Bytes file = RecordWithStamp(0);
  Append(file, RecordWithStamp(0));
  Append(file, Bytes(100, 0x77));
  WriteBytes("CGAMES.DAT", file);
  EXPECT_EQ(GameCount(), 2);
  EXPECT_EQ(ReadAllGames().size(), 2u);
  EXPECT_EQ(RunTimeErrorOf([] { ReadGameRecord(2); }), 100);
  EXPECT_EQ(CreateGame(1, StartBoard(), "", ""), 2);
  EXPECT_EQ(std::filesystem::file_size("CGAMES.DAT"), 3 * GameRecordSize);
  EXPECT_EQ(ReadGameRecord(2).WhitePlayer, 1);
}

TEST_F(GamesTest, UsesTheFileWhateverTheLetterCaseOfItsName) {
  WriteBytes("cgames.dat", RecordWithStamp(0, 9, 8));
  EnsureGameFile();
  EXPECT_EQ(GameCount(), 1);
  EXPECT_EQ(ReadAllGames().at(0).WhitePlayer, 9);
  EXPECT_EQ(CreateGame(2, StartBoard(), "", ""), 1);
  EXPECT_EQ(std::filesystem::file_size("cgames.dat"), 2 * GameRecordSize);
  // This check needs a file system that tells letter case apart; otherwise both names would find
  // the same file.
  EXPECT_FALSE(std::filesystem::exists("CGAMES.DAT"));
}

TEST_F(GamesTest, EnsureCreatesAnEmptyFileOnlyWhenThereIsNone) {
  EnsureGameFile();
  EXPECT_TRUE(std::filesystem::exists("CGAMES.DAT"));
  EXPECT_EQ(GameCount(), 0);
  EXPECT_TRUE(ReadAllGames().empty());
  WriteBytes("CGAMES.DAT", RecordWithStamp(0));
  EnsureGameFile();
  EXPECT_EQ(GameCount(), 1);
}

// A missing file gives 2, an index outside the file gives 100, and a directory in the file's place
// gives 5. The size check in between shows that failed writes do not grow the file.
TEST_F(GamesTest, ReadingOutsideTheFileOrWithoutOneIsARunTimeError) {
  ChessBoard b = StartBoard();
  int16_t move = 0;
  EXPECT_EQ(RunTimeErrorOf([&] { ReadGameBoard(b, 0, move); }), 2);
  EXPECT_EQ(RunTimeErrorOf([] { ReadAllGames(); }), 2);
  WriteBytes("CGAMES.DAT", RecordWithStamp(0));
  EXPECT_EQ(RunTimeErrorOf([&] { ReadGameBoard(b, 1, move); }), 100);
  EXPECT_EQ(RunTimeErrorOf([&] { ReadGameBoard(b, -1, move); }), 100);
  EXPECT_EQ(RunTimeErrorOf([&] { WriteGameBoard(b, 1, 1, "", ""); }), 100);
  EXPECT_EQ(RunTimeErrorOf([] { MarkGameFinished(5); }), 100);
  EXPECT_EQ(RunTimeErrorOf([&] { JoinGameRecord(1, 2, b, 2, "", ""); }), 100);
  EXPECT_EQ(std::filesystem::file_size("CGAMES.DAT"), GameRecordSize);
  std::filesystem::remove("CGAMES.DAT");
  std::filesystem::create_directory("CGAMES.DAT");
  EXPECT_EQ(RunTimeErrorOf([] { EnsureGameFile(); }), 5);
}

}  // namespace
