// The sysop's board editor: choose any game from the full listing, move a cursor
// over its board, change squares, the move number and the finished mark, save.
// Keys come through GetKey, so a sysop connected as the caller can use it too;
// every redraw is positioned with GotoXY as well, so an ANSI caller's screen
// follows the local one.
#include "screens/editor.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/bbs/session.h"
#include "door/term/input.h"
#include "door/term/keys.h"
#include "door/term/output.h"
#include "door/term/status.h"
#include "screens/display.h"
#include "screens/gamelist.h"
#include "store/players.h"
#include "store/scan.h"

namespace {

constexpr int PageSize = 20;
constexpr char kEscape = 27;

// The editor's state while EditBoard runs; EditSquare works on it.
struct EditorState {
  ChessBoard* Board = nullptr;
  int X = 1, Y = 1;                  // cursor: display column and row, 1-8
  int PreviousX = 2, PreviousY = 2;  // the square last drawn as the cursor
  char InsertColour = 'B';
};

EditorState Editor;

void Colours(const char* background, const char* foreground) {
  BackgroundNumber(background, DisplayBackground);
  ColourNumber(foreground, DisplayForeground);
}

void Write(const std::string& text) { DoorWrite(DisplayBackground, DisplayForeground, 0, text); }
void WriteLn(const std::string& text) { DoorWriteLn(DisplayBackground, DisplayForeground, 0, text); }
char UpperKey() { return static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey()))); }

// The local cursor is placed directly; an ANSI caller gets the same position.
void PlaceCursor(int row, int column) {
  LocalGotoXY(column, row);
  GotoXY(static_cast<uint8_t>(row), static_cast<uint8_t>(column));
}

// The board is shown from Black's side: display column x is file 9 - x.
SquareCode& DisplaySquare(int x, int y) { return Editor.Board->At(9 - x, y); }

void DrawPlainSquare(int x, int y) {
  const SquareCode& s = DisplaySquare(x, y);
  // Light (lightgray) exactly where the board screen shades: a1 dark, h1 light.
  bool shaded = (x + y) % 2 == 0;
  const char* foreground = "white";
  if (s.Colour() == 'B') foreground = shaded ? "black" : "lightgray";
  Colours(shaded ? "lightgray" : "black", foreground);
  PlaceCursor(2 * y + 2, 4 * x);
  Write(std::string(" ") + s.Colour() + s.Piece() + " ");
}

void DrawCursorSquare(int x, int y) {
  const SquareCode& s = DisplaySquare(x, y);
  char mark = s.Empty() ? '+' : s.State();
  Colours("green", "white");
  PlaceCursor(2 * y + 2, 4 * x);
  Write(std::string(1, mark) + s.Colour() + s.Piece() + mark);
}

void ShowInsertColour() {
  Colours("black", "lightgray");
  GotoXY(1, 40);
  Write("Insert Colour : ");
  ColourNumber("white", DisplayForeground);
  Write(Editor.InsertColour == 'W' ? "White" : "Black");
}

// The written way to force a redraw of the unmoved cursor square.
void ForceRedraw() { Editor.PreviousX = Editor.PreviousX % 8 + 1; }

void ToggleFinished(GameRecord& record) {
  Colours("black", "white");
  if (record.FinishedStamp == 0) {
    GotoXY(1, 65);
    Write("Finished");
    record.FinishedStamp = GameTimeStamp();
  } else {
    PlaceCursor(1, 65);
    Write("        ");
    record.FinishedStamp = 0;
  }
}

void FlipColour() {
  SquareCode& s = DisplaySquare(Editor.X, Editor.Y);
  if (s.Empty()) return;
  s = MakeSquare(s.Colour() == 'B' ? 'W' : 'B', s.Piece(), s.State());
}

// Acts on one key; false when the editor is to be left (with *saved set).
bool EditKey(char key, GameRecord& record, bool* saved) {
  switch (key) {
    case 'H': if (Editor.X > 1) --Editor.X; break;
    case 'L': if (Editor.X < 8) ++Editor.X; break;
    case 'K': if (Editor.Y > 1) --Editor.Y; break;
    case 'J': if (Editor.Y < 8) ++Editor.Y; break;
    case 'I': EditSquare('K'); ForceRedraw(); break;
    case 'U': EditSquare('Q'); ForceRedraw(); break;
    case 'P': case 'R': case 'N': case 'B':
    case '1': case '2': case '8': case '9':
      EditSquare(key);
      ForceRedraw();
      break;
    case ' ': DisplaySquare(Editor.X, Editor.Y) = EmptySquare(); ForceRedraw(); break;
    case 'F': FlipColour(); ForceRedraw(); break;
    case 'T':
      Editor.InsertColour = Editor.InsertColour == 'B' ? 'W' : 'B';
      ShowInsertColour();
      break;
    // 16 bits hold no more; going on would wrap to a negative move count.
    case '+': if (record.MoveNumber < INT16_MAX) ++record.MoveNumber; break;
    case '-': record.MoveNumber = record.MoveNumber - 1 < 1 ? 1 : record.MoveNumber - 1; break;
    case 'Z': ToggleFinished(record); break;
    case 'Q': case 27: *saved = false; return false;
    case 'S': *saved = true; return false;
    default: break;
  }
  return true;
}

// The board and its help fill a 24-row screen to its last row, and every
// later write is placed: the last help line has no line end, which would
// scroll a 24-row terminal and put every square one row off its place.
void DrawEditorScreen(const GameRecord& record, const ChessBoard& board) {
  DrawBoard(board, 'B', record.MoveNumber, GetPlayerName(record.WhitePlayer),
            GetPlayerName(record.BlackPlayer));
  DoorWriteLn(0, 15, 0, "Help: <T>oggle insert colour, <F>lip colour of piece, <Z>ap game (finish)");
  DoorWriteLn(0, 15, 0, "Moves:   <1> piece unmoved, <2> piece moved, <8> last move pawn moved 2");
  DoorWriteLn(0, 15, 0, "         <9> last piece moved.  <->1 number of moves, <+>1 number of moves");
  DoorWrite(0, 15, 0, "Insert: K<i>ng, Q<u>een, <P>awn, <R>ook, K<n>ight, <B>ishop.  <Q>uit, <S>ave");
  if (record.FinishedStamp != 0) {
    GotoXY(1, 65);
    DoorWriteLn(0, 15, 0, "Finished");
  }
  ShowInsertColour();
}

bool SameRecord(const GameRecord& a, const GameRecord& b) {
  uint8_t x[GameRecordSize], y[GameRecordSize];
  EncodeGameRecord(a, x);
  EncodeGameRecord(b, y);
  return std::memcmp(x, y, GameRecordSize) == 0;
}

// A text over one of the help lines, the rest of that line blanked.
void OverHelpLine(int row, const std::string& text) {
  PlaceCursor(row, 1);
  Write(std::string(79, ' ') + "\r" + text);
}

// A save replaces the whole position. When the game changed since the
// editor read it (a move confirmed on another node meanwhile, its message),
// the sysop is told and asked; true when he will save over it as it now
// stands (expected becomes that), false keeps the game as it is. The
// question stands over the help lines, under the board.
bool SaveOverChanges(int n, GameRecord& expected) {
  const GameRecord now = ReadGameRecord(n);
  if (SameRecord(now, expected)) return true;  // as expected after all (changed back): the step is tried again
  Colours("black", "white");
  OverHelpLine(21, "That game has changed since you opened it: move " + std::to_string(expected.MoveNumber) +
                       " then, move " + std::to_string(now.MoveNumber) + " now.");
  OverHelpLine(22, "Save your edit over it (Y/N) ? ");
  char key = 0;
  while (key != 'Y' && key != 'N' && key != kEscape) key = UpperKey();
  expected = now;
  return key == 'Y';
}

// Reads record n again, lets the sysop edit it and stores a save: board and move
// number with both messages emptied, and a changed finished state.
void EditRecord(int n) {
  ChessBoard board;
  int16_t moveNumber = 0;
  ReadGameBoard(board, n, moveNumber);
  GameRecord record = ReadGameRecord(n);
  const GameRecord asRead = record;
  if (!EditBoard(record, board)) return;
  // Board, move number, messages and finished mark in one step, only while
  // the game is as the sysop was last shown it.
  GameRecord expected = asRead;
  while (!SaveEditedGame(n, expected, board, record.MoveNumber, record.FinishedStamp, false))
    if (!SaveOverChanges(n, expected)) return;
}

void WriteChooserLine(int i, const GameRecord& record, const PlayerNames& names) {
  Material material = CountMaterial(UnpackBoard(record.Board));
  ColourNumber("red", DisplayForeground);
  Write(std::string(1, static_cast<char>('A' + i % PageSize)) + " ");
  ColourNumber("yellow", DisplayForeground);
  std::string number = PadNumber(i) + (record.FinishedStamp != 0 ? "F" : ":");
  number += i <= 9 ? "   " : (i <= 99 ? "  " : " ");
  Write(number);
  ColourNumber("lightgray", DisplayForeground);
  Write("Move " + PadNumber(record.MoveNumber) + (record.MoveNumber > 9 ? ". Score " : ".  Score "));
  Write(PadNumber(material.BlackPoints) + "," + PadNumber(material.WhitePoints) + ". ");
  bool whiteToMove = record.MoveNumber % 2 == 0;
  auto name = [&](int16_t player, bool toMove) {
    if (toMove && AnsiMode) {
      ColourNumber("red", DisplayForeground);
      Write(NameOf(names, player));
      ColourNumber("lightgray", DisplayForeground);
      return;
    }
    if (toMove) Write("*");
    Write(NameOf(names, player));
  };
  name(record.WhitePlayer, whiteToMove);
  Write(" vs ");
  name(record.BlackPlayer, !whiteToMove);
  WriteLn(".");
}

// An editing key: the cursor keys of either keyboard move the cursor as H, L,
// K and J do.
char EditorKey() {
  char key = GetKeyOrCursor();
  if (!ExtendedKey) return static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  switch (static_cast<uint8_t>(key)) {
    case ScanLeft: return 'H';
    case ScanRight: return 'L';
    case ScanUp: return 'K';
    case ScanDown: return 'J';
    default: return 0;
  }
}

}  // namespace

// The rest of a page is read in one call and the file's length taken again
// before every page and after a short one, so games appended by other nodes
// while the sysop reads do not upset the listing.
void ChooseGameToEdit() {
  Colours("black", "lightgray");
  WriteLn("");
  ColourNumber("red", DisplayForeground);
  WriteLn("    Games currently active and scores for them");
  WriteLn("");
  ColourNumber("yellow", DisplayForeground);
  int i = 0;
  for (;;) {
    const GamePage page = ReadGamePage(i, PageSize - i % PageSize);
    if (page.Games.empty()) break;
    for (const GameRecord& record : page.Games) WriteChooserLine(i++, record, page.Names);
    if (i % PageSize != 0) continue;
    ColourNumber("lightgray", DisplayForeground);
    Write(" Which game do you want to view (space or CR next page) (A-T) ? ");
    char key = UpperKey();
    // Escape leaves the listing at any page, as in the list of all games.
    if (key == 27) {
      WriteLn("");
      return;
    }
    if (key >= 'A' && key <= 'T') {
      EditRecord(i - PageSize + (key - 'A'));
      // The editor leaves the cursor square's green behind; the listing is on black.
      Colours("black", "yellow");
      ClearScreen();
    } else {
      WriteLn("");
    }
  }
  if (i % PageSize == 0) return;
  char last = static_cast<char>('A' + (i - 1) % PageSize);
  Write(std::string(" Which game do you want to view (space or CR to quit) (A-") + last + ") ? ");
  char key = UpperKey();
  if (key >= 'A' && key <= last) EditRecord((i / PageSize) * PageSize + (key - 'A'));
}

// The board and its help take 24 rows, one more than the text area left by the
// status bar: kept, it would scroll the local board away from the fixed square
// positions, so the bar gives way while the sysop edits and is drawn again after.
bool EditBoard(GameRecord& record, ChessBoard& board) {
  const bool statusWasOn = StatusLineOn;
  StatusLineOn = false;
  Editor = EditorState{};
  Editor.Board = &board;
  DrawEditorScreen(record, board);
  bool saved = false;
  for (;;) {
    if (Editor.X != Editor.PreviousX || Editor.Y != Editor.PreviousY) {
      DrawPlainSquare(Editor.PreviousX, Editor.PreviousY);
      DrawCursorSquare(Editor.X, Editor.Y);
      Editor.PreviousX = Editor.X;
      Editor.PreviousY = Editor.Y;
    }
    if (!EditKey(EditorKey(), record, &saved)) break;
  }
  Editor.Board = nullptr;
  // F1-F9 pressed meanwhile switch the bar on again; it is drawn either way.
  StatusLineOn = statusWasOn || StatusLineOn;
  if (StatusLineOn) DrawStatusLine();
  return saved;
}

void EditSquare(char key) {
  if (Editor.Board == nullptr) return;
  SquareCode& s = DisplaySquare(Editor.X, Editor.Y);
  if (key == '1' || key == '2' || key == '8' || key == '9') {
    if (s.Empty()) return;
    if (key == '8' || key == '9') {
      for (int f = 1; f <= 8; ++f)
        for (int r = 1; r <= 8; ++r) {
          SquareCode& other = Editor.Board->At(f, r);
          if (!other.Empty() && (other.State() == '8' || other.State() == '9'))
            other = MakeSquare(other.Colour(), other.Piece(), '2');
        }
    }
    s = MakeSquare(s.Colour(), s.Piece(), key);
    return;
  }
  if (key == 0 || std::strchr("KQPRNB", key) == nullptr) return;
  char state = s.Empty() ? '1' : s.State();
  s = MakeSquare(Editor.InsertColour, key, state);
}
