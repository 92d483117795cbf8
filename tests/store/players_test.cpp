// CPLAYER.DAT and PLAYER.DAT: the record layout, finding or adding the
// caller, the names shown for player numbers, scoring and the score file.
#include <filesystem>

#include "store/players.h"
#include "store_fixture.h"
#include "tests/support/door_test.h"

namespace {

using PlayersTest = StoreTest;

Bytes PlayerBytes(const std::string& name, int16_t played, int16_t score) {
  PlayerRecord p{name, played, score};
  Bytes r(PlayerRecordSize);
  EncodePlayerRecord(p, r.data());
  return r;
}

void WritePlayers(const std::string& file, const std::vector<PlayerRecord>& players) {
  Bytes all;
  for (const PlayerRecord& p : players) Append(all, PlayerBytes(p.PlayerName, p.GamesPlayed, p.Score));
  WriteBytes(file, all);
}

TEST_F(PlayersTest, RecordBytesAreLengthNameCountersLittleEndian) {
  Bytes r = PlayerBytes("Ann Lee", 258, -2);
  Bytes want(PlayerRecordSize, 0);
  want[0] = 7;
  std::string name = "Ann Lee";
  std::copy(name.begin(), name.end(), want.begin() + 1);
  want[81] = 0x02;
  want[82] = 0x01;
  want[83] = 0xFE;
  want[84] = 0xFF;
  EXPECT_EQ(r, want);

  Bytes damaged = want;
  damaged[0] = 0xFF;  // length beyond the field: cut to 80, counters intact
  std::fill(damaged.begin() + 8, damaged.begin() + 81, 'k');
  PlayerRecord p = DecodePlayerRecord(damaged.data());
  EXPECT_EQ(p.PlayerName, "Ann Lee" + std::string(73, 'k'));
  EXPECT_EQ(p.GamesPlayed, 258);
  EXPECT_EQ(p.Score, -2);
}

TEST_F(PlayersTest, FindOrAddPlayerMatchesExactlyAndAppendsNewCallers) {
  EXPECT_EQ(FindOrAddPlayer("Ann Lee"), 0);  // creates CPLAYER.DAT
  EXPECT_EQ(FindOrAddPlayer("Bob Ray"), 1);
  EXPECT_EQ(FindOrAddPlayer("Ann Lee"), 0);
  EXPECT_EQ(FindOrAddPlayer("ANN LEE"), 2);  // letter case counts
  Bytes want = PlayerBytes("Ann Lee", 0, 0);
  Append(want, PlayerBytes("Bob Ray", 0, 0));
  Append(want, PlayerBytes("ANN LEE", 0, 0));
  EXPECT_EQ(ReadBytes("CPLAYER.DAT"), want);
}

TEST_F(PlayersTest, FindOrAddPlayerKeepsExistingRecordsAndTheFirstMatch) {
  WritePlayers("cplayer.dat", {{"Cy", 4, 90}, {"Di", 2, 30}, {"Cy", 1, 1}});
  EXPECT_EQ(FindOrAddPlayer("Cy"), 0);
  EXPECT_EQ(FindOrAddPlayer("Di"), 1);
  EXPECT_EQ(std::filesystem::file_size("cplayer.dat"), 3 * PlayerRecordSize);
  EXPECT_FALSE(std::filesystem::exists("CPLAYER.DAT"));
  EXPECT_EQ(ReadPlayer(0).Score, 90);
}

TEST_F(PlayersTest, ANameLongerThanTheFieldFindsItsOwnRecordAgain) {
  std::string longName(100, 'n');
  EXPECT_EQ(FindOrAddPlayer(longName), 0);
  EXPECT_EQ(FindOrAddPlayer(longName), 0);
  EXPECT_EQ(PlayerCount(), 1);
  EXPECT_EQ(ReadPlayer(0).PlayerName, std::string(80, 'n'));
}

TEST_F(PlayersTest, TornLastPlayerRecordIsOverwrittenByTheNextCaller) {
  Bytes file = PlayerBytes("Ann", 1, 2);
  Append(file, Bytes(40, 0x55));
  WriteBytes("CPLAYER.DAT", file);
  EXPECT_EQ(PlayerCount(), 1);
  EXPECT_EQ(FindOrAddPlayer("Eve"), 1);
  Bytes want = PlayerBytes("Ann", 1, 2);
  Append(want, PlayerBytes("Eve", 0, 0));
  EXPECT_EQ(ReadBytes("CPLAYER.DAT"), want);
}

TEST_F(PlayersTest, GetPlayerNameShowsNoOneForNumbersThatNameNoRecord) {
  EXPECT_EQ(GetPlayerName(-1), "No One");  // no file needed
  EXPECT_FALSE(std::filesystem::exists("CPLAYER.DAT"));
  Bytes file = PlayerBytes("Ann", 0, 0);
  Append(file, PlayerBytes("Bob", 0, 0));
  Append(file, Bytes(10, 'Z'));
  WriteBytes("CPLAYER.DAT", file);
  EXPECT_EQ(GetPlayerName(0), "Ann");
  EXPECT_EQ(GetPlayerName(1), "Bob");
  for (int bad : {2, 3, 500, 32767, -2, -32768}) EXPECT_EQ(GetPlayerName(bad), "No One") << bad;
  std::filesystem::remove("CPLAYER.DAT");
  EXPECT_EQ(RunTimeErrorOf([] { GetPlayerName(0); }), 2);  // a real failure stays one
}

// A game record holds a player's number in 16 bits: the player file takes no
// record past number 32,767, and a record past it (a file grown by other
// means) is never given to a caller, whose number would wrap.
TEST_F(PlayersTest, NoPlayerNumberPastTheLastAGameRecordHolds) {
  struct {
    int Records;
    const char* Caller;
    int Number;
    bool Grows;
  } cases[] = {
      {32767, "New", 32767, true},          // the last number is still free
      {32768, "New", PlayerFileFull, false},
      {32768, "P5", 5, false},              // a player already there still finds himself
      {32769, "P32768", PlayerFileFull, false},  // past the last number: not his
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Caller) + " in " + std::to_string(c.Records));
    Bytes all;
    all.reserve(static_cast<size_t>(c.Records) * PlayerRecordSize);
    for (int n = 0; n < c.Records; ++n) Append(all, PlayerBytes("P" + std::to_string(n), 0, 0));
    WriteBytes("CPLAYER.DAT", all);
    EXPECT_EQ(FindOrAddPlayer(c.Caller), c.Number);
    EXPECT_EQ(ReadBytes("CPLAYER.DAT").size(), all.size() + (c.Grows ? PlayerRecordSize : 0));
  }
  // Reported once a run, in the door's own log too.
  const std::string log = ReadWholeFile("ZCHESS.LOG");
  EXPECT_NE(log.find("CPLAYER.DAT holds 32769 records; only the first 32768 can be numbered"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("CPLAYER.DAT holds", log.find("CPLAYER.DAT holds") + 1), std::string::npos) << log;
}

struct WinCase {
  int16_t Winner, Loser, WinnerAfter, LoserAfter;
};

// The written rules, worked out in 32 bits and kept within 16.
TEST_F(PlayersTest, RecordWinScoresWithoutOverflow) {
  const WinCase cases[] = {
      {0, 0, 25, 0},
      {100, 100, 125, 87},
      {200, 0, 200, 0},
      {0, 200, 125, 137},
      {-100, -1, -25, -1},           // (-51) div 2 is -25: toward zero
      {32000, 32000, 32025, 31987},  // 16-bit sums would wrap here and change nothing
      {32767, 32767, 32767, 32742},  // c = 32792 is kept at 32767
      {-32768, -32768, -32743, -32768},  // the loser stays: d is no score above 0
      {10, 40, 50, 20},
  };
  for (const WinCase& c : cases) {
    WritePlayers("CPLAYER.DAT", {{"Pad", 7, 7}, {"Win", 3, c.Winner}, {"Lose", 32767, c.Loser}});
    RecordWin(1, 2);
    std::vector<PlayerRecord> p = ReadAllPlayers();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1].Score, c.WinnerAfter) << c.Winner << " beats " << c.Loser;
    EXPECT_EQ(p[2].Score, c.LoserAfter) << c.Winner << " beats " << c.Loser;
    EXPECT_EQ(p[1].GamesPlayed, 4);
    EXPECT_EQ(p[2].GamesPlayed, 32767);  // stops at the limit
    EXPECT_EQ(p[0].Score, 7);
    EXPECT_EQ(p[1].PlayerName, "Win");
  }
}

struct DrawCase {
  int16_t A, B, After;
};

TEST_F(PlayersTest, RecordDrawEvensTheScoresOut) {
  const DrawCase cases[] = {{200, 0, 100}, {3, 0, 1},         {0, 3, 1},          {-3, 0, -1},
                            {32767, 1, 16384}, {32767, 32767, 32767}, {-32768, -32768, -32768}};
  for (const DrawCase& c : cases) {
    WritePlayers("CPLAYER.DAT", {{"A", 0, c.A}, {"B", 9, c.B}});
    RecordDraw(1, 0);
    std::vector<PlayerRecord> p = ReadAllPlayers();
    EXPECT_EQ(p[0].Score, c.After) << c.A << " draws " << c.B;
    EXPECT_EQ(p[1].Score, c.After) << c.A << " draws " << c.B;
    EXPECT_EQ(p[0].GamesPlayed, 1);
    EXPECT_EQ(p[1].GamesPlayed, 10);
  }
}

// A number that names no record, or -1, gets no change; the other player
// counts the game and keeps his score (there is nothing to weigh it against).
TEST_F(PlayersTest, ScoringKeepsTheNameBytesAndSkipsMissingRecords) {
  Bytes file = PlayerBytes("Ann", 0, 0);
  std::fill(file.begin() + 4, file.begin() + 81, '#');  // junk behind the name
  Append(file, PlayerBytes("Bob", 0, 0));
  WriteBytes("CPLAYER.DAT", file);
  RecordWin(0, 1);
  Bytes after = ReadBytes("CPLAYER.DAT");
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 81), Bytes(file.begin(), file.begin() + 81));
  RecordWin(0, 2);
  RecordDraw(-5, 1);
  RecordWin(5000, -1);
  RecordWin(1, 1);
  std::vector<PlayerRecord> p = ReadAllPlayers();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].GamesPlayed, 2);
  EXPECT_EQ(p[0].Score, 25);
  EXPECT_EQ(p[1].GamesPlayed, 3);
  EXPECT_EQ(p[1].Score, 0);
  Bytes last = ReadBytes("CPLAYER.DAT");
  EXPECT_EQ(Bytes(last.begin(), last.begin() + 81), Bytes(file.begin(), file.begin() + 81));
}

TEST_F(PlayersTest, FindScoreRecordTakesTheLastCaseBlindMatch) {
  EXPECT_EQ(FindScoreRecord("Ann Lee"), -1);  // no PLAYER.DAT
  WritePlayers("Player.Dat", {{"ann lee", 1, 10}, {"Bob", 1, 20}, {"Ann Lee", 1, 30}, {"Ann Leo", 1, 40}});
  EXPECT_EQ(FindScoreRecord("ANN LEE"), 2);
  EXPECT_EQ(FindScoreRecord("bob"), 1);
  EXPECT_EQ(FindScoreRecord("Nobody"), -1);
  EXPECT_EQ(FindScoreRecord("Ann"), -1);
  EXPECT_EQ(ReadScore(2), 30);
  EXPECT_EQ(RunTimeErrorOf([] { ReadScore(4); }), 100);
  EXPECT_FALSE(std::filesystem::exists("CPLAYER.DAT"));
}

TEST_F(PlayersTest, AddToScoreStopsAtTheLimitsAndTouchesOnlyThatScore) {
  WritePlayers("PLAYER.DAT", {{"Ann", 5, 100}, {"Bob", 6, 32760}, {"Cy", 7, -32760}});
  AddToScore(0, -150);
  AddToScore(1, 10);
  AddToScore(2, -32768);
  Bytes want = PlayerBytes("Ann", 5, -50);
  Append(want, PlayerBytes("Bob", 6, 32767));
  Append(want, PlayerBytes("Cy", 7, -32768));
  EXPECT_EQ(ReadBytes("PLAYER.DAT"), want);
  EXPECT_EQ(RunTimeErrorOf([] { AddToScore(3, 1); }), 100);
  std::filesystem::remove("PLAYER.DAT");
  EXPECT_EQ(RunTimeErrorOf([] { AddToScore(0, 1); }), 2);
}

}  // namespace
