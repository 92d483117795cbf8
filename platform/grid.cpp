/*
 * Keeps a character screen in memory, with positions counted from 1 while the cell array counts
 * from 0. Clearing, scrolling and setting the cursor raise Version, so comparing it shows that the
 * grid may have changed.
 */
#include "platform/grid.h"

#include <algorithm>
#include <cstring>

ScreenGrid LocalScreen;

void GridClear(ScreenGrid& g, uint8_t attr) {
  for (auto& row : g.Cells)
    for (auto& cell : row) cell = GridCell{' ', attr};
  g.CursorColumn = 1;
  g.CursorRow = 1;
  g.Attr = attr;
  ++g.Version;
}

// Positions off the grid give null. Writing through the pointer leaves Version as it was.
GridCell* GridCellAt(ScreenGrid& g, int column, int row) {
  if (column < 1 || column > GridColumns || row < 1 || row > GridRows) return nullptr;
  return &g.Cells[row - 1][column - 1];
}

void GridClearRow(ScreenGrid& g, int row, int fromColumn, int toColumn, uint8_t attr) {
  if (row < 1 || row > GridRows) return;
  fromColumn = std::max(fromColumn, 1);
  toColumn = std::min(toColumn, GridColumns);
  for (int c = fromColumn; c <= toColumn; ++c) g.Cells[row - 1][c - 1] = GridCell{' ', attr};
  ++g.Version;
}

void GridScrollUp(ScreenGrid& g, int left, int top, int right, int bottom, uint8_t attr) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, GridColumns);
  bottom = std::min(bottom, GridRows);
  if (left > right || top > bottom) return;
  size_t bytes = static_cast<size_t>(right - left + 1) * sizeof(GridCell);
  if (left == 1 && right == GridColumns) {
    // Whole rows lie one after the other: one move instead of one per row.
    std::memmove(&g.Cells[top - 1][0], &g.Cells[top][0], static_cast<size_t>(bottom - top) * bytes);
  } else {
    // Top row first, so each row is copied up before the next move overwrites it.
    for (int r = top; r < bottom; ++r)
      std::memmove(&g.Cells[r - 1][left - 1], &g.Cells[r][left - 1], bytes);
  }
  // Scrolling rows 2 to 5 moves 3 to 5 onto 2 to 4 and blanks 5; this call also raises Version,
  // once for the whole scroll.
  GridClearRow(g, bottom, left, right, attr);
}

void GridSetCursor(ScreenGrid& g, int column, int row) {
  g.CursorColumn = std::clamp(column, 1, GridColumns);
  g.CursorRow = std::clamp(row, 1, GridRows);
  ++g.Version;
}
