// The ranking of CPLAYER.DAT and the sysop's score change on PLAYER.DAT.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "door/bbs/session.h"
#include "platform/port.h"
#include "platform/files.h"
#include "screens/rankings.h"
#include "store/kept.h"
#include "tests/screens/view_support.h"

using namespace viewtest;

namespace {

std::string Ranking(bool ansi, int16_t caller) {
  StartTestDoor(true, ansi, "x");
  AnsiMode = ansi;
  ShowTopScorers(caller);
  EXPECT_FALSE(PortCharWaiting()) << "keys left unread";
  return Readable(CallerBytes());
}

// Player r scores ((7r) mod 25) * 10 + 1: distinct, in no order in the file.
TEST(Ranking, TwentyHighestInFallingOrderAndTheCallersOwnLine) {
  TempDataDir dir;
  std::vector<PlayerRecord> players;
  for (int r = 0; r < 25; ++r) {
    char name[8];
    std::snprintf(name, sizeof name, "P%02d", r);
    players.push_back(Player(name, r == 0 ? 3 : 1, static_cast<int16_t>((7 * r) % 25 * 10 + 1)));
  }
  WritePlayers("CPLAYER.DAT", players);
  EXPECT_EQ(Ranking(true, 0), Fixture("rank_top20_ansi.txt"));
  // As the screen shows it: every score on its name's row, the first included,
  // and no row holding a score alone.
  std::vector<std::string> rows = LocalRows();
  EXPECT_EQ(rows[0], "Top Scorers to date");
  for (int k = 1; k <= 20; ++k) {
    const std::string& row = rows[static_cast<size_t>(k)];
    char place[4];
    std::snprintf(place, sizeof place, "%2d:", k);
    EXPECT_EQ(row.substr(0, 3), place) << "row " << k + 1;
    EXPECT_EQ(row.substr(3, 1), "P") << "row " << k + 1;
    ASSERT_GE(row.size(), 40u) << "row " << k + 1 << ": " << row;
    EXPECT_EQ(row.substr(39), std::to_string((25 - k) * 10 + 1)) << "row " << k + 1;
  }
  EXPECT_EQ(rows[21], "");
  EXPECT_EQ(rows[22].substr(0, 14), "Your Score is ");
}

// Equal scores keep file order; -1 and below stay out, 0 is shown; without
// ANSI there is no positioning and each score follows its name.
TEST(Ranking, TiesFreePlacesAndPlainMode) {
  TempDataDir dir;
  WritePlayers("CPLAYER.DAT", {Player("A", 0, 50), Player("B", 0, 70), Player("C", 0, 50),
                               Player("D", 2, -1), Player("E", 0, 0), Player("F", 0, 70),
                               Player("G", 0, -5)});
  std::string out = Ranking(false, 3);
  EXPECT_EQ(out, Fixture("rank_ties_plain.txt"));
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

// The places when many records pass each other on the way in, read from the
// file and again from the scores kept of that read: the names must follow
// their scores through every shift. Scores rise, fall, or go every way.
TEST(Ranking, NamesFollowTheirPlacesFreshAndKept) {
  const int64_t oldSettle = FileSettleMs;
  FileSettleMs = 40;
  ForgetKeptReads();
  struct Order {
    const char* What;
    int16_t (*Score)(int r);
  } orders[] = {{"rising", [](int r) { return static_cast<int16_t>(r); }},
                {"falling", [](int r) { return static_cast<int16_t>(1000 - r); }},
                {"scrambled with ties", [](int r) { return static_cast<int16_t>((r * 37) % 90); }}};
  for (const Order& order : orders) {
    SCOPED_TRACE(order.What);
    TempDataDir dir;
    std::vector<PlayerRecord> players;
    std::vector<std::pair<int, int>> expected;  // (-score, record): falling score, then file order
    for (int r = 0; r < 200; ++r) {
      players.push_back(Player("Player number " + std::to_string(r), 1, order.Score(r)));
      expected.emplace_back(-order.Score(r), r);
    }
    std::stable_sort(expected.begin(), expected.end());
    WritePlayers("CPLAYER.DAT", players);
    FileStamp stamp;
    ASSERT_TRUE(StampOfPath("CPLAYER.DAT", stamp));
    while (!StampSettled(stamp, FileSettleMs)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string fresh = Ranking(true, 0);
    const std::vector<std::string> rows = LocalRows();
    for (int k = 1; k <= 20; ++k) {
      const int r = expected[static_cast<size_t>(k - 1)].second;
      const std::string& row = rows[static_cast<size_t>(k)];
      EXPECT_EQ(row.substr(0, 3 + 14 + std::to_string(r).size()),
                (k < 10 ? " " : "") + std::to_string(k) + ":Player number " + std::to_string(r))
          << "place " << k;
      EXPECT_EQ(row.substr(39), std::to_string(order.Score(r))) << "place " << k;
    }
    EXPECT_EQ(Ranking(true, 0), fresh);  // from the kept scores
  }
  FileSettleMs = oldSettle;
}

struct ScoreChange : ::testing::Test {
  TempDataDir Dir;
  std::string ChessPlayers;
  void SetUp() override {
    WritePlayers("PLAYER.DAT", {Player("Mary Jones", 1, 10), Player("John Smith", 4, 100),
                                Player("Pete", 0, 7)});
    WritePlayers("CPLAYER.DAT", {Player("John Smith", 4, 100)});
    ChessPlayers = ReadWholeFile("CPLAYER.DAT");
  }
  std::string Change(const std::string& keys) {
    StartTestDoor(true, true, keys);
    AnsiMode = true;
    ChangeScore();
    EXPECT_FALSE(PortCharWaiting()) << "keys left unread";
    return Readable(CallerBytes());
  }
  int16_t ScoreOf(int n) {
    std::string bytes = ReadWholeFile("PLAYER.DAT");
    return DecodePlayerRecord(reinterpret_cast<const uint8_t*>(bytes.data()) + n * PlayerRecordSize)
        .Score;
  }
};

TEST_F(ScoreChange, LowerCaseNameFoundAndOnlyPlayerDatChanged) {
  EXPECT_EQ(Change("john smith\r-5\rx"),
            "\nScore changeing operation\n\n"
            "{14}Name of person whose points you wish to modify ? JOHN SMITH\n"
            "{15}\n\nHe has {7}100{15} points.\n"
            "{4}Number of points to modify it by ?-5\n{7}Waiting ...");
  EXPECT_EQ(ScoreOf(1), 95);
  EXPECT_EQ(ScoreOf(0), 10);
  EXPECT_EQ(ScoreOf(2), 7);
  EXPECT_EQ(ReadWholeFile("CPLAYER.DAT"), ChessPlayers);
}

TEST_F(ScoreChange, PositiveNumberAdds) {
  Change("PETE\r12\rx");
  EXPECT_EQ(ScoreOf(2), 19);
}

TEST_F(ScoreChange, AnswerThatIsNotANumberAddsNothing) {
  for (const char* answer : {"abc", "5x", "", "-", "1-2"}) {
    std::string out = Change(std::string("mary jones\r") + answer + "\rx");
    EXPECT_EQ(ScoreOf(0), 10) << answer;
    EXPECT_EQ(out.find("Could not"), std::string::npos);
  }
}

TEST(ScoreChangeMissingFile, PlayerNotFoundAndNothingCreated) {
  TempDataDir dir;
  WritePlayers("CPLAYER.DAT", {Player("John Smith", 4, 100)});
  StartTestDoor(true, true, "john\rx");
  AnsiMode = true;
  ChangeScore();
  EXPECT_FALSE(PortCharWaiting()) << "the key after the notice was read";
  EXPECT_EQ(Readable(CallerBytes()),
            "\nScore changeing operation\n\n"
            "{14}Name of person whose points you wish to modify ? JOHN\n"
            "{15}Could not find that player... Sorry...\n{7}Waiting ...");
  EXPECT_FALSE(FileExists("PLAYER.DAT"));
}

}  // namespace
