// The FEN reader: placement, side to move, and the state digits it derives.
#include "rules/fen.h"

#include <gtest/gtest.h>

#include "rules_util.h"

namespace {

// Reads FEN texts and checks the board they give, square by square or as three-character texts of
// colour, piece and state digit. The digits are derived from the castling and en-passant fields:
// "1" for a king or rook that still has a right, "8" for a pawn that has just made a double step,
// "2" for other pieces. Malformed texts must be refused with a message.
TEST(Fen, StartPositionMatchesSetupExceptMovedStates) {
  const FenPosition pos = Position("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(pos.SideToMove, 'W');
  ChessBoard setup;
  SetupBoard(setup);
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) {
      const SquareCode& got = pos.Board.At(f, r);
      const SquareCode& want = setup.At(f, r);
      ASSERT_EQ(got.Colour(), want.Colour());
      ASSERT_EQ(got.Piece(), want.Piece());
      if (got.Empty()) continue;
      // With all four rights given, the kings and the corner rooks get "1" and the rest "2". These
      // digits are held against the rule, not against SetupBoard's.
      const bool castler = (r == 1 || r == 8) && (f == 1 || f == 5 || f == 8);
      EXPECT_EQ(got.State(), castler ? '1' : '2') << f << r;
    }
}

TEST(Fen, CastlingRightsAndEnPassantSetStates) {
  const FenPosition pos = Position("r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6");
  // One right is enough to keep a king at "1": white has only K, so e1 and h1 are "1" while a1 is
  // "2".
  EXPECT_EQ(TextAt(pos.Board, "e1"), "WK1");
  EXPECT_EQ(TextAt(pos.Board, "h1"), "WR1");
  EXPECT_EQ(TextAt(pos.Board, "a1"), "WR2");
  EXPECT_EQ(TextAt(pos.Board, "e8"), "BK1");
  EXPECT_EQ(TextAt(pos.Board, "a8"), "BR1");
  EXPECT_EQ(TextAt(pos.Board, "h8"), "BR2");
  EXPECT_EQ(TextAt(pos.Board, "d5"), "BP8");
  EXPECT_EQ(TextAt(pos.Board, "e5"), "WP2");
  const FenPosition black = Position("4k3/8/8/8/3pP3/8/8/4K3 b - e3");
  EXPECT_EQ(black.SideToMove, 'B');
  EXPECT_EQ(TextAt(black.Board, "e4"), "WP8");
  EXPECT_EQ(TextAt(black.Board, "e1"), "WK2");
}

TEST(Fen, CountersAndMissingFieldsAreOptional) {
  EXPECT_EQ(Position("4k3/8/8/8/8/8/8/4K3 b").SideToMove, 'B');
  // The king stands on its home square, yet "-" for castling makes it "2".
  EXPECT_EQ(TextAt(Position("4k3/8/8/8/8/8/8/4K3 w - - 12 40").Board, "e1"), "WK2");
}

TEST(Fen, RejectsMalformedText) {
  const char* bad[] = {
      "",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -",     // seven ranks
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w - -",  // short rank
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w - -",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w - -",
      "rnbqkbnr/pppppppp/8/8/4X3/8/PPPPPPPP/RNBQKBNR w - -",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x - -",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkqK -",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Z -",
      "4k3/8/8/8/8/8/8/4K3 w K -",     // no rook for the right
      "4k3/8/8/8/8/8/8/3K3R w K -",    // king off its square
      "4k3/8/8/3pP3/8/8/8/4K3 w - d3",  // wrong rank for white to move
      "4k3/8/8/4P3/8/8/8/4K3 w - d6",   // no pawn that just advanced
      "4k3/8/8/8/8/8/8/4K3 w - - x 1",
      "4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra",
  };
  for (const char* fen : bad) {
    // Both are fresh for each text, so a message left by an earlier failure cannot pass for this
    // one's.
    FenPosition pos;
    std::string error;
    EXPECT_FALSE(ReadFen(fen, pos, error)) << fen;
    EXPECT_FALSE(error.empty()) << fen;
  }
}

}  // namespace
