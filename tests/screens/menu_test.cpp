// The main menu: the title, the caller's two game lists, the key sets and the sysop test.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/files.h"
#include "rules/moves.h"
#include "screens/gamelist.h"
#include "store/history.h"
#include "store/kept.h"
#include "store/scan.h"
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

namespace {

// A game of white and black, with its history: after white's e2-e4 (withMove),
// or as a door without histories left it at move 1 and a history begun there,
// with no moves in it.
void GameAndHistory(int16_t white, int16_t black, bool withMove, int32_t finished) {
  ChessBoard b = StartBoard();
  GameRecord g = Game(b, white, black, withMove ? 0 : 1);
  GameHistory h = HistoryFromRecord(g, 100);
  if (withMove) {
    const ChessBoard before = b;
    ValidateMove(b, 5, 2, 5, 4, true);
    AddHistoryMove(h, before, HistoryMove{5, 2, 5, 4, 0}, 'W', b, 100);
    g = Game(b, white, black, 1);
    g.CreatedStamp = h.CreatedStamp;
  }
  g.FinishedStamp = finished;
  WriteGames({g});
  UpdateHistory(0, [&](GameHistory& stored) {
    stored = h;
    return true;
  });
}

}  // namespace

// H is offered only where one of the caller's own games has moves to show.
TEST(MenuKeys, HistoryOnlyWithAGameOfHisWithMoves) {
  struct Case {
    const char* Name;
    int16_t White, Black;  // the one game's players (Alice is 0); White -2: no game
    bool History, Moves;   // a history for it, with e2-e4 in it
    int32_t Finished;
    bool Offered;
  } cases[] = {
      {"no game at all", -2, 0, false, false, 0, false},
      {"his game, no history kept", 0, 1, false, false, 0, false},
      {"his game, a history without moves", 0, 1, true, false, 0, false},
      {"his game with a move", 0, 1, true, true, 0, true},
      {"his finished game with a move", 1, 0, true, true, 5000, true},
      {"another's game with a move", 1, 2, true, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob", "Carl"});
    if (c.White == -2) WriteGames({});
    else if (c.History) GameAndHistory(c.White, c.Black, c.Moves, c.Finished);
    else WriteGames({Game(StartBoard(), c.White, c.Black, 1, "", "", c.Finished)});
    StartCaller(false, "H\rQ");
    RunScreen([] { MainMenu(); });
    const std::string out = Readable(CallerBytes());
    EXPECT_EQ(out.find("<H>istory") != std::string::npos, c.Offered) << out;
    EXPECT_EQ(out.find("Which game number do you want the moves of") != std::string::npos, c.Offered);
    EXPECT_EQ(CountOf(out, " Select : "), c.Offered ? 2 : 1);
  }
}

namespace {

// Whether the menu's read of the game file was kept when the menu waited.
bool KeptAtTheWait = false;

// What another node does while Alice's menu waits: Bob answers her move in
// game 0, and Carl opens a game.
void AnotherNodeMovesAndStarts() {
  const long reused = KeptListScans.Reuses;
  ScanListedGames(0);
  KeptAtTheWait = KeptListScans.Reuses > reused;
  ChessBoard b = BoardOf(0);
  ASSERT_TRUE(ValidateMove(b, 5, 7, 5, 5, true));
  ASSERT_TRUE(StoreTurn(0, 1, b, 2, "your move", "", {}));
  ChessBoard start = StartBoard();
  ASSERT_TRUE(ValidateMove(start, 4, 2, 4, 4, true));
  ASSERT_EQ(CreateGame(2, start, "", "", {}), 1);
  // T: her game, Nf3 (for black's mirrored squares: she is white), no message;
  // then J: Carl's game is offered, and left with Escape.
  TypeKeys("TAg1f3\rN" "J\x1b" "Q");
}

}  // namespace

// T and J after a menu drawn before another node's move and start: the
// actions read the files again, so Alice takes her turn and sees the new
// game, instead of "Sorry you have taken all your turns" and no game to join.
// Once with files that had settled (the menu's reads kept), once with files
// just written (read every time).
TEST(MenuKeys, ActionsAfterAStaleMenuReadTheFilesAgain) {
  for (bool settled : {true, false}) {
    SCOPED_TRACE(settled ? "settled files" : "files just written");
    TempDataDir dir;
    const int64_t settle = FileSettleMs;
    FileSettleMs = settled ? 40 : 3600 * 1000;  // a board's quiet time, shortened; or never quiet
    ForgetKeptReads();
    WritePlayers({"Alice", "Bob", "Carl"});
    ChessBoard b = StartBoard();
    ASSERT_TRUE(ValidateMove(b, 5, 2, 5, 4, true));
    WriteGames({Game(b, 0, 1, 1)});  // Alice's e4; Bob to move
    if (settled) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    StartCaller(false, "");
    OnKeysExhausted(AnotherNodeMovesAndStarts);
    RunScreen([] { MainMenu(); });
    FileSettleMs = settle;
    ForgetKeptReads();
    EXPECT_EQ(KeptAtTheWait, settled);  // the stale list was a kept one, or read every time
    const std::string out = Readable(CallerBytes());
    EXPECT_EQ(out.find("Sorry you have taken all your turns"), std::string::npos) << out;
    EXPECT_NE(out.find("Chose the game to play : \n  <A> Alice vs Bob\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Availible Games to Join \nA  Carl vs No One\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Sorry there are no games for you to join"), std::string::npos);
    // The first menu still showed the game on Bob's move: the list was stale.
    EXPECT_NE(out.find("     0: Alice vs Bob  (His Move)"), std::string::npos);
    EXPECT_EQ(ReadGameRecord(0).MoveNumber, 3);
    EXPECT_EQ(BoardOf(0).At(6, 3).Piece(), 'N');
  }
}
