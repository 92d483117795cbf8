// The game records every benchmark's data set is made of, so that the figures
// of the screens, the store and the time limits speak of the same files.
#pragma once
#include <cstdint>

#include "rules/board.h"
#include "store/games.h"

constexpr int BenchPlayers = 1000;

// Game n: games spread evenly over the players (each plays about 10 per
// 5,000); one in 500 still waits for black, one in 3 is finished.
inline GameRecord BenchGame(int n) {
  static const PackedBoard start = [] {
    ChessBoard board;
    SetupBoard(board);
    return PackBoard(board);
  }();
  GameRecord g;
  g.Board = start;
  const bool open = n % 500 == 7;
  g.MoveNumber = static_cast<int16_t>(open ? 1 : n % 60);
  g.MessageLine1 = "Your move, and mind the bishop";
  g.MessageLine2 = "Good luck";
  g.WhitePlayer = static_cast<int16_t>(n % BenchPlayers);
  g.BlackPlayer = open ? -1 : static_cast<int16_t>((n / BenchPlayers * 7 + n + 1) % BenchPlayers);
  g.FinishedStamp = !open && n % 3 == 0 ? 8000000 : 0;
  g.CreatedStamp = 7000000;
  return g;
}
