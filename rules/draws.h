// The draws the Laws of Chess make without a mate: dead positions, and the
// repetition and move-count rules with the position key they compare.
#pragma once
#include <cstdint>

#include "rules/board.h"

// A position for the repetition rules: the same side to move, the same piece
// of the same colour on every square, the same castling rights and the same
// en-passant capture available. Nothing else of the state digits counts.
//  byte  0-31  two squares a byte, square (file-1)*8 + rank-1, the even one in
//              the low nibble: 0 empty, 1-6 white P R N B Q K, 9-14 black
//  byte  32    side to move, 'W' or 'B'
//  byte  33    castling rights: bit 0 white towards file 8, bit 1 white towards
//              file 1, bit 2 black towards file 8, bit 3 black towards file 1;
//              bits 4-7 the file (1-8) of a pawn the side to move can really
//              take en passant, 0 when none
struct PositionKey {
  uint8_t Bytes[34] = {};
  bool operator==(const PositionKey&) const = default;
};
static_assert(sizeof(PositionKey) == 34);

PositionKey MakePositionKey(const ChessBoard& board, char sideToMove);
// A 64-bit digest of the key, for storing keys compactly.
uint64_t PositionHash(const PositionKey& key);
inline uint64_t PositionHash(const ChessBoard& board, char sideToMove) {
  return PositionHash(MakePositionKey(board, sideToMove));
}

// Castling rights the state digits still give: bits as in PositionKey byte 33.
unsigned CastlingRights(const ChessBoard& board);
// The file of a pawn that sideToMove can take en passant by a legal move, or 0.
int EnPassantFile(const ChessBoard& board, char sideToMove);

// A position in which no sequence of legal moves can mate: king against king,
// king and one minor piece against king, and kings with bishops only, every
// bishop on squares of one colour.
bool IsDeadPosition(const ChessBoard& board);

// Plies without a capture or a pawn move after which the player to move may
// claim a draw (50 moves by each side) and after which the game is drawn (75).
constexpr int FiftyMovePlies = 100;
constexpr int SeventyFiveMovePlies = 150;
// Repetitions of one position that the player to move may claim (3) and that
// draw the game at once (5).
constexpr int ClaimRepetitions = 3;
constexpr int DrawRepetitions = 5;

// True when the move, on the board before it, is a capture (en passant
// included) or a pawn move: the moves that start the half-move count anew.
bool ResetsHalfmoveClock(const ChessBoard& before, int fromFile, int fromRank, int toFile, int toRank);
