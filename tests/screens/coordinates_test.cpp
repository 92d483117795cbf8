// Coordinates=Standard: Black's turned board carries its real coordinates and
// Black's typed squares are real squares. Each screen is read back the way a
// player reads it (the letter above a column and the number beside a row name
// the square) and compared with the position placed square by square.
#include <gtest/gtest.h>

#include <map>

#include "screens/display.h"
#include "screens/editor.h"
#include "screens/turn.h"
#include "screens/view.h"
#include "screens/options.h"
#include "tests/screens/turn_support.h"

using namespace playtest;

namespace {

using Position = std::map<std::string, std::string>;  // "e1" -> "WK"

// White and black pieces on squares no turn of the board maps onto each other.
const std::vector<std::pair<std::string, std::string>> kPieces = {
    {"e1", "WK2"}, {"d1", "WQ2"}, {"a1", "WR1"}, {"b3", "WP2"}, {"f2", "WP1"},
    {"g8", "BK2"}, {"c6", "BN2"}, {"h5", "BP2"}, {"a7", "BP1"}};

ChessBoard PlacedBoard() {
  ChessBoard b = EmptyBoard();
  for (const auto& [square, code] : kPieces) Put(b, square, code);
  return b;
}

Position PlacedPosition() {
  Position p;
  for (const auto& [square, code] : kPieces) p[square] = code.substr(0, 2);
  return p;
}

// What a player would name each square if the labels were the mirrored ones.
Position Mirrored(const Position& p) {
  Position out;
  for (const auto& [square, piece] : p) {
    std::string m{static_cast<char>('a' + 'h' - square[0]), static_cast<char>('1' + '8' - square[1])};
    out[m] = piece;
  }
  return out;
}

bool IsPieceLetter(char c) { return c == 'P' || c == 'R' || c == 'N' || c == 'B' || c == 'Q' || c == 'K'; }

// Reads the board drawn at the top of the local screen: the column letters of
// the first row, the row numbers at the start of each piece line, and in each
// square the colour letter and piece letter shown (plain style: the colour on
// the line above the piece; ANSI style: both side by side).
Position ReadScreenBoard(const std::vector<std::string>& rows, bool ansi) {
  Position seen;
  std::map<int, char> columns;  // screen column -> label letter
  for (size_t c = 0; c < rows[0].size(); ++c)
    if (rows[0][c] >= 'A' && rows[0][c] <= 'H') columns[static_cast<int>(c)] = rows[0][c];
  EXPECT_EQ(columns.size(), 8u) << rows[0];
  int rowLabels = 0;
  for (size_t r = 1; r < rows.size() && r < 22; ++r) {
    const std::string& line = rows[r];
    if (line.size() < 3 || line[0] < '1' || line[0] > '8' || line[1] != ' ') continue;
    ++rowLabels;
    const std::string& above = rows[r - 1];
    for (const auto& [c, letter] : columns) {
      std::string square{static_cast<char>(letter - 'A' + 'a'), line[0]};
      if (ansi) {
        if (IsPieceLetter(line[c + 1]) && (line[c] == 'W' || line[c] == 'B')) seen[square] = line.substr(c, 2);
        continue;
      }
      for (int k : {c, c + 1})
        if (k < static_cast<int>(line.size()) && IsPieceLetter(line[k]) && k < static_cast<int>(above.size()) &&
            (above[k] == 'W' || above[k] == 'B'))
          seen[square] = std::string{above[k], line[k]};
    }
  }
  EXPECT_EQ(rowLabels, 8);
  return seen;
}

std::string LabelRow(const std::vector<std::string>& rows) { return rows[0]; }

// The row numbers from the top piece line down.
std::string RowLabels(const std::vector<std::string>& rows) {
  std::string out;
  for (size_t r = 1; r < rows.size() && r < 22; ++r)
    if (rows[r].size() > 2 && rows[r][0] >= '1' && rows[r][0] <= '8' && rows[r][1] == ' ') out += rows[r][0];
  return out;
}

void Standard(bool on) {
  ChessOptions = ChessOptionsRecord{};
  ChessOptions.StandardCoordinates = on;
}

}  // namespace

// Every viewer and style: with the setting each square reads as its chess name;
// without it White's board reads true and Black's reads mirrored, as written.
TEST(StandardCoordinates, BoardReadsAsTheRealPosition) {
  for (bool ansi : {false, true})
    for (char viewer : {'W', 'B'})
      for (bool standard : {false, true}) {
        SCOPED_TRACE(std::string(ansi ? "ansi " : "plain ") + viewer + (standard ? " standard" : " written"));
        TempDataDir dir;
        StartCaller(ansi, "");
        Standard(standard);
        DrawBoard(PlacedBoard(), viewer, 7, "Ann", "Bob");
        std::vector<std::string> rows = LocalRows();
        bool real = viewer == 'W' || standard;
        EXPECT_EQ(ReadScreenBoard(rows, ansi), real ? PlacedPosition() : Mirrored(PlacedPosition()));
        EXPECT_EQ(LabelRow(rows), real && viewer == 'B' ? "    H   G   F   E   D   C   B   A"
                                                        : "    A   B   C   D   E   F   G   H");
        EXPECT_EQ(RowLabels(rows), real && viewer == 'B' ? "12345678" : "87654321");
      }
}

// The only bytes that change are the labels: the squares are drawn as before.
TEST(StandardCoordinates, OnlyTheLabelsChange) {
  auto draw = [](bool standard) {
    TempDataDir dir;
    StartCaller(false, "");
    Standard(standard);
    DrawBoard(StartBoard(), 'B', 0, "Ann", "Bob");
    return Lines(Readable(CallerBytes()));
  };
  std::vector<std::string> written = draw(false), standard = draw(true);
  ASSERT_EQ(written.size(), standard.size());
  for (size_t k = 0; k < written.size(); ++k) {
    std::string a = written[k], b = standard[k];
    if (k == 0) continue;  // the column letters
    // The piece lines start with the row number.
    if (!a.empty() && a[0] >= '1' && a[0] <= '8') {
      EXPECT_EQ(a[0] - '0', 9 - (b[0] - '0'));
      a = a.substr(1);
      b = b.substr(1);
    }
    EXPECT_EQ(a, b) << "line " << k;
  }
}

TEST(StandardCoordinates, BlackTypesRealSquares) {
  struct Case {
    char Colour;
    bool Standard;
    const char* Keys;
    MoveEntry Move;
  } cases[] = {
      {'B', true, "e7e5\r", {5, 7, 5, 5}},
      {'B', true, "g8f6\r", {7, 8, 6, 6}},
      {'B', false, "e7e5\r", {4, 2, 4, 4}},  // written: mirrored through 180 degrees
      {'B', false, "e2e4\r", {4, 7, 4, 5}},
      {'W', true, "e2e4\r", {5, 2, 5, 4}},
      {'W', false, "e2e4\r", {5, 2, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.Colour) + (c.Standard ? " standard " : " written ") + c.Keys);
    TempDataDir dir;
    StartCaller(false, c.Keys);
    Standard(c.Standard);
    std::optional<MoveEntry> move;
    RunScreen([&] { move = ReadMoveEntry(StartBoard(), c.Colour); });
    ASSERT_TRUE(move.has_value());
    EXPECT_EQ(move->FromFile, c.Move.FromFile);
    EXPECT_EQ(move->FromRank, c.Move.FromRank);
    EXPECT_EQ(move->ToFile, c.Move.ToFile);
    EXPECT_EQ(move->ToRank, c.Move.ToRank);
  }
}

// A whole turn: Black types e7e5 from his labelled board; the stored game has
// the king's pawn on e5, and the board shown after the move reads so.
TEST(StandardCoordinates, BlacksTurnMovesTheKingsPawn) {
  for (bool ansi : {false, true}) {
    SCOPED_TRACE(ansi ? "ansi" : "plain");
    TempDataDir dir;
    WritePlayers({"Alice", "Bob"});
    ChessBoard start = StartBoard();
    Clear(start, "e2");
    Put(start, "e4", "WP8");
    WriteGames({Game(start, 0, 1, 1)});
    StartCaller(ansi, "Ae7e5\rN", "Bob");
    Standard(true);
    GameList list;
    RunScreen([&] { list = BuildGameList(); });
    RunScreen([&] { TakeTurn(list, PlayerNumber); });
    ChessBoard b = BoardOf(0);
    EXPECT_TRUE(b.At(5, 7).Empty());
    EXPECT_EQ(b.At(5, 5).Str(), "BP8");
    EXPECT_EQ(ReadGameRecord(0).MoveNumber, 2);
    Position expected;
    for (int f = 1; f <= 8; ++f)
      for (int r = 1; r <= 8; ++r)
        if (!b.At(f, r).Empty())
          expected[std::string{static_cast<char>('a' + f - 1), static_cast<char>('0' + r)}] = b.At(f, r).Str().substr(0, 2);
    EXPECT_EQ(ReadScreenBoard(LocalRows(), ansi), expected);
    EXPECT_EQ(ReadScreenBoard(LocalRows(), ansi).at("e5"), "BP");
  }
}

// The editor shows Black's side, labelled with the real squares under the
// setting: its cursor starts on the square marked H and 1, which holds h1.
TEST(StandardCoordinates, EditorAndViewFollowTheSetting) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  StartCaller(true, "q");
  Standard(true);
  ChessBoard board = PlacedBoard();
  Put(board, "h1", "WR1");
  GameRecord record = Game(board, 0, 1, 4);
  EditBoard(record, board);
  std::vector<std::string> rows = LocalRows();
  EXPECT_EQ(LabelRow(rows).substr(0, 33), "    H   G   F   E   D   C   B   A");
  EXPECT_EQ(RowLabels(rows), "12345678");
  EXPECT_EQ(rows[3].substr(3, 4), "1WR1");  // under H, beside 1

  // Viewing a game on Black's move draws Black's labelled board.
  WriteGames({Game(PlacedBoard(), 0, 1, 5)});
  StartCaller(false, "Ax", "Alice");
  Standard(true);
  GameList list;
  RunScreen([&] { list = BuildGameList(); });
  RunScreen([&] { ViewMyGame(list, PlayerNumber); });
  rows = LocalRows();
  EXPECT_EQ(LabelRow(rows), "    H   G   F   E   D   C   B   A");
  EXPECT_EQ(ReadScreenBoard(rows, false), PlacedPosition());
}
