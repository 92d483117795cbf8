// Setup, material, packing and the black player's turned coordinates.
#include "rules/board.h"

#include <gtest/gtest.h>

#include "rules_util.h"

// Compares boards from SetupBoard, BoardOf or single squares with values worked out by hand. A
// square reads as colour, piece and state, so WR1 is a white rook in state 1. A packed board has
// one byte for each square, file by file from a1: 128 for black, plus the state times 8, plus the
// piece code.
TEST(Board, StartPositionAndMaterial) {
  ChessBoard b;
  SetupBoard(b);
  EXPECT_EQ(TextAt(b, "a1"), "WR1");
  EXPECT_EQ(TextAt(b, "d1"), "WQ1");
  EXPECT_EQ(TextAt(b, "e1"), "WK1");
  EXPECT_EQ(TextAt(b, "e2"), "WP1");
  EXPECT_EQ(TextAt(b, "d8"), "BQ1");
  EXPECT_EQ(TextAt(b, "e8"), "BK1");
  EXPECT_EQ(TextAt(b, "h7"), "BP1");
  EXPECT_EQ(TextAt(b, "e4"), "  ");
  // Eight pawns at 1, two rooks at 5, four knights and bishops at 3 and a queen at 10 make 40.
  const Material m = CountMaterial(b);
  EXPECT_EQ(m.WhitePoints, 40);
  EXPECT_EQ(m.BlackPoints, 40);
}

TEST(Board, MaterialCountsEachSideAndNotKings) {
  const ChessBoard b = BoardOf("4k3/pq6/8/8/8/8/8/RNB1K3 w - -");
  const Material m = CountMaterial(b);
  EXPECT_EQ(m.WhitePoints, 5 + 3 + 3);
  EXPECT_EQ(m.BlackPoints, 1 + 10);
}

TEST(Board, PacksStartPositionFileOne) {
  ChessBoard b;
  SetupBoard(b);
  const PackedBoard p = PackBoard(b);
  // A white rook in state 1 is 8 + 2 = 10 and a white pawn 8 + 1 = 9; black adds 128.
  const uint8_t fileOne[8] = {10, 9, 0, 0, 0, 0, 137, 138};
  for (int r = 0; r < 8; ++r) EXPECT_EQ(p[r], fileOne[r]) << "rank " << r + 1;
  EXPECT_EQ(UnpackBoard(p), b);
}

TEST(Board, PacksLoneBlackKingInLastByte) {
  ChessBoard b;
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) b.At(f, r) = EmptySquare();
  b.At(8, 8) = MakeSquare('B', 'K', '9');
  const PackedBoard p = PackBoard(b);
  for (int i = 0; i < 63; ++i) EXPECT_EQ(p[i], 0) << "byte " << i;
  // 128 for black, 9 * 8 = 72 for the state and 5 for the king.
  EXPECT_EQ(p[63], 205);
  EXPECT_EQ(UnpackBoard(p).At(8, 8).Str(), "BK9");
}

TEST(Board, PackingRoundTripsEveryPieceAndState) {
  ChessBoard b = BoardOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -");
  const char states[] = {'1', '2', '8', '9'};
  int i = 0;
  for (int f = 1; f <= 8; ++f)
    for (int r : {1, 2, 7, 8}) b.At(f, r).Text[2] = states[i++ % 4];
  EXPECT_EQ(UnpackBoard(PackBoard(b)), b);
}

TEST(Board, UnpackTreatsUnusedPieceCodesAsEmpty) {
  PackedBoard p{};
  // Codes 0 and 7 stand for no piece, so the colour and state bits beside them are dropped.
  p[0] = 0x80 | (2 << 3) | 0;  // black, state 2, piece code 0
  p[1] = (2 << 3) | 7;         // white, state 2, piece code 7
  p[2] = 0x80 | (9 << 3) | 7;
  p[3] = (1 << 3) | 4;  // a real piece beside them: white knight, state 1
  const ChessBoard b = UnpackBoard(p);
  EXPECT_TRUE(b.At(1, 1).Empty());
  EXPECT_TRUE(b.At(1, 2).Empty());
  EXPECT_TRUE(b.At(1, 3).Empty());
  EXPECT_EQ(b.At(1, 4).Str(), "WN1");
}

TEST(Board, MirrorTurnsBlacksTypedSquares) {
  // Black typing A1 names H8 of the board, H8 names A1; white's E2 stays.
  EXPECT_EQ(MirrorSquare(1), 8);
  EXPECT_EQ(MirrorSquare(8), 1);
  EXPECT_EQ(MirrorSquare(5), 4);
  // Each coordinate becomes 9 minus itself, so 3 goes to 6 and back.
  EXPECT_EQ(MirrorSquare(MirrorSquare(3)), 3);
}
