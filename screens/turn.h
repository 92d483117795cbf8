// Taking a turn: choosing the game, the move entry, storing and scoring.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "rules/board.h"
#include "screens/gamelist.h"

struct MoveEntry {
  int FromFile, FromRank, ToFile, ToRank;  // board coordinates 1-8
};

void TakeTurn(GameList& list, int16_t playerNumber);
void TurnScreen(ChessBoard& board, int16_t& moveNumber, char colour, std::string& message1,
                std::string& message2, const std::string& whiteName, const std::string& blackName);
std::optional<MoveEntry> ReadMoveEntry(const ChessBoard& board, char colour);
