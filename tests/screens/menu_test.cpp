// The main menu: the title, the caller's two game lists, the key sets and the sysop test.
#include <gtest/gtest.h>

#include "screens/gamelist.h"
#include "session/menu.h"
#include "tests/screens/turn_support.h"

using namespace playtest;

TEST(MenuPadNumber, RightAlignedToTwoNeverCut) {
  struct Case {
    int32_t Value;
    const char* Text;
  } cases[] = {{5, " 5"}, {0, " 0"}, {-3, "-3"}, {10, "10"}, {-10, "-10"}, {123, "123"},
               {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (const Case& c : cases) EXPECT_EQ(PadNumber(c.Value), c.Text) << c.Value;
}

// A first visit with no data files: both files are made, the caller gets
// record 0, and the whole screen is as the fixture says.
TEST(MenuScreen, FirstVisitCreatesFilesAndDrawsTheMenu) {
  TempDataDir dir;
  StartCaller(true, "Q");
  RunScreen([] { MainMenu(); });
  std::vector<std::string> want = Lines(Fixture("menu_ansi_first_visit.txt"));
  std::vector<std::string> have = Lines(Readable(CallerBytes()));
  EXPECT_EQ(want.size(), have.size());
  for (size_t i = 0; i < want.size() && i < have.size(); ++i) EXPECT_EQ(want[i], have[i]) << "line " << i + 1;
  EXPECT_EQ(PlayerNumber, 0);
  ASSERT_EQ(PlayerCount(), 1);
  PlayerRecord p = ReadPlayer(0);
  EXPECT_EQ(p.PlayerName, "Alice");
  EXPECT_EQ(p.GamesPlayed, 0);
  EXPECT_EQ(p.Score, 0);
  EXPECT_TRUE(FileExists("CGAMES.DAT"));
  EXPECT_EQ(GameCount(), 0);
}

TEST(MenuScreen, TitleIsCentredInEightyColumns) {
  struct Case {
    size_t TitleLength;
    int Left, Right;
  } cases[] = {{10, 27, 28}, {11, 27, 27}, {0, 32, 33}, {65, 0, 0}, {66, 0, 1}, {100, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.TitleLength);
    TempDataDir dir;
    StartCaller(false, "Q");
    ChessConfig.BoardTitle = std::string(c.TitleLength, 'x');
    RunScreen([] { MainMenu(); });
    std::string first = Lines(Readable(CallerBytes()))[0];
    EXPECT_EQ(first, "<FF>" + std::string(c.Left, ' ') + "Zephyr Chess : " + ChessConfig.BoardTitle +
                         std::string(c.Right, ' '));
  }
}

TEST(MenuGameList, NameMatchIsExactAndARecordIsAddedOnce) {
  TempDataDir dir;
  WritePlayers({"alice", "Bob"});
  StartCaller(false, "");
  RunScreen([] { BuildGameList(); });
  EXPECT_EQ(PlayerNumber, 2);
  RunScreen([] { BuildGameList(); });
  EXPECT_EQ(PlayerNumber, 2);
  ASSERT_EQ(PlayerCount(), 3);
  EXPECT_EQ(ReadPlayer(0).PlayerName, "alice");
  EXPECT_EQ(ReadPlayer(2).PlayerName, "Alice");
  SessionInfo.UserName = "Bob";
  RunScreen([] { BuildGameList(); });
  EXPECT_EQ(PlayerNumber, 1);
  EXPECT_EQ(PlayerCount(), 3);
}

// Own games (open, waiting for white, my move, finished, his move), then the
// games needing players: the caller's own open game is not among them, a game
// with no white where he is black is in both parts.
TEST(MenuGameList, BothListsWithTheirMarksAndNodes) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob", "Carl"});
  const ChessBoard b = StartBoard();
  std::vector<GameRecord> games = {
      Game(b, 0, -1, 1, "w1", "w2"),      // 0 Alice's open game
      Game(b, -1, 0, 0),                  // 1 no white, Alice black
      Game(b, 1, 0, 3, "m1", "m2"),       // 2 Alice to move as black
      Game(b, 0, 1, 6, "", "", 5000),     // 3 finished
      Game(b, 1, -1, 1),                  // 4 Bob's open game
  };
  for (int k = 5; k <= 10; ++k) games.push_back(Game(b, 1, 2, 2));
  games.push_back(Game(b, 2, -1, 1));  // 11 Carl's open game
  games.push_back(Game(b, 2, 0, 2));   // 12 Carl to move
  WriteGames(games);
  StartCaller(true, "");
  GameList list;
  RunScreen([&] { list = BuildGameList(); });
  EXPECT_EQ(Readable(CallerBytes()), Fixture("menu_lists_ansi.txt"));
  struct Node {
    int16_t Game;
    bool NeedsPlayer, Finished, MyMove;
  } want[] = {{0, false, false, false}, {1, false, false, false}, {2, false, false, true},
              {3, false, true, false},  {12, false, false, false}, {1, true, false, false},
              {4, true, false, false},  {11, true, false, false}};
  ASSERT_EQ(list.size(), std::size(want));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].GameNumber, want[i].Game);
    EXPECT_EQ(list[i].NeedsPlayer, want[i].NeedsPlayer);
    EXPECT_EQ(list[i].Finished, want[i].Finished);
    EXPECT_EQ(list[i].MyMove, want[i].MyMove);
    EXPECT_EQ(list[i].MoveNumber, games[want[i].Game].MoveNumber);
    EXPECT_EQ(list[i].WhitePlayer, games[want[i].Game].WhitePlayer);
    EXPECT_EQ(list[i].BlackPlayer, games[want[i].Game].BlackPlayer);
  }
  EXPECT_EQ(list[0].MessageLine1, "w1");
  EXPECT_EQ(list[2].MessageLine2, "m2");
  FreeGameList(list);
  EXPECT_TRUE(list.empty());
}

// Who gets the hidden B and C keys. A Chess.Cfg without a sysop level gives
// them to nobody; a level the sysop wrote is compared as written.
TEST(MenuKeys, SysopKeysOnlyForTheSysop) {
  struct Case {
    const char* Name;
    bool LevelSet;
    int16_t Level;
    uint16_t Security;
    const char* Keys;
    bool EditorShown;
    bool ScoreShown;
  } cases[] = {
      {"below the level", true, 100, 99, "BbCcQ", false, false},
      {"lower-case b at the level", true, 100, 100, "bQ", true, false},
      {"lower-case c above the level", true, 100, 65535, "c\r Q", false, true},
      {"no fifth line", false, 0, 65535, "BbCcQ", false, false},
      {"level 0 written", true, 0, 0, "BQ", true, false},
      {"negative level written", true, -5, 0, "BQ", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    StartCaller(false, c.Keys);
    ChessConfig.SysopLevelSet = c.LevelSet;
    ChessConfig.SysopLevel = c.Level;
    SessionInfo.SecurityLevel = c.Security;
    RunScreen([] { MainMenu(); });
    std::string out = Readable(CallerBytes());
    bool action = c.EditorShown || c.ScoreShown;
    EXPECT_EQ(CountOf(out, " Select : "), action ? 2 : 1);
    EXPECT_EQ(out.find("Games currently active") != std::string::npos, c.EditorShown);
    EXPECT_EQ(out.find("Score changeing operation") != std::string::npos, c.ScoreShown);
  }
}

// Keys outside the set are ignored without echo; Escape leaves like Q.
TEST(MenuKeys, OtherKeysIgnoredEscapeQuits) {
  TempDataDir dir;
  StartCaller(false, "xz1 \r\x1b");
  RunScreen([] { MainMenu(); });
  std::string out = Readable(CallerBytes());
  EXPECT_EQ(CountOf(out, " Select : "), 1);
  EXPECT_EQ(out.substr(out.size() - 11), " Select : \n");
}

// T, S and J reach their screens with the list the menu just built.
TEST(MenuKeys, ActionsGetTheList) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  WriteGames({Game(StartBoard(), 1, -1, 1)});
  StartCaller(false, "tx" "jA" "\x1b" "N" "Q");
  RunScreen([] { MainMenu(); });
  std::string out = Readable(CallerBytes());
  EXPECT_NE(out.find("Sorry you have taken all your turns in your current games"), std::string::npos) << out;
  EXPECT_NE(out.find("Availible Games to Join \nA  Bob vs No One\n"), std::string::npos) << out;
  EXPECT_EQ(CountOf(out, " Select : "), 3);
}
