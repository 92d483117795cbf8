// Drawing a position with its frame and side panel, in ANSI or plain style.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "rules/board.h"

// The rows the caller's screen shows: a terminal's 24; at the console of a
// local run, the 23 above the sysop's status lines while they show.
int CallerScreenRows();
// The rows a line of that many characters takes there: a terminal keeps a
// full line of 80 on one row, the console wraps it at once.
int RowsOfLine(size_t length);
// The rows a line under the board takes; none for a line not written (empty).
int RowsOfText(const std::string& line);

extern uint8_t DisplayForeground;
extern uint8_t DisplayBackground;

void ColourNumber(const std::string& name, uint8_t& colour);
void BackgroundNumber(const std::string& name, uint8_t& colour);
// Lines a screen puts beside the board when they would not all fit under it,
// by the screen row they stand on: the label row, the top frame and (ANSI)
// the bottom frame from column 40, the panel's empty rows at its indent.
// Empty texts leave their rows as they are.
constexpr int BoardAsideRows = 20;
constexpr int AsideClockRow = 1;    // and the row after it
constexpr int AsideSideRow = 10;    // under "Move No"
constexpr int AsideWarningRow = 13; // between "Esc Quit." and "Points."
constexpr int AsideFootRow = 20;    // the bottom frame, ANSI only
struct BoardAside {
  std::string Text[BoardAsideRows + 1];  // [screen row]
  uint8_t Colour[BoardAsideRows + 1] = {};
};
void SetAside(BoardAside& aside, int row, const std::string& text, uint8_t colour);

// The rows the board takes from the top of the screen, labels and frame
// included: 20 in the ANSI style, 19 in the plain one.
int BoardRows();

// viewer 'W' or 'B' decides the orientation and the marked side.
void DrawBoard(const ChessBoard& board, char viewer, int16_t moveNumber,
               const std::string& whiteName, const std::string& blackName, const BoardAside& aside = {});
