// Move validation: legality per piece, the special moves, and what a commit
// leaves on the board.
#include "rules/moves.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "rules_util.h"

namespace {

// Runs a table of single moves through ValidateMove twice, once only asking and once committing,
// and checks the answer, the squares named in the row and the state digits left behind. An illegal
// move must leave the board untouched in both modes. Later tests play several moves on one board,
// because the digits carry the history that castling and en passant depend on: "8" and "9" mark
// the piece that moved last, "1" an unmoved king or rook, "2" the rest. The last test covers the
// path helpers alone.
struct MoveCase {
  const char* Name;
  const char* Fen;
  const char* Move;  // "e2e4"
  bool Legal;
  // After the commit: square name and text ("  " for empty).
  std::vector<std::pair<const char*, const char*>> After;
};

// Passes no promotion piece, so the default applies, which is why the promotion rows expect a
// queen. It also takes no side: whose turn it is plays no part in these tests, and the piece on
// the from square decides.
bool Validate(ChessBoard& b, const std::string& move, bool commit) {
  const Sq from = ParseSq(move.substr(0, 2)), to = ParseSq(move.substr(2, 2));
  return ValidateMove(b, from.File, from.Rank, to.File, to.Rank, commit);
}

// The After list names only the squares worth checking and is empty for illegal moves. Some rows
// mark fine distinctions. A piece on b1 stops castling to c1 because the rook must cross it, but
// an attack on b1 does not, since the king passes only d1 and c1. In EnPassantExposingKing the
// capture takes both pawns off rank 5 at once, b5 by moving and c5 by being taken, which opens the
// line from the rook on h5 to the king on a5.
const std::vector<MoveCase> kMoveCases = {
    // Pawns.
    {"PawnDoubleStep", "4k3/8/8/8/8/8/4P3/4K3 w - -", "e2e4", true, {{"e4", "WP8"}, {"e2", "  "}}},
    {"PawnSingleStep", "4k3/8/8/8/8/8/4P3/4K3 w - -", "e2e3", true, {{"e3", "WP9"}, {"e2", "  "}}},
    {"PawnDoubleStepOverPiece", "4k3/8/8/8/8/4n3/4P3/4K3 w - -", "e2e4", false, {}},
    {"PawnDoubleStepOverOwnPiece", "4k3/8/8/8/8/4B3/4P3/4K3 w - -", "e2e4", false, {}},
    {"PawnDoubleStepOntoPiece", "4k3/8/8/8/4n3/8/4P3/4K3 w - -", "e2e4", false, {}},
    {"PawnStepOntoPiece", "4k3/8/8/8/8/4n3/4P3/4K3 w - -", "e2e3", false, {}},
    {"PawnDoubleStepNotFromStart", "4k3/8/8/8/8/4P3/8/4K3 w - -", "e3e5", false, {}},
    {"PawnBackwards", "4k3/8/8/8/4P3/8/8/4K3 w - -", "e4e3", false, {}},
    {"PawnSideways", "4k3/8/8/8/4P3/8/8/4K3 w - -", "e4d4", false, {}},
    {"PawnDiagonalOntoEmpty", "4k3/8/8/8/4P3/8/8/4K3 w - -", "e4d5", false, {}},
    {"PawnCaptures", "4k3/8/8/3n4/4P3/8/8/4K3 w - -", "e4d5", true, {{"d5", "WP9"}, {"e4", "  "}}},
    {"BlackPawnDoubleStep", "4k3/3p4/8/8/8/8/8/4K3 b - -", "d7d5", true, {{"d5", "BP8"}, {"d7", "  "}}},
    {"BlackPawnUpwards", "4k3/8/8/3p4/8/8/8/4K3 b - -", "d5d6", false, {}},
    // Promotion, both colours, by capture and by the straight step.
    {"BlackPromotesCapturing", "4k3/8/8/8/8/8/1p6/R3K3 b - -", "b2a1", true, {{"a1", "BQ9"}, {"b2", "  "}}},
    {"BlackPromotesStepping", "4k3/8/8/8/8/8/1p6/4K3 b - -", "b2b1", true, {{"b1", "BQ9"}, {"b2", "  "}}},
    {"WhitePromotesCapturing", "r3k3/1P6/8/8/8/8/8/4K3 w - -", "b7a8", true, {{"a8", "WQ9"}, {"b7", "  "}}},
    {"WhitePromotesStepping", "4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8", true, {{"b8", "WQ9"}, {"b7", "  "}}},
    {"PromotionBlocked", "1n2k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8", false, {}},
    // En passant.
    {"EnPassantAfterDoubleStep", "4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", true,
     {{"d6", "WP9"}, {"d5", "  "}, {"e5", "  "}}},
    {"BlackEnPassant", "4k3/8/8/8/3pP3/8/8/4K3 b - e3", "d4e3", true, {{"e3", "BP9"}, {"e4", "  "}, {"d4", "  "}}},
    {"EnPassantWithoutDoubleStep", "4k3/8/8/3pP3/8/8/8/4K3 w - -", "e5d6", false, {}},
    {"EnPassantPawnOnOtherFile", "4k3/8/8/4Pp2/8/8/8/4K3 w - -", "e5d6", false, {}},
    {"EnPassantOnlyBesideTheTakenPawn", "4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5f6", false, {}},
    {"EnPassantExposingKing", "8/8/8/KPp4r/8/8/8/4k3 w - c6", "b5c6", false, {}},
    // Castling.
    {"CastleTowardsFileEight", "4k3/8/8/8/8/8/8/4K2R w K -", "e1g1", true,
     {{"g1", "WK9"}, {"f1", "WR1"}, {"h1", "  "}, {"e1", "  "}}},
    {"CastleTowardsFileOne", "4k3/8/8/8/8/8/8/R3K3 w Q -", "e1c1", true,
     {{"c1", "WK9"}, {"d1", "WR1"}, {"a1", "  "}, {"e1", "  "}, {"b1", "  "}}},
    {"BlackCastles", "r3k2r/8/8/8/8/8/8/4K3 b kq -", "e8g8", true, {{"g8", "BK9"}, {"f8", "BR1"}, {"h8", "  "}}},
    {"CastleWithPieceOnG1", "4k3/8/8/8/8/8/8/4K1NR w K -", "e1g1", false, {}},
    {"CastleWithPieceOnF1", "4k3/8/8/8/8/8/8/4KB1R w K -", "e1g1", false, {}},
    {"CastleWithPieceOnB1", "4k3/8/8/8/8/8/8/RN2K3 w Q -", "e1c1", false, {}},
    {"CastleOutOfCheck", "4k3/4r3/8/8/8/8/8/4K2R w K -", "e1g1", false, {}},
    {"CastleThroughAttackedF1", "4k3/5r2/8/8/8/8/8/4K2R w K -", "e1g1", false, {}},
    {"CastleIntoCheck", "4k3/6r1/8/8/8/8/8/4K2R w K -", "e1g1", false, {}},
    {"CastleThroughAttackedD1", "4k3/3r4/8/8/8/8/8/R3K3 w Q -", "e1c1", false, {}},
    // The same tests on black's back rank.
    {"BlackCastleOutOfCheck", "4k2r/8/8/8/8/8/8/4RK2 b k -", "e8g8", false, {}},
    {"BlackCastleThroughAttackedF8", "4k2r/8/8/8/8/8/8/4KR2 b k -", "e8g8", false, {}},
    {"BlackCastleThroughAttackedD8", "r3k3/8/8/8/8/8/8/3RK3 b q -", "e8c8", false, {}},
    {"BlackCastleWithB8Attacked", "r3k3/8/8/8/8/8/8/1R2K3 b q -", "e8c8", true, {{"c8", "BK9"}, {"d8", "BR1"}, {"a8", "  "}}},
    {"CastleWithB1Attacked", "4k3/1r6/8/8/8/8/8/R3K3 w Q -", "e1c1", true, {{"c1", "WK9"}, {"d1", "WR1"}}},
    {"CastleAfterRookMoved", "4k3/8/8/8/8/8/8/R3K2R w Q -", "e1g1", false, {}},
    {"CastleAfterKingMoved", "4k3/8/8/8/8/8/8/4K2R w - -", "e1g1", false, {}},
    {"KingTwoStepsOffBackRank", "4k3/8/8/8/8/4K3/8/8 w - -", "e3g3", false, {}},
    {"KingThreeStepsToCorner", "4k3/8/8/8/8/8/8/4K2R w K -", "e1h1", false, {}},
    // Kings.
    {"KingStepsNextToKing", "8/8/8/4k3/8/4K3/8/8 w - -", "e3e4", false, {}},
    {"KingStepsAside", "8/8/8/4k3/8/4K3/8/8 w - -", "e3d3", true, {{"d3", "WK9"}, {"e3", "  "}}},
    {"KingIntoCheck", "4k3/8/8/8/8/8/3r4/K7 w - -", "a1a2", false, {}},
    {"KingCapturesDefendedPiece", "4k3/8/8/8/8/2b5/1r6/K7 w - -", "a1b2", false, {}},
    {"KingCapturesLoosePiece", "4k3/8/8/8/8/8/1r6/K7 w - -", "a1b2", true, {{"b2", "WK9"}, {"a1", "  "}}},
    // Pins.
    {"PinnedBishopLeavesLine", "4k3/4r3/8/8/8/8/4B3/4K3 w - -", "e2d3", false, {}},
    {"PinnedRookAlongLine", "4k3/4r3/8/8/8/8/4R3/4K3 w - -", "e2e5", true, {{"e5", "WR9"}}},
    {"PinnedRookTakesPinner", "4k3/4r3/8/8/8/8/4R3/4K3 w - -", "e2e7", true, {{"e7", "WR9"}, {"e2", "  "}}},
    {"PinnedRookLeavesLine", "4k3/4r3/8/8/8/8/4R3/4K3 w - -", "e2d2", false, {}},
    {"PinnedKnight", "4k3/8/8/8/1b6/8/3N4/4K3 w - -", "d2f3", false, {}},
    {"MoveLeavesCheckStanding", "r3k3/8/8/8/8/8/8/K6N w - -", "h1g3", false, {}},
    {"BlockingTheCheck", "r3k3/8/8/8/8/8/2R5/K7 w - -", "c2a2", true, {{"a2", "WR9"}}},
    {"CapturingTheChecker", "4k3/8/8/8/8/8/rR6/K7 w - -", "b2a2", true, {{"a2", "WR9"}, {"b2", "  "}}},
    // Shapes and paths of the other pieces; own pieces.
    {"KnightJumps", "4k3/8/8/8/8/8/5PPP/4K1N1 w - -", "g1f3", true, {{"f3", "WN9"}, {"g1", "  "}}},
    {"KnightStraight", "4k3/8/8/8/8/8/8/4K1N1 w - -", "g1g3", false, {}},
    {"BishopDiagonal", "4k3/8/8/8/8/8/8/2B1K3 w - -", "c1h6", true, {{"h6", "WB9"}}},
    {"BishopBlocked", "4k3/8/8/8/8/8/3P4/2B1K3 w - -", "c1e3", false, {}},
    {"BishopStraight", "4k3/8/8/8/8/8/8/2B1K3 w - -", "c1c4", false, {}},
    {"RookDiagonal", "4k3/8/8/8/8/8/8/R3K3 w - -", "a1c3", false, {}},
    {"RookBlocked", "4k3/8/8/8/n7/8/8/R3K3 w - -", "a1a8", false, {}},
    {"RookCapturesBlocker", "4k3/8/8/8/n7/8/8/R3K3 w - -", "a1a4", true, {{"a4", "WR9"}}},
    {"QueenStraight", "4k3/8/8/8/8/8/8/3QK3 w - -", "d1d7", true, {{"d7", "WQ9"}}},
    {"QueenDiagonal", "4k3/8/8/8/8/8/8/3QK3 w - -", "d1h5", true, {{"h5", "WQ9"}}},
    {"QueenKnightShape", "4k3/8/8/8/8/8/8/3QK3 w - -", "d1e3", false, {}},
    {"QueenBlocked", "4k3/8/8/8/8/8/3P4/3QK3 w - -", "d1d5", false, {}},
    {"OntoOwnPiece", "4k3/8/8/8/8/8/4P3/4K3 w - -", "e1e2", false, {}},
    {"FromEmptySquare", "4k3/8/8/8/8/8/8/4K3 w - -", "d4d5", false, {}},
    {"FromEmptyOntoPiece", "4k3/8/8/8/8/8/8/4K3 w - -", "e2e1", false, {}},
};

class ValidateMoveCase : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ValidateMoveCase, TestModeAnswersAndLeavesBoardAlone) {
  const MoveCase& c = GetParam();
  ChessBoard b = BoardOf(c.Fen);
  const ChessBoard before = b;
  // With commit false the answer must be the same as for a real move, legal rows included, while
  // the board stays equal to its copy.
  EXPECT_EQ(Validate(b, c.Move, false), c.Legal);
  EXPECT_EQ(b, before);
}

TEST_P(ValidateMoveCase, CommitMakesTheMoveOrNothing) {
  const MoveCase& c = GetParam();
  ChessBoard b = BoardOf(c.Fen);
  const ChessBoard before = b;
  EXPECT_EQ(Validate(b, c.Move, true), c.Legal);
  // A refused move has no squares to look at and no last mover, so the test ends once the board is
  // shown to be unchanged.
  if (!c.Legal) {
    EXPECT_EQ(b, before);
    return;
  }
  for (const auto& [square, text] : c.After) EXPECT_EQ(TextAt(b, square), text) << square;
  // Castling moves two pieces but still counts as one: the king gets "9" while the rook lands with
  // "1".
  EXPECT_EQ(LastMovedCount(b), 1);
  const Sq to = ParseSq(std::string(c.Move).substr(2, 2));
  // The mark must sit on the square the move names, which for castling is the king's. A pawn's
  // double step leaves "8", the other moves "9".
  EXPECT_TRUE(b.At(to.File, to.Rank).State() == '8' || b.At(to.File, to.Rank).State() == '9');
}

INSTANTIATE_TEST_SUITE_P(Rules, ValidateMoveCase, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ValidateMove, OffTheBoardIsRefused) {
  ChessBoard b = BoardOf("4k3/8/8/8/8/8/8/R3K2R w KQ -");
  const ChessBoard before = b;
  // Files and ranks run from 1 to 8, so 0 and 9 are the first values outside. The rows put either
  // end off the board, and commit is on, so a refusal that had already written something would
  // show in the comparison.
  const int bad[][4] = {{1, 1, 0, 1}, {1, 1, 1, 0}, {1, 1, 1, 9}, {8, 1, 9, 1}, {5, 1, 5, -1}, {0, 0, 1, 1}, {9, 9, 8, 8}};
  for (const auto& m : bad) {
    EXPECT_FALSE(ValidateMove(b, m[0], m[1], m[2], m[3], true)) << m[0] << m[1] << m[2] << m[3];
    EXPECT_EQ(b, before);
  }
}

// A short game: after every commit exactly one piece, the one that moved,
// carries "8" or "9", and the chance to take in passing lasts one move.
TEST(ValidateMove, StatesAcrossAGame) {
  ChessBoard b;
  SetupBoard(b);
  // Each move relies on the ones before it, and ...d7d5 lands beside the white pawn that has
  // reached e5. The two moves after it let the chance to capture go by.
  const char* moves[] = {"e2e4", "a7a6", "e4e5", "d7d5", "g1f3", "a6a5"};
  for (const char* m : moves) {
    ASSERT_TRUE(Validate(b, m, true)) << m;
    EXPECT_EQ(LastMovedCount(b), 1) << m;
  }
  // The pawn on d5 had "8" right after its double step; g1f3 turned it into "2". The placement
  // around e5 and d5 is unchanged, so the digit alone now makes e5d6 illegal.
  EXPECT_EQ(TextAt(b, "d5"), "BP2");
  EXPECT_EQ(TextAt(b, "e5"), "WP2");
  EXPECT_FALSE(Validate(b, "e5d6", false));

  // The same opening stopped right after ...d7d5, while d5 still has "8". The capture lands on d6
  // but must empty d5, a square the move itself does not name.
  ChessBoard fresh;
  SetupBoard(fresh);
  for (const char* m : {"e2e4", "a7a6", "e4e5", "d7d5"}) ASSERT_TRUE(Validate(fresh, m, true)) << m;
  EXPECT_EQ(TextAt(fresh, "d5"), "BP8");
  EXPECT_TRUE(Validate(fresh, "e5d6", true));
  EXPECT_EQ(TextAt(fresh, "d5"), "  ");
  EXPECT_EQ(TextAt(fresh, "d6"), "WP9");
  EXPECT_EQ(LastMovedCount(fresh), 1);
}

TEST(ValidateMove, CastlingLeavesRookStateAndSweepsTheRest) {
  ChessBoard b = BoardOf("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq -");
  ASSERT_TRUE(Validate(b, "a2a4", true));
  ASSERT_TRUE(Validate(b, "e8c8", true));
  // The a-pawn got "8" from its double step, and black's castling swept it to "2". The rook on h8
  // took no part and keeps its "1".
  EXPECT_EQ(TextAt(b, "a4"), "WP2");
  EXPECT_EQ(TextAt(b, "c8"), "BK9");
  EXPECT_EQ(TextAt(b, "d8"), "BR1");
  EXPECT_EQ(TextAt(b, "h8"), "BR1");
  EXPECT_EQ(LastMovedCount(b), 1);
  ASSERT_TRUE(Validate(b, "e1g1", true));
  // White's castling in turn sweeps the black king from "9" to "2", so the one mark passes to g1.
  EXPECT_EQ(TextAt(b, "c8"), "BK2");
  EXPECT_EQ(TextAt(b, "g1"), "WK9");
  EXPECT_EQ(TextAt(b, "f1"), "WR1");
  EXPECT_EQ(LastMovedCount(b), 1);
}

// A hand-edited board may hold odd pieces in state "1"; only the mover's own
// unmoved rook castles, and only the other side's pawn is taken in passing.
TEST(ValidateMove, HandEditedOddities) {
  ChessBoard b = BoardOf("4k3/8/8/8/8/8/8/4K2N w - -");
  // Text holds colour, piece and state in that order, so index 2 is the digit. The FEN gives no
  // rights and would leave both pieces at "2"; writing "1" makes the knight on h1 look like an
  // unmoved rook in everything but its letter.
  b.At(5, 1).Text[2] = '1';
  b.At(8, 1).Text[2] = '1';
  EXPECT_FALSE(Validate(b, "e1g1", false));
  b.At(8, 1) = MakeSquare('B', 'R', '1');
  EXPECT_FALSE(Validate(b, "e1g1", false));
  b.At(8, 1) = MakeSquare('W', 'R', '1');
  // King, digits and empty squares are as before; a white rook on h1 is what makes the castling
  // legal.
  EXPECT_TRUE(Validate(b, "e1g1", false));

  ChessBoard e = BoardOf("4k3/8/8/3PP3/8/8/8/4K3 w - -");
  // Both pawns are white here. The "8" on d5 imitates a fresh double step beside e5, and the
  // capture must still be refused because a side cannot take its own pawn.
  e.At(4, 5).Text[2] = '8';
  EXPECT_FALSE(Validate(e, "e5d6", false));
}

TEST(PathClear, LooksOnlyBetweenTheEnds) {
  const ChessBoard b = BoardOf("r3k3/8/8/8/8/8/8/R3K3 w - -");
  // The ends are left out so that a capture on the far square is not mistaken for a blocked path;
  // both a1 and a8 hold rooks here.
  EXPECT_TRUE(StraightPathClear(b, 1, 1, 1, 8));   // both ends occupied, between empty
  EXPECT_FALSE(StraightPathClear(b, 1, 1, 8, 1));  // e1 in between
  EXPECT_TRUE(StraightPathClear(b, 1, 1, 5, 1));
  EXPECT_TRUE(StraightPathClear(b, 5, 1, 5, 8));
  EXPECT_TRUE(StraightPathClear(b, 1, 1, 2, 1));  // adjacent: nothing between
  const ChessBoard d = BoardOf("4k3/8/8/8/3p4/8/8/B3K3 w - -");
  // The pawn on d4 blocks a1 to h8 when it lies between, but not when it is an end of the path, in
  // either direction. The last line runs the other way, from e1 over d2, c3 and b4 to a5, with
  // file falling as rank rises.
  EXPECT_FALSE(DiagonalPathClear(d, 1, 1, 8, 8));
  EXPECT_TRUE(DiagonalPathClear(d, 1, 1, 4, 4));
  EXPECT_TRUE(DiagonalPathClear(d, 4, 4, 1, 1));
  EXPECT_TRUE(DiagonalPathClear(d, 5, 1, 1, 5));
}

}  // namespace
