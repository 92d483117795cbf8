// Checkmate and stalemate searches.
#include <gtest/gtest.h>

#include "rules/moves.h"
#include "rules/perft.h"
#include "rules_util.h"

namespace {

// Puts positions to the mate and stalemate searches and holds their answers against the full list
// of legal moves. Each table row is read from its FEN, its side to move is examined, and the board
// is compared with a copy afterwards, since a search may leave no trace. The remaining tests play
// a short game to mate from the set-up board, ask about both sides of the start position, and
// probe the king-step test directly on boards small enough to check by eye.
struct EndCase {
  const char* Name;
  const char* Fen;  // the side to move is the side examined
  bool Mate;
  bool Stalemate;
  // Null means the number of moves is not checked, not that there are none: QuietPosition has null
  // here and both flags false.
  const char* OnlyMove;  // when set, the fixture's one legal move
};

// Several rows come in pairs that differ in one detail, so keep both when changing either. Without
// the rook on e5, RookInterposes becomes the mate NoRookNoEscape. Without the d6 field, the pawn
// on d5 that checks the king on e4 can no longer be taken in passing, and that is mate too.
const std::vector<EndCase> kEndCases = {
    {"QuietPosition", "6k1/5ppp/8/8/8/8/8/R5K1 b - -", false, false, nullptr},
    {"SmotheredMate", "6rk/5Npp/8/8/8/8/8/6K1 b - -", true, false, nullptr},
    {"RookInterposes", "k7/8/8/4R3/8/8/PP6/K6q w - -", false, false, "e5e1"},
    {"NoRookNoEscape", "k7/8/8/8/8/8/PP6/K6q w - -", true, false, nullptr},
    {"EnPassantEndsCheck", "7k/8/2p3p1/3pP3/4K3/r7/4n3/8 w - d6", false, false, "e5d6"},
    {"NoEnPassantNoEscape", "7k/8/2p3p1/3pP3/4K3/r7/4n3/8 w - -", true, false, nullptr},
    {"BishopTakesKnightChecker", "4k3/8/8/8/8/8/5nPP/4B1RK w - -", false, false, "e1f2"},
    {"DoubleCheckOnlyKingMoves", "4k3/8/8/8/8/3n4/4PP2/r3K3 w - -", false, false, "e1d2"},
    // e2xd3 takes one checker and leaves the other.
    {"DoubleCheckMate", "4k3/8/8/8/8/3n4/3PP3/r3K3 w - -", true, false, nullptr},
    {"QueenStalemate", "7k/8/6Q1/8/8/8/8/K7 b - -", false, true, nullptr},
    {"CheckIsNotStalemate", "7k/8/8/8/8/8/8/K6Q b - -", false, false, nullptr},
    // The bishop could move but is pinned against its king along the file.
    {"PinnedBishopStalemate", "7k/5K1b/8/8/8/8/8/7R b - -", false, true, nullptr},
    {"BlockedPawnsStalemate", "7k/8/6Q1/p7/P7/8/8/K7 b - -", false, true, nullptr},
    // The stalemate walks reach the edge of the board.
    {"RookTakesTowardsFileOne", "8/8/8/8/8/2K1N3/8/Rrk5 b - -", false, false, "b1a1"},
    {"RookTakesTowardsRankOne", "8/8/8/2N5/8/k1K5/r7/R7 b - -", false, false, "a2a1"},
    {"BishopTakesOnEdge", "8/8/8/8/5K2/5N1k/6b1/5B2 b - -", false, false, "g2f1"},
    {"BishopTakesInCorner", "7B/6b1/5k2/8/4K3/8/8/8 b - -", false, false, nullptr},
    {"BishopOnFileOne", "7k/8/6Q1/8/8/8/8/b6K b - -", false, false, nullptr},
    {"BishopOnFileEight", "7k/8/6Q1/8/7b/8/8/K7 b - -", false, false, nullptr},
    {"BishopOnRankOne", "7k/8/6Q1/8/8/8/8/K2b4 b - -", false, false, nullptr},
    {"BishopOnRankEight", "4b2k/8/6Q1/8/8/8/8/K7 b - -", false, false, nullptr},
};

class EndOfGameCase : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndOfGameCase, MateAndStalemate) {
  const EndCase& c = GetParam();
  const FenPosition pos = Position(c.Fen);
  // This proves the row means what it says before the searches are judged. The size assertion ends
  // the test on failure, so moves[0] is never read from an empty list.
  if (c.OnlyMove) {
    const std::vector<PerftMove> moves = LegalMoves(pos.Board, pos.SideToMove);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(MoveText(moves[0]), c.OnlyMove);
  }
  const ChessBoard before = pos.Board;
  EXPECT_EQ(IsCheckmate(pos.Board, pos.SideToMove), c.Mate);
  EXPECT_EQ(IsStalemate(pos.Board, pos.SideToMove), c.Stalemate);
  EXPECT_EQ(pos.Board, before);
  // Neither answer may contradict the full list of legal moves.
  const bool none = LegalMoves(pos.Board, pos.SideToMove).empty();
  const bool check = InCheck(pos.Board, pos.SideToMove);
  // Having no legal move is common to both endings and check tells them apart. QueenStalemate
  // gives none true and check false, so Mate must be false and Stalemate true.
  EXPECT_EQ(c.Mate, none && check);
  EXPECT_EQ(c.Stalemate, none && !check);
}

INSTANTIATE_TEST_SUITE_P(Rules, EndOfGameCase, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(EndOfGame, FoolsMate) {
  ChessBoard b;
  SetupBoard(b);
  // Each row is from file, from rank, to file, to rank: f2f3, e7e5, g2g4, d8h4. The order matters,
  // because e7e5 opens the queen's diagonal through e7.
  const int moves[][4] = {{6, 2, 6, 3}, {5, 7, 5, 5}, {7, 2, 7, 4}, {4, 8, 8, 4}};
  for (const auto& m : moves) ASSERT_TRUE(ValidateMove(b, m[0], m[1], m[2], m[3], true));
  EXPECT_TRUE(InCheck(b, 'W'));
  EXPECT_TRUE(IsCheckmate(b, 'W'));
  EXPECT_FALSE(IsCheckmate(b, 'B'));
  EXPECT_FALSE(IsStalemate(b, 'W'));
  EXPECT_FALSE(IsStalemate(b, 'B'));
}

TEST(EndOfGame, StartPositionIsNeither) {
  ChessBoard b;
  SetupBoard(b);
  for (char side : {'W', 'B'}) {
    EXPECT_FALSE(IsCheckmate(b, side));
    EXPECT_FALSE(IsStalemate(b, side));
  }
}

TEST(KingStepBlocked, OffBoardOwnPieceOrAttacked) {
  const ChessBoard b = BoardOf("4k3/8/8/8/8/8/3r4/4K2N w - -");
  const ChessBoard before = b;
  EXPECT_TRUE(KingStepBlocked(b, 5, 1, 5, 0, 'W'));   // off the board
  EXPECT_TRUE(KingStepBlocked(b, 5, 1, 9, 1, 'W'));
  EXPECT_TRUE(KingStepBlocked(b, 5, 1, 5, 2, 'W'));   // rook's rank
  // The black king on e8 is too far away to defend d2, so the capture is open.
  EXPECT_FALSE(KingStepBlocked(b, 5, 1, 4, 2, 'W'));  // takes the rook
  EXPECT_FALSE(KingStepBlocked(b, 5, 1, 6, 1, 'W'));
  EXPECT_EQ(b, before);
  const ChessBoard own = BoardOf("4k3/8/8/8/8/8/8/4KN2 w - -");
  EXPECT_TRUE(KingStepBlocked(own, 5, 1, 6, 1, 'W'));
  // Both kings border e4, so stepping there is refused with no other piece on the board; e2 is out
  // of the black king's reach.
  const ChessBoard kings = BoardOf("8/8/8/4k3/8/4K3/8/8 w - -");
  EXPECT_TRUE(KingStepBlocked(kings, 5, 3, 5, 4, 'W'));
  EXPECT_FALSE(KingStepBlocked(kings, 5, 3, 5, 2, 'W'));
}

}  // namespace
