// The caller's game list, built by the main menu before every display and
// handed to the actions; it holds what the data files held when the menu was drawn.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GameSummary {
  int16_t GameNumber = 0;
  int16_t WhitePlayer = -1;
  int16_t BlackPlayer = -1;
  int16_t MoveNumber = 0;
  std::string MessageLine1;
  std::string MessageLine2;
  bool NeedsPlayer = false;
  bool Finished = false;
  bool MyMove = false;
  // For a finished game: how it ended, as the lists show it ("(Finished)"
  // when not known).
  std::string FinishedMark = "(Finished)";
};
// The caller's own games in file order, then the games needing players.
using GameList = std::vector<GameSummary>;

// The caller's record number in CPLAYER.DAT for this session.
extern int16_t PlayerNumber;

// Decimal, right-aligned to two characters, never cut: 5 " 5", -3 "-3", 123 "123".
std::string PadNumber(int32_t value);
