// Whole turns through a scripted plain caller: the move entry, the prompts,
// the message, storing through the locked step, and scoring the game's end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/port.h"
#include "screens/busy.h"
#include "screens/startjoin.h"
#include "screens/turn.h"
#include "session/menu.h"
#include "tests/screens/turn_support.h"

using namespace playtest;

namespace {

const std::string kQuestion = "Do you want to leave your opponent a Message (Y/N) ?";

// TakeTurn for the named caller; the readable transcript of the turn.
std::string PlayTurn(const std::string& name, const std::string& keys) {
  return RunAction(name, keys, [](GameList& l, int16_t p) { TakeTurn(l, p); });
}

// Black king g8 behind his pawns; white's rook on a1 mates on a8.
ChessBoard BackRankBoard(bool mated) {
  ChessBoard b = EmptyBoard();
  Put(b, "g8", "BK2");
  Put(b, "f7", "BP1");
  Put(b, "g7", "BP1");
  Put(b, "h7", "BP1");
  Put(b, "g1", "WK2");
  Put(b, mated ? "a8" : "a1", "WR2");
  return b;
}

// Black king a8 with no move once the white queen stands on c7.
ChessBoard CornerBoard(const char* queen) {
  ChessBoard b = EmptyBoard();
  Put(b, "a8", "BK2");
  Put(b, "h1", "WK2");
  Put(b, queen, "WQ2");
  return b;
}

}  // namespace

TEST(TurnMoveEntry, KeysToSquares) {
  struct Case {
    const char* Name;
    char Colour;
    const char* Keys;
    const char* Echo;
    bool HasMove;
    MoveEntry Move;
  } cases[] = {
      {"letter first", 'W', "e2e4\r", "E2-E4", true, {5, 2, 5, 4}},
      {"digit first", 'W', "2e4e\r", "2E-4E", true, {5, 2, 5, 4}},
      {"mixed order", 'W', "G1f3\r", "G1-F3", true, {7, 1, 6, 3}},
      {"black mirrored", 'B', "e2e4\r", "E2-E4", true, {4, 7, 4, 5}},
      {"second digit before first letter ignored", 'W', "22e4e\r", "2E-4E", true, {5, 2, 5, 4}},
      {"backspace after the dash", 'W', "e2\b2e4\r", "E2-<BS> <BS><BS> <BS>2-E4", true, {5, 2, 5, 4}},
      {"backspace on the second square", 'W', "e2e\bd4\r", "E2-E<BS> <BS>D4", true, {5, 2, 4, 4}},
      {"backspace on an empty entry", 'W', "\b\be2e4\r", "E2-E4", true, {5, 2, 5, 4}},
      {"DEL is backspace", 'W', "e2e\x7f" "d4\r", "E2-E<BS> <BS>D4", true, {5, 2, 4, 4}},
      {"arrow keys are no escape", 'W', "e2\x1b[De4\x1b[A\r", "E2-E4", true, {5, 2, 5, 4}},
      {"bare LF enters", 'W', "e2e4\n", "E2-E4", true, {5, 2, 5, 4}},
      {"other keys ignored", 'W', "ix e2 -e4z\r", "E2-E4", true, {5, 2, 5, 4}},
      {"three characters", 'W', "e2e\r", "E2-E", false, {}},
      {"rank 0", 'W', "e0e4\r", "E0-E4", false, {}},
      {"rank 9", 'W', "e2e9\r", "E2-E9", false, {}},
      {"rank 9 for black", 'B', "e9e4\r", "E9-E4", false, {}},
      {"escape", 'W', "e2e4\x1b", "E2-E4", false, {}},
      {"return at once", 'W', "\r", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    StartCaller(false, c.Keys);
    std::optional<MoveEntry> move;
    RunScreen([&] { move = ReadMoveEntry(StartBoard(), c.Colour); });
    EXPECT_EQ(Readable(CallerBytes()), c.Echo);
    ASSERT_EQ(move.has_value(), c.HasMove);
    if (!move) continue;
    EXPECT_EQ(move->FromFile, c.Move.FromFile);
    EXPECT_EQ(move->FromRank, c.Move.FromRank);
    EXPECT_EQ(move->ToFile, c.Move.ToFile);
    EXPECT_EQ(move->ToRank, c.Move.ToRank);
  }
}

// A move with a two-line message (Y or return), the whole way from the game
// choice to the stored record.
TEST(TurnWhole, MoveWithMessageIsStored) {
  for (const char* answer : {"Y", "\r"}) {
    SCOPED_TRACE(answer[0] == 'Y' ? "Y" : "return");
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    WriteGames({Game(StartBoard(), 0, 1, 0, "hi", "there")});
    std::string out = PlayTurn("Alice", std::string("A") + "e2e4\r" + answer + "good luck\rsee you\r");
    EXPECT_EQ(out.substr(0, out.find("<FF>")),
              "Chose the game to play : \n  <A> Alice vs Bob\n\nWhich Game [A..A] (Q or return to quit) ?");
    EXPECT_NE(out.find("|             Bishop(B) : 3\n  +--------------------------------+             Pawn  (P) : 1\n"
                       "hi\nthere\nYou are white\n" + kPrompt + "E2-E4\n<FF>"),
              std::string::npos);
    EXPECT_EQ(CountOf(out, "<FF>"), 2);
    EXPECT_EQ(AfterLastBoard(out),
              kQuestion + "\n:good luck\n:see you\nThanks for that, now back to the rat race...\n");
    GameRecord g = ReadGameRecord(0);
    EXPECT_EQ(g.MoveNumber, 1);
    EXPECT_EQ(g.MessageLine1, "good luck");
    EXPECT_EQ(g.MessageLine2, "see you");
    ChessBoard b = BoardOf(0);
    EXPECT_TRUE(b.At(5, 2).Empty());
    EXPECT_EQ(b.At(5, 4).Colour(), 'W');
    EXPECT_EQ(b.At(5, 4).Piece(), 'P');
    EXPECT_EQ(g.FinishedStamp, 0);
  }
}

// "N" at the message question stores the move and erases the opponent's message.
TEST(TurnWhole, NoMessageErasesTheOldOne) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  ChessBoard b = StartBoard();
  Clear(b, "e2");
  Put(b, "e4", "WP8");
  WriteGames({Game(b, 0, 1, 1, "your move", "Alice")});
  std::string out = PlayTurn("Bob", "Ae2e4\rN");  // black's view: board d7-d5
  EXPECT_NE(out.find("your move\nAlice\nYou are black\n"), std::string::npos);
  EXPECT_EQ(AfterLastBoard(out), kQuestion);
  GameRecord g = ReadGameRecord(0);
  EXPECT_EQ(g.MoveNumber, 2);
  EXPECT_EQ(g.MessageLine1, "");
  EXPECT_EQ(g.MessageLine2, "");
  ChessBoard after = BoardOf(0);
  EXPECT_TRUE(after.At(4, 7).Empty());
  EXPECT_EQ(after.At(4, 5).Str().substr(0, 2), "BP");
}

// The try-again prompt: an opponent's piece, an empty square and an illegal
// move are refused; "Y" gives a fresh prompt; return is no answer after an
// illegal move.
TEST(TurnWhole, TryAgainPrompts) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  WriteGames({Game(StartBoard(), 0, 1, 0)});
  std::string out = PlayTurn("Alice", "Ae7e5\rYe3e4\rYe2e5\r\rYe2e4\rN");
  std::string expected = "You are white\n" + kPrompt + "E7-E5" + kInvalid + kWipe + kPrompt + "E3-E4" +
                         kInvalid + kWipe + kPrompt + "E2-E5" + kInvalid + kWipe + kPrompt + "E2-E4\n<FF>";
  EXPECT_NE(out.find(expected), std::string::npos) << out;
  EXPECT_EQ(ReadGameRecord(0).MoveNumber, 1);
}

// Abandoning the turn stores nothing, even when the opponent has no legal move.
TEST(TurnWhole, AbandonedTurnStoresNothing) {
  struct Case {
    const char* Keys;
    const char* Tail;
  } cases[] = {
      {"Ae2e4\rN", "E2-E4"},   // empty square, N
      {"Ah1h3\r\x1b", "H1-H3"},  // illegal king move, Escape
      {"Ae2e\r\r", "E2-E"},    // incomplete entry, return
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Keys);
    TempDataDir dir;
    WritePlayerRecords({Player("Alice", 3, 10), Player("Bob", 4, 30)});
    WriteGames({Game(CornerBoard("c7"), 0, 1, 20, "old", "words")});
    const std::string before = ReadWholeFile("CGAMES.DAT");
    const std::string players = ReadWholeFile("CPLAYER.DAT");
    std::string out = PlayTurn("Alice", c.Keys);
    EXPECT_EQ(AfterLastBoard(out),
              "old\nwords\nYou are white\n" + kPrompt + c.Tail + kInvalid + kWipe + "\n");
    EXPECT_EQ(ReadWholeFile("CGAMES.DAT"), before);
    EXPECT_EQ(ReadWholeFile("CPLAYER.DAT"), players);
  }
}

TEST(TurnEnd, MateByTheMoverIsAWin) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  WriteGames({Game(BackRankBoard(false), 0, 1, 10)});
  std::string out = PlayTurn("Alice", "Aa1a8\rNx");
  EXPECT_EQ(AfterLastBoard(out), "He is in check He is in Checkmate.\n" + kQuestion +
                                     "Congratulations YOU WON. What a smart dude!\nWaiting ...");
  GameRecord g = ReadGameRecord(0);
  EXPECT_EQ(g.MoveNumber, 11);
  EXPECT_NE(g.FinishedStamp, 0);
  EXPECT_EQ(ReadPlayer(0).Score, 25);
  EXPECT_EQ(ReadPlayer(0).GamesPlayed, 1);
  EXPECT_EQ(ReadPlayer(1).Score, 0);
  EXPECT_EQ(ReadPlayer(1).GamesPlayed, 1);
}

TEST(TurnEnd, OpeningAMatedGameScoresItForTheOpponent) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  WriteGames({Game(BackRankBoard(true), 1, 0, 11)});
  std::string out = PlayTurn("Alice", "Ax");
  EXPECT_EQ(AfterLastBoard(out),
            "You are black\nYou are in checkmate! You can not have a move, Sorry.\n"
            "You lost. Perhaps checkers is more your speed...\nWaiting ...");
  GameRecord g = ReadGameRecord(0);
  EXPECT_EQ(g.MoveNumber, 11);
  EXPECT_NE(g.FinishedStamp, 0);
  EXPECT_EQ(ReadPlayer(1).Score, 25);
  EXPECT_EQ(ReadPlayer(0).Score, 0);
  EXPECT_EQ(ReadPlayer(0).GamesPlayed, 1);
}

TEST(TurnEnd, StalemateIsADraw) {
  TempDataDir dir;
  WritePlayerRecords({Player("Alice", 3, 10), Player("Bob", 4, 30)});
  WriteGames({Game(CornerBoard("d7"), 0, 1, 20)});
  std::string out = PlayTurn("Alice", "Ad7c7\rNx");
  EXPECT_EQ(AfterLastBoard(out), "Stupid Stupid. It is Stalemate!\n" + kQuestion +
                                     "Stalemate. What a half-baked match!\nWaiting ...");
  EXPECT_NE(ReadGameRecord(0).FinishedStamp, 0);
  EXPECT_EQ(ReadPlayer(0).Score, 20);
  EXPECT_EQ(ReadPlayer(1).Score, 20);
  EXPECT_EQ(ReadPlayer(0).GamesPlayed, 4);
  EXPECT_EQ(ReadPlayer(1).GamesPlayed, 5);
}

TEST(TurnChoice, NoGamesAndNoTurns) {
  struct Case {
    bool AnyGame;
    const char* Expected;
  } cases[] = {
      {false, "You are not involved in any games yet\n\nPress any key to continue\n"},
      {true, "Chose the game to play : \nSorry you have taken all your turns in your current games\n\nWaiting ...\n"},
  };
  for (const Case& c : cases) {
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    if (c.AnyGame) WriteGames({Game(StartBoard(), 0, 1, 1)});
    EXPECT_EQ(PlayTurn("Alice", "x"), c.Expected);
  }
}

// The game letters run on past Q: with 17 or more offered, Q is the seventeenth.
TEST(TurnChoice, QSelectsTheSeventeenthGame) {
  struct Case {
    int Games;
    const char* Key;
    bool Opened;
    const char* Prompt;
  } cases[] = {
      {18, "Q", true, "Which Game [A..R] (Q or return to quit) ?"},
      {18, "\r", false, "Which Game [A..R] (Q or return to quit) ?"},
      {18, "\x1b", false, "Which Game [A..R] (Q or return to quit) ?"},
      {16, "Q", false, "Which Game [A..P] (Q or return to quit) ?"},
      {16, "S", false, "Which Game [A..P] (Q or return to quit) ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Games) + " games, key " + std::to_string(c.Key[0]));
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    std::vector<GameRecord> games;
    for (int k = 0; k < c.Games; ++k)
      games.push_back(Game(StartBoard(), 0, 1, 0, "game " + std::to_string(k), ""));
    WriteGames(games);
    std::string keys = c.Key;
    if (c.Opened) keys += "\x1bN";
    std::string out = PlayTurn("Alice", keys.substr(0, 1) == "S" ? "SQ" : keys);
    EXPECT_NE(out.find(c.Prompt), std::string::npos);
    EXPECT_EQ(out.find("<FF>") != std::string::npos, c.Opened);
    if (c.Opened) {
      EXPECT_NE(out.find("  <Q> Alice vs Bob\n"), std::string::npos);
      EXPECT_NE(out.find("game 16\nYou are white\n"), std::string::npos);
    }
  }
}

// Another node changes the game after the menu was drawn: the turn is not
// stored and nothing is scored, whether the change came before the game was
// opened or while the move was being typed. A change before the opening is
// told before the board is drawn; one during the entry as soon as the move is
// made, before he types a message that could not be kept.
TEST(TurnStale, ChangedGameIsNotStored) {
  static const std::string kOther = "other node";
  struct Case {
    const char* Name;
    bool DuringEntry;
  } cases[] = {{"before opening", false}, {"during the entry", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    WriteGames({Game(BackRankBoard(false), 0, 1, 10)});
    auto otherNode = [] {
      ChessBoard b = BackRankBoard(false);
      Clear(b, "g1");
      Put(b, "h1", "WK9");
      ASSERT_TRUE(StoreTurn(0, 10, b, 11, kOther, ""));
    };
    StartCaller(false, c.DuringEntry ? "Aa1" : "Ax", "Alice");
    GameList list;
    RunScreen([&] { list = BuildGameList(); });
    CallerBytes();
    if (c.DuringEntry) {
      OnKeysExhausted([] {
        ChessBoard b = BackRankBoard(false);
        Clear(b, "g1");
        Put(b, "h1", "WK9");
        StoreTurn(0, 10, b, 11, kOther, "");
        TypeKeys("a8\rx");
      });
    } else {
      otherNode();
    }
    RunScreen([&] { TakeTurn(list, PlayerNumber); });
    EXPECT_FALSE(PortCharWaiting());
    std::string out = Readable(CallerBytes());
    if (c.DuringEntry) {
      EXPECT_EQ(AfterLastBoard(out), "You are white\n" + kPrompt + "A1-A8\n"
                                     "\nThat game has changed since you opened it; nothing was stored.\n"
                                     "Waiting ...");
    } else {
      // Told before the board is drawn, so nothing is typed in vain.
      EXPECT_EQ(out, "Chose the game to play : \n  <A> Alice vs Bob\n\nWhich Game [A..A] (Q or return to "
                     "quit) ?\nThat game has changed since the menu was drawn; please choose it again.\n"
                     "Waiting ...");
    }
    GameRecord g = ReadGameRecord(0);
    EXPECT_EQ(g.MoveNumber, 11);
    EXPECT_EQ(g.MessageLine1, kOther);
    EXPECT_EQ(g.FinishedStamp, 0);
    EXPECT_EQ(ReadPlayer(0).GamesPlayed, 0);
    EXPECT_EQ(ReadPlayer(1).GamesPlayed, 0);
  }
}

// A stalemating move whose finish never happened (a run stopped between its
// store and its finish): the stalemated caller's open finishes it as a draw,
// once, instead of refusing every move for ever.
TEST(TurnEnd, StalemateLeftRunningIsFinishedByTheNextOpen) {
  TempDataDir dir;
  WritePlayerRecords({Player("Alice", 3, 10), Player("Bob", 4, 30)});
  ChessBoard b = CornerBoard("c7");  // black king a8, no move: black to move
  WriteGames({Game(b, 0, 1, 21, "ha", "")});
  std::string out = PlayTurn("Bob", "Ax");
  EXPECT_EQ(AfterLastBoard(out), "ha\nYou are black\nYou are in stalemate! You can not have a move, Sorry.\n"
                                 "Stalemate. What a half-baked match!\nWaiting ...");
  EXPECT_NE(ReadGameRecord(0).FinishedStamp, 0);
  EXPECT_EQ(ReadGameRecord(0).MoveNumber, 21);
  EXPECT_EQ(ReadPlayer(0).Score, 20);
  EXPECT_EQ(ReadPlayer(1).Score, 20);
  EXPECT_EQ(ReadPlayer(1).GamesPlayed, 5);
  const std::string players = ReadWholeFile("CPLAYER.DAT");
  EXPECT_EQ(PlayTurn("Bob", "x"), "Chose the game to play : \nSorry you have taken all your turns in your "
                                  "current games\n\nWaiting ...\n");
  EXPECT_EQ(ReadWholeFile("CPLAYER.DAT"), players);
}

// A mate against a player number with no record, or against -1 (an open game
// a sysop moved on): the game is finished and the mover told he won; only his
// own record counts the game.
TEST(TurnEnd, MateAgainstNobodyFinishesTheGame) {
  for (int16_t nobody : {int16_t{5000}, int16_t{-1}}) {
    SCOPED_TRACE(nobody);
    TempDataDir dir;
    WritePlayerRecords({Player("Alice", 3, 10), Player("Bob", 4, 30)});
    WriteGames({Game(BackRankBoard(false), 0, nobody, 10)});
    std::string out = PlayTurn("Alice", "Aa1a8\rYmate\rin one\rx");
    EXPECT_NE(out.find("Congratulations YOU WON. What a smart dude!\nWaiting ..."), std::string::npos) << out;
    GameRecord g = ReadGameRecord(0);
    EXPECT_EQ(g.MoveNumber, 11);
    EXPECT_NE(g.FinishedStamp, 0);
    EXPECT_EQ(g.MessageLine1, "mate");
    EXPECT_EQ(g.MessageLine2, "in one");
    EXPECT_EQ(ReadPlayer(0).GamesPlayed, 4);
    EXPECT_EQ(ReadPlayer(0).Score, 10);
    EXPECT_EQ(ReadPlayer(1).GamesPlayed, 4);
  }
}

// The game was finished on another node after the menu was drawn: the caller
// is told at once, and nothing is stored or scored again.
TEST(TurnEnd, AGameFinishedSinceTheMenuIsNotPlayed) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  WriteGames({Game(BackRankBoard(true), 1, 0, 11)});
  StartCaller(false, "Ax", "Alice");
  GameList list;
  RunScreen([&] { list = BuildGameList(); });
  CallerBytes();
  ASSERT_TRUE(EndGame(0, 11, GameOutcome::BlackWins));  // the winner's node
  const std::string players = ReadWholeFile("CPLAYER.DAT");
  RunScreen([&] { TakeTurn(list, PlayerNumber); });
  EXPECT_FALSE(PortCharWaiting());
  EXPECT_EQ(Readable(CallerBytes()),
            "Chose the game to play : \n  <A> Bob vs Alice\n\nWhich Game [A..A] (Q or return to quit) ?\n"
            "That game is over already; there is no move left to make.\nWaiting ...");
  EXPECT_EQ(ReadWholeFile("CPLAYER.DAT"), players);
}

// A caller who drops the line at the message question keeps his move: it was
// stored the moment it was made. For a turn, a mating turn, a start and a join.
TEST(TurnHangUp, TheMoveIsKeptWhenTheCallerDropsAtTheMessageQuestion) {
  struct Case {
    const char* Name;
    char Action;  // T, S or J
    const char* Caller;
    const char* Keys;
  } cases[] = {
      {"turn", 'T', "Alice", "Ae2e4\r"},
      {"mate", 'T', "Alice", "Ba1a8\r"},
      {"start", 'S', "Alice", "Ye2e4\r"},
      {"join", 'J', "Bob", "Ae2e4\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob", "Carl"});
    WriteGames({Game(StartBoard(), 0, 1, 0, "hi", "there"), Game(BackRankBoard(false), 0, 1, 10),
                Game(StartBoard(), 2, -1, 1, "join me", "")});
    StartCaller(false, c.Keys, c.Caller);
    GameList list;
    RunScreen([&] { list = BuildGameList(); });
    CallerBytes();
    OnKeysExhausted(PortDropMemoryCarrier);
    int code = -1;
    try {
      if (c.Action == 'T') TakeTurn(list, PlayerNumber);
      if (c.Action == 'S') StartNewGame(list, PlayerNumber);
      if (c.Action == 'J') JoinGame(list, PlayerNumber);
    } catch (const DoorStop& stop) {
      code = stop.RunTimeError ? 100 + stop.Code : stop.Code;
    }
    EXPECT_EQ(code, 1) << "the run ends as a lost carrier";
    EXPECT_NE(Readable(CallerBytes()).find(kQuestion), std::string::npos);
    std::vector<GameRecord> games = ReadAllGames();
    if (c.Action == 'T' && c.Name[0] == 't') {
      EXPECT_EQ(games[0].MoveNumber, 1);
      EXPECT_EQ(UnpackBoard(games[0].Board).At(5, 4).Str().substr(0, 2), "WP");
      EXPECT_EQ(games[0].MessageLine1, "");
      EXPECT_EQ(games[0].FinishedStamp, 0);
    } else if (c.Action == 'T') {
      EXPECT_EQ(games[1].MoveNumber, 11);
      EXPECT_NE(games[1].FinishedStamp, 0);
      EXPECT_EQ(ReadPlayer(0).Score, 25);
      EXPECT_EQ(ReadPlayer(1).GamesPlayed, 1);
    } else if (c.Action == 'S') {
      ASSERT_EQ(games.size(), 4u);
      EXPECT_EQ(games[3].WhitePlayer, 0);
      EXPECT_EQ(games[3].BlackPlayer, -1);
      EXPECT_EQ(games[3].MoveNumber, 1);
    } else {
      EXPECT_EQ(games[2].BlackPlayer, 1);
      EXPECT_EQ(games[2].MoveNumber, 2);
      EXPECT_EQ(games[2].MessageLine1, "");
    }
  }
}

// Another node holds the game's record past the door's wait while the move is
// stored: the caller is told the file is busy and that his move was not
// stored, before the run ends with run-time error 5.
TEST(TurnBusy, AMoveThatCannotBeStoredIsSaidSoBeforeErrorFive) {
  static int release[2];
  static pid_t holder;
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  WriteGames({Game(StartBoard(), 0, 1, 0, "hi", "there")});
  const std::string before = ReadWholeFile("CGAMES.DAT");
  StartCaller(false, "Ae2", "Alice");
  GameList list;
  RunScreen([&] { list = BuildGameList(); });
  CallerBytes();
  ASSERT_EQ(pipe(release), 0);
  OnKeysExhausted([] {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    holder = fork();
    if (holder == 0) {
      int fd = open("CGAMES.DAT", O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = GameRecordSize;
      char c = fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) < 0) _exit(1);
      _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    TypeKeys("e4\r");
  });
  InstallBusyNotices();
  LockWaitMs = 1200;
  LockBusyMs = 200;
  int code = -1;
  try {
    TakeTurn(list, PlayerNumber);
  } catch (const DoorStop& stop) {
    code = stop.RunTimeError ? stop.Code : -2;
  }
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  LockWaitHook = nullptr;
  EXPECT_EQ(code, 5);
  EXPECT_EQ(AfterLastBoard(Readable(CallerBytes())),
            "hi\nthere\nYou are white\n" + kPrompt + "E2-E4\n"
            "The game file is busy with another node, please wait ...\n\n"
            "Your move has NOT been stored: the game file stayed busy. Please try again later.\n");
  EXPECT_EQ(ReadWholeFile("CGAMES.DAT"), before);
}

namespace {

std::vector<std::string> rowsAtTheWait;

// Runs when the script has no key left for the wait after a result: the
// sysop's screen is taken as it stands, then the caller presses a key and quits.
void TakeTheScreenThenQuit() {
  rowsAtTheWait = LocalRows();
  TypeKeys("xQ");
}

// The rows as the terminal shows them, 80 columns each, so a text wrapped at
// the right edge is found whole.
bool Shows(const std::vector<std::string>& rows, const std::string& text) {
  std::string screen;
  for (const std::string& row : rows) screen += row + std::string(80 - row.size(), ' ');
  return screen.find(text) != std::string::npos;
}

std::string LastRowShown(const std::vector<std::string>& rows) {
  for (size_t i = rows.size(); i > 0; --i)
    if (!rows[i - 1].empty()) return rows[i - 1];
  return "";
}

}  // namespace

// From the main menu: each result is on the screen, as the terminal renders
// it, while the door waits for the key after it; only that key brings the
// menu back and clears it.
TEST(ResultsStay, OnTheScreenUntilAKey) {
  struct Case {
    const char* Name;
    ChessBoard Board;
    int16_t Move;
    const char* Keys;
    const char* Text;
  } cases[] = {
      {"a win", BackRankBoard(false), 10, "TAa1a8\rN", "Congratulations YOU WON. What a smart dude!"},
      {"a stalemate", CornerBoard("d7"), 20, "TAd7c7\rN", "Stalemate. What a half-baked match!"},
      {"a loss found on opening", BackRankBoard(true), 11, "TA", "You lost. Perhaps checkers is more your speed..."},
      {"the score change", StartBoard(), 0, "Cnobody\r", "Could not find that player... Sorry..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    const bool alicePlaysBlack = c.Move % 2 != 0;
    WriteGames({Game(c.Board, alicePlaysBlack ? 1 : 0, alicePlaysBlack ? 0 : 1, c.Move)});
    StartCaller(true, c.Keys, "Alice");
    ChessConfig.SysopLevelSet = true;
    ChessConfig.SysopLevel = 0;
    rowsAtTheWait.clear();
    OnKeysExhausted(TakeTheScreenThenQuit);
    RunScreen([] { MainMenu(); });
    EXPECT_FALSE(PortCharWaiting());
    EXPECT_TRUE(Shows(rowsAtTheWait, c.Text)) << c.Text;
    // The menu has not come back yet: the result's wait is the last thing shown.
    EXPECT_EQ(LastRowShown(rowsAtTheWait), "Waiting ...");
  }
}
