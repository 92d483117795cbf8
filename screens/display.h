// Drawing a position with its frame and side panel, in ANSI or plain style.
#pragma once
#include <cstdint>
#include <string>

#include "rules/board.h"

// The caller's terminal: every screen fits 24 rows of 80 columns.
constexpr int CallerScreenRows = 24;

extern uint8_t DisplayForeground;
extern uint8_t DisplayBackground;

void ColourNumber(const std::string& name, uint8_t& colour);
void BackgroundNumber(const std::string& name, uint8_t& colour);
// Lines a screen puts beside the board, on rows of the panel that hold no
// text, when they would not all fit under it: Side under "Move No", Warning
// between "Esc Quit." and "Points.". Empty texts leave the rows as they are.
struct BoardAside {
  std::string Side;
  uint8_t SideColour = 15;
  std::string Warning;
  uint8_t WarningColour = 15;
};

// The rows the board takes from the top of the screen, labels and frame
// included: 20 in the ANSI style, 19 in the plain one.
int BoardRows();

// viewer 'W' or 'B' decides the orientation and the marked side.
void DrawBoard(const ChessBoard& board, char viewer, int16_t moveNumber,
               const std::string& whiteName, const std::string& blackName, const BoardAside& aside = {});
