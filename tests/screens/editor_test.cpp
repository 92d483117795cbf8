// The sysop's board editor: the cursor and its redraws, every editing key, the
// chooser's pages, what a save stores, and a sysop working from the caller's side.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "door/bbs/session.h"
#include "door/term/fossil.h"
#include "door/term/output.h"
#include "door/term/status.h"
#include "platform/grid.h"
#include "platform/port.h"
#include "screens/display.h"
#include "screens/editor.h"
#include "rules/moves.h"
#include "store/games.h"
#include "tests/screens/turn_support.h"
#include "tests/screens/view_support.h"

using namespace viewtest;

namespace {

// Start position with two pieces marked as last movers, so the 8 and 9 keys
// have something to clear.
ChessBoard BaseBoard() {
  ChessBoard b;
  SetupBoard(b);
  b.At(5, 2) = EmptySquare();
  b.At(5, 4) = SquareFromText("WP8");
  b.At(3, 6) = SquareFromText("BN9");
  return b;
}

struct Editing : ::testing::Test {
  TempDataDir Dir;
  void SetUp() override {
    WritePlayers("CPLAYER.DAT", {Player("Alice", 0, 0), Player("Bob", 0, 0), Player("Carol", 0, 0)});
  }
  // Runs EditBoard on board and record with the keys of a remote ANSI sysop.
  bool Edit(const std::string& keys, ChessBoard& board, GameRecord& record, bool ansi = true) {
    StartTestDoor(true, ansi, keys);
    AnsiMode = ansi;
    bool saved = EditBoard(record, board);
    EXPECT_FALSE(PortCharWaiting()) << "keys left unread";
    return saved;
  }
  static uint8_t AttrAt(int column, int row) { return GridCellAt(LocalScreen, column, row)->Attr; }
  static std::string Cells(int column, int row, int n) {
    return LocalRows()[row - 1].substr(column - 1, n);
  }
};

TEST_F(Editing, CursorStartsOnH1DrawnWhiteOnGreen) {
  ChessBoard board;
  SetupBoard(board);
  GameRecord record = Game(0, 1, 4);
  EXPECT_FALSE(Edit("q", board, record));
  std::string out = Readable(CallerBytes());
  EXPECT_EQ(From(out, "Help:"), Fixture("editor_start_ansi.txt"));
  EXPECT_EQ(Cells(4, 4, 4), "1WR1");
  for (int c = 4; c <= 7; ++c) EXPECT_EQ(AttrAt(c, 4), 0x2F) << "column " << c;
  ChessBoard start;
  SetupBoard(start);
  EXPECT_TRUE(board == start);
}

TEST_F(Editing, CursorBytesAreTheWhiteOnGreenSequence) {
  ChessBoard board;
  SetupBoard(board);
  GameRecord record = Game(0, 1, 4);
  StartTestDoor(true, true, "Q");
  AnsiMode = true;
  EditBoard(record, board);
  EXPECT_NE(CallerBytes().find("\x1b[4;4H\x1b[0;1;37;42m1WR1"), std::string::npos);
}

struct SquareCase {
  const char* Keys;  // before the closing S
  std::vector<std::pair<std::string, std::string>> Changes;  // square ("h1"), new text
};

ChessBoard Apply(ChessBoard b, const SquareCase& c) {
  for (auto& [square, text] : c.Changes) b.At(square[0] - 'a' + 1, square[1] - '0') = SquareFromText(text);
  return b;
}

// Display (x, y) is file 9 - x, rank y: the cursor starts on h1, J goes to h2.
const SquareCase kSquareCases[] = {
    {"JJI", {{"h3", "BK1"}}},                      // empty square, default colour
    {"jji", {{"h3", "BK1"}}},                      // keys are upper-cased
    {"JJTU", {{"h3", "WQ1"}}},                     // toggled insert colour
    {"U", {{"h1", "BQ1"}}},                        // occupied: keeps its state
    {"2U", {{"h1", "BQ2"}}},
    {"JJIF", {{"h3", "WK1"}}},                     // flip black to white
    {"F", {{"h1", "BR1"}}},
    {"FF", {}},
    {"JJF", {}},                                   // flip on an empty square
    {" ", {{"h1", "  "}}},
    {"JJ1", {}},                                   // state on an empty square
    {"JJ9", {}},                                   // ... clears no last mover
    {"J8", {{"h2", "WP8"}, {"e4", "WP2"}, {"c6", "BN2"}}},
    {"J9", {{"h2", "WP9"}, {"e4", "WP2"}, {"c6", "BN2"}}},
    {"J2", {{"h2", "WP2"}}},
    {"J1", {}},
    {"HKI", {{"h1", "BK1"}}},                      // left and up stop at the edge
    {"LLLLLLLLLI", {{"a1", "BK1"}}},               // right stops at a
    {"JJJJJJJJJI", {{"h8", "BK1"}}},               // down stops at rank 8
    {"LJN", {{"g2", "BN1"}}},
    {"JJPTRLB", {{"h3", "WR1"}, {"g3", "WB1"}}},
    {"JJXYZ", {}},                                 // Z toggles the finish only
};

TEST_F(Editing, EveryEditingKeyChangesTheBoardAsDescribed) {
  for (const SquareCase& c : kSquareCases) {
    ChessBoard board = BaseBoard();
    GameRecord record = Game(0, 1, 4);
    EXPECT_TRUE(Edit(std::string(c.Keys) + "S", board, record)) << c.Keys;
    ChessBoard expected = Apply(BaseBoard(), c);
    for (int f = 1; f <= 8; ++f)
      for (int r = 1; r <= 8; ++r)
        EXPECT_EQ(board.At(f, r).Str(), expected.At(f, r).Str())
            << "keys " << c.Keys << " square " << char('a' + f - 1) << r;
  }
}

TEST_F(Editing, MoveNumberKeys) {
  struct Case {
    int16_t Start;
    const char* Keys;
    int16_t Expected;
  } cases[] = {{1, "-", 1}, {5, "-", 4}, {2, "--", 1}, {1, "+++", 4}, {9, "+-+", 10}, {32767, "+", 32767}};
  for (const Case& c : cases) {
    ChessBoard board = BaseBoard();
    GameRecord record = Game(0, 1, c.Start);
    Edit(std::string(c.Keys) + "S", board, record);
    EXPECT_EQ(record.MoveNumber, c.Expected) << c.Start << " " << c.Keys;
  }
}

TEST_F(Editing, QuitAndEscapeReportNoSave) {
  for (const char* keys : {"Q", "q", "\x1b"}) {
    ChessBoard board = BaseBoard();
    GameRecord record = Game(0, 1, 4);
    EXPECT_FALSE(Edit(keys, board, record)) << int(keys[0]);
  }
}

TEST_F(Editing, InsertColourTextFollowsTheToggle) {
  ChessBoard board = BaseBoard();
  GameRecord record = Game(0, 1, 4);
  Edit("TTS", board, record);
  std::string out = From(Readable(CallerBytes()), "1WR1");
  EXPECT_EQ(out, "1WR1<@1,40>{7}Insert Colour : {15}White<@1,40>{7}Insert Colour : {15}Black");
}

// The board and its four help lines need 24 rows: while the sysop edits, the
// status bar gives way so the local board does not scroll under the cursor,
// and it is back when the editor is left.
TEST_F(Editing, LocalBoardStaysInPlaceWithTheStatusBarOn) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI" : "plain");
    ChessBoard board;
    SetupBoard(board);
    GameRecord record = Game(0, 1, 4);
    StartTestDoor(true, ansi, "JQ");
    AnsiMode = ansi;
    StatusLineOn = true;
    ClearScreen();
    DrawStatusLine();
    EXPECT_FALSE(EditBoard(record, board));
    std::vector<std::string> rows = LocalRows();
    EXPECT_EQ(rows[0].substr(0, 8), "    A   ");
    EXPECT_EQ(rows[3].substr(0, 1), "8");
    EXPECT_EQ(Cells(4, 4, 4), " WR ");
    EXPECT_EQ(Cells(4, 6, 4), "1WP1");
    EXPECT_EQ(rows[5].substr(0, 1), "7");
    EXPECT_TRUE(StatusLineOn);
    for (int column : {1, 80}) {
      EXPECT_EQ(AttrAt(column, 24), 0x70);
      EXPECT_EQ(AttrAt(column, 25), 0x70);
    }
    StatusLineOn = false;
  }
}

// The chooser with two records, one of them finished, in both styles.
struct Chooser : Editing {
  void SetUp() override {
    Editing::SetUp();
    std::vector<GameRecord> g = {Game(0, 1, 1), Game(1, 2, 12, 12345)};
    ChessBoard b = UnpackBoard(g[1].Board);
    b.At(4, 7) = EmptySquare();
    g[1].Board = PackBoard(b);
    WriteGames(g);
  }
  std::string Choose(bool ansi, const std::string& keys, bool remote = true) {
    StartTestDoor(remote, ansi, keys);
    AnsiMode = ansi;
    ChooseGameToEdit();
    if (remote) {
      EXPECT_FALSE(PortCharWaiting()) << "keys left unread";
    }
    return Readable(CallerBytes());
  }
  GameRecord Stored(int n) {
    std::string bytes = ReadWholeFile("CGAMES.DAT");
    return DecodeGameRecord(reinterpret_cast<const uint8_t*>(bytes.data()) + n * GameRecordSize);
  }
};

TEST_F(Chooser, ListingMarksTheSideToMove) {
  EXPECT_EQ(Choose(true, "\r"), Fixture("editor_chooser_ansi.txt"));
  EXPECT_EQ(Choose(false, "\r"), Fixture("editor_chooser_plain.txt"));
}

TEST_F(Chooser, SaveStoresBoardAndMoveNumberAndEmptiesTheMessages) {
  Choose(true, "AJJI++S");
  GameRecord r = Stored(0);
  ChessBoard expected;
  SetupBoard(expected);
  expected.At(8, 3) = SquareFromText("BK1");
  EXPECT_TRUE(UnpackBoard(r.Board) == expected);
  EXPECT_EQ(r.MoveNumber, 3);
  EXPECT_EQ(r.MessageLine1, "");
  EXPECT_EQ(r.MessageLine2, "");
  EXPECT_EQ(r.FinishedStamp, 0);
  EXPECT_EQ(r.CreatedStamp, 777);
  EXPECT_EQ(r.WhitePlayer, 0);
  EXPECT_EQ(r.BlackPlayer, 1);
}

TEST_F(Chooser, QuittingStoresNothing) {
  std::string before = ReadWholeFile("CGAMES.DAT");
  for (const char* keys : {"AJJI++Q", "BJJIZ\x1b"}) {
    Choose(true, keys);
    EXPECT_EQ(ReadWholeFile("CGAMES.DAT"), before) << keys;
  }
}

// The finished mark as the sysop leaves it, and the stamp stored for it.
TEST_F(Chooser, FinishedMarkOnSave) {
  struct Case {
    const char* Keys;
    int Record;
    std::function<bool(int32_t)> StampOk;
    const char* Expect;
  } cases[] = {
      {"AZZS", 0, [](int32_t s) { return s == 0; }, "running game, Z twice: still running"},
      {"AZS", 0, [](int32_t s) { return s == GameTimeStamp() && s != 0; }, "finished at saving"},
      {"BJJIS", 1, [](int32_t s) { return s == 12345; }, "untouched mark keeps its stamp"},
      {"BZS", 1, [](int32_t s) { return s == 0; }, "reopened"},
  };
  for (const Case& c : cases) {
    Chooser::SetUp();
    Choose(true, c.Keys);
    GameRecord r = Stored(c.Record);
    EXPECT_TRUE(c.StampOk(r.FinishedStamp)) << c.Expect << ": " << r.FinishedStamp;
    EXPECT_EQ(r.MessageLine1, "") << c.Expect;
    EXPECT_EQ(Stored(1 - c.Record).MessageLine1, "first line") << c.Expect;
  }
}

namespace {

std::string KeysAtTheSave;

// Another node stores Bob's answer in game 0 while the sysop edits it.
void BobMovesMeanwhile() {
  ChessBoard board;
  int16_t moveNumber = 0;
  ReadGameBoard(board, 0, moveNumber);
  ASSERT_TRUE(ValidateMove(board, 5, 7, 5, 5, true));
  ASSERT_TRUE(StoreTurn(0, 1, board, 2, "your move", "", {}));
  TypeKeys(KeysAtTheSave);
}

}  // namespace

// A save over a game that moved on since the editor read it says so and asks:
// no keeps the move made meanwhile, yes stores the edit. A game nobody
// touched is saved at once. The edit: the cursor square, h1, emptied.
TEST_F(Chooser, SavingOverAMoveMadeMeanwhileAsksFirst) {
  struct Case {
    const char* Name;
    bool Moved;
    const char* KeysAtTheSave;
    bool Asked, EditStored;
  } cases[] = {
      {"moved meanwhile, kept", true, " SN", true, false},
      {"moved meanwhile, replaced", true, " SY", true, true},
      {"moved meanwhile, escape keeps it", true, " S\x1b", true, false},
      {"nobody moved", false, " S", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Chooser::SetUp();
    KeysAtTheSave = c.KeysAtTheSave;
    StartTestDoor(true, true, c.Moved ? "A" : std::string("A") + c.KeysAtTheSave);
    AnsiMode = true;
    if (c.Moved) playtest::OnKeysExhausted(BobMovesMeanwhile);
    ChooseGameToEdit();
    EXPECT_FALSE(PortCharWaiting()) << "keys left unread";
    const std::string out = Readable(CallerBytes());
    EXPECT_EQ(out.find("That game has changed since you opened it: move 1 then, move 2 now.") != std::string::npos,
              c.Asked)
        << out;
    EXPECT_EQ(out.find("Save your edit over it (Y/N) ? ") != std::string::npos, c.Asked);
    const GameRecord r = Stored(0);
    ChessBoard edited;
    SetupBoard(edited);
    edited.At(8, 1) = EmptySquare();
    if (c.EditStored) {
      EXPECT_TRUE(UnpackBoard(r.Board) == edited);
      EXPECT_EQ(r.MoveNumber, 1);
      EXPECT_EQ(r.MessageLine1, "");
    } else {
      EXPECT_EQ(r.MoveNumber, 2);
      EXPECT_EQ(UnpackBoard(r.Board).At(5, 5).Str(), "BP8");  // e7-e5, just advanced two
      EXPECT_EQ(UnpackBoard(r.Board).At(8, 1).Str(), "WR1");
      EXPECT_EQ(r.MessageLine1, "your move");
    }
  }
}

TEST_F(Chooser, FinishedMarkIsShownAndRemovedAtColumn65) {
  std::string out = Choose(true, "BZZQ");
  EXPECT_NE(out.find("<@1,65>Finished\n<@1,40>"), std::string::npos) << out;
  EXPECT_NE(out.find("<@1,65>{15}        <@1,65>Finished"), std::string::npos) << out;
}

// A letter on a full page edits a record of that page, after which the listing
// goes on from a cleared screen; a letter on the last page counts from its start.
TEST_F(Chooser, PageLettersChooseTheirRecords) {
  struct Case {
    int Records;
    const char* Keys;
    int Edited;
  } cases[] = {{21, "BJJIS\r", 1}, {25, " CJJIS", 22}, {20, "TJJIS", 19}};
  for (const Case& c : cases) {
    std::vector<GameRecord> g;
    for (int i = 0; i < c.Records; ++i) g.push_back(Game(0, 1, static_cast<int16_t>(i)));
    WriteGames(g);
    std::string out = Choose(true, c.Keys);
    for (int i = 0; i < c.Records; ++i)
      EXPECT_EQ(Stored(i).MessageLine1.empty(), i == c.Edited) << c.Keys << " record " << i;
    if (c.Records == 21) {
      EXPECT_NE(out.find("<CLS>{4}A {14}20:  {7}Move 20. Score 40,40. {4}Alice{7} vs Bob.\n"
                         " Which game do you want to view (space or CR to quit) (A-A) ? "),
                std::string::npos)
          << out;
    }
    if (c.Records == 20) {
      EXPECT_EQ(out.find("to quit"), std::string::npos) << "nothing asked after a full last page";
    }
  }
}

// Escape leaves the sysop's listing at a full page, before its last: of 45
// games only the first page is shown and nothing is edited.
TEST_F(Chooser, EscapeLeavesTheListingAtAnyPage) {
  std::vector<GameRecord> g;
  for (int n = 0; n < 45; ++n) g.push_back(Game(0, 1, 1));
  WriteGames(g);
  const std::string before = ReadWholeFile("CGAMES.DAT");
  const std::string out = Choose(false, "\x1b");
  EXPECT_EQ(playtest::CountOf(out, "(space or CR next page) (A-T) ? "), 1) << out;
  EXPECT_EQ(out.find("(space or CR to quit)"), std::string::npos) << out;
  EXPECT_EQ(ReadWholeFile("CGAMES.DAT"), before);
}

// One editing session from every seat: a remote sysop with or without ANSI, and
// the sysop at the console. The local screen shows the squares in every case;
// only an ANSI caller gets the positioning.
struct Seat {
  bool Remote, Ansi;
};

struct EditorSession : Chooser, ::testing::WithParamInterface<Seat> {};

TEST_P(EditorSession, SameSessionFromEverySeat) {
  Seat seat = GetParam();
  std::string raw;
  StartTestDoor(seat.Remote, seat.Ansi, "AJJILFS");
  AnsiMode = seat.Ansi;
  ChooseGameToEdit();
  raw = CallerBytes();
  ChessBoard expected;
  SetupBoard(expected);
  expected.At(8, 3) = SquareFromText("BK1");
  EXPECT_TRUE(UnpackBoard(Stored(0).Board) == expected);
  EXPECT_EQ(Cells(4, 4, 4), " WR ");
  EXPECT_EQ(Cells(4, 6, 4), " WP ");
  EXPECT_EQ(Cells(4, 8, 4), " BK ");
  EXPECT_EQ(Cells(8, 8, 4), "+  +");
  if (seat.Ansi) {
    // h1 and h3 light (black's king black on lightgray), h2 dark.
    EXPECT_EQ(AttrAt(4, 4), 0x7F);
    EXPECT_EQ(AttrAt(4, 6), 0x0F);
    EXPECT_EQ(AttrAt(4, 8), 0x70);
    EXPECT_EQ(AttrAt(8, 8), 0x2F);
  }
  if (!seat.Remote) return;
  EXPECT_FALSE(PortCharWaiting());
  std::string fixture = Fixture("editor_session_ansi.txt");
  if (seat.Ansi) {
    EXPECT_EQ(From(Readable(raw), "Help:"), fixture);
  } else {
    EXPECT_EQ(raw.find('\x1b'), std::string::npos);
    EXPECT_EQ(From(Readable(raw), "Help:"), WithoutSequences(fixture));
  }
}

// The cursor keys move the cursor as H, L, K and J do, whether a remote sysop's
// terminal sends them over a socket or the sysop presses them at the console;
// an arrow's ESC is never the Escape that leaves without saving.
TEST_F(Editing, CursorKeysOfEitherKeyboardMoveTheCursor) {
  struct Case {
    const char* Name;
    bool Remote;
    std::string Keys;
  } cases[] = {
      {"letters", true, "JJILFS"},
      {"remote ANSI arrows", true, "\x1b[B\x1b[BI\x1b[CFS"},
      {"remote application-mode arrows", true, "\x1bOB\x1bOBI\x1bOCFS"},
      {"local arrows", false, std::string("\0P\0PI\0MFS", 10)},
  };
  for (const auto& c : cases) {
    ChessBoard board;
    SetupBoard(board);
    GameRecord record = Game(0, 1, 4);
    int fds[2] = {-1, -1};
    if (c.Remote) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      StartTestDoor(true, true, "");
      PortClose();
      PortSettings = ChannelSettings{};
      PortSettings.Kind = ChannelKind::Socket;
      PortSettings.SocketFd = fds[0];
      ASSERT_TRUE(FossilDetect());
      ASSERT_EQ(write(fds[1], c.Keys.data(), c.Keys.size()), static_cast<ssize_t>(c.Keys.size()));
    } else {
      StartTestDoor(false, true, c.Keys);
    }
    AnsiMode = true;
    EXPECT_TRUE(EditBoard(record, board)) << c.Name;
    ChessBoard expected;
    SetupBoard(expected);
    expected.At(8, 3) = SquareFromText("BK1");  // the king put on display (1, 3)
    EXPECT_TRUE(board == expected) << c.Name;
    EXPECT_EQ(Cells(8, 8, 4), "+  +") << c.Name << ": the cursor ends on display (2, 3)";
    if (c.Remote) {
      FossilDeinit(0);
      close(fds[1]);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seats, EditorSession,
                         ::testing::Values(Seat{true, true}, Seat{true, false}, Seat{false, true}),
                         [](const auto& info) {
                           return std::string(info.param.Remote ? "Remote" : "Local") +
                                  (info.param.Ansi ? "Ansi" : "Plain");
                         });

}  // namespace
