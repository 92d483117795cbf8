// Standard algebraic notation (SAN) as PGN and the history screen write it.
#pragma once
#include <string>

#include "rules/board.h"

// The move, legal on board for side, in SAN with "+" for check and "#" for
// mate: "e4", "Nbd7", "R1e2", "exd6", "O-O-O", "e8=N#". promotion is the
// piece letter a pawn reaching its last rank becomes ('Q' when 0).
std::string MoveSan(const ChessBoard& board, char side, int fromFile, int fromRank, int toFile, int toRank,
                    char promotion);

// A square's name as SAN writes it: "e4".
std::string SquareName(int file, int rank);

// The legal move of side that turns before into after (state digits
// included): its squares and, for a promotion, the piece chosen. False when
// no single move does.
bool FindMoveBetween(const ChessBoard& before, char side, const ChessBoard& after, int& fromFile, int& fromRank,
                     int& toFile, int& toRank, char& promotion);
