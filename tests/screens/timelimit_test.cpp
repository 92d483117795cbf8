// DaysPerMove on the caller's screens: the time left in his list, a game past
// its limit ended by the menu that sees it, the turn screen's clock line and the
// out-of-time notice, and the list of all games pointing out games near their end.
#include <gtest/gtest.h>

#include "screens/options.h"
#include "screens/turn.h"
#include "screens/view.h"
#include "store/gameclock.h"
#include "store/history.h"
#include "tests/screens/turn_support.h"

using namespace playtest;

namespace {

// The test door's clock, 12:00 on 29 December 1991, from the start: stamp
// minutes back to the start of the month are real minutes.
struct DoorClock {
  DoorClock() { StartCaller(false, ""); }
};

int32_t MinutesAgo(int minutes) { return GameTimeStamp() - minutes; }

// Game n's history as it stands, last moved at lastMove, under a limit since long.
void Moved(int n, int32_t lastMove) {
  GameRecord game = ReadGameRecord(n);
  UpdateHistory(n, [&](GameHistory& h) {
    h = HistoryFromRecord(game, lastMove);
    SetClockStart(h, MinutesAgo(20 * 1440));
    return true;
  });
}

void Limit(int days) {
  ChessOptions = ChessOptionsRecord{};
  ChessOptions.DaysPerMove = days;
}

std::string MenuFor(const std::string& name, int days) {
  StartCaller(false, "", name);
  Limit(days);
  GameList list;
  RunScreen([&] { list = BuildGameList(); });
  return Readable(CallerBytes());
}

// Alice's games: 0 on her move (4 days since), 1 on her move as black (6 days
// 19 hours since), 2 on Bob's move (6 days 1 hour since), 3 on her move but
// 8 days since: lost on time.
void WriteAlicesGames() {
  WritePlayers({"Alice", "Bob", "Carl"});
  const ChessBoard b = StartBoard();
  WriteGames({Game(b, 0, 1, 0), Game(b, 1, 0, 1), Game(b, 0, 1, 1), Game(b, 0, 2, 2)});
  Moved(0, MinutesAgo(4 * 1440));
  Moved(1, MinutesAgo(6 * 1440 + 19 * 60));
  Moved(2, MinutesAgo(6 * 1440 + 60));
  Moved(3, MinutesAgo(8 * 1440));
}

}  // namespace

TEST(TimeLimitMenu, TimeLeftOnTheCallersMoveAndAnOverdueGameEnded) {
  TempDataDir dir;
  DoorClock clock;
  WriteAlicesGames();
  std::vector<std::string> lines = Lines(MenuFor("Alice", 7));
  std::vector<std::string> own(lines.begin() + 1, lines.begin() + 5);
  EXPECT_EQ(own, (std::vector<std::string>{"     0: Alice vs Bob  (Your Move, 3 days left)",
                                            "     1: Bob vs Alice  (Your Move, 5 hours left)",
                                            "     2: Alice vs Bob  (His Move)",
                                            "     3: Alice vs Carl  (Lost on time)"}))
      << lines[0];
  // Game 3 was lost on time by Alice, white to move, and scored once for Carl.
  EXPECT_NE(ReadGameRecord(3).FinishedStamp, 0);
  EXPECT_EQ(ReadHistory(3).End, GameEnd::LostOnTime);
  EXPECT_EQ(ReadPlayer(2).Score, 25);
  EXPECT_EQ(ReadPlayer(2).GamesPlayed, 1);
  EXPECT_EQ(ReadPlayer(0).GamesPlayed, 1);
  // The other games run on.
  for (int n : {0, 1, 2}) EXPECT_EQ(ReadGameRecord(n).FinishedStamp, 0) << n;
  // Bob's menu a moment later changes nothing more.
  MenuFor("Bob", 7);
  EXPECT_EQ(ReadPlayer(2).GamesPlayed, 1);
}

TEST(TimeLimitMenu, WithoutALimitTheListIsAsWritten) {
  TempDataDir dir;
  DoorClock clock;
  WriteAlicesGames();
  std::vector<std::string> lines = Lines(MenuFor("Alice", 0));
  EXPECT_EQ(lines[1], "     0: Alice vs Bob  (Your Move)");
  EXPECT_EQ(lines[4], "     3: Alice vs Carl  (Your Move)");
  EXPECT_EQ(ReadGameRecord(3).FinishedStamp, 0);
}

// Long names give way so that the line with its time stays within 79 columns.
TEST(TimeLimitMenu, LongNamesKeepTheLineWithinTheScreen) {
  TempDataDir dir;
  DoorClock clock;
  const std::string white(35, 'W'), black(35, 'B');
  WritePlayers({white, black});
  WriteGames({Game(StartBoard(), 0, 1, 0)});
  Moved(0, MinutesAgo(60));
  std::vector<std::string> lines = Lines(MenuFor(white, 7));
  EXPECT_EQ(lines[1].size(), 79u) << lines[1];
  EXPECT_EQ(lines[1].substr(lines[1].size() - 26), "  (Your Move, 6 days left)");
  EXPECT_EQ(lines[1].substr(0, 12), "     0: WWWW");
  // Without a limit the written line is kept whole, however long.
  lines = Lines(MenuFor(white, 0));
  EXPECT_EQ(lines[1], "     0: " + white + " vs " + black + "  (Your Move)");
}

// An open game that nobody joined within the limit is withdrawn, unscored.
TEST(TimeLimitMenu, OpenGameWithdrawnOnTime) {
  TempDataDir dir;
  DoorClock clock;
  WritePlayers({"Alice", "Bob"});
  WriteGames({Game(StartBoard(), 1, -1, 1)});
  Moved(0, MinutesAgo(2 * 1440 + 1));
  MenuFor("Alice", 2);
  EXPECT_NE(ReadGameRecord(0).FinishedStamp, 0);
  EXPECT_EQ(ReadHistory(0).End, GameEnd::WithdrawnOnTime);
  EXPECT_EQ(ReadPlayer(1).GamesPlayed, 0);
}

TEST(TimeLimitTurn, TheTurnScreenSaysHowLongThePlayerHadAndHas) {
  TempDataDir dir;
  DoorClock clock;
  WriteAlicesGames();
  Limit(7);
  std::string out = RunAction("Alice", "A\x1bN", [](GameList& l, int16_t p) { TakeTurn(l, p); });
  EXPECT_NE(out.find("You are white\nYou have 7 days for each move; 3 days left for this one.\n"),
            std::string::npos)
      << out;
}

// The limit passes between the menu and the turn: the game is lost on time
// when it is opened, and the caller is told so.
TEST(TimeLimitTurn, LimitPassedSinceTheMenu) {
  TempDataDir dir;
  DoorClock clock;
  WritePlayers({"Alice", "Bob"});
  WriteGames({Game(StartBoard(), 0, 1, 0)});
  Moved(0, MinutesAgo(7 * 1440));  // exactly at the limit: still Alice's move
  StartCaller(false, "A ", "Alice");
  Limit(7);
  GameList list;
  RunScreen([&] { list = BuildGameList(); });
  EXPECT_TRUE(list[0].MyMove);
  CallerBytes();
  AdvanceTestClock(60);
  RunScreen([&] { TakeTurn(list, PlayerNumber); });
  std::string out = Readable(CallerBytes());
  EXPECT_NE(out.find("The time for that move ran out: the game is lost on time."), std::string::npos) << out;
  EXPECT_NE(ReadGameRecord(0).FinishedStamp, 0);
  EXPECT_EQ(ReadPlayer(1).Score, 25);
}

// The list of all games points out the games close to their limit.
TEST(TimeLimitList, GamesCloseToTheirLimitSaySo) {
  TempDataDir dir;
  DoorClock clock;
  WriteAlicesGames();
  StartCaller(false, "\r", "Carl");
  Limit(7);
  RunScreen([] { ListAllGames(); });
  std::vector<std::string> lines = Lines(Readable(CallerBytes()));
  EXPECT_EQ(lines[4], "A  0:   Move  0.  Score 40,40. *Alice vs *Bob.");
  EXPECT_EQ(lines[5], "B  1:   Move  1.  Score 40,40. *Bob vs *Alice. (5 hours left)");
  EXPECT_EQ(lines[6], "C  2:   Move  1.  Score 40,40. *Alice vs *Bob. (23 hours left)");
  EXPECT_EQ(lines[7], "D  3F   Move  2.  Score 40,40. *Alice vs *Carl.");
}

// The limit runs out while the caller sits at the move prompt and his
// opponent's node ends the game on time: the move he then makes is not stored.
TEST(TimeLimitTurn, AMoveAfterTheGameWasLostOnTimeIsNotStored) {
  TempDataDir dir;
  DoorClock clock;
  WritePlayers({"Alice", "Bob"});
  WriteGames({Game(StartBoard(), 0, 1, 0)});
  Moved(0, MinutesAgo(7 * 1440 - 1));  // a minute left
  Limit(7);
  StartCaller(false, "Ae2", "Alice");
  GameList list;
  RunScreen([&] { list = BuildGameList(); });
  CallerBytes();
  OnKeysExhausted([] {
    AdvanceTestClock(120);
    GameRecord game = ReadGameRecord(0);
    SeeGameClock(0, game, 7);  // Bob's menu on another node
    TypeKeys("e4\r ");
  });
  RunScreen([&] { TakeTurn(list, PlayerNumber); });
  std::string out = Readable(CallerBytes());
  EXPECT_NE(out.find("That game has changed since you opened it; nothing was stored."), std::string::npos) << out;
  GameRecord stored = ReadGameRecord(0);
  EXPECT_NE(stored.FinishedStamp, 0);
  EXPECT_EQ(stored.MoveNumber, 0);
  EXPECT_EQ(ReadHistory(0).End, GameEnd::LostOnTime);
  EXPECT_EQ(ReadPlayer(1).Score, 25);
}
