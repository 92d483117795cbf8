// Games played move by move with their history kept as the door keeps it,
// for the tests of the history file, the PGN writer and the screens.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rules/board.h"
#include "store/games.h"
#include "store/history.h"

struct PlayedGame {
  ChessBoard Board;
  GameRecord Record;
  GameHistory History;
};

// A new game at the standard start (MoveNumber 0), created at stamp.
PlayedGame StartPlayedGame(int16_t white, int16_t black, int32_t stamp);
// A game that starts from the FEN position (as after an edit), at moveNumber.
PlayedGame SetUpPlayedGame(const std::string& fen, int16_t moveNumber, int16_t white, int16_t black, int32_t stamp);
// Plays "e2e4" or "e7e8n" for the side to move; false when it is not legal.
bool PlayMove(PlayedGame& game, const std::string& move, int32_t stamp = 0);
// Plays up to plies random legal moves (promotions to any piece) chosen by
// seed, stopping at mate, stalemate or a dead position; true when it stopped so.
bool PlayRandomMoves(PlayedGame& game, uint32_t seed, int plies);
// The FEN placement field of a board ("rnbqkbnr/pppppppp/...").
std::string Placement(const ChessBoard& board);
