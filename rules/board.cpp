/*
 * Sets up, compares, counts and packs positions. Packing gives each square one byte, file by file:
 * piece code in bits 0-2, state digit in bits 3-6, black in bit 7. UnpackBoard reads that layout
 * back, so the two must change together. The loops skip the board's index 0.
 */
#include "rules/board.h"

SquareCode MakeSquare(char colour, char piece, char state) {
  SquareCode s;
  s.Text[0] = colour;
  s.Text[1] = piece;
  s.Text[2] = state;
  s.Length = 3;
  return s;
}

SquareCode EmptySquare() { return SquareCode{}; }

// A text shorter than three characters gives an empty square; characters after the third are
// dropped.
SquareCode SquareFromText(const std::string& text) {
  if (text.size() >= 3) return MakeSquare(text[0], text[1], text[2]);
  return EmptySquare();
}

bool ChessBoard::operator==(const ChessBoard& o) const {
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r)
      if (!(Squares[f][r] == o.Squares[f][r])) return false;
  return true;
}

void SetupBoard(ChessBoard& board) {
  // The leading space lets a file number index the string: kBack[5] is 'K', the king on E1 and E8.
  static const char kBack[] = " RNBQKBNR";
  for (int f = 1; f <= 8; ++f) {
    for (int r = 1; r <= 8; ++r) board.At(f, r) = EmptySquare();
    board.At(f, 1) = MakeSquare('W', kBack[f], '1');
    board.At(f, 2) = MakeSquare('W', 'P', '1');
    board.At(f, 7) = MakeSquare('B', 'P', '1');
    board.At(f, 8) = MakeSquare('B', kBack[f], '1');
  }
}

int PieceValue(char piece) {
  switch (piece) {
    case 'Q': return 10;
    case 'R': return 5;
    case 'B': return 3;
    case 'N': return 3;
    case 'P': return 1;
    default: return 0;
  }
}

// Kings score 0, so each side starts with 8 + 10 + 10 + 6 + 6 = 40.
Material CountMaterial(const ChessBoard& board) {
  int black = 0, white = 0;
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) {
      const SquareCode& s = board.At(f, r);
      if (s.Colour() == 'B') black += PieceValue(s.Piece());
      else if (s.Colour() == 'W') white += PieceValue(s.Piece());
    }
  return Material{static_cast<int16_t>(black), static_cast<int16_t>(white)};
}

// Each code is the letter's index in UnpackBoard's kLetters and must fit in three bits.
static uint8_t PieceCode(char piece) {
  switch (piece) {
    case 'P': return 1;
    case 'R': return 2;
    case 'B': return 3;
    case 'N': return 4;
    case 'K': return 5;
    case 'Q': return 6;
    default: return 0;
  }
}

PackedBoard PackBoard(const ChessBoard& board) {
  PackedBoard out{};
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) {
      const SquareCode& s = board.At(f, r);
      uint8_t b = PieceCode(s.Piece());
      if (s.Colour() == 'B') b |= 0x80;
      // A black king with state '9' becomes 0x85 + (9 << 3) = 0xCD; an empty square stays 0, as
      // its state is no digit.
      if (!s.Empty()) b = static_cast<uint8_t>(b + ((s.State() - '0') << 3));
      out[(f - 1) * 8 + (r - 1)] = b;
    }
  return out;
}

ChessBoard UnpackBoard(const PackedBoard& packed) {
  static const char kLetters[8] = {0, 'P', 'R', 'B', 'N', 'K', 'Q', 0};
  ChessBoard board;
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) {
      uint8_t b = packed[(f - 1) * 8 + (r - 1)];
      char piece = kLetters[b & 7];
      // A piece code of 0 or 7 is never written by the door; a damaged file
      // may hold one, and it reads as an empty square.
      if (b == 0 || piece == 0) {
        board.At(f, r) = EmptySquare();
        continue;
      }
      board.At(f, r) = MakeSquare((b & 0x80) ? 'B' : 'W', piece, static_cast<char>('0' + ((b >> 3) & 15)));
    }
  return board;
}

// Its own inverse: 2 becomes 7 and 7 becomes 2.
int MirrorSquare(int n) { return 9 - n; }
