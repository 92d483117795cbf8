// The crowded screens on a caller's 80 x 24 terminal, read from the bytes he
// receives: the menu with every added action, the turn with both message
// lines, the time left and a claim question or a check, the join, and the
// view of a finished game. Each is taken when the door waits for the key the
// screen asks for; a board whose label row or frame has left the top, or a
// menu whose title has, fails.
#include <gtest/gtest.h>

#include "door/term/status.h"
#include "platform/port.h"
#include "rules/moves.h"
#include "screens/options.h"
#include "screens/startjoin.h"
#include "screens/turn.h"
#include "screens/view.h"
#include "store/gameclock.h"
#include "store/history.h"
#include "tests/screens/caller_screen.h"
#include "tests/screens/turn_support.h"

using namespace playtest;

namespace {

// The screen at the first key wait the script does not answer; the keys
// typed then finish the screen.
// A remote caller's screen is read from his bytes; a local caller's is the
// console's own (the status lines on its last two rows).
struct Shot {
  std::vector<std::string> Rows;  // 1-based through At
  int Scrolled = 0;               // rows gone off the top since the last clear (remote)
  const std::string& At(int row) const { return Rows[static_cast<size_t>(row - 1)]; }
};

std::string Received;
Shot Taken;
bool ShotTaken = false;
std::string KeysAfterShot;

void TakeShot() {
  if (SessionInfo.LocalMode) {
    Taken.Rows = LocalRows();
    Taken.Scrolled = 0;
  } else {
    Received += CallerBytes();
    const callerscreen::Screen s = callerscreen::Render(Received);
    Taken.Rows = callerscreen::Texts(s);
    Taken.Scrolled = s.Scrolled;
  }
  ShotTaken = true;
  TypeKeys(KeysAfterShot);
}

void ShootAtTheWait(const std::string& keysAfter) {
  Received.clear();
  ShotTaken = false;
  KeysAfterShot = keysAfter;
  OnKeysExhausted(TakeShot);
}

// Where Alice calls from: a terminal of 24 rows, or the console of a local
// run with the sysop's status lines on its rows 24 and 25.
enum class Seat { Remote, Local };

void StartAlice(Seat seat, bool ansi, const std::string& keys) {
  StartCaller(ansi, keys);
  if (seat == Seat::Local) {
    StartTestDoor(false, ansi, keys);
    SessionInfo.UserName = "Alice";
    SessionInfo.TimeLeft = 120;
    StatusLineOn = true;
    BuildStatusPages();
    DrawStatusLine();
  }
}

// Alice's action on her menu's list, the screen shot at its wait.
template <typename Action>
Shot ActionShot(bool ansi, const std::string& keys, const std::string& keysAfter, Action action, int days = 0,
                Seat seat = Seat::Remote) {
  StartAlice(seat, ansi, keys);
  ChessOptions = ChessOptionsRecord{};
  ChessOptions.DaysPerMove = days;
  GameList list;
  RunScreen([&] { list = BuildGameList(); });
  CallerBytes();
  ShootAtTheWait(keysAfter);
  RunScreen([&] { action(list, PlayerNumber); });
  EXPECT_TRUE(ShotTaken);
  if (seat == Seat::Remote) {
    EXPECT_FALSE(PortCharWaiting()) << "keys left unread";
  }
  return Taken;
}

Shot MenuShot(bool ansi, Seat seat = Seat::Remote) {
  StartAlice(seat, ansi, "");
  ChessOptions = ChessOptionsRecord{};
  ShootAtTheWait("Q");
  RunScreen([] { MainMenu(); });
  EXPECT_TRUE(ShotTaken);
  return Taken;
}

const std::string kTitle = std::string(27, ' ') + "Zephyr Chess : Test Board";

// The board whole from the top row: labels, frame, each rank's row, the
// bottom frame, and nothing scrolled away since it was drawn.
void ExpectWholeBoard(const Shot& s, bool ansi) {
  EXPECT_EQ(s.Scrolled, 0);
  const std::string top = ansi ? "  \xDA" + std::string(32, '\xC4') + "\xBF" : "  +" + std::string(32, '-') + "+";
  const std::string bottom = ansi ? "  \xC0" + std::string(32, '\xC4') + "\xD9"
                                  : "  +" + std::string(32, '-') + "+             Pawn  (P) : 1";
  EXPECT_EQ(s.At(1).substr(0, 33), "    A   B   C   D   E   F   G   H");
  EXPECT_EQ(s.At(2).substr(0, top.size()), top);
  for (int rank = 8; rank >= 1; --rank) {
    const int row = 4 + 2 * (8 - rank);
    EXPECT_EQ(s.At(row).substr(0, 2), std::to_string(rank) + " ") << "row " << row;
  }
  EXPECT_EQ(s.At(ansi ? 20 : 19).substr(0, bottom.size()), bottom);
}

// The text of a board row right of its frame, from column 37.
std::string Beside(const Shot& s, int row) { return s.At(row).size() > 36 ? s.At(row).substr(36) : ""; }

std::vector<std::string> RowsFrom(const Shot& s, int first, int last = 24) {
  return std::vector<std::string>(s.Rows.begin() + first - 1, s.Rows.begin() + last);
}

int32_t MinutesAgo(int minutes) { return GameTimeStamp() - minutes; }

const std::string kLine1 = "Your bishop is in trouble, my friend; think twice before you take that pawn.";
const std::string kLine2 = "And mind the clock: I have a train to catch on Friday and will not be back.";

// A game of Alice (white) and Bob in which the knights went out and back
// twice: the start stands the third time, Alice to move may claim a draw.
// The last move was 22 hours ago, the clock under a limit since long.
void RepetitionGame(int16_t white, int16_t black) {
  StartCaller(false, "");  // the test door's clock, for the stamps
  ChessBoard b = StartBoard();
  GameRecord g = Game(b, white, black, 0);
  GameHistory h = HistoryFromRecord(g, MinutesAgo(30 * 1440));
  const HistoryMove moves[] = {{7, 1, 6, 3, 0}, {7, 8, 6, 6, 0}, {6, 3, 7, 1, 0}, {6, 6, 7, 8, 0}};
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 4; ++k) {
      const ChessBoard before = b;
      const HistoryMove& m = moves[k];
      ASSERT_TRUE(ValidateMove(b, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true));
      AddHistoryMove(h, before, m, k % 2 == 0 ? 'W' : 'B', b, MinutesAgo(22 * 60));
    }
  SetClockStart(h, MinutesAgo(30 * 1440));
  g = Game(b, white, black, 8, kLine1, kLine2);
  g.CreatedStamp = h.CreatedStamp;
  std::vector<GameRecord> games{g};
  WriteGames(games);
  UpdateHistory(0, [&](GameHistory& stored) {
    stored = h;
    return true;
  });
}

// White (Alice) to move at move 10, in check from the queen on e5; the last
// move 22 hours ago.
void CheckGame(const std::string& line1 = kLine1, const std::string& line2 = kLine2) {
  StartCaller(false, "");  // the test door's clock, for the stamps
  ChessBoard b = EmptyBoard();
  Put(b, "e1", "WK2");
  Put(b, "a1", "WR1");
  Put(b, "e8", "BK2");
  Put(b, "e5", "BQ9");
  const GameRecord g = Game(b, 0, 1, 10, line1, line2);
  WriteGames({g});
  UpdateHistory(0, [&](GameHistory& h) {
    h = HistoryFromRecord(g, MinutesAgo(22 * 60));
    SetClockStart(h, MinutesAgo(30 * 1440));
    return true;
  });
}

const char kClock[] = "You have 7 days for each move; 6 days left for this one.";
const char kClaim[] = "This position has stood three times. Claim a draw (Y/N) ?";
const char kMove[] = "Move :";

}  // namespace

// Both message lines, the time left and the claim question (asked on the
// move prompt's row), and both lines again with a check instead of the claim,
// on a terminal and at a local run's console: the board keeps its top rows.
// Where the lines would not all fit under it, the time left stands beside the
// board first (its two halves right of the labels and of the frame), then
// the side (under "Move No"), then the check (under "Esc Quit.").
TEST(ScreensFit, TurnWithMessagesTimeLeftAndAClaimOrACheck) {
  const std::string side = "             You are white", warning = "             You are in Check.";
  const std::string clock1 = "You have 7 days for each move;", clock2 = "6 days left for this one.";
  // The text from column 40 of a row.
  auto from40 = [](const std::string& row) { return row.size() > 39 ? row.substr(39) : ""; };
  struct Case {
    const char* Name;
    bool Ansi, Check;
    Seat Where;
    std::vector<std::string> Under;   // the rows under the board, to the screen's last
    bool Clock, Side, Warning;        // beside the board
  } cases[] = {
      {"ansi, claim", true, false, Seat::Remote, {kLine1, kLine2, "You are white", kClaim}, true, false, false},
      {"plain, claim", false, false, Seat::Remote, {kLine1, kLine2, "You are white", kClock, kClaim}, false, false,
       false},
      {"ansi, check", true, true, Seat::Remote, {kLine1, kLine2, "You are in Check.", kMove}, true, true, false},
      {"plain, check", false, true, Seat::Remote, {kLine1, kLine2, "You are white", "You are in Check.", kMove}, true,
       false, false},
      {"local ansi, claim", true, false, Seat::Local, {kLine1, kLine2, kClaim}, true, true, false},
      {"local plain, claim", false, false, Seat::Local, {kLine1, kLine2, "You are white", kClaim}, true, false, false},
      {"local ansi, check", true, true, Seat::Local, {kLine1, kLine2, kMove}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    if (c.Check) CheckGame();
    else RepetitionGame(0, 1);
    const Shot s = ActionShot(c.Ansi, "A", c.Check ? "\x1bN" : "N\x1bN", [](GameList& l, int16_t p) { TakeTurn(l, p); },
                              7, c.Where);
    ExpectWholeBoard(s, c.Ansi);
    const int last = c.Where == Seat::Local ? 23 : 24;
    EXPECT_EQ(RowsFrom(s, last + 1 - static_cast<int>(c.Under.size()), last), c.Under);
    EXPECT_EQ(RowsFrom(s, c.Ansi ? 21 : 20, last).size(), c.Under.size()) << "nothing between board and lines";
    EXPECT_EQ(from40(s.At(1)), c.Clock ? clock1 : "");
    EXPECT_EQ(from40(s.At(2)), c.Clock ? clock2 : "");
    EXPECT_EQ(Beside(s, 9), "             Move No  : " + std::string(c.Check ? "10" : "8"));
    EXPECT_EQ(Beside(s, 10), c.Side ? side : "");
    EXPECT_EQ(Beside(s, 13), c.Warning ? warning : "");
    if (c.Where == Seat::Local) {
      EXPECT_NE(s.At(24).find("Alice"), std::string::npos) << "the status lines";
    }
    EXPECT_EQ(ReadGameRecord(0).FinishedStamp, 0);  // claim declined, move abandoned
  }
}

// With room under the board nothing stands beside it: the written layout.
TEST(ScreensFit, TurnWithRoomKeepsTheWrittenLines) {
  struct Case {
    bool Ansi;
    const char* Line2;
    std::vector<std::string> Under;
  } cases[] = {
      {true, "", {kLine1, "You are white", "You are in Check.", kMove}},
      {false, kLine2.c_str(), {kLine1, kLine2, "You are white", "You are in Check.", kMove}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Ansi ? "ansi" : "plain");
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    CheckGame(kLine1, c.Line2);
    const Shot s = ActionShot(c.Ansi, "A", "\x1bN", [](GameList& l, int16_t p) { TakeTurn(l, p); });
    ExpectWholeBoard(s, c.Ansi);
    EXPECT_EQ(RowsFrom(s, c.Ansi ? 21 : 20), c.Under);
    EXPECT_EQ(s.At(1).size(), 33u);
    EXPECT_EQ(Beside(s, 10), "");
    EXPECT_EQ(Beside(s, 13), "");
  }
}

// Black joins a game that a sysop's edit left with black in check, white's
// two message lines above the board.
TEST(ScreensFit, JoinWithMessagesAndACheck) {
  struct Case {
    bool Ansi;
    std::vector<std::string> Under;
    const char* Side;
  } cases[] = {
      {true, {kLine1, kLine2, "You are in Check.", kMove}, "You are black"},
      {false, {kLine1, kLine2, "You are black", "You are in Check.", kMove}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Ansi ? "ansi" : "plain");
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    ChessBoard b = EmptyBoard();
    Put(b, "e1", "WK2");
    Put(b, "e4", "WQ9");
    Put(b, "e8", "BK1");
    WriteGames({Game(b, 1, -1, 1, kLine1, kLine2)});
    const Shot s = ActionShot(c.Ansi, "A", "\x1bN", [](GameList& l, int16_t p) { JoinGame(l, p); });
    ExpectWholeBoard(s, c.Ansi);
    EXPECT_EQ(RowsFrom(s, c.Ansi ? 21 : 20), c.Under);
    EXPECT_EQ(Beside(s, 10), *c.Side ? std::string("             ") + c.Side : "");
    EXPECT_EQ(ReadGameRecord(0).BlackPlayer, -1);  // the joining move was abandoned
  }
}

// The view of a finished game shows its last message lines; the empty line
// above "Waiting ..." gives way where they would push the board up, and at a
// local console "Press any key to continue" then stands beside the bottom
// frame. A running game's view shows no message, as written.
TEST(ScreensFit, ViewOfAFinishedGameWithItsLastMessage) {
  struct Case {
    const char* Name;
    bool Ansi;
    Seat Where;
    int32_t Finished;
    std::vector<std::string> Under;  // from the row after the board
    const char* Foot;                // beside the bottom frame
  } cases[] = {
      {"ansi, finished", true, Seat::Remote, 5000, {kLine1, kLine2, "Press any key to continue", "Waiting ..."}, ""},
      {"plain, finished", false, Seat::Remote, 5000,
       {kLine1, kLine2, "Press any key to continue", "", "Waiting ..."}, ""},
      {"ansi, running", true, Seat::Remote, 0, {"Press any key to continue", "", "Waiting ...", ""}, ""},
      {"local ansi, finished", true, Seat::Local, 5000, {kLine1, kLine2, "Waiting ..."},
       "   Press any key to continue"},
      {"local plain, finished", false, Seat::Local, 5000,
       {kLine1, kLine2, "Press any key to continue", "Waiting ..."}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    WriteGames({Game(StartBoard(), 0, 1, 7, kLine1, kLine2, c.Finished)});
    const Shot s = ActionShot(c.Ansi, "A", " ", [](GameList& l, int16_t p) { ViewMyGame(l, p); }, 0, c.Where);
    ExpectWholeBoard(s, c.Ansi);
    const int first = c.Ansi ? 21 : 20;
    EXPECT_EQ(RowsFrom(s, first, first - 1 + static_cast<int>(c.Under.size())), c.Under);
    if (c.Ansi) {
      EXPECT_EQ(Beside(s, 20), c.Foot);
    }
  }
}

// Five games of the caller's own and one open game, every added action
// applying: the menu fits with its title on the top row and the written
// empty line before " Select : ".
TEST(ScreensFit, MenuWithFiveOwnGamesAndAnOpenOne) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob", "Carl"});
  RepetitionGame(0, 1);  // 0: on her move, a draw to claim, moves to show
  std::vector<GameRecord> games = ReadAllGames();
  games.push_back(Game(StartBoard(), 1, 0, 2));                // 1: his move
  games.push_back(Game(StartBoard(), 0, -1, 1));               // 2: hers, nobody joined
  games.push_back(Game(StartBoard(), 0, 2, 9, "", "", 5000));  // 3: finished
  games.push_back(Game(StartBoard(), 2, 0, 3));                // 4: her move as black
  games.push_back(Game(StartBoard(), 1, -1, 1));               // 5: Bob's, open
  WriteGames(games);
  const Shot s = MenuShot(true);
  EXPECT_EQ(s.Scrolled, 0);
  const std::vector<std::string> want = {
      kTitle,
      "Games you are involved in",
      "     0: Alice vs Bob  (Your Move)",
      "     1: Bob vs Alice  (His Move)",
      "     2: Alice vs No One  (His Move)",
      "     3: Alice vs Carl  (Finished)",
      "     4: Carl vs Alice  (Your Move)",
      "",
      "Games Needing players",
      "     5: Bob vs No One",
      "",
      "Ok Alice here are your choices",
      "",
      "    <T>ake your turn in a game",
      "    <S>tart a new game",
      "    <J>oin a started game",
      "    <V>iew a game in progress",
      "    <R>ank players of this game",
      "    <L>ist all the games in progress",
      "    <O>ffer a draw  <D>raw claim  <G>ive up (resign)  <W>ithdraw  <H>istory",
      "    <Q>uit",
      "",
      " Select :",
      "",
  };
  EXPECT_EQ(s.Rows, want);
}

// A menu that filled the screen as written still fits with the added line:
// it takes the place of the empty line before " Select : ". Without an added
// action the written menu is kept. On a terminal that is a menu of eight game
// lines; at a local run's console, above the status lines, where the title of
// 80 columns takes two rows, one of six.
TEST(ScreensFit, MenuThatFilledTheScreenStillFits) {
  struct Case {
    const char* Name;
    Seat Where;
    int Games;     // Alice's, then two open ones of Bob's
    bool Running;  // Alice's games run (G applies) or are finished (none does)
    int Last;      // the screen's last row above any status lines
    const char* AboveSelect;
  } cases[] = {
      {"terminal, added line", Seat::Remote, 6, true, 24, "    <Q>uit"},
      {"terminal, no added line", Seat::Remote, 6, false, 24, ""},
      {"console, added line", Seat::Local, 4, true, 23, "    <Q>uit"},
      {"console, no added line", Seat::Local, 4, false, 23, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    std::vector<GameRecord> games;
    for (int k = 0; k < c.Games; ++k) games.push_back(Game(StartBoard(), 1, 0, 2, "", "", c.Running ? 0 : 5000));
    games.push_back(Game(StartBoard(), 1, -1, 1));
    games.push_back(Game(StartBoard(), 1, -1, 1));
    WriteGames(games);
    const Shot s = MenuShot(false, c.Where);
    EXPECT_EQ(s.Scrolled, 0);
    EXPECT_EQ(s.At(1), kTitle);
    EXPECT_EQ(s.At(c.Last), " Select :");
    EXPECT_EQ(s.At(c.Last - 1), c.AboveSelect);
    EXPECT_EQ(s.At(c.Last - (c.Running ? 2 : 3)), c.Running ? "    <G>ive up (resign)" : "    <L>ist all the games in progress");
  }
}
