// Positions written in Forsyth-Edwards Notation, for the perft tool and tests.
#pragma once
#include <string>
#include <string_view>

#include "rules/board.h"

struct FenPosition {
  ChessBoard Board;
  char SideToMove = 'W';  // 'W' or 'B'
};

// Reads the placement, active colour, castling and en-passant fields (the two
// move counters may follow). The state digits carry what the text says: a king
// and rook keeping a castling right are "1", the pawn that has just made the
// double step named by the en-passant field is "8", every other piece is "2".
// On a malformed text returns false and says why in error.
bool ReadFen(std::string_view text, FenPosition& out, std::string& error);

// The position as FEN: placement, side to move, castling rights and an
// en-passant square only when the capture can really be made, then the two
// move counters.
std::string WriteFen(const ChessBoard& board, char sideToMove, int halfmoveClock, int fullmoveNumber);
