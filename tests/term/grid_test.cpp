// The ANSI interpreter of the local console, in the style of a terminal emulator's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "door/bbs/screen.h"
#include "door/term/output.h"
#include "door/term/status.h"
#include "platform/ansi.h"
#include "platform/grid.h"
#include "tests/support/door_test.h"

namespace {

// Each test starts with a blank grid in attribute 0x07 and a new parser state. Both last from one
// Feed to the next, so a test can look at the screen between parts of its input. Rows and columns
// are counted from 1, as in the escape sequences.
class AnsiGrid : public ::testing::Test {
 protected:
  void SetUp() override { GridClear(g, 0x07); }
  void Feed(const std::string& bytes) { AnsiFeed(s, g, bytes); }
  std::string Row(int row) {
    std::string text;
    for (const GridCell& c : g.Cells[row - 1]) text += static_cast<char>(c.Char);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  uint8_t AttrAt(int column, int row) { return g.Cells[row - 1][column - 1].Attr; }
  void ExpectCursor(int column, int row) {
    EXPECT_EQ(g.CursorColumn, column);
    EXPECT_EQ(g.CursorRow, row);
  }
  ScreenGrid g;
  AnsiState s;
};

TEST_F(AnsiGrid, PlainTextAndControlBytes) {
  // The backspace returns from column 3 to column 2, where X replaces the e; the bell takes no
  // cell, so Y lands in column 3 and the cursor in column 4.
  Feed("abc\r\nde\bX\aY");
  EXPECT_EQ(Row(1), "abc");
  EXPECT_EQ(Row(2), "dXY");
  ExpectCursor(4, 2);
  Feed("\b\b\b\b\b");  // backspace stops at column 1
  ExpectCursor(1, 2);
  Feed("\n");  // line feed goes down only
  ExpectCursor(1, 3);
  // From column 1 the tab goes to column 9, which leaves eight blanks before the z.
  Feed("\tz");
  EXPECT_EQ(Row(3), "        z");
}

struct SgrCase {
  const char* Sequence;
  uint8_t Attr;
};

TEST_F(AnsiGrid, SelectGraphicRenditionSetsPcAttributes) {
  // The PC attribute has the foreground in the low three bits, bold as 0x08, the background in
  // bits 4 to 6 and blink as 0x80. Red and blue swap places against the ANSI numbers: 1;5;33;44 is
  // 6 + 8 for bold yellow, blue as 0x10 and blink as 0x80, together 0x9E.
  const SgrCase cases[] = {
      {"\x1b[0;1;37;40m", 0x0F}, {"\x1b[0;0;37;40m", 0x07}, {"\x1b[1;5;33;44m", 0x9E},
      {"\x1b[0;5;32;41m", 0xC2}, {"\x1b[31m", 0x04},        {"\x1b[m", 0x07},
      {"\x1b[1m\x1b[34m", 0x09}, {"\x1b[46;30m", 0x30},     {"\x1b[0;1;37;40m\x1b[0m", 0x07},
  };
  for (const auto& c : cases) {
    // This must also put the current attribute back to 0x07: the lone 31 expects 0x04, although
    // the case before it left a red background and blink.
    GridClear(g, 0x07);
    Feed(c.Sequence);
    Feed("x");
    // The + 1 skips the escape byte, so that the failure message prints as plain text.
    EXPECT_EQ(AttrAt(1, 1), c.Attr) << c.Sequence + 1;
    EXPECT_EQ(Row(1), "x") << c.Sequence + 1;
  }
}

TEST_F(AnsiGrid, ClearScreenUsesTheCurrentColourAndHomes) {
  Feed("hello\r\nworld\x1b[0;0;37;44m\x1b[2J");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "");
  ExpectCursor(1, 1);
  // The far corner shows that the whole screen took the colour set before the clear, white on
  // blue.
  EXPECT_EQ(AttrAt(80, 25), 0x17);
  Feed("\x1b[J");  // only 2J clears
  Feed("k");
  EXPECT_EQ(Row(1), "k");
}

TEST_F(AnsiGrid, CursorPositionIsRowThenColumnAndClamped) {
  // Row 5, column 26 is Cells[4][25]. Below, a missing or zero number counts as 1, and 99;200 is
  // held at row 25, column 80.
  Feed("\x1b[5;26H*");
  EXPECT_EQ(g.Cells[4][25].Char, '*');
  Feed("\x1b[H");
  ExpectCursor(1, 1);
  Feed("\x1b[99;200f");
  ExpectCursor(80, 25);
  Feed("\x1b[0;0H");
  ExpectCursor(1, 1);
  Feed("\x1b[3H");
  ExpectCursor(1, 3);
}

TEST_F(AnsiGrid, EraseLineClearsFromTheCursorToTheEnd) {
  Feed("0123456789\x1b[1;4H\x1b[0;0;37;41m\x1b[K");
  EXPECT_EQ(Row(1), "012");
  // The erased cells take the current colour, 0x47 for white on red, while column 3 just before
  // the cursor keeps its old one.
  EXPECT_EQ(AttrAt(4, 1), 0x47);
  EXPECT_EQ(AttrAt(3, 1), 0x07);
  ExpectCursor(4, 1);
}

TEST_F(AnsiGrid, TheEightiethColumnWrapsToTheNextRow) {
  Feed(std::string(79, 'a'));
  ExpectCursor(80, 1);
  Feed("bc");
  EXPECT_EQ(g.Cells[0][79].Char, 'b');
  EXPECT_EQ(Row(2), "c");
  ExpectCursor(2, 2);
}

TEST_F(AnsiGrid, TheBottomRowScrollsTheWholeScreen) {
  // The last row is sent without a line break, so nothing has scrolled until the next line feed.
  for (int i = 1; i <= 25; ++i) Feed("row" + std::to_string(i) + (i < 25 ? "\r\n" : ""));
  EXPECT_EQ(Row(1), "row1");
  Feed("\x1b[0;0;37;42m\r\n");
  EXPECT_EQ(Row(1), "row2");
  EXPECT_EQ(Row(24), "row25");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(AttrAt(1, 25), 0x27);
  ExpectCursor(1, 25);
  // The 80th character moves the cursor on at once, without waiting for another glyph, so the full
  // row is already in row 24 and row 25 is empty.
  Feed(std::string(80, 'w'));  // a full bottom row wraps and scrolls again
  EXPECT_EQ(Row(24), std::string(80, 'w'));
  ExpectCursor(1, 25);
}

TEST_F(AnsiGrid, FormFeedClearsAndHomes) {
  Feed("abc\r\ndef\f");
  EXPECT_EQ(Row(1), "");
  ExpectCursor(1, 1);
}

TEST_F(AnsiGrid, SequencesSplitAcrossWritesAreKept) {
  for (char c : std::string("\x1b[0;1;33;40mY")) Feed(std::string(1, c));
  EXPECT_EQ(AttrAt(1, 1), 0x0E);
  EXPECT_EQ(Row(1), "Y");
}

TEST_F(AnsiGrid, BrokenAndUnknownSequencesShowNothingOfThemselves) {
  Feed("\x1bZa");             // not a CSI: the escape is dropped
  Feed("\x1b[?25lb");         // an unknown private sequence
  Feed("\x1b[12\rc");         // a control byte ends the sequence and acts
  Feed("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;33md");  // many parameters
  Feed("\x1b[99999999999999Ae");
  // The carriage return inside the third sequence sends the cursor back to column 1, so c and d
  // replace what the first two lines showed. The huge count moves the cursor up no further than
  // row 1, and e follows in column 3.
  EXPECT_EQ(Row(1).substr(0, 2), "cd");
  EXPECT_EQ(g.Cells[0][0].Char, 'c');
  ExpectCursor(4, 1);
  EXPECT_EQ(g.Cells[0][2].Char, 'e');
}

TEST_F(AnsiGrid, SaveAndRestoreTheCursor) {
  // After y the cursor is at column 11, row 10; up 2, left 3, down 1 and right 5 bring it to
  // column 13, row 9.
  Feed("\x1b[10;10H\x1b[s\x1b[1;1Hx\x1b[uy\x1b[2A\x1b[3D\x1b[B\x1b[5C");
  EXPECT_EQ(g.Cells[9][9].Char, 'y');
  ExpectCursor(13, 9);
}

TEST(LocalConsole, TheStatusBarSurvivesAFullScreenOfOutput) {
  StartTestDoor(true, true, "");
  StatusLineOn = true;
  StatusTop[1] = "top of the bar";
  StatusBottom[1] = "bottom of the bar";
  DrawStatusLine();
  for (int i = 0; i < 60; ++i) DoorWriteLn(0, i % 2 ? 14 : 15, 0, "line " + std::to_string(i));
  DoorWrite(0, 15, 0, "tail");
  NewLine();
  auto rows = LocalRows();
  EXPECT_EQ(rows[23], " top of the bar");
  EXPECT_EQ(rows[24], " bottom of the bar");
  EXPECT_EQ(rows[21], "tail");
  EXPECT_EQ(rows[20], "line 59");
  EXPECT_EQ(LocalScreen.Cells[23][40].Attr, 0x70);
  EXPECT_EQ(LocalScreen.Cells[20][0].Attr, 0x0E);
}

// Bytes a screen is made of, drawn at random: glyphs (control-range picture
// glyphs too), every acting control byte, and the pieces of sequences.
std::string RandomScreenBytes(uint32_t seed, size_t length) {
  // Sequences also come in loose pieces, so broken ones turn up as well as whole ones. The long
  // runs cross column 80, and the positions near the bottom make them scroll. The zero byte needs
  // the counted constructor, since a literal would end at it.
  static const std::vector<std::string> pieces = {
      "a", "Z", " ", "\xb0", "\xdb", "\xff", std::string(1, '\0'), "\x01", "\x1f", "\x7f",
      "\r", "\n", "\b", "\a", "\f", "\t", "\x1b", "\x1b[", "1", "37", ";", "m", "H", "J",
      "2J", "K", "A", "B", "C", "D", "s", "u", "?", "\r\n", std::string(60, 'w'),
      std::string(200, 'x'), "\x1b[0;1;33;44m", "\x1b[25;75H", "\x1b[24;1H"};
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::string bytes;
  while (bytes.size() < length) bytes += pieces[pick(random)];
  // The last piece is kept whole, so the result can be up to 199 bytes longer than asked.
  return bytes;
}

struct Fed {
  // The parser state is kept with the grid because a stream can end in the middle of a sequence.
  ScreenGrid Grid;
  AnsiState State;
};

// chunk 0 draws the chunk sizes at random.
Fed FeedInChunks(const std::string& bytes, size_t chunk, uint32_t seed) {
  Fed f;
  GridClear(f.Grid, 0x07);
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> size(1, 300);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (size_t at = 0; at < bytes.size();) {
    // Each size is at least 1 and is cut to the bytes left, so the loop always moves on and ends
    // exactly at the end.
    size_t n = std::min(chunk ? chunk : size(random), bytes.size() - at);
    AnsiFeed(f.State, f.Grid, p + at, n);
    at += n;
  }
  return f;
}

void ExpectSameScreen(const Fed& a, const Fed& b) {
  for (int r = 0; r < GridRows; ++r)
    for (int c = 0; c < GridColumns; ++c) {
      const GridCell& x = a.Grid.Cells[r][c];
      const GridCell& y = b.Grid.Cells[r][c];
      // The assertion leaves the function at the first differing cell instead of reporting up to
      // 2000 of them.
      ASSERT_TRUE(x.Char == y.Char && x.Attr == y.Attr) << "row " << r + 1 << " column " << c + 1;
    }
  EXPECT_EQ(a.Grid.CursorColumn, b.Grid.CursorColumn);
  EXPECT_EQ(a.Grid.CursorRow, b.Grid.CursorRow);
  EXPECT_EQ(a.Grid.Attr, b.Grid.Attr);
  // Equal cells are not enough: a difference in a half-read sequence would show only in the bytes
  // that came next.
  EXPECT_EQ(a.State.Phase, b.State.Phase);
  EXPECT_EQ(a.State.ParamCount, b.State.ParamCount);
  EXPECT_EQ(std::memcmp(a.State.Params, b.State.Params, sizeof a.State.Params), 0);
  EXPECT_EQ(a.State.SavedColumn, b.State.SavedColumn);
  EXPECT_EQ(a.State.SavedRow, b.State.SavedRow);
}

// Runs of glyphs are put on the grid in one go; however the bytes are split
// into writes, the screen must come out as when each byte comes on its own.
TEST(AnsiRuns, AnyWayOfSplittingTheBytesGivesTheSameScreen) {
  struct Stream {
    std::string Name;
    std::string Bytes;
  };
  // The first stream sends 247 glyphs from the start of the bottom row: three full rows that each
  // scroll, then 7 more. The second fills columns 41 to 80 exactly, so its carriage return acts on
  // the row after the wrap.
  std::vector<Stream> streams = {
      {"a full bottom row and more", "\x1b[25;1H" + std::string(80 * 3 + 7, 'q')},
      {"a run ending in column 80", "\x1b[3;41H" + std::string(40, 'r') + "\rs"},
      {"glyphs around each control byte",
       "ab\acd\bef\tgh\x0bij\x0ckl\rmn\nop\x1bqr\x1b[1mst" + std::string(1, '\0') + "uv"},
  };
  for (uint32_t seed = 1; seed <= 40; ++seed)
    streams.push_back({"random " + std::to_string(seed), RandomScreenBytes(seed, 6000)});
  for (const Stream& stream : streams) {
    SCOPED_TRACE(stream.Name);
    // Fed one byte at a time, no run is longer than one glyph, which makes this the reference for
    // the other splits.
    Fed each = FeedInChunks(stream.Bytes, 1, 0);
    for (size_t chunk : {stream.Bytes.size(), size_t{7}, size_t{0}}) {
      SCOPED_TRACE("chunk " + std::to_string(chunk));
      ExpectSameScreen(FeedInChunks(stream.Bytes, chunk, static_cast<uint32_t>(stream.Bytes.size())), each);
    }
  }
}

// Every cell tells where it started: its row in the attribute, its column in
// the character.
void MarkEveryCell(ScreenGrid& g) {
  for (int r = 0; r < GridRows; ++r)
    for (int c = 0; c < GridColumns; ++c)
      g.Cells[r][c] = GridCell{static_cast<uint8_t>(c + 1), static_cast<uint8_t>(r + 1)};
}

TEST(GridScrollUp, MovesOnlyTheWindowUpAndBlanksItsBottomRow) {
  const struct {
    const char* Name;
    int Left, Top, Right, Bottom;
  } cases[] = {
      {"whole screen", 1, 1, 80, 25},    {"above the status lines", 1, 1, 80, 23},
      {"rows 5 to 8", 1, 5, 80, 8},      {"a window inside", 10, 5, 20, 8},
      {"one row", 1, 12, 80, 12},        {"the right half", 41, 1, 80, 25},
      {"clipped to the screen", 0, 0, 99, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ScreenGrid g;
    MarkEveryCell(g);
    GridScrollUp(g, c.Left, c.Top, c.Right, c.Bottom, 0x4F);
    // The expected window is clipped here too: 0,0 to 99,30 becomes 1,1 to 80,25.
    int left = std::max(c.Left, 1), top = std::max(c.Top, 1);
    int right = std::min(c.Right, GridColumns), bottom = std::min(c.Bottom, GridRows);
    for (int r = 1; r <= GridRows; ++r)
      for (int col = 1; col <= GridColumns; ++col) {
        const GridCell& cell = g.Cells[r - 1][col - 1];
        bool inside = col >= left && col <= right && r >= top && r <= bottom;
        // The attribute holds the row a cell came from, so for rows 5 to 8 row 5 expects 6, row 8
        // expects a blank in 0x4F, and cells outside keep their own marks. In a one-row window
        // nothing moves and only the blanking is left.
        GridCell want{static_cast<uint8_t>(col), static_cast<uint8_t>(inside && r < bottom ? r + 1 : r)};
        if (inside && r == bottom) want = GridCell{' ', 0x4F};
        ASSERT_TRUE(cell.Char == want.Char && cell.Attr == want.Attr) << "row " << r << " column " << col;
      }
  }
}

}  // namespace

namespace {

// Every cell of the local screen gets its own character and attribute.
void FillDistinct() {
  for (int r = 0; r < GridRows; ++r)
    for (int c = 0; c < GridColumns; ++c)
      LocalScreen.Cells[r][c] = GridCell{static_cast<uint8_t>(33 + (r * 7 + c) % 90), static_cast<uint8_t>(r * 16 + c % 16)};
}

bool SameCells(const ScreenGrid& a, const ScreenGrid& b) {
  for (int r = 0; r < GridRows; ++r)
    for (int c = 0; c < GridColumns; ++c)
      if (a.Cells[r][c].Char != b.Cells[r][c].Char || a.Cells[r][c].Attr != b.Cells[r][c].Attr) return false;
  return true;
}

// The scroll of the door's screen against what the block operations it is made
// of leave: rows moved up through a buffer, the bottom row's characters blanked.
TEST(DoorScreenScrollUp, LeavesWhatTheBlockMoveLeaves) {
  // The list mixes windows on the screen with ones that are reversed or reach past an edge, since
  // ScrollUp must match the block operations for those as well.
  struct Case {
    int Left, Top, Right, Bottom;
  } cases[] = {{1, 1, 80, 23}, {1, 1, 80, 25}, {5, 3, 40, 10}, {80, 1, 80, 25}, {1, 7, 80, 7},
               {10, 2, 9, 5},  {0, 1, 80, 23}, {1, 1, 81, 23}, {1, 5, 80, 26}, {3, 9, 20, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Left) + "," + std::to_string(c.Top) + " " + std::to_string(c.Right) + "," +
                 std::to_string(c.Bottom));
    FillDistinct();
    // For 5,3 to 40,10 rows 4 to 10 move to rows 3 to 9, and then 40 - 5 + 1 = 36 blanks go into
    // row 10. A one-row window has nothing to move.
    if (c.Bottom > c.Top) MoveBlock(c.Left, c.Top + 1, c.Right, c.Bottom, c.Left, c.Top);
    if (c.Left >= 1 && c.Top >= 1 && c.Right <= GridColumns && c.Bottom <= GridRows && c.Right >= c.Left &&
        c.Bottom >= c.Top)
      WriteChars(c.Left, c.Bottom, RepeatChar(c.Right - c.Left + 1, ' '));
    // The result is copied and the screen filled again, so that ScrollUp starts from the same
    // cells as the block move did.
    const ScreenGrid expected = LocalScreen;
    FillDistinct();
    ScrollUp(c.Left, c.Top, c.Right, c.Bottom);
    EXPECT_TRUE(SameCells(LocalScreen, expected));
  }
}

}  // namespace
