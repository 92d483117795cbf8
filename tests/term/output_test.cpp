// Byte-exact output to the caller and the local console.
#include <gtest/gtest.h>

#include "door/bbs/session.h"
#include "door/term/output.h"
#include "platform/grid.h"
#include "platform/port.h"
#include "platform/stop.h"
#include "tests/support/door_test.h"

namespace {

// Runs the output routines on a door set up by StartTestDoor, whose first argument chooses a
// remote caller over local mode and whose second turns ANSI on, then compares the bytes sent to
// the caller with the cells, cursor and attribute of LocalScreen. CallerBytes hands over what was
// sent since its last call, so an expectation covers just the newest output, and some tests call
// it merely to discard the setup. A start also resets the cached colours to bright white on black,
// which is why text written with 0, 15, 0 goes out without a sequence. E is a std::string so that
// + can join it to the literals.
const std::string E = "\x1b";

TEST(ColourCache, SameColoursSendNothingAndAChangeSendsItsSequenceFirst) {
  StartTestDoor(true, true, "");
  DoorWriteLn(0, 15, 0, "one");
  DoorWriteLn(0, 15, 0, "two");
  EXPECT_EQ(CallerBytes(), "one\r\ntwo\r\n");
  // Colour 14 is 8 + 6: the 8 becomes the bold 1, and 6 (red and green bits) becomes 33, because
  // ANSI numbers red and blue the other way round.
  DoorWrite(0, 14, 0, "y");
  EXPECT_EQ(CallerBytes(), E + "[0;1;33;40my");
  EXPECT_EQ(CurrentForeground, 14);
  // The cache now holds yellow: the same colour again sends nothing.
  DoorWrite(0, 14, 0, "z");
  EXPECT_EQ(CallerBytes(), "z");
}

// Sequence leaves out the escape byte, which the test puts in front.
struct ColourCase {
  uint8_t Background, Foreground, Blink;
  const char* Sequence;
};

TEST(SetColour, BuildsTheWrittenSequences) {
  // Without blink the first two numbers are 0 and the brightness; with blink they are the
  // brightness and 5, so 14 blinking gives 1;5 and 2 blinking gives 0;5. A Blink of 2 counts as no
  // blink.
  const ColourCase cases[] = {
      {0, 15, 0, "[0;1;37;40m"}, {0, 7, 0, "[0;0;37;40m"}, {1, 14, 1, "[1;5;33;44m"},
      {4, 2, 1, "[0;5;32;41m"},  {7, 0, 0, "[0;0;30;47m"}, {3, 9, 2, "[0;1;34;46m"},
  };
  for (const auto& c : cases) {
    StartTestDoor(true, true, "");
    SetColour(c.Background, c.Foreground, c.Blink);
    EXPECT_EQ(CallerBytes(), E + c.Sequence) << int(c.Background) << "," << int(c.Foreground);
    // SetColour leaves the cache alone.
    EXPECT_EQ(CurrentForeground, 15);
    EXPECT_EQ(CurrentBackground, 0);
  }
}

TEST(SetColour, ReachesTheLocalScreenEvenWithSnoopOff) {
  StartTestDoor(true, true, "");
  Snoop = false;
  SetColour(1, 14, 0);
  // Background 1 sits in the high four bits and foreground 14 in the low four.
  EXPECT_EQ(LocalScreen.Attr, 0x1E);
}

TEST(PlainMode, SendsNoEscapeSequenceAtAll) {
  StartTestDoor(true, false, "");
  DoorWrite(0, 14, 1, "a");
  SetColour(1, 2, 0);
  GotoXY(5, 5);
  LocalWriteLn(0, 12, 0, "notice");
  ClearScreen();
  DoorWriteLn(4, 3, 0, "b");
  // Kept in a variable because two checks need it and a second CallerBytes call would come back
  // without these bytes.
  std::string bytes = CallerBytes();
  EXPECT_EQ(bytes, "a\fb\r\n");
  EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
}

TEST(LocalMode, NothingGoesToThePortAndTheBellIsShownLocally) {
  StartTestDoor(false, true, "");
  DoorWrite(0, 14, 0, "hi\a");
  EXPECT_EQ(CallerBytes(), "");
  EXPECT_EQ(LocalRows()[0], "hi");
  EXPECT_EQ(LocalScreen.Attr, 0x0E);  // the colour sequence reached the local screen
}

TEST(RemoteCaller, TheBellGoesToTheCallerOnlyAndTextIsEchoed) {
  StartTestDoor(true, false, "");
  DoorWrite(0, 15, 0, "a\ab");
  EXPECT_EQ(CallerBytes(), "a\ab");
  EXPECT_EQ(LocalRows()[0], "ab");
  // Cursor positions count from 1, so column 3 means two cells were filled and the bell took none.
  EXPECT_EQ(LocalScreen.CursorColumn, 3);
}

TEST(Snoop, OffHidesTextAndLineEndsButNotErasesOrNotices) {
  StartTestDoor(true, true, "");
  Snoop = false;
  DoorWrite(0, 15, 0, "secret");
  NewLine();
  EXPECT_EQ(LocalRows()[0], "");
  EXPECT_EQ(LocalScreen.CursorRow, 1);
  // A local notice ignores Snoop. It leaves the cursor after the y, and EraseChar steps back and
  // puts Q over it.
  LocalWrite(0, 15, 0, "xy");
  EraseChar('Q');
  EXPECT_EQ(LocalRows()[0], "xQ");
  // The notice's text stays off the line, but its colour and the restored one are both sent, even
  // though they equal the cached colour here.
  EXPECT_EQ(CallerBytes(), "secret\r\n" + E + "[0;1;37;40m" + E + "[0;1;37;40m\bQ\b");
}

// A line of 253 keeps its line end whole, 254 keeps only the CR, and longer
// texts are cut to 255 characters with no line end at all.
TEST(WriteText, AFullLineLosesItsLineEnd) {
  for (size_t len : {253u, 254u, 255u, 256u, 300u}) {
    StartTestDoor(true, false, "");
    std::string text(len, 'x');
    DoorWriteLn(0, 15, 0, text);
    std::string expected = (text + "\r\n").substr(0, 255);
    EXPECT_EQ(CallerBytes(), expected) << len;
  }
}

TEST(WriteText, OnlyTheExactTagAddsALineEnd) {
  StartTestDoor(true, false, "");
  // The tag is compared with case: "crlf" adds nothing, "CrLf" adds the line end.
  WriteText("a", "crlf", 0, 15, 0);
  WriteText("b", "CrLf", 0, 15, 0);
  EXPECT_EQ(CallerBytes(), "ab\r\n");
}

TEST(GotoXY, RefusesRowsAndColumnsOffTheScreen) {
  StartTestDoor(true, true, "");
  // The row comes first, then the column, so these are row 26 and column 81, each one past the
  // limit.
  GotoXY(26, 1);
  GotoXY(1, 81);
  EXPECT_EQ(CallerBytes(), "");
  GotoXY(5, 26);
  EXPECT_EQ(CallerBytes(), E + "[5;26H");
  EXPECT_EQ(LocalScreen.CursorRow, 5);
  EXPECT_EQ(LocalScreen.CursorColumn, 26);
  // Zero is not refused; it goes out as given.
  GotoXY(0, 0);
  EXPECT_EQ(CallerBytes(), E + "[0;0H");
}

struct GotoCase {
  uint8_t Row, Column;
  bool Sent;
};

TEST(GotoXY, TheLastRowAndColumnAreOnTheScreen) {
  const GotoCase cases[] = {
      {25, 80, true}, {1, 1, true}, {26, 80, false}, {25, 81, false}, {255, 255, false},
  };
  for (const auto& c : cases) {
    StartTestDoor(true, true, "");
    GotoXY(c.Row, c.Column);
    std::string expected = E + "[" + std::to_string(c.Row) + ";" + std::to_string(c.Column) + "H";
    EXPECT_EQ(CallerBytes(), c.Sent ? expected : "") << int(c.Row) << "," << int(c.Column);
    // A refused move leaves the local cursor at 1,1, where the start put it.
    EXPECT_EQ(LocalScreen.CursorRow, c.Sent ? c.Row : 1);
    EXPECT_EQ(LocalScreen.CursorColumn, c.Sent ? c.Column : 1);
    // A plain caller is never moved, even inside the screen.
    StartTestDoor(true, false, "");
    GotoXY(c.Row, c.Column);
    EXPECT_EQ(CallerBytes(), "");
  }
}

TEST(LocalWriteLn, ShowsTheNoticeLocallyAndRestoresTheCachedColour) {
  StartTestDoor(true, true, "");
  LocalWriteLn(0, 14, 0, "notice");
  // The caller gets the notice's colour and then the cached one back, but not the text.
  EXPECT_EQ(CallerBytes(), E + "[0;1;33;40m" + E + "[0;1;37;40m");
  EXPECT_EQ(LocalRows()[0], "notice");
  EXPECT_EQ(LocalScreen.Cells[0][0].Attr, 0x0E);
  EXPECT_EQ(LocalScreen.CursorRow, 2);
  EXPECT_EQ(LocalScreen.Attr, 0x0F);
}

TEST(ClearScreen, AnAnsiCallerIsClearedAndHomedWithoutAFormFeed) {
  for (bool status : {false, true}) {
    StartTestDoor(true, true, "");
    DoorWriteLn(0, 15, 0, "old text");
    CallerBytes();
    StatusLineOn = status;
    ClearScreen();
    std::string bytes = CallerBytes();
    EXPECT_EQ(bytes, E + "[2J" + E + "[H") << status;
    EXPECT_EQ(bytes.find('\f'), std::string::npos);
    EXPECT_EQ(LocalRows()[0], "");
    EXPECT_EQ(LocalScreen.CursorRow, 1);
    EXPECT_EQ(LocalScreen.CursorColumn, 1);
  }
}

TEST(ClearScreen, AnAnsiClearChangesToWhiteOnBlackFirst) {
  StartTestDoor(true, true, "");
  DoorWrite(1, 14, 0, "x");
  CallerBytes();
  ClearScreen();
  // The colour change has to precede the erase, since many terminals fill erased cells with the
  // current background, which would be blue here.
  EXPECT_EQ(CallerBytes(), E + "[0;1;37;40m" + E + "[2J" + E + "[H");
}

TEST(ClearScreen, APlainCallerGetsAFormFeed) {
  for (bool status : {false, true}) {
    StartTestDoor(true, false, "");
    DoorWriteLn(0, 15, 0, "old");
    CallerBytes();
    StatusLineOn = status;
    ClearScreen();
    EXPECT_EQ(CallerBytes(), "\f") << status;
    EXPECT_EQ(LocalRows()[0], "");
  }
}

TEST(ClearScreen, LocallyOnlyTheSysopsScreenIsCleared) {
  for (bool ansi : {false, true})
    for (bool status : {false, true}) {
      StartTestDoor(false, ansi, "");
      DoorWriteLn(0, 15, 0, "old");
      StatusLineOn = status;
      ClearScreen();
      // Even with ANSI on, local mode sends no clear sequence to the port.
      EXPECT_EQ(CallerBytes(), "") << ansi << status;
      EXPECT_EQ(LocalRows()[0], "") << ansi << status;
      EXPECT_EQ(LocalScreen.CursorRow, 1);
      EXPECT_EQ(LocalScreen.CursorColumn, 1);
    }
}

TEST(ClearScreen, WithTheStatusLinesOnOnlyRowsOneTo23AreCleared) {
  StartTestDoor(true, true, "");
  StatusLineOn = true;
  for (int i = 0; i < 30; ++i) DoorWriteLn(0, 15, 0, "line " + std::to_string(i));
  // Cells counts from 0, so these marks are in rows 24 and 25. They are written straight into the
  // grid, after the scrolling, so that only ClearScreen could remove them.
  LocalScreen.Cells[23][0].Char = 'S';
  LocalScreen.Cells[24][0].Char = 'T';
  ClearScreen();
  auto rows = LocalRows();
  for (int r = 0; r < 23; ++r) EXPECT_EQ(rows[r], "") << r;
  EXPECT_EQ(rows[23], "S");
  EXPECT_EQ(rows[24], "T");
  // Cleared cells take attribute 0x07, not the bright white the text was written in.
  EXPECT_EQ(LocalScreen.Cells[0][0].Attr, 0x07);
}

TEST(KeepStatusLines, LocalTextScrollsInsideRowsOneTo23) {
  StartTestDoor(true, false, "");
  StatusLineOn = true;
  LocalScreen.Cells[23][5].Char = 'S';
  for (int i = 1; i <= 30; ++i) DoorWriteLn(0, 15, 0, "line " + std::to_string(i));
  auto rows = LocalRows();
  // Each line end that reaches row 24 scrolls rows 1-23, leaving row 23 empty
  // for the next line.
  EXPECT_EQ(rows[0], "line 9");
  EXPECT_EQ(rows[21], "line 30");
  EXPECT_EQ(rows[22], "");
  EXPECT_EQ(rows[23], "     S");
  EXPECT_EQ(LocalScreen.CursorRow, 23);
}

TEST(NewLine, GoesToTheCallerAndTheLocalScreen) {
  StartTestDoor(true, false, "");
  DoorWrite(0, 15, 0, "ab");
  NewLine();
  EXPECT_EQ(CallerBytes(), "ab\r\n");
  EXPECT_EQ(LocalScreen.CursorRow, 2);
  EXPECT_EQ(LocalScreen.CursorColumn, 1);
}

TEST(Output, ALostCarrierStopsTheTextWithCodeOne) {
  StartTestDoor(true, false, "");
  PortDropMemoryCarrier();
  try {
    DoorWriteLn(0, 15, 0, "anyone there?");
    // Reached only if no stop was thrown; without it the test would pass over a missing DoorStop.
    FAIL() << "no stop";
  } catch (const DoorStop& stop) {
    EXPECT_EQ(stop.Code, 1);
    EXPECT_FALSE(stop.RunTimeError);
  }
  // The stop must come before even the first character is sent.
  EXPECT_EQ(CallerBytes(), "");
}

}  // namespace
