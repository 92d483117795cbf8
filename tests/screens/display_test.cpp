// The board screen as the caller receives it, in both styles and for both viewers.
#include <gtest/gtest.h>

#include "screens/display.h"
#include "screens/options.h"
#include "tests/screens/caller_screen.h"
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

// A chessboard's colours, read from the caller's screen: a1 and h8 dark, h1
// and a8 light, whichever side looks and however the squares are labelled, and
// each player's near right-hand corner (bottom right on his screen) light. A
// square is found by the piece standing on it: light is a lightgray
// background with ANSI, a square filled with ':' in the plain style.
TEST(DisplayBoard, ShadedAsAChessboard) {
  ChessBoard b = EmptyBoard();
  Put(b, "a1", "WR2");
  Put(b, "h1", "WN2");
  Put(b, "a8", "BB2");
  Put(b, "h8", "BQ2");
  const struct {
    const char* Square;
    const char* Code;
    bool Light;
  } corners[] = {{"a1", "WR", false}, {"h1", "WN", true}, {"a8", "BB", true}, {"h8", "BQ", false}};
  for (bool ansi : {true, false})
    for (char viewer : {'W', 'B'})
      for (bool standard : {false, true}) {
        SCOPED_TRACE(std::string(ansi ? "ansi " : "plain ") + viewer + (standard ? " standard" : " mirrored"));
        TempDataDir dir;
        StartCaller(ansi, "");
        ChessOptions = ChessOptionsRecord{};
        ChessOptions.StandardCoordinates = standard;
        DrawBoard(b, viewer, 7, "Ann", "Bob");
        const callerscreen::Screen s = callerscreen::Render(CallerBytes());
        // Columns 4-35 of a piece row hold the eight squares, four columns each.
        auto light = [&](int row, int square) {
          bool lit = true;
          for (int c = 4 + 4 * square; c < 8 + 4 * square; ++c) {
            const callerscreen::Cell& cell = s.Rows[static_cast<size_t>(row - 1)][static_cast<size_t>(c - 1)];
            if (ansi) lit = lit && cell.Background == 7;
          }
          if (ansi) return lit;
          return callerscreen::Text(s, row).substr(3 + 4 * square, 4).find(':') != std::string::npos;
        };
        for (const auto& corner : corners) {
          SCOPED_TRACE(corner.Square);
          int found = 0;
          for (int row = 4; row <= 18; row += 2) {
            const std::string text = callerscreen::Text(s, row);
            // The piece's letter (plain) or its two letters (ANSI) within the squares.
            const std::string mark = ansi ? std::string(corner.Code) : std::string(1, corner.Code[1]);
            for (size_t at = text.find(mark, 3); at != std::string::npos && at < 35; at = text.find(mark, at + 1)) {
              const int square = static_cast<int>(at - 3) / 4;
              EXPECT_EQ(light(row, square), corner.Light);
              ++found;
            }
          }
          EXPECT_EQ(found, 1);
        }
        EXPECT_TRUE(light(18, 7)) << "the near right-hand corner";
        EXPECT_FALSE(light(18, 0)) << "the near left-hand corner";
      }
}
