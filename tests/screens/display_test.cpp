// The board screen as the caller receives it, in both styles and for both viewers.
#include <gtest/gtest.h>

#include "screens/display.h"
#include "tests/screens/turn_support.h"

using namespace playtest;

namespace {

// White and black have each advanced two pawns two squares; in the ANSI style
// such a piece stands on the other background, on shaded and unshaded squares alike.
ChessBoard LastMovedBoard() {
  ChessBoard b = StartBoard();
  Clear(b, "d2");
  Clear(b, "e2");
  Clear(b, "c7");
  Clear(b, "d7");
  Put(b, "d4", "WP8");
  Put(b, "e4", "WP8");
  Put(b, "c5", "BP8");
  Put(b, "d5", "BP8");
  return b;
}

struct BoardCase {
  bool Ansi;
  char Viewer;
  bool LastMoved;
  const char* FixtureName;
};

const BoardCase kBoardCases[] = {
    {false, 'W', false, "board_plain_white_start.txt"},
    {false, 'B', false, "board_plain_black_start.txt"},
    {true, 'W', false, "board_ansi_white_start.txt"},
    {true, 'B', false, "board_ansi_black_start.txt"},
    {true, 'W', true, "board_ansi_white_lastmoved.txt"},
    {false, 'W', true, "board_plain_white_lastmoved.txt"},
    {true, 'B', true, "board_ansi_black_lastmoved.txt"},
    {false, 'B', true, "board_plain_black_lastmoved.txt"},
};

}  // namespace

TEST(DisplayBoard, BytesSentMatchTheFixtures) {
  for (const BoardCase& c : kBoardCases) {
    SCOPED_TRACE(c.FixtureName);
    TempDataDir dir;
    StartCaller(c.Ansi, "");
    if (c.LastMoved) DrawBoard(LastMovedBoard(), c.Viewer, 4, "Ann", "Bob");
    else DrawBoard(StartBoard(), c.Viewer, 0, "Alexander Alekhine-Long", "Bobby");
    const std::string expected = Fixture(c.FixtureName);
    ASSERT_FALSE(expected.empty());
    const std::string got = Readable(CallerBytes());
    std::vector<std::string> want = Lines(expected), have = Lines(got);
    EXPECT_EQ(want.size(), have.size());
    for (size_t i = 0; i < want.size() && i < have.size(); ++i) EXPECT_EQ(want[i], have[i]) << "line " << i + 1;
  }
}

// The frame and block characters reach the caller as single code page 437 bytes.
TEST(DisplayBoard, AnsiFrameIsSingleCp437Bytes) {
  TempDataDir dir;
  StartCaller(true, "");
  DrawBoard(StartBoard(), 'W', 0, "A", "B");
  const std::string bytes = CallerBytes();
  EXPECT_NE(bytes.find("  \xDA" + std::string(32, '\xC4') + "\xBF\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("  \xC0" + std::string(32, '\xC4') + "\xD9\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("\xE2"), std::string::npos) << "no UTF-8 lead byte may be sent";
  // The local screen shows the same board.
  std::vector<std::string> rows = LocalRows();
  EXPECT_EQ(rows[0], "    A   B   C   D   E   F   G   H");
  EXPECT_EQ(rows[1], "  \xDA" + std::string(32, '\xC4') + "\xBF");
}

// The panel lines that carry names and points, for both viewers, in the plain style.
TEST(DisplayBoard, PlainPanelNamesAndPoints) {
  struct Case {
    char Viewer;
    const char* White;
    const char* Black;
    int16_t Move;
    const char* BlackLine;
    const char* WhiteLine;
  } cases[] = {
      {'W', "Exactly15Letter", "SixteenLettersXY", 0,
       "  |:--:    :--:    :--:    :--:    |             Black    : 40 SixteenLettersX",
       "6 |:--:    :--:    :--:    :--:    |             White    :*40 Exactly15Letter"},
      {'B', "W", "", 317,
       "  |:--:    :--:    :--:    :--:    |             Black    :*40 ",
       "6 |:--:    :--:    :--:    :--:    |             White    : 40 W"},
  };
  for (const Case& c : cases) {
    TempDataDir dir;
    StartCaller(false, "");
    DrawBoard(StartBoard(), c.Viewer, c.Move, c.White, c.Black);
    std::vector<std::string> lines = Lines(Readable(CallerBytes()));
    ASSERT_GE(lines.size(), 19u);
    EXPECT_EQ(lines[6], c.BlackLine);
    EXPECT_EQ(lines[7], c.WhiteLine);
    EXPECT_EQ(lines[8].substr(36), "             Move No  : " + std::to_string(c.Move));
  }
}

// Material counts follow the pieces on the board, not the side to move.
TEST(DisplayBoard, PointsFollowMaterial) {
  TempDataDir dir;
  StartCaller(false, "");
  ChessBoard b = StartBoard();
  Clear(b, "d8");  // black queen gone: 30
  Clear(b, "a1");  // white rook gone: 35
  DrawBoard(b, 'W', 7, "Ann", "Bob");
  std::vector<std::string> lines = Lines(Readable(CallerBytes()));
  EXPECT_EQ(lines[6].substr(36), "             Black    : 30 Bob");
  EXPECT_EQ(lines[7].substr(36), "             White    :*35 Ann");
  EXPECT_EQ(lines[3], "8 |:-R:  N :-B:    :-K:  B :-N:  R |   Zephyr Chess BBS door");
}

TEST(DisplayBoard, ColoursAreLightGrayOnBlackAfterwards) {
  TempDataDir dir;
  StartCaller(true, "");
  DisplayForeground = 14;
  DisplayBackground = 4;
  DrawBoard(StartBoard(), 'B', 0, "A", "B");
  EXPECT_EQ(DisplayForeground, 7);
  EXPECT_EQ(DisplayBackground, 0);
}

TEST(DisplayColours, NamesToNumbers) {
  struct Case {
    const char* Name;
    int Foreground;  // -1: left unchanged
    int Background;
  } cases[] = {
      {"black", 0, 0},      {"blue", 1, 1},          {"green", 2, 2},        {"cyan", 3, 3},
      {"red", 4, 4},        {"magenta", 5, 5},       {"brown", 6, 6},        {"lightgray", 7, 7},
      {"darkgray", 8, -1},  {"lightblue", 9, -1},    {"lightgreen", 10, -1}, {"lightcyan", 11, -1},
      {"lightred", 12, -1}, {"lightmagenta", 13, -1}, {"yellow", 14, -1},    {"white", 15, -1},
      {"Yellow", -1, -1},   {"", -1, -1},            {"grey", -1, -1},       {"lightgrey", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    uint8_t fg = 99, bg = 99;
    ColourNumber(c.Name, fg);
    BackgroundNumber(c.Name, bg);
    EXPECT_EQ(fg, c.Foreground < 0 ? 99 : c.Foreground);
    EXPECT_EQ(bg, c.Background < 0 ? 99 : c.Background);
  }
}
