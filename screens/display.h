// Drawing a position with its frame and side panel, in ANSI or plain style.
#pragma once
#include <cstdint>
#include <string>

#include "rules/board.h"

extern uint8_t DisplayForeground;
extern uint8_t DisplayBackground;

void ColourNumber(const std::string& name, uint8_t& colour);
void BackgroundNumber(const std::string& name, uint8_t& colour);
// viewer 'W' or 'B' decides the orientation and the marked side.
void DrawBoard(const ChessBoard& board, char viewer, int16_t moveNumber,
               const std::string& whiteName, const std::string& blackName);
