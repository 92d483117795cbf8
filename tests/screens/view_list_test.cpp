// The full game listing with its pages of twenty, and the caller's own view.
#include <gtest/gtest.h>

#include "door/bbs/session.h"
#include "platform/port.h"
#include "screens/view.h"
#include "tests/screens/view_support.h"

using namespace viewtest;

namespace {

// Three players and a game file; the door is a remote caller with the keys.
struct ListScreen : ::testing::Test {
  // gtest builds a new fixture for each test and constructs this member before SetUp runs, so the
  // directory is in place when the players are written.
  TempDataDir Dir;
  void SetUp() override {
    WritePlayers("CPLAYER.DAT", {Player("Alice", 0, 0), Player("Bob", 0, 0), Player("Carol", 0, 0)});
  }
  // The game file has to be written before this call. A key left unread fails the test, so each
  // script must hold exactly the keys the listing consumes, including the one that ends the wait
  // after a shown board.
  std::string Run(bool ansi, const std::string& keys) {
    StartTestDoor(true, ansi, keys);
    AnsiMode = ansi;
    ListAllGames();
    EXPECT_FALSE(PortCharWaiting()) << "keys left unread";
    return Readable(CallerBytes());
  }
};

// Record 7 has one black pawn taken: 39 for black, 40 for white.
std::vector<GameRecord> EightGames() {
  // A player number of -1 marks an empty seat, so record 5 has no black player and record 6 no
  // white one.
  std::vector<GameRecord> g = {Game(0, 1, 1),  Game(1, 2, 2),  Game(2, 0, 9), Game(0, 2, 10, 5000),
                               Game(1, 0, 0),  Game(2, -1, 1), Game(-1, 1, 3), Game(0, 1, 12)};
  // The record holds its board packed, so the pawn is removed on an unpacked copy that is then
  // packed back into the record.
  ChessBoard board = UnpackBoard(g[7].Board);
  // File 4, rank 7 is d7. Losing that pawn takes black from 40 to 39, which the listing prints as
  // "39,40" with black first.
  board.At(4, 7) = EmptySquare();
  g[7].Board = PackBoard(board);
  return g;
}

// Move numbers repeat after 29, so below 30 a record's move number equals its index: record 16
// shows move 16, while record 44 would show move 14.
std::vector<GameRecord> Many(int n) {
  std::vector<GameRecord> g;
  for (int i = 0; i < n; ++i) g.push_back(Game(0, 1, static_cast<int16_t>(i % 30)));
  return g;
}

std::string Line(const std::string& text, int number) {
  std::stringstream ss(text);
  std::string line;
  for (int i = 0; std::getline(ss, line); ++i)
    if (i == number) return line;
  // A missing line comes back as a marker with its number, so a failed comparison tells which line
  // was absent.
  return "<no line " + std::to_string(number) + ">";
}

TEST_F(ListScreen, EachLineCarriesItsPiecesInTheirColours) {
  WriteGames(EightGames());
  EXPECT_EQ(Run(true, "\r"), Fixture("view_list8_ansi.txt"));
}

TEST_F(ListScreen, PlainCallerGetsTheSameTextWithoutSequences) {
  WriteGames(EightGames());
  std::string out = Run(false, "\r");
  EXPECT_EQ(out, WithoutSequences(Fixture("view_list8_ansi.txt")));
  EXPECT_EQ(Line(out, 11), "H  7:   Move 12. Score 39,40. *Alice vs *Bob.");
}

TEST_F(ListScreen, EmptyFileShowsTheHeaderAndAsksNothing) {
  WriteGames({});
  EXPECT_EQ(Run(true, ""), "\n\n    Games currently active and scores for them\n\n");
}

TEST_F(ListScreen, TwentyRecordsAskForTheNextPageOnly) {
  // Twenty is the edge case: the page is full, so the prompt offers a next page although no record
  // 20 exists. The single space then ends the listing without a second prompt.
  WriteGames(Many(20));
  std::string out = Run(true, " ");
  EXPECT_EQ(Line(out, 23), "{4}T {14}19{15}:  {7}Move {14}19{13}. Score {15}40,40. {5}*{15}Alice{7} vs {5}*{15}Bob.");
  std::string tail = " Which game do you want to view (space or CR next page) (A-T) ? {15}\n";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size() - 3), "{7}" + tail);
  EXPECT_EQ(out.find("to quit"), std::string::npos);
}

// Space and carriage return both go on to the next page; C on the last page of
// 25 opens record 22, which is drawn from the side to move.
TEST_F(ListScreen, LastPageLetterOpensItsRecord) {
  // The second page starts at record 20, so its C is 20 + 2 = 22. In the script, return turns the
  // page, C opens the game and x answers the wait after the board.
  std::vector<GameRecord> g = Many(25);
  g[22] = Game(2, 0, 7);
  WriteGames(g);
  std::string out = Run(true, "\rCx");
  EXPECT_NE(out.find("(space or CR next page) (A-T) ? {15}\n{4}A {14}20"), std::string::npos) << out;
  EXPECT_NE(out.find(" Which game do you want to view (space or CR to quit) (A-E) ? "), std::string::npos);
  EXPECT_NE(out.find("Black    :*"), std::string::npos) << "odd move number: Black's side";
  EXPECT_NE(out.find("Move No  : 7"), std::string::npos);
  EXPECT_EQ(From(out, "This game is between"),
            "This game is between {14}Carol{7} and {14}Alice{15}.\n"
            "{7}Press any key to continue\n"
            "{15}\n"
            "{7}Waiting ...");
}

// With 21 records, b on the first page opens record 1 and x ends the wait. The listing resumes at
// record 20 without repeating the first page, and return then quits.
TEST_F(ListScreen, FullPageLetterShowsTheGameThenListsOnFromACleanScreen) {
  std::vector<GameRecord> g = Many(21);
  g[1] = Game(1, 2, 4);
  WriteGames(g);
  std::string out = Run(true, "bx\r");
  EXPECT_NE(out.find("White    :*"), std::string::npos) << "even move number: White's side";
  EXPECT_NE(From(out, "This game is between")
                .find("This game is between {14}Bob{7} and {14}Carol{15}.\n"
                      "{7}Press any key to continue\n"
                      "\n"
                      "Waiting ...{15}<CLS>{4}A {14}20{15}:  "),
            std::string::npos)
      << out;
  // Quitting the last page with return writes nothing after the prompt, so the prompt is the very
  // end of the output.
  std::string tail = " Which game do you want to view (space or CR to quit) (A-A) ? ";
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// Escape leaves the listing at any page; on a full page Q is the
// seventeenth game's letter, as written, and shows that game.
TEST_F(ListScreen, EscapeLeavesAtAnyPage) {
  struct Case {
    const char* Name;
    std::string Keys;
    int Asked;    // pages asked about
    bool Shown;   // a board was shown
  } cases[] = {
      {"escape on the first page", "\x1b", 1, false},
      {"escape on the second page", " \x1b", 2, false},
      {"Q on a full page is a game", "q \x1b", 2, true},
      {"space to the last page", "   ", 3, false},
  };
  // 45 records make pages of 20, 20 and 5, hence at most three prompts. In the third case q opens
  // a game, the space ends its wait, and Escape leaves at the second prompt.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteGames(Many(45));
    const std::string out = Run(false, c.Keys);
    int asked = 0;
    for (size_t at = out.find(" Which game do you want to view"); at != std::string::npos;
         at = out.find(" Which game do you want to view", at + 1))
      ++asked;
    EXPECT_EQ(asked, c.Asked);
    EXPECT_EQ(out.find("This game is between") != std::string::npos, c.Shown);
    if (c.Shown) {
      EXPECT_NE(out.find("Move No  : 16"), std::string::npos) << "record 16, the page's Q";
    }
    // The run that reaches the third page is excluded, because leaving the last page need not end
    // the line.
    if (c.Asked < 3) {
      EXPECT_EQ(out.substr(out.size() - 1), "\n") << "left with the line ended";
    }
  }
}

// The list is passed by reference because ViewMyGame updates its entries, and a test can then
// inspect them. The viewer is player 0, Alice.
struct ViewScreen : ListScreen {
  std::string View(bool ansi, const std::string& keys, GameList& list) {
    StartTestDoor(true, ansi, keys);
    AnsiMode = ansi;
    ViewMyGame(list, 0);
    EXPECT_FALSE(PortCharWaiting()) << "keys left unread";
    return Readable(CallerBytes());
  }
};

TEST_F(ViewScreen, EmptyListSaysSoAndWaitsForAKey) {
  GameList list;
  EXPECT_EQ(View(true, "x", list),
            "{4}Possible games to view \n"
            "{15}\n"
            "Sorry there are no game you can view\n"
            "\n"
            "{7}Waiting ...");
}

// The three flags are set by hand and not worked out from the move number, so a test can pick each
// label directly.
GameSummary Node(int16_t game, int16_t white, int16_t black, int16_t move, bool needs, bool finished,
                 bool mine) {
  GameSummary s;
  s.GameNumber = game;
  s.WhitePlayer = white;
  s.BlackPlayer = black;
  s.MoveNumber = move;
  s.NeedsPlayer = needs;
  s.Finished = finished;
  s.MyMove = mine;
  return s;
}

// The menu's list: finished, my move, his move, then a game needing a player.
GameList FourNodes() {
  // The labels follow the flags: finished comes out as "(Finished)", mine as "(My move)", and the
  // rest as "(His move)", including the game still needing a player.
  return {Node(0, 0, 1, 3, false, true, false), Node(1, 0, 2, 4, false, false, true),
          Node(2, 1, 0, 2, false, false, false), Node(3, 2, -1, 1, true, false, false)};
}

TEST_F(ViewScreen, ListsEveryNodeAndOpensTheChosenOne) {
  WriteGames({Game(0, 1, 3, 900), Game(0, 2, 5), Game(1, 0, 2), Game(2, -1, 1)});
  GameList list = FourNodes();
  // Z is past the last letter and ignored; b chooses the second node.
  std::string out = View(true, "Zbx", list);
  // The 9 is the length of "Select : ", so the comparison covers the whole menu and its prompt but
  // not the board drawn afterwards.
  EXPECT_EQ(out.substr(0, out.find("Select : ") + 9),
            "{4}Possible games to view \n"
            "{14}  A - {4}Alice{15} vs Bob{7}  (Finished)\n"
            "{14}  B - {4}Alice{15} vs Carol{4}  (My move)\n"
            "{14}  C - {4}Bob{15} vs Alice{4}  (His move)\n"
            "{14}  D - {4}Carol{15} vs No One{4}  (His move)\n"
            "{15}Select : ");
  // The stored move count (5) replaces the list's stale 4, so Black's side shows.
  EXPECT_EQ(list[1].MoveNumber, 5);
  EXPECT_NE(out.find("Black    :*"), std::string::npos);
  EXPECT_NE(out.find("Move No  : 5"), std::string::npos);
}

TEST_F(ViewScreen, TailOfAShownGameInPlainMode) {
  WriteGames({Game(0, 1, 3, 900), Game(0, 2, 5), Game(1, 0, 2), Game(2, -1, 1)});
  GameList list = FourNodes();
  std::string out = View(false, "dx", list);
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  std::string tail = "Press any key to continue\n\nWaiting ...";
  // The sizes are unsigned, so a shorter output would wrap the subtraction below and make substr
  // throw; the assertion stops the test first.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_NE(out.find("Black    :*"), std::string::npos) << "move 1: Black's side";
}

TEST_F(ViewScreen, CarriageReturnOrEscapeLeavesAtOnce) {
  WriteGames({Game(0, 1, 3, 900), Game(0, 2, 5), Game(1, 0, 2), Game(2, -1, 1)});
  for (const char* key : {"\r", "\x1b"}) {
    // Each pass gets a new list, since ViewMyGame may change the one it is given.
    GameList list = FourNodes();
    std::string out = View(true, key, list);
    EXPECT_EQ(out.substr(out.size() - 9), "Select : ") << int(key[0]);
    EXPECT_EQ(out.find("Waiting"), std::string::npos);
  }
}

}  // namespace
