// Draws by rule: dead positions, the repetition key, the half-move count,
// promotion to a chosen piece, and the notation the history writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "rules/draws.h"
#include "rules/moves.h"
#include "rules/perft.h"
#include "rules/san.h"
#include "rules_util.h"

namespace {

struct DeadCase {
  const char* Name;
  const char* Fen;
  bool Dead;
};

const std::vector<DeadCase> kDeadCases = {
    {"KingAgainstKing", "8/8/8/4k3/8/8/8/4K3 w - -", true},
    {"KingBishopAgainstKing", "8/8/8/4k3/8/8/8/2B1K3 w - -", true},
    {"KingAgainstKingBishop", "5b2/8/8/4k3/8/8/8/4K3 b - -", true},
    {"KingKnightAgainstKing", "8/8/8/4k3/8/8/8/1N2K3 w - -", true},
    {"KingAgainstKingKnight", "8/8/2n5/4k3/8/8/8/4K3 w - -", true},
    // c1 and f8 are both dark squares.
    {"BishopsOnOneColour", "5b2/8/8/4k3/8/8/8/2B1K3 w - -", true},
    {"ThreeBishopsOnOneColour", "5b2/8/8/4k3/8/8/3B4/2B1K3 w - -", true},
    {"NearMissBishopsOnBothColours", "2b5/8/8/4k3/8/8/8/2B1K3 w - -", false},
    {"NearMissTwoBishopsOneSide", "8/8/8/4k3/8/8/8/2BBK3 w - -", false},
    {"NearMissPawn", "8/8/8/4k3/8/8/4P3/4K3 w - -", false},
    {"NearMissBishopAndPawn", "8/8/8/4k3/8/7p/8/2B1K3 w - -", false},
    {"NearMissKnightAgainstKnight", "8/8/2n5/4k3/8/8/8/1N2K3 w - -", false},
    {"NearMissTwoKnights", "8/8/8/4k3/8/8/8/1N2K1N1 w - -", false},
    {"NearMissBishopAgainstKnight", "8/8/2n5/4k3/8/8/8/2B1K3 w - -", false},
    {"NearMissRook", "8/8/8/4k3/8/8/8/R3K3 w - -", false},
    {"NearMissQueen", "8/8/8/4k3/8/8/8/3QK3 w - -", false},
};

class DeadPositionCase : public ::testing::TestWithParam<DeadCase> {};

TEST_P(DeadPositionCase, Judged) {
  EXPECT_EQ(IsDeadPosition(BoardOf(GetParam().Fen)), GetParam().Dead) << GetParam().Fen;
}

INSTANTIATE_TEST_SUITE_P(Rules, DeadPositionCase, ::testing::ValuesIn(kDeadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Plays moves ("e2e4", "e7e8n") from fen and returns the key of every position
// reached, the starting one first.
std::vector<PositionKey> KeysAlong(const std::string& fen, const std::vector<std::string>& moves) {
  FenPosition pos = Position(fen);
  char side = pos.SideToMove;
  std::vector<PositionKey> keys{MakePositionKey(pos.Board, side)};
  for (const std::string& m : moves) {
    const Sq from = ParseSq(m.substr(0, 2)), to = ParseSq(m.substr(2, 2));
    const char promo = m.size() > 4 ? static_cast<char>(m[4] & ~0x20) : 'Q';
    EXPECT_TRUE(ValidateMove(pos.Board, from.File, from.Rank, to.File, to.Rank, true, promo)) << m;
    side = side == 'W' ? 'B' : 'W';
    keys.push_back(MakePositionKey(pos.Board, side));
  }
  return keys;
}

int TimesLastStood(const std::vector<PositionKey>& keys) {
  return static_cast<int>(std::count(keys.begin(), keys.end(), keys.back()));
}

const std::vector<std::string> kKnightDance = {"g1f3", "g8f6", "f3g1", "f6g8"};

std::vector<std::string> Repeat(const std::vector<std::string>& moves, int times) {
  std::vector<std::string> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), moves.begin(), moves.end());
  return out;
}

TEST(Repetition, ThreefoldAndFivefoldOfTheStart) {
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  EXPECT_EQ(TimesLastStood(KeysAlong(start, Repeat(kKnightDance, 2))), 3);
  EXPECT_EQ(TimesLastStood(KeysAlong(start, Repeat(kKnightDance, 4))), 5);
  // The same placement with the other side to move is another position.
  std::vector<PositionKey> keys = KeysAlong(start, {"g1f3", "g8f6", "f3g1"});
  EXPECT_EQ(TimesLastStood(keys), 1);
}

// Rooks that leave their corners and come back give the old placement without
// the castling rights: a new position, which repeats on its own count.
TEST(Repetition, LostCastlingRightsMakeANewPosition) {
  const char* fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const std::vector<std::string> rookDance = {"a1b1", "a8b8", "b1a1", "b8a8"};
  std::vector<PositionKey> once = KeysAlong(fen, rookDance);
  EXPECT_EQ(TimesLastStood(once), 1);
  EXPECT_NE(once.front(), once.back());
  EXPECT_EQ(TimesLastStood(KeysAlong(fen, Repeat(rookDance, 3))), 3);
  EXPECT_EQ(TimesLastStood(KeysAlong(fen, Repeat(rookDance, 5))), 5);
  // Every right stands in the starting placement.
  EXPECT_EQ(CastlingRights(BoardOf(fen)), 15u);
}

// After ...d7-d5 beside a white pawn on e5 white may take en passant once;
// the same placement later, without that capture, is another position.
TEST(Repetition, AnEnPassantChanceMakesANewPosition) {
  const std::vector<std::string> start = {"d7d5"};
  const std::vector<std::string> dance = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::vector<std::string> moves = start;
  for (int i = 0; i < 3; ++i) moves.insert(moves.end(), dance.begin(), dance.end());
  const std::vector<PositionKey> keys = KeysAlong("rnbqkbnr/pppppppp/8/4P3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", moves);
  EXPECT_NE(keys[1], keys[5]);   // after d5, with exd6 possible, and after one dance
  EXPECT_EQ(TimesLastStood(keys), 3);
  EXPECT_EQ(EnPassantFile(BoardOf("4k3/8/8/3pP3/8/8/8/4K3 w - d6"), 'W'), 4);
}

// A double step that no pawn can answer en passant, or only by an illegal
// capture, leaves a position the same as later ones.
TEST(Repetition, AnEnPassantThatCannotBeTakenDoesNotCount) {
  // No white pawn beside d5.
  std::vector<PositionKey> keys = KeysAlong("4k3/3p4/8/8/8/8/P7/4K3 b - - 0 1", {"d7d5", "e1e2", "e8e7", "e2e1", "e7e8"});
  EXPECT_EQ(keys[1], keys.back());
  // The e5 pawn is pinned to its king on e1 by the rook on e8.
  const char* pinned = "r3r1k1/3p4/8/4P3/8/8/8/4K3 b - - 0 1";
  std::vector<PositionKey> pin = KeysAlong(pinned, {"d7d5", "e1d1", "a8b8", "d1e1", "b8a8"});
  EXPECT_EQ(EnPassantFile(BoardOf("r3r1k1/8/8/3pP3/8/8/8/4K3 w - d6"), 'W'), 0);
  EXPECT_EQ(pin[1], pin.back());
}

TEST(HalfmoveClock, CapturesAndPawnMovesStartItAgain) {
  struct Case {
    const char* Fen;
    const char* Move;
    bool Resets;
  } cases[] = {
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2e3", true},
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2e4", true},
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e1d1", false},
      {"4k3/8/8/8/8/8/4P3/R3K3 w - -", "a1a8", false},
      {"r3k3/8/8/8/8/8/4P3/R3K3 w - -", "a1a8", true},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", true},
      {"r3k3/8/8/8/8/8/8/R3K3 b - -", "a8a1", true},
  };
  for (const Case& c : cases) {
    const Sq from = ParseSq(std::string(c.Move).substr(0, 2)), to = ParseSq(std::string(c.Move).substr(2, 2));
    EXPECT_EQ(ResetsHalfmoveClock(BoardOf(c.Fen), from.File, from.Rank, to.File, to.Rank), c.Resets)
        << c.Fen << " " << c.Move;
  }
}

// The piece chosen is the piece on the square, and check, mate and stalemate
// after the move are judged for it.
TEST(Promotion, TheChosenPieceAndWhatItDoes) {
  struct Case {
    const char* Fen;
    const char* Move;
    char Piece;
    bool Check, Mate, Stalemate;
  } cases[] = {
      // A knight on f8 mates the smothered king; a queen there does nothing.
      {"6nb/5Ppk/6pp/8/8/8/8/K7 w - -", "f7f8", 'N', true, true, false},
      {"6nb/5Ppk/6pp/8/8/8/8/K7 w - -", "f7f8", 'Q', false, false, false},
      // On c8 a queen or a rook mates along rank 8; a bishop leaves b8 free.
      {"k7/2P5/1K6/8/8/8/8/8 w - -", "c7c8", 'Q', true, true, false},
      {"k7/2P5/1K6/8/8/8/8/8 w - -", "c7c8", 'R', true, true, false},
      {"k7/2P5/1K6/8/8/8/8/8 w - -", "c7c8", 'B', false, false, false},
      {"k7/2P5/1K6/8/8/8/8/8 w - -", "c7c8", 'N', false, false, false},
      // Black promotes by capturing on rank 1.
      {"4k3/8/8/8/8/8/3pK3/2R5 b - -", "d2c1", 'N', true, false, false},
      {"4k3/8/8/8/8/8/3pK3/2R5 b - -", "d2c1", 'B', false, false, false},
      // From b8 a queen or a bishop takes h2 and stalemates; a rook or a knight does not.
      {"8/1P6/8/8/8/8/5K2/7k w - -", "b7b8", 'Q', false, false, true},
      {"8/1P6/8/8/8/8/5K2/7k w - -", "b7b8", 'B', false, false, true},
      {"8/1P6/8/8/8/8/5K2/7k w - -", "b7b8", 'R', false, false, false},
      {"8/1P6/8/8/8/8/5K2/7k w - -", "b7b8", 'N', false, false, false},
  };
  for (const Case& c : cases) {
    FenPosition pos = Position(c.Fen);
    const Sq from = ParseSq(std::string(c.Move).substr(0, 2)), to = ParseSq(std::string(c.Move).substr(2, 2));
    ASSERT_TRUE(ValidateMove(pos.Board, from.File, from.Rank, to.File, to.Rank, true, c.Piece)) << c.Fen;
    const SquareCode& s = pos.Board.At(to.File, to.Rank);
    EXPECT_EQ(s.Piece(), c.Piece) << c.Fen;
    EXPECT_EQ(s.Colour(), pos.SideToMove);
    EXPECT_EQ(s.State(), '9');
    const char other = pos.SideToMove == 'W' ? 'B' : 'W';
    EXPECT_EQ(InCheck(pos.Board, other), c.Check) << c.Fen << " =" << c.Piece;
    EXPECT_EQ(IsCheckmate(pos.Board, other), c.Mate) << c.Fen << " =" << c.Piece;
    EXPECT_EQ(IsStalemate(pos.Board, other), c.Stalemate) << c.Fen << " =" << c.Piece;
  }
}

TEST(Promotion, OtherLettersGiveTheQueenAndTestModeChangesNothing) {
  FenPosition pos = Position("k7/2P5/1K6/8/8/8/8/8 w - -");
  const ChessBoard before = pos.Board;
  EXPECT_TRUE(ValidateMove(pos.Board, 3, 7, 3, 8, false, 'N'));
  EXPECT_EQ(pos.Board, before);
  EXPECT_TRUE(IsPromotionMove(pos.Board, 3, 7, 3, 8));
  EXPECT_FALSE(IsPromotionMove(pos.Board, 2, 6, 2, 7));
  ASSERT_TRUE(ValidateMove(pos.Board, 3, 7, 3, 8, true, 'K'));
  EXPECT_EQ(pos.Board.At(3, 8).Piece(), 'Q');
}

struct SanCase {
  const char* Fen;
  const char* Move;
  const char* San;
};

const std::vector<SanCase> kSanCases = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "e2e4", "e4"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "g1f3", "Nf3"},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", "e1g1", "O-O"},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", "e1c1", "O-O-O"},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", "d5e6", "dxe6"},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", "f3f6", "Qxf6"},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", "e5f7", "Nxf7"},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -", "e8c8", "O-O-O"},
    // Two rooks reach d1: the file tells them apart.
    {"4k3/8/8/8/8/8/4K3/R6R w - -", "a1d1", "Rad1"},
    // Two rooks on one file: the rank.
    {"4k3/8/8/R7/8/8/8/R3K3 w - -", "a1a3", "R1a3"},
    // Three queens: file and rank.
    {"8/7k/8/8/8/Q7/8/Q1Q4K w - -", "a1b2", "Qa1b2"},
    // A pinned knight is no rival, so no mark is needed.
    {"4k3/8/8/8/4r3/8/4N3/2N1K3 w - -", "c1d3", "Nd3"},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", "exd6"},
    {"6nb/5Ppk/6pp/8/8/8/8/K7 w - -", "f7f8n", "f8=N#"},
    {"6nb/5Ppk/6pp/8/8/8/8/K7 w - -", "f7f8q", "f8=Q"},
    {"4k3/8/8/8/8/8/3pK3/2R5 b - -", "d2c1n", "dxc1=N+"},
    {"4k3/8/8/8/8/8/3pK3/2R5 b - -", "d2c1b", "dxc1=B"},
    {"4k3/8/8/8/8/8/8/R3K3 w - -", "a1a8", "Ra8+"},
    {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq -", "d8h4", "Qh4#"},
};

class SanNotation : public ::testing::TestWithParam<SanCase> {};

TEST_P(SanNotation, Written) {
  const SanCase& c = GetParam();
  const FenPosition pos = Position(c.Fen);
  const std::string m = c.Move;
  const Sq from = ParseSq(m.substr(0, 2)), to = ParseSq(m.substr(2, 2));
  const char promo = m.size() > 4 ? static_cast<char>(m[4] & ~0x20) : 0;
  ChessBoard check = pos.Board;
  ASSERT_TRUE(ValidateMove(check, from.File, from.Rank, to.File, to.Rank, false)) << c.Fen << " " << m;
  EXPECT_EQ(MoveSan(pos.Board, pos.SideToMove, from.File, from.Rank, to.File, to.Rank, promo), c.San)
      << c.Fen << " " << m;
}

// Named by the move and its SAN: "e1c1_OOO", "f7f8n_f8NMate".
std::string SanCaseName(const ::testing::TestParamInfo<SanCase>& info) {
  std::string name = std::string(info.param.Move) + "_";
  for (const char* c = info.param.San; *c; ++c) {
    if (*c == '+') name += "Check";
    else if (*c == '#') name += "Mate";
    else if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rules, SanNotation, ::testing::ValuesIn(kSanCases), SanCaseName);

TEST(WriteFen, ReadsBackToTheSamePosition) {
  const char* cases[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
      "r3k3/8/8/8/8/8/8/4K2R b Kq - 12 40",
  };
  for (const char* fen : cases) {
    const FenPosition pos = Position(fen);
    const std::string text = fen;
    const size_t counters = text.rfind(' ', text.rfind(' ') - 1);
    const int half = std::stoi(text.substr(counters + 1)), full = std::stoi(text.substr(text.rfind(' ') + 1));
    EXPECT_EQ(WriteFen(pos.Board, pos.SideToMove, half, full), text);
    EXPECT_EQ(MakePositionKey(Position(WriteFen(pos.Board, pos.SideToMove, half, full)).Board, pos.SideToMove),
              MakePositionKey(pos.Board, pos.SideToMove));
  }
  // A double step that cannot be answered en passant writes no square.
  EXPECT_EQ(WriteFen(BoardOf("4k3/8/8/3p4/8/8/8/4K3 w - d6"), 'W', 0, 1), "4k3/8/8/3p4/8/8/8/4K3 w - - 0 1");
}

}  // namespace

namespace {

TEST(FindMoveBetween, EveryKindOfMoveIsFoundBack) {
  const char* kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
  struct Case {
    const char* Fen;
    const char* Move;
  } cases[] = {
      {kiwipete, "e1g1"}, {kiwipete, "e1c1"}, {kiwipete, "d5e6"}, {kiwipete, "a2a4"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6"},
      {"8/1P6/8/8/8/8/5K2/7k w - -", "b7b8n"}, {"8/1P6/8/8/8/8/5K2/7k w - -", "b7b8r"},
      {"8/1P6/8/8/8/8/5K2/7k w - -", "b7b8q"}, {"4k3/8/8/8/8/8/3pK3/2R5 b - -", "d2c1b"},
  };
  for (const Case& c : cases) {
    const FenPosition pos = Position(c.Fen);
    const std::string m = c.Move;
    const Sq from = ParseSq(m.substr(0, 2)), to = ParseSq(m.substr(2, 2));
    const char promo = m.size() > 4 ? static_cast<char>(m[4] & ~0x20) : 0;
    ChessBoard after = pos.Board;
    ASSERT_TRUE(ValidateMove(after, from.File, from.Rank, to.File, to.Rank, true, promo ? promo : 'Q'));
    int ff = 0, fr = 0, tf = 0, tr = 0;
    char piece = 'x';
    ASSERT_TRUE(FindMoveBetween(pos.Board, pos.SideToMove, after, ff, fr, tf, tr, piece)) << c.Fen << " " << m;
    EXPECT_EQ(std::vector<int>({ff, fr, tf, tr}), std::vector<int>({from.File, from.Rank, to.File, to.Rank})) << m;
    EXPECT_EQ(piece, promo) << m;
  }
  // Two moves at once, or none, is no move.
  ChessBoard start;
  SetupBoard(start);
  ChessBoard two = start;
  ValidateMove(two, 5, 2, 5, 4, true);
  ValidateMove(two, 4, 2, 4, 4, true);
  int ff, fr, tf, tr;
  char piece;
  EXPECT_FALSE(FindMoveBetween(start, 'W', two, ff, fr, tf, tr, piece));
  EXPECT_FALSE(FindMoveBetween(start, 'W', start, ff, fr, tf, tr, piece));
}

}  // namespace
