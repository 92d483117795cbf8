#include "door/bbs/screen.h"

#include <cstring>
#include <vector>

#include "platform/grid.h"

// A rectangle the callers may give: inside the screen, right >= left, bottom >= top.
static bool ValidRect(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= GridColumns && bottom <= GridRows && right >= left &&
         bottom >= top;
}

// Cell number n counted from (1,1) row after row; writes past the last cell are dropped.
static GridCell* LinearCell(int column, int row, size_t n) {
  long index = static_cast<long>(row - 1) * GridColumns + (column - 1) + static_cast<long>(n);
  if (column < 1 || row < 1 || index >= GridColumns * GridRows) return nullptr;
  return &LocalScreen.Cells[index / GridColumns][index % GridColumns];
}

void FastWrite(int column, int row, uint8_t attr, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    GridCell* cell = LinearCell(column, row, i);
    if (!cell) break;
    *cell = GridCell{static_cast<uint8_t>(text[i]), attr};
  }
  ++LocalScreen.Version;
}

void WriteChars(int column, int row, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    GridCell* cell = LinearCell(column, row, i);
    if (!cell) break;
    cell->Char = static_cast<uint8_t>(text[i]);
  }
  ++LocalScreen.Version;
}

void ReadBlock(int left, int top, int right, int bottom, uint8_t* buffer) {
  if (!ValidRect(left, top, right, bottom)) return;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      const GridCell& cell = LocalScreen.Cells[r - 1][c - 1];
      *buffer++ = cell.Char;
      *buffer++ = cell.Attr;
    }
}

void WriteBlock(int left, int top, int right, int bottom, const uint8_t* buffer) {
  if (!ValidRect(left, top, right, bottom)) return;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      GridCell& cell = LocalScreen.Cells[r - 1][c - 1];
      cell.Char = *buffer++;
      cell.Attr = *buffer++;
    }
  ++LocalScreen.Version;
}

void MoveBlock(int left, int top, int right, int bottom, int toColumn, int toRow) {
  int toRight = toColumn + (right - left);
  int toBottom = toRow + (bottom - top);
  if (!ValidRect(left, top, right, bottom) || !ValidRect(toColumn, toRow, toRight, toBottom)) return;
  std::vector<uint8_t> buffer(static_cast<size_t>(right - left + 1) * (bottom - top + 1) * 2);
  ReadBlock(left, top, right, bottom, buffer.data());
  WriteBlock(toColumn, toRow, toRight, toBottom, buffer.data());
}

// Row by row upwards, each row moved in one copy: the cells MoveBlock and
// WriteChars would leave, without a buffer, since with the status lines kept
// every line written at the bottom of the screen scrolls it once.
void ScrollUp(int left, int top, int right, int bottom) {
  if (!ValidRect(left, top, right, bottom)) return;
  const size_t width = static_cast<size_t>(right - left + 1);
  if (width == GridColumns)  // whole rows lie back to back: one move
    std::memmove(&LocalScreen.Cells[top - 1][0], &LocalScreen.Cells[top][0],
                 static_cast<size_t>(bottom - top) * sizeof LocalScreen.Cells[0]);
  else
    for (int r = top; r < bottom; ++r)
      std::memcpy(&LocalScreen.Cells[r - 1][left - 1], &LocalScreen.Cells[r][left - 1], width * sizeof(GridCell));
  for (int c = left; c <= right; ++c) LocalScreen.Cells[bottom - 1][c - 1].Char = ' ';
  ++LocalScreen.Version;
}

void ClearWindow(int left, int top, int right, int bottom, uint8_t foreground, uint8_t background) {
  if (!ValidRect(left, top, right, bottom)) return;
  uint8_t attr = MakeAttr(foreground, background);
  for (int r = top; r <= bottom; ++r) FastWrite(left, r, attr, RepeatChar(right - left + 1, ' '));
}

uint8_t MakeAttr(uint8_t foreground, uint8_t background) {
  return static_cast<uint8_t>(background * 16 + foreground);
}

std::string RepeatChar(int count, char c) {
  return count > 0 ? std::string(static_cast<size_t>(count), c) : std::string();
}
