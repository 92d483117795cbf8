// The chess position as every part of the door sees it: an 8 x 8 grid of
// three-character square texts, indexed (file, rank), both 1-8.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One square: "  " when empty, else colour ("W"/"B"), piece ("P","R","N","B",
// "Q","K") and state digit ("1" unmoved, "2" moved, "8" pawn just advanced
// two squares, "9" the piece that moved last).
struct SquareCode {
  char Text[3] = {' ', ' ', ' '};
  uint8_t Length = 2;

  bool Empty() const { return Length == 2 && Text[0] == ' ' && Text[1] == ' '; }
  char Colour() const { return Text[0]; }               // ' ' when empty
  char Piece() const { return Length >= 2 ? Text[1] : ' '; }
  char State() const { return Length >= 3 ? Text[2] : ' '; }
  std::string Str() const { return std::string(Text, Length); }
  bool operator==(const SquareCode& o) const {
    return Length == o.Length && std::string_view(Text, Length) == std::string_view(o.Text, o.Length);
  }
};

SquareCode MakeSquare(char colour, char piece, char state);
SquareCode EmptySquare();
// A square from its text ("  " or three characters).
SquareCode SquareFromText(const std::string& text);

// Indexed [file][rank] with index 0 unused, so Squares[5][1] is E1.
struct ChessBoard {
  SquareCode Squares[9][9];
  SquareCode& At(int file, int rank) { return Squares[file][rank]; }
  const SquareCode& At(int file, int rank) const { return Squares[file][rank]; }
  bool operator==(const ChessBoard& o) const;
};

using PackedBoard = std::array<uint8_t, 64>;

struct Material {
  int16_t BlackPoints;
  int16_t WhitePoints;
};

void SetupBoard(ChessBoard& board);
int PieceValue(char piece);
Material CountMaterial(const ChessBoard& board);
PackedBoard PackBoard(const ChessBoard& board);
ChessBoard UnpackBoard(const PackedBoard& packed);
// Black types the labels of his turned view: every typed number n becomes 9 - n.
int MirrorSquare(int n);
