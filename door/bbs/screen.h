// Direct access to the local text screen (the grid of platform/grid.h): cells
// at 1-based (column, row), rectangles copied through a buffer of two bytes per
// cell (character, attribute), row after row. Nothing here reaches the caller.
// There is no video memory to wait for, so no snow avoidance.
#pragma once
#include <cstdint>
#include <string>

// Writes the text's characters with attr from (column, row) on; past column 80
// it goes on at column 1 of the next row, and stops at the end of the screen.
void FastWrite(int column, int row, uint8_t attr, const std::string& text);
// The same, leaving the cells' attributes as they are.
void WriteChars(int column, int row, const std::string& text);
// Copies the rectangle's cells into buffer (width * height * 2 bytes).
void ReadBlock(int left, int top, int right, int bottom, uint8_t* buffer);
void WriteBlock(int left, int top, int right, int bottom, const uint8_t* buffer);
// Copies the rectangle so its top-left cell lands on the destination; may overlap.
void MoveBlock(int left, int top, int right, int bottom, int toColumn, int toRow);
// Rows top+1..bottom move up one; the bottom row's characters become spaces and
// keep their attributes.
void ScrollUp(int left, int top, int right, int bottom);
void ClearWindow(int left, int top, int right, int bottom, uint8_t foreground, uint8_t background);
uint8_t MakeAttr(uint8_t foreground, uint8_t background);
std::string RepeatChar(int count, char c);
