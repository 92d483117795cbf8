// The draw claimed with the move that brings it, against a table of
// positions: each case plays its moves from a FEN position, keeping the
// positions since the last capture or pawn move as a game's history keeps
// them, and asks what the next move may claim.
#include "rules/claim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/draws.h"
#include "rules/moves.h"
#include "rules_util.h"

namespace {

struct ClaimCase {
  const char* Name;
  const char* Fen;
  int HalfmoveClock;  // plies without a capture or pawn move before the FEN position
  std::vector<std::string> Played;
  const char* Move;   // the move about to be made: "e2e4", "e7e8n"
  MoveClaim Claim;
};

const std::vector<std::string> kKnights = {"g1f3", "g8f6", "f3g1", "f6g8"};
const char* const kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// moves repeated times, without its last lastDropped moves.
std::vector<std::string> Dance(const std::vector<std::string>& moves, int times, size_t lastDropped = 0) {
  std::vector<std::string> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), moves.begin(), moves.end());
  out.resize(out.size() - lastDropped);
  return out;
}

std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// Black's knight on g8 and white's on b1 step out and back.
const std::vector<std::string> kShuffle = {"b1c3", "g8h6", "c3b1", "h6g8"};

const std::vector<ClaimCase> kCases = {
    // The start stood after the first dance too: ...Ng8 would give it a third time.
    {"ThirdTimeOfTheStart", kStart, 0, Dance(kKnights, 2, 1), "f6g8", MoveClaim::Repetition},
    {"SecondTimeOfTheStart", kStart, 0, Dance(kKnights, 1, 1), "f6g8", MoveClaim::None},
    // Another move at the same moment repeats nothing.
    {"AnotherMoveAtTheThirdChance", kStart, 0, Dance(kKnights, 2, 1), "f6h5", MoveClaim::None},
    // The fifth time ends the game at once: nothing to claim.
    {"FifthTimeDrawsByItself", kStart, 0, Dance(kKnights, 4, 1), "f6g8", MoveClaim::None},
    {"FourthTimeStillAClaim", kStart, 0, Dance(kKnights, 3, 1), "f6g8", MoveClaim::Repetition},
    // The same placement with the other side to move is another position.
    {"OtherSideToMove", kStart, 0, Dance(kKnights, 2, 2), "f3g1", MoveClaim::None},
    // The queen-side rooks leave and come back: their rights are gone, so
    // the placement of the start is a new position, which counts from then.
    {"LostCastlingRightsCountAnew", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0,
     Dance({"a1b1", "a8b8", "b1a1", "b8a8"}, 2, 1), "b8a8", MoveClaim::None},
    {"LostCastlingRightsThirdTime", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 0,
     Dance({"a1b1", "a8b8", "b1a1", "b8a8"}, 3, 1), "b8a8", MoveClaim::Repetition},
    // After ...f7-f5 the pawn on e5 could take en passant but for the bishop
    // on b8 pinning it to its king on g3: no capture is possible, so the
    // position after the double step is the same position as after every
    // shuffle, and ...Ng8 brings the third. A count that takes the double
    // step's en-passant square whenever a pawn stands beside it sees two.
    {"PinnedEnPassantCountsAsTheSame", "1b4nk/5p2/8/4P3/8/6K1/8/1N6 b - - 0 1", 0,
     Then({"f7f5"}, Dance(kShuffle, 2, 1)), "h6g8", MoveClaim::Repetition},
    // The same with a pin along the rank: taking c5 en passant would leave
    // the king on a5 open to the rook on h5.
    {"RankPinnedEnPassantCountsAsTheSame", "6nk/2p5/8/KP5r/8/8/8/1N6 b - - 0 1", 0,
     Then({"c7c5"}, Dance(kShuffle, 2, 1)), "h6g8", MoveClaim::Repetition},
    // With the king on g2 nothing pins e5: exf6 was possible after ...f5, so
    // that position was another one, and the shuffles make only two.
    {"LegalEnPassantMakesANewPosition", "1b4nk/5p2/8/4P3/8/8/6K1/1N6 b - - 0 1", 0,
     Then({"f7f5"}, Dance(kShuffle, 2, 1)), "h6g8", MoveClaim::None},
    {"LegalEnPassantThenThreeShuffles", "1b4nk/5p2/8/4P3/8/8/6K1/1N6 b - - 0 1", 0,
     Then({"f7f5"}, Dance(kShuffle, 3, 1)), "h6g8", MoveClaim::Repetition},
    // The fiftieth move by each side without a capture or a pawn move.
    {"FiftiethMove", "4k3/8/8/8/8/8/4P3/R3K3 w - - 99 80", 99, {}, "a1a7", MoveClaim::FiftyMoves},
    {"FortyNinthAndAHalf", "4k3/8/8/8/8/8/4P3/R3K3 w - - 98 80", 98, {}, "a1a7", MoveClaim::None},
    {"FiftiethWithCheck", "4k3/8/8/8/8/8/4P3/R3K3 w - - 99 80", 99, {}, "a1a8", MoveClaim::FiftyMoves},
    {"FiftiethIsAPawnMove", "4k3/8/8/8/8/8/4P3/R3K3 w - - 99 80", 99, {}, "e2e3", MoveClaim::None},
    {"FiftiethIsACapture", "r3k3/8/8/8/8/8/4P3/R3K3 w - - 99 80", 99, {}, "a1a8", MoveClaim::None},
    // A mate or a stalemate on the fiftieth move ends the game on the board.
    {"FiftiethMates", "k7/8/1K6/8/8/8/8/7R w - - 99 80", 99, {}, "h1h8", MoveClaim::None},
    {"FiftiethStalemates", "7k/5K2/8/8/8/8/8/6Q1 w - - 99 80", 99, {}, "g1g6", MoveClaim::None},
    // The 75th move by each side draws by itself.
    {"SeventyFifthDrawsByItself", "4k3/8/8/8/8/8/4P3/R3K3 w - - 149 100", 149, {}, "a1a7", MoveClaim::None},
    // Both at once: the repetition is named.
    {"RepetitionOnTheFiftieth", "4k1n1/8/8/8/8/8/8/4K1N1 w - - 92 80", 92, Dance(kKnights, 2, 1), "f6g8",
     MoveClaim::Repetition},
    {"IllegalMove", kStart, 0, Dance(kKnights, 2, 1), "f6f4", MoveClaim::None},
    {"NotThePlayersPiece", kStart, 0, Dance(kKnights, 2, 1), "g1f3", MoveClaim::None},
};

class ClaimWithTheMove : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(ClaimWithTheMove, AsTheLawsWriteIt) {
  const ClaimCase& c = GetParam();
  FenPosition pos = Position(c.Fen);
  char side = pos.SideToMove;
  std::vector<uint64_t> positions{PositionHash(pos.Board, side)};
  int clock = c.HalfmoveClock;
  for (const std::string& m : c.Played) {
    const Sq from = ParseSq(m.substr(0, 2)), to = ParseSq(m.substr(2, 2));
    const bool resets = ResetsHalfmoveClock(pos.Board, from.File, from.Rank, to.File, to.Rank);
    ASSERT_TRUE(ValidateMove(pos.Board, from.File, from.Rank, to.File, to.Rank, true)) << m;
    side = side == 'W' ? 'B' : 'W';
    if (resets) positions.clear(), clock = 0;
    else ++clock;
    positions.push_back(PositionHash(pos.Board, side));
  }
  const std::string m = c.Move;
  const Sq from = ParseSq(m.substr(0, 2)), to = ParseSq(m.substr(2, 2));
  const char promo = m.size() > 4 ? static_cast<char>(m[4] & ~0x20) : 'Q';
  const ChessBoard before = pos.Board;
  EXPECT_EQ(ClaimWithMove(pos.Board, from.File, from.Rank, to.File, to.Rank, promo, positions, clock), c.Claim);
  EXPECT_EQ(pos.Board, before) << "the board is only looked at";
}

INSTANTIATE_TEST_SUITE_P(Rules, ClaimWithTheMove, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
