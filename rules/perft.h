// Move-tree counting over the rules engine alone, for checking the rules
// against published figures and for measuring their speed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rules/board.h"

struct PerftCounts {
  uint64_t Nodes = 0;
  uint64_t Checks = 0;      // leaf positions whose side to move is in check
  uint64_t Mates = 0;       // ... checkmated
  uint64_t Stalemates = 0;  // ... stalemated
};

struct PerftMove {
  int FromFile, FromRank, ToFile, ToRank;
  char Promotion = 0;  // the piece a promotion makes ('Q', 'R', 'B', 'N'); 0 for any other move
};

struct PerftDivideLine {
  PerftMove Move;
  PerftCounts Counts;
};

// The legal moves of side, found by asking ValidateMove in test mode about
// every square each piece could reach on an empty board; a promotion is one
// move (its Promotion 0), as a caller types it before choosing the piece.
std::vector<PerftMove> LegalMoves(const ChessBoard& board, char side);

// Counts the positions depth moves ahead, with side to move first; a
// promotion counts once for each piece it may make, as published tables do.
PerftCounts Perft(const ChessBoard& board, char side, int depth);

// The same, split by first move (depth at least 1), promotions by piece.
std::vector<PerftDivideLine> PerftDivide(const ChessBoard& board, char side, int depth);

// A move as "e2e4", a promotion as "e7e8n".
std::string MoveText(const PerftMove& move);
