// The board screen: labels, frame, squares and the side panel, drawn either
// with code page 437 line and block characters (ANSI callers) or in plain ASCII.
#include "screens/display.h"

#include <string>

#include "door/bbs/session.h"
#include "door/term/output.h"
#include "door/term/status.h"
#include "screens/options.h"

uint8_t DisplayForeground = 7;
uint8_t DisplayBackground = 0;

namespace {

const char* const kColourNames[16] = {
    "black",    "blue",      "green",      "cyan",      "red",      "magenta",
    "brown",    "lightgray", "darkgray",   "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow",  "white"};

// Code page 437 frame and shading bytes, sent to the caller as single bytes.
const std::string kTopLeft = "\xDA", kHorizontal = "\xC4", kTopRight = "\xBF";
const std::string kVertical = "\xB3", kBottomLeft = "\xC0", kBottomRight = "\xD9";
const std::string kLowerHalf = "\xDC", kUpperHalf = "\xDF";

// The two credit lines of the panel, short enough for the space right of the frame.
const char kCreditLine1[] = "   Zephyr Chess BBS door";
const char kCreditLine2[] = "   Freely given to sysops";

void Fg(const char* name) { ColourNumber(name, DisplayForeground); }
void Bg(const char* name) { BackgroundNumber(name, DisplayBackground); }
void Put(const std::string& text) { DoorWrite(DisplayBackground, DisplayForeground, 0, text); }
void EndLine() { DoorWriteLn(DisplayBackground, DisplayForeground, 0, ""); }

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += piece;
  return out;
}

// The square shown at display column i and row j for this viewer.
const SquareCode& Shown(const ChessBoard& board, char viewer, int i, int j) {
  if (viewer == 'B') return board.At(9 - i, j);
  return board.At(i, 9 - j);
}

// Black's turned board keeps its real coordinates with Coordinates=Standard
// (columns H to A, rows 1 to 8); written, the labels stay in place for both.
bool RealLabels(char viewer) { return viewer == 'B' && ChessOptions.StandardCoordinates; }
char ColumnLabel(char viewer, int i) { return static_cast<char>(RealLabels(viewer) ? 'H' + 1 - i : 'A' - 1 + i); }
int RowLabel(char viewer, int j) { return RealLabels(viewer) ? j : 9 - j; }

// Shaded squares are the light ones: display square (1, 1) is a8 for White
// and h1 for Black, both light, so a1 comes out dark and each player's near
// right-hand corner light, as on any chessboard.
bool Shaded(int i, int j) { return (i + j) % 2 == 0; }

// A square's colour letter, a space when it is empty.
char ColourOf(const SquareCode& s) { return s.Empty() ? ' ' : s.Colour(); }

struct PanelFacts {
  char Viewer;
  std::string BlackPoints, WhitePoints, MoveText, BlackName, WhiteName;
  const BoardAside& Aside;
};

// The line beside the board on screen row `row`, after the lead that brings
// it to its column: the panel's indent, or from the end of the labels (35
// columns) or of a frame (36) to column 40.
void AsideLine(const PanelFacts& p, int row, const std::string& lead) {
  if (row < 1 || row > BoardAsideRows || p.Aside.Text[row].empty()) return;
  DisplayForeground = p.Aside.Colour[row];
  Put(lead + p.Aside.Text[row]);
}
const char kPanelIndent[] = "             ";

// One side's panel line: the viewer's own side carries the mark and a yellow name.
void SideLine(const char* label, bool marked, const std::string& points, const std::string& name) {
  Fg("lightgray");
  if (marked) {
    Put(std::string("             ") + label + "    :*" + points);
    Fg("yellow");
    Put(" " + name);
  } else {
    Put(std::string("             ") + label + "    : " + points + " " + name);
  }
}

// Rows without panel text change no colour, so they send no colour sequence.
void UpperPanel(int j, const PanelFacts& p) {
  if (j == 3 || j == 4 || j == 7 || j == 8 || j == 9) Fg("lightgray");
  switch (j) {
    case 1: Fg("yellow"); Put("               Zephyr Chess"); break;
    case 3: SideLine("Black", p.Viewer == 'B', p.BlackPoints, p.BlackName); break;
    case 4: Put("             Move No  : " + p.MoveText); break;
    case 5: Fg("red"); Put("                  Help"); break;
    case 6: AsideLine(p, 2 * j + 1, kPanelIndent); break;
    case 7: Put("             Queen (Q) : 10"); break;
    case 8: Put("             Knight(N) : 3"); break;
    case 9: Put("             Pawn  (P) : 1"); break;
    default: break;
  }
}

void PiecePanel(int j, const PanelFacts& p) {
  if (j == 3 || j == 5 || j == 7 || j == 8) Fg("lightgray");
  switch (j) {
    case 1: Fg("red"); Put(kCreditLine1); break;
    case 2: Fg("green"); Put(kCreditLine2); break;
    case 3: SideLine("White", p.Viewer == 'W', p.WhitePoints, p.WhiteName); break;
    case 4: AsideLine(p, 2 * j + 2, kPanelIndent); break;
    case 5: Put("              Esc Quit."); break;
    case 6: Fg("red"); Put("                Points."); break;
    case 7: Put("             Rook  (R) : 5"); break;
    case 8: Put("             Bishop(B) : 3"); break;
    default: break;
  }
}

// The four characters of one square on the line above its pieces.
std::string UpperSquare(const SquareCode& s, bool shaded, int j) {
  if (AnsiMode) {
    if (shaded) return j == 9 ? "    " : Repeat(kLowerHalf, 4);
    return j == 1 ? "    " : Repeat(kUpperHalf, 4);
  }
  char c = ColourOf(s);
  std::string mid(1, s.Empty() ? (shaded ? '-' : ' ') : c);
  if (shaded) return std::string(c == 'W' ? ":" : ":-") + mid + (c == 'W' ? "-:" : ":");
  return std::string(c == 'W' ? " " : "  ") + mid + (c == 'W' ? "  " : " ");
}

void UpperLine(const ChessBoard& board, int j, const PanelFacts& p) {
  if (!AnsiMode && j == 9) return;  // the plain style has no ninth upper line at all
  Fg("red");
  Put(AnsiMode ? "  " + kVertical : "  |");
  Fg("lightgray");
  std::string squares;
  for (int i = 1; i <= 8; ++i) {
    const SquareCode& s = j <= 8 ? Shown(board, p.Viewer, i, j) : EmptySquare();
    squares += UpperSquare(s, Shaded(i, j), j);
  }
  Put(squares);
  Fg("red");
  if (AnsiMode) Put(kVertical);
  else Put("|");
  UpperPanel(j, p);
  EndLine();
}

// A piece square's content; in ANSI style the piece that moved last stands on
// the other background so the caller sees his opponent's move at a glance.
void PieceContent(const SquareCode& s, bool shaded) {
  char c = ColourOf(s);
  if (!AnsiMode) {
    Put(std::string(1, (shaded && s.Empty()) ? '-' : (s.Empty() ? ' ' : s.Piece())));
    return;
  }
  std::string two = s.Empty() ? "  " : s.Str().substr(0, 2);
  bool last = (c == 'W' || c == 'B') && (s.State() == '8' || s.State() == '9');
  if (!last) {
    Put(two);
    return;
  }
  if (shaded) {
    Bg("black");
    if (c == 'B') Fg("lightgray");
  } else {
    Bg("lightgray");
    if (c == 'B') Fg("black");
  }
  Put(two);
  Bg(shaded ? "lightgray" : "black");
}

void PieceSquare(const SquareCode& s, bool shaded) {
  char c = ColourOf(s);
  if (!shaded) {
    Put(!AnsiMode && c == 'B' ? "  " : " ");
  } else if (AnsiMode) {
    Bg("lightgray");
    Put(" ");
  } else {
    Put(c == 'B' ? ":-" : ":");
  }
  if (c == 'W') Fg("white");
  else if (c == 'B' && !shaded) Fg("lightgray");
  else Fg("black");
  PieceContent(s, shaded);
  if (!shaded) {
    Put(AnsiMode ? " " : (c == 'B' ? " " : "  "));
  } else if (AnsiMode) {
    Put(" ");
    Bg("black");
  } else {
    Put(c == 'B' ? ":" : "-:");
  }
}

void PieceLine(const ChessBoard& board, int j, const PanelFacts& p) {
  Fg("yellow");
  Put(std::to_string(RowLabel(p.Viewer, j)));
  Fg("red");
  Put(AnsiMode ? " " + kVertical : " |");
  Fg("lightgray");
  Bg("black");
  for (int i = 1; i <= 8; ++i) PieceSquare(Shown(board, p.Viewer, i, j), Shaded(i, j));
  Fg("red");
  Bg("black");
  Put(AnsiMode ? kVertical : "|");
  PiecePanel(j, p);
  EndLine();
}

}  // namespace

void ColourNumber(const std::string& name, uint8_t& colour) {
  for (int k = 0; k < 16; ++k)
    if (name == kColourNames[k]) {
      colour = static_cast<uint8_t>(k);
      return;
    }
}

void BackgroundNumber(const std::string& name, uint8_t& colour) {
  for (int k = 0; k < 8; ++k)
    if (name == kColourNames[k]) {
      colour = static_cast<uint8_t>(k);
      return;
    }
}

int BoardRows() { return AnsiMode ? 20 : 19; }

int CallerScreenRows() { return SessionInfo.LocalMode && StatusLineOn ? 23 : 24; }

int RowsOfLine(size_t length) {
  if (SessionInfo.LocalMode) return static_cast<int>(length / 80) + 1;
  return length == 0 ? 1 : static_cast<int>((length + 79) / 80);
}

int RowsOfText(const std::string& line) { return line.empty() ? 0 : RowsOfLine(line.size()); }

void SetAside(BoardAside& aside, int row, const std::string& text, uint8_t colour) {
  if (row < 1 || row > BoardAsideRows) return;
  aside.Text[row] = text;
  aside.Colour[row] = colour;
}

void DrawBoard(const ChessBoard& board, char viewer, int16_t moveNumber,
               const std::string& whiteName, const std::string& blackName, const BoardAside& aside) {
  ClearScreen();
  Material m = CountMaterial(board);
  PanelFacts p{viewer, std::to_string(m.BlackPoints), std::to_string(m.WhitePoints),
               std::to_string(moveNumber), blackName.substr(0, 15), whiteName.substr(0, 15), aside};
  Bg("black");
  Fg("yellow");
  Put("   ");
  for (int i = 1; i <= 8; ++i) Put(std::string(" ") + ColumnLabel(viewer, i) + "  ");
  AsideLine(p, 1, "    ");
  EndLine();
  Fg("red");
  if (AnsiMode) Put("  " + kTopLeft + Repeat(kHorizontal, 32) + kTopRight);
  else Put("  +" + Repeat("-", 32) + "+");
  AsideLine(p, 2, "   ");
  EndLine();
  for (int j = 1; j <= 9; ++j) {
    UpperLine(board, j, p);
    if (j <= 8) PieceLine(board, j, p);
  }
  Fg("red");
  if (AnsiMode) Put("  " + kBottomLeft + Repeat(kHorizontal, 32) + kBottomRight);
  else Put("  +" + Repeat("-", 32) + "+             Pawn  (P) : 1");
  if (AnsiMode) AsideLine(p, AsideFootRow, "   ");
  EndLine();
  Fg("lightgray");
  Bg("black");
}
