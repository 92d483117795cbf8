/*
 * Packs a position into a key, hashes it, and answers two separate draw questions: whether mate is
 * still possible and whether a move restarts the clock. The key's last byte combines
 * CastlingRights, read from the state digits, with EnPassantFile, which tries the capture on a
 * copy. The functions keep no state between calls and leave the caller's board alone.
 */
#include "rules/draws.h"

#include "rules/moves.h"

namespace {

uint8_t KeyCode(const SquareCode& s) {
  if (s.Empty()) return 0;
  uint8_t code = 0;
  switch (s.Piece()) {
    case 'P': code = 1; break;
    case 'R': code = 2; break;
    case 'N': code = 3; break;
    case 'B': code = 4; break;
    case 'Q': code = 5; break;
    case 'K': code = 6; break;
    default: return 0;
  }
  // Black's codes run up to 6 + 8 = 14, so each still fits the four bits a square gets.
  return s.Colour() == 'B' ? static_cast<uint8_t>(code + 8) : code;
}

bool Unmoved(const SquareCode& s, char colour, char piece) {
  return s.Colour() == colour && s.Piece() == piece && s.State() == '1';
}

// One side's rights: its unmoved king on file 5 of its back rank and the
// unmoved rooks in the corners, which is what castling asks of the state digits.
unsigned SideRights(const ChessBoard& board, char colour, int rank) {
  if (!Unmoved(board.At(5, rank), colour, 'K')) return 0;
  unsigned bits = 0;
  if (Unmoved(board.At(8, rank), colour, 'R')) bits |= 1;
  if (Unmoved(board.At(1, rank), colour, 'R')) bits |= 2;
  return bits;
}

}  // namespace

unsigned CastlingRights(const ChessBoard& board) {
  return SideRights(board, 'W', 1) | SideRights(board, 'B', 8) << 2;
}

int EnPassantFile(const ChessBoard& board, char sideToMove) {
  const char other = sideToMove == 'W' ? 'B' : 'W';
  const int rank = sideToMove == 'W' ? 5 : 4, forward = sideToMove == 'W' ? 1 : -1;
  for (int f = 1; f <= 8; ++f) {
    const SquareCode& passed = board.At(f, rank);
    // State '8' marks the pawn that has just made its double step; an older pawn on the same
    // square has another digit and doesn't count.
    if (passed.Colour() != other || passed.Piece() != 'P' || passed.State() != '8') continue;
    for (int from : {f - 1, f + 1}) {
      if (from < 1 || from > 8) continue;
      const SquareCode& taker = board.At(from, rank);
      if (taker.Colour() != sideToMove || taker.Piece() != 'P') continue;
      ChessBoard work = board;
      // The trial also refuses a capture that exposes the mover's own king. With White to move, a
      // black pawn on (4,5) and a white one on (5,5), it tries (5,5) to (4,6) and returns 4 if
      // legal.
      if (ValidateMove(work, from, rank, f, rank + forward, false)) return f;
    }
  }
  return 0;
}

PositionKey MakePositionKey(const ChessBoard& board, char sideToMove) {
  PositionKey key;
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) {
      const int at = (f - 1) * 8 + (r - 1);
      // Bytes starts zeroed, so OR is enough: file 1, rank 2 gives at = 1, the high nibble of byte
      // 0.
      key.Bytes[at / 2] |= static_cast<uint8_t>(KeyCode(board.At(f, r)) << (at % 2 ? 4 : 0));
    }
  key.Bytes[32] = static_cast<uint8_t>(sideToMove == 'B' ? 'B' : 'W');
  key.Bytes[33] = static_cast<uint8_t>(CastlingRights(board) | EnPassantFile(board, sideToMove) << 4);
  return key;
}

// FNV-1a over the key, then a 64-bit finaliser so that keys differing in one
// nibble differ in about half the bits.
uint64_t PositionHash(const PositionKey& key) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : key.Bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

bool IsDeadPosition(const ChessBoard& board) {
  int knights = 0, bishops = 0;
  bool bishopColour[2] = {false, false};
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) {
      const SquareCode& s = board.At(f, r);
      if (s.Empty()) continue;
      switch (s.Piece()) {
        case 'K': break;
        case 'N': ++knights; break;
        case 'B':
          ++bishops;
          bishopColour[(f + r) % 2] = true;
          break;
        default: return false;  // a pawn, rook or queen can always help mate
      }
    }
  // Bare kings leave both flags false and count as dead. One bishop on each square colour does
  // not, whoever owns them.
  if (knights == 0) return !(bishopColour[0] && bishopColour[1]);
  return knights == 1 && bishops == 0;
}

bool ResetsHalfmoveClock(const ChessBoard& before, int fromFile, int fromRank, int toFile, int toRank) {
  const SquareCode& from = before.At(fromFile, fromRank);
  // This also covers en passant, where the target square is empty and the test below would see no
  // capture.
  if (from.Piece() == 'P') return true;
  const SquareCode& to = before.At(toFile, toRank);
  return !to.Empty() && to.Colour() != from.Colour();
}
