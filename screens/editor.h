// The sysop's board editor, for repairing any game.
#pragma once

#include "rules/board.h"
#include "store/games.h"

void ChooseGameToEdit();
// True when the sysop saved (S), false for Q or Escape.
bool EditBoard(GameRecord& record, ChessBoard& board);
void EditSquare(char key);
