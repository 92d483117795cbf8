// The local text screen as data: 80 x 25 cells of a character byte and an
// attribute byte, the cursor and the current attribute. Nothing here does I/O;
// the console interpreter, the direct screen writes and the local view all work
// on a grid.
#pragma once
#include <cstdint>

constexpr int GridColumns = 80;
constexpr int GridRows = 25;

struct GridCell {
  uint8_t Char = ' ';
  uint8_t Attr = 0x07;
};

struct ScreenGrid {
  GridCell Cells[GridRows][GridColumns];  // [row - 1][column - 1]
  int CursorColumn = 1;                    // 1-80
  int CursorRow = 1;                       // 1-25
  uint8_t Attr = 0x07;                     // attribute of the next written character
  uint64_t Version = 0;                    // bumped on every change, for redraws
};

// The sysop's screen: what ScreenBase addressed on the PC.
extern ScreenGrid LocalScreen;

// Every cell a space in attr, the cursor home, attr the current attribute.
void GridClear(ScreenGrid& g, uint8_t attr);

// The cell at (column, row), both 1-based; nullptr outside the screen.
GridCell* GridCellAt(ScreenGrid& g, int column, int row);

// Fills columns from..to of a row with spaces in attr (clipped to the screen).
void GridClearRow(ScreenGrid& g, int row, int fromColumn, int toColumn, uint8_t attr);

// Moves rows top+1..bottom of columns left..right up by one and blanks the bottom
// row in attr.
void GridScrollUp(ScreenGrid& g, int left, int top, int right, int bottom, uint8_t attr);

// Puts the cursor at (column, row), kept inside the screen.
void GridSetCursor(ScreenGrid& g, int column, int row);
