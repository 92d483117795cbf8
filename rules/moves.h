// Move validation, check, checkmate and stalemate. These work on boards passed
// to them and touch no global state except CheckLines.
#pragma once
#include "rules/board.h"

// Flags [file][rank] (index 0 unused) written by every InCheck call: the
// squares where a capture or a block ends the check.
extern bool CheckLines[9][9];

// Decides whether a move is legal; with commit, makes it (promotion and state
// sweep included). Without commit the board is returned exactly as it came.
// A pawn reaching the last rank becomes promoteTo: 'Q', 'R', 'B' or 'N' (any
// other letter gives the queen).
bool ValidateMove(ChessBoard& board, int fromFile, int fromRank, int toFile, int toRank, bool commit,
                  char promoteTo = 'Q');
// True when the move is a pawn's step onto its last rank (legal or not).
bool IsPromotionMove(const ChessBoard& board, int fromFile, int fromRank, int toFile, int toRank);

// True when a piece of the other colour attacks a king of this colour ('W' or 'B').
bool InCheck(const ChessBoard& board, char colour);
// The same answer and CheckLines from visiting every attacking piece in board
// order; InCheck falls back to it when a board holds several kings of colour.
bool InCheckByScan(const ChessBoard& board, char colour);

bool StraightPathClear(const ChessBoard& board, int fromFile, int fromRank, int toFile, int toRank);
bool DiagonalPathClear(const ChessBoard& board, int fromFile, int fromRank, int toFile, int toRank);

bool IsCheckmate(const ChessBoard& board, char colour);
bool IsStalemate(const ChessBoard& board, char colour);
bool KingStepBlocked(const ChessBoard& board, int kingFile, int kingRank, int toFile, int toRank, char colour);
