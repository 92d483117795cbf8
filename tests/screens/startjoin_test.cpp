// Starting a game as white and joining one as black, through a scripted plain
// caller: the house limits, the confirmation, the first moves, what is stored,
// and a game taken by another node in the meantime.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/port.h"
#include "screens/startjoin.h"
#include "session/menu.h"
#include "tests/screens/turn_support.h"

using namespace playtest;

namespace {

const std::string kSure = "Are you sure you want to start a new game [Y/N] ? ";
const std::string kTaken = "\nSorry, that game has just been joined by someone else.\nWaiting ...";

std::string Start(const std::string& name, const std::string& keys) {
  return RunAction(name, keys, [](GameList& l, int16_t p) { StartNewGame(l, p); });
}

std::string Join(const std::string& name, const std::string& keys) {
  return RunAction(name, keys, [](GameList& l, int16_t p) { JoinGame(l, p); });
}

// Alice (player 0) in `open` games of her own that nobody joined and
// `total - open` running games against Bob.
void AliceInGames(int total, int open) {
  std::vector<GameRecord> games;
  for (int k = 0; k < total; ++k)
    games.push_back(k < open ? Game(StartBoard(), 0, -1, 1) : Game(StartBoard(), 1, 0, 2));
  WriteGames(games);
}

}  // namespace

// Both limits allow equality: 20 listed games and 5 open ones may still start
// another; 21 or 6 are refused before the confirmation, the open limit first.
TEST(StartLimits, TwentyAndFiveAllowedTwentyOneAndSixRefused) {
  struct Case {
    int Total, Open;
    const char* Refusal;  // nullptr: the confirmation is asked
  } cases[] = {
      {0, 0, nullptr},
      {20, 5, nullptr},
      {20, 0, nullptr},
      {21, 5, "And I am sorry but that is the house limit around here\n"},
      {21, 0, "And I am sorry but that is the house limit around here\n"},
      {6, 6, "I am sorry but you can only have  5 games running...\n"},
      {22, 6, "I am sorry but you can only have  5 games running...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Total) + " listed, " + std::to_string(c.Open) + " open");
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    AliceInGames(c.Total, c.Open);
    const std::string before = ReadWholeFile("CGAMES.DAT");
    std::string out = Start("Alice", c.Refusal ? "x" : "N");
    std::string head = "You are already involved in " + PadNumber(c.Total) + " games\n\n";
    EXPECT_EQ(out, head + (c.Refusal ? std::string(c.Refusal) + "\nWaiting ..." : kSure));
    EXPECT_EQ(ReadWholeFile("CGAMES.DAT"), before);
  }
}

// Only Y goes on; N and Escape go back to the menu; other keys are ignored.
// An abandoned first move stores nothing at all.
TEST(StartNew, ConfirmationAndAbandonedFirstMoveStoreNothing) {
  struct Case {
    const char* Name;
    const char* Keys;
    bool Played;
    const char* Tail;  // after the last board, or after the question
  } cases[] = {
      {"N", "xqN", false, ""},
      {"escape", "\x1b", false, ""},
      {"N at the try-again prompt", "ye2e\rN", true, "E2-E"},
      {"escape at the try-again prompt", "Ye7e5\r\x1b", true, "E7-E5"},
      {"return after an illegal move is no answer", "Ye2e5\r\rN", true, "E2-E5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    std::string out = Start("Alice", c.Keys);
    EXPECT_EQ(ReadWholeFile("CGAMES.DAT"), "") << "no record may be written";
    if (!c.Played) {
      EXPECT_EQ(out, "You are already involved in  0 games\n\n" + kSure);
      continue;
    }
    EXPECT_NE(out.find(kSure + "Good\n<FF>"), std::string::npos) << out;
    EXPECT_EQ(AfterLastBoard(out), "You are white\n" + kPrompt + c.Tail + kInvalid + kWipe + "\n");
  }
}

// White's first move with his message: a new record after the last one, or the
// oldest record whose game finished two weeks ago.
TEST(StartNew, FirstMoveIsStoredWithNoBlackPlayer) {
  const int32_t now = [] {
    StartCaller(false, "");
    return GameTimeStamp();
  }();
  struct Case {
    const char* Name;
    std::vector<int32_t> Finished;  // stamps of the existing records (0: running)
    int Record;
  } cases[] = {
      {"empty file", {}, 0},
      {"nothing to reuse", {0, now - 20159}, 2},
      {"two weeks old is reused", {0, now - 20159, now - 20160, now - 30000}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WritePlayers({"Bob", "Alice"});
    std::vector<GameRecord> games;
    for (int32_t stamp : c.Finished) games.push_back(Game(StartBoard(), 0, 1, 9, "old", "game", stamp));
    WriteGames(games);
    std::string out = Start("Alice", "Ye2e4\rYcome and play\rany time\r");
    EXPECT_NE(out.find("             Black    : 40 \n"), std::string::npos) << "no black name yet";
    EXPECT_NE(out.find("             White    :*40 Alice\n"), std::string::npos);
    EXPECT_EQ(AfterLastBoard(out),
              "Do you want to leave your opponent a Message (Y/N) ?\n:come and play\n:any time\n"
              "Thanks for that, now back to the rat race...\n");
    ASSERT_EQ(GameCount(), static_cast<int>(std::max<size_t>(c.Finished.size(), c.Record + 1)));
    GameRecord g = ReadGameRecord(c.Record);
    EXPECT_EQ(g.WhitePlayer, 1);
    EXPECT_EQ(g.BlackPlayer, -1);
    EXPECT_EQ(g.MoveNumber, 1);
    EXPECT_EQ(g.FinishedStamp, 0);
    EXPECT_EQ(g.CreatedStamp, now);
    EXPECT_EQ(g.MessageLine1, "come and play");
    EXPECT_EQ(g.MessageLine2, "any time");
    ChessBoard expected = StartBoard();
    Clear(expected, "e2");
    Put(expected, "e4", "WP8");
    EXPECT_TRUE(BoardOf(c.Record) == expected);
    for (size_t k = 0; k < c.Finished.size(); ++k)
      if (static_cast<int>(k) != c.Record) {
        EXPECT_EQ(ReadGameRecord(static_cast<int>(k)).MessageLine1, "old");
      }
  }
}

// The joiner sees white's message above the board; his move, typed in his own
// view, enters him as black and replaces the message with his own.
TEST(JoinOpen, ShowsWhitesMessageAndStoresBlacksFirstMove) {
  struct Case {
    const char* Answer;
    const char* Line1;
    const char* Line2;
  } cases[] = {{"N", "", ""}, {"Ythanks\rbye\r", "thanks", "bye"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Answer);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    ChessBoard b = StartBoard();
    Clear(b, "e2");
    Put(b, "e4", "WP8");
    WriteGames({Game(b, 0, -1, 1, "come and play", "any time")});
    std::string out = Join("Bob", std::string("a") + "e2e4\r" + c.Answer);  // black's d7-d5
    EXPECT_EQ(out.substr(0, out.find("<FF>")),
              "Availible Games to Join \nA  Alice vs No One\n\nWhich game do you want to join [A..A] ? ");
    EXPECT_NE(out.find("             White    : 40 Alice\n"), std::string::npos) << out;
    EXPECT_NE(out.find("come and play\nany time\nYou are black\n" + kPrompt + "E2-E4\n<FF>"), std::string::npos);
    GameRecord g = ReadGameRecord(0);
    EXPECT_EQ(g.WhitePlayer, 0);
    EXPECT_EQ(g.BlackPlayer, 1);
    EXPECT_EQ(g.MoveNumber, 2);
    EXPECT_EQ(g.MessageLine1, c.Line1);
    EXPECT_EQ(g.MessageLine2, c.Line2);
    ChessBoard after = BoardOf(0);
    EXPECT_TRUE(after.At(4, 7).Empty());
    EXPECT_EQ(after.At(4, 5).Str(), "BP8");
  }
}

// An abandoned joining move leaves the game open for others, untouched.
TEST(JoinOpen, AbandonedMoveKeepsTheGameOpen) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  WriteGames({Game(StartBoard(), 0, -1, 1, "w1", "w2")});
  const std::string before = ReadWholeFile("CGAMES.DAT");
  std::string out = Join("Bob", "Ae4e5\rN");  // black's d5-d4: an empty square
  EXPECT_EQ(AfterLastBoard(out), "w1\nw2\nYou are black\n" + kPrompt + "E4-E5" + kInvalid + kWipe + "\n");
  EXPECT_EQ(ReadWholeFile("CGAMES.DAT"), before);
}

// The join prompt: return, Escape and Q quit, letters past the last are
// ignored, and with seventeen or more games Q is the seventeenth.
TEST(JoinChoice, PromptKeys) {
  struct Case {
    int Games;
    const char* Keys;
    int Opened;  // -1: none
    const char* Prompt;
  } cases[] = {
      {2, "\r", -1, "[A..B] ? "},
      {2, "\x1b", -1, "[A..B] ? "},
      {2, "Cq", -1, "[A..B] ? "},
      {2, "b", 1, "[A..B] ? "},
      {17, "Q", 16, "[A..Q] ? "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Games) + " games, keys " + c.Keys);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    std::vector<GameRecord> games;
    for (int k = 0; k < c.Games; ++k) games.push_back(Game(StartBoard(), 0, -1, 1, "game " + std::to_string(k)));
    WriteGames(games);
    std::string keys = c.Keys;
    if (c.Opened >= 0) keys += "\x1bN";
    std::string out = Join("Bob", keys);
    EXPECT_NE(out.find("Which game do you want to join " + std::string(c.Prompt)), std::string::npos) << out;
    EXPECT_EQ(out.find("<FF>") != std::string::npos, c.Opened >= 0);
    if (c.Opened >= 0) {
      EXPECT_NE(out.find("game " + std::to_string(c.Opened) + "\nYou are black\n"), std::string::npos);
    }
    for (int k = 0; k < c.Games; ++k) EXPECT_EQ(ReadGameRecord(k).BlackPlayer, -1);
  }
}

TEST(JoinChoice, NoGameToJoin) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  WriteGames({Game(StartBoard(), 0, -1, 1), Game(StartBoard(), 0, 1, 2)});
  EXPECT_EQ(Join("Alice", "x"),
            "Availible Games to Join \n\nSorry there are no games for you to join press any key to continue\n\n"
            "Waiting ...\n");
}

// Another node joins the game after the menu was drawn: before it was opened
// (the caller is told at once) or while the move was typed (told as soon as
// the move is made, before any message is asked for).
// Either way the other joiner's game is left as he stored it.
TEST(JoinTaken, GameJoinedElsewhereIsNotStored) {
  struct Case {
    const char* Name;
    bool DuringEntry;
  } cases[] = {{"before opening", false}, {"during the entry", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob", "Carl"});
    WriteGames({Game(StartBoard(), 0, -1, 1, "w1", "w2")});
    StartCaller(false, c.DuringEntry ? "Ae2" : "Ax", "Bob");
    GameList list;
    RunScreen([&] { list = BuildGameList(); });
    CallerBytes();
    auto carlJoins = [] {
      ChessBoard b = StartBoard();
      Clear(b, "a7");
      Put(b, "a6", "BP9");
      ASSERT_TRUE(JoinGameRecord(0, 2, b, 2, "Carl was here", ""));
    };
    if (c.DuringEntry) {
      OnKeysExhausted([] {
        ChessBoard b = StartBoard();
        Clear(b, "a7");
        Put(b, "a6", "BP9");
        JoinGameRecord(0, 2, b, 2, "Carl was here", "");
        TypeKeys("e4\rx");
      });
    } else {
      carlJoins();
    }
    RunScreen([&] { JoinGame(list, PlayerNumber); });
    EXPECT_FALSE(PortCharWaiting());
    std::string out = Readable(CallerBytes());
    if (c.DuringEntry) {
      EXPECT_EQ(AfterLastBoard(out), "w1\nw2\nYou are black\n" + kPrompt + "E2-E4\n" + kTaken);
    } else {
      EXPECT_EQ(out, "Availible Games to Join \nA  Alice vs No One\n\nWhich game do you want to join [A..A] ? " +
                         kTaken);
    }
    GameRecord g = ReadGameRecord(0);
    EXPECT_EQ(g.BlackPlayer, 2);
    EXPECT_EQ(g.MoveNumber, 2);
    EXPECT_EQ(g.MessageLine1, "Carl was here");
    EXPECT_EQ(BoardOf(0).At(1, 6).Str(), "BP9");
  }
}

// A listed open game that a sysop's edit took off the waiting list (moves
// set on, black still nobody) is not "joined by someone else": the caller is
// told it can no longer be joined, before he types a move or after it.
TEST(JoinGameEdited, NoLongerJoinableSaysSo) {
  struct Case {
    const char* Name;
    bool DuringEntry;
  } cases[] = {{"before opening", false}, {"during the entry", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    WriteGames({Game(StartBoard(), 0, -1, 1, "w1", "w2")});
    StartCaller(false, c.DuringEntry ? "Ae2" : "Ax", "Bob");
    GameList list;
    RunScreen([&] { list = BuildGameList(); });
    CallerBytes();
    auto sysopEdits = [] { WriteGameBoard(StartBoard(), 0, 4, "w1", "w2"); };
    if (c.DuringEntry) {
      OnKeysExhausted([] {
        WriteGameBoard(StartBoard(), 0, 4, "w1", "w2");
        TypeKeys("e4\rx");
      });
    } else {
      sysopEdits();
    }
    RunScreen([&] { JoinGame(list, PlayerNumber); });
    EXPECT_FALSE(PortCharWaiting());
    std::string out = Readable(CallerBytes());
    EXPECT_TRUE(out.ends_with("\nThat game can no longer be joined.\nWaiting ...")) << out;
    EXPECT_EQ(out.find("joined by someone else"), std::string::npos);
    GameRecord g = ReadGameRecord(0);
    EXPECT_EQ(g.BlackPlayer, -1);
    EXPECT_EQ(g.MoveNumber, 4);
  }
}

// A new game that would need record 32,768 is refused before the first move
// is typed, and nothing is written.
TEST(StartLimits, AFullGameFileIsRefusedInTheDoorsVoice) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob", "Carl", "Dora"});
  GameRecord running = Game(StartBoard(), 2, 3, 4);
  std::vector<uint8_t> one(GameRecordSize);
  EncodeGameRecord(running, one.data());
  std::string file;
  file.reserve(32768 * GameRecordSize);
  for (int k = 0; k < 32768; ++k) file.append(reinterpret_cast<const char*>(one.data()), one.size());
  WriteWholeFile("CGAMES.DAT", file);
  std::string out = Start("Alice", "Yx");
  EXPECT_EQ(out, "You are already involved in  0 games\n\n" + kSure +
                     "Good\n\nSorry, the game file is full up: no new game can be started here.\nWaiting ...");
  EXPECT_EQ(ReadWholeFile("CGAMES.DAT"), file);
}
