/*
 * Generates legal moves by passing a table of empty-board destinations through ValidateMove, and
 * counts the tree of positions they lead to. CollectMoves fills a fixed list; Count plays each
 * entry on a copy of the board and recurses for the other side until CountLeaf tallies the
 * position at depth 0. Checks, mates and stalemates are tallied at leaves alone, so a line that
 * ends in mate sooner adds nothing, not even a node. The public functions take a const board and
 * search on copies, leaving the caller's position as it was.
 */
#include "rules/perft.h"

#include <array>

#include "rules/moves.h"
#include "rules/scan.h"

namespace {

// Squares a piece could ever reach from each square, so that the search need
// not ask ValidateMove about pairs it must refuse on shape alone.
struct Reach {
  uint8_t Count[7][65];
  // The longest list is a queen's from a centre square, 14 straight and 13 diagonal squares, so 28
  // entries hold any of them.
  uint8_t Target[7][65][28];  // square index (file - 1) * 8 + (rank - 1)
};

enum Kind { kWhitePawn, kBlackPawn, kKnight, kBishop, kRook, kQueen, kKing };

int KindOf(const SquareCode& s) {
  switch (s.Piece()) {
    case 'P': return s.Colour() == 'W' ? kWhitePawn : kBlackPawn;
    case 'N': return kKnight;
    case 'B': return kBishop;
    case 'R': return kRook;
    case 'Q': return kQueen;
    case 'K': return kKing;
    default: return -1;
  }
}

bool Reaches(int kind, int f, int r, int x, int y) {
  const int df = x > f ? x - f : f - x, dr = y > r ? y - r : r - y;
  if (df == 0 && dr == 0) return false;
  switch (kind) {
    // The step to a neighbouring file stands for captures, en passant included, whatever the board
    // holds: e2 lists d3, e3, f3 and e4.
    case kWhitePawn: return (df <= 1 && y == r + 1) || (df == 0 && r == 2 && y == 4);
    case kBlackPawn: return (df <= 1 && y == r - 1) || (df == 0 && r == 7 && y == 5);
    case kKnight: return (df == 1 && dr == 2) || (df == 2 && dr == 1);
    case kBishop: return df == dr;
    case kRook: return df == 0 || dr == 0;
    case kQueen: return df == dr || df == 0 || dr == 0;
    // Castling is listed as the king's two-file step from e1 or e8, ending on the c or g file.
    case kKing: return (df <= 1 && dr <= 1) || (f == 5 && y == r && (r == 1 || r == 8) && df == 2);
    default: return false;
  }
}

const Reach& ReachTable() {
  static const Reach table = [] {
    Reach t{};
    for (int kind = 0; kind < 7; ++kind)
      for (int f = 1; f <= 8; ++f)
        for (int r = 1; r <= 8; ++r) {
          const int from = (f - 1) * 8 + (r - 1);
          for (int x = 1; x <= 8; ++x)
            for (int y = 1; y <= 8; ++y)
              if (Reaches(kind, f, r, x, y)) t.Target[kind][from][t.Count[kind][from]++] = static_cast<uint8_t>((x - 1) * 8 + (y - 1));
        }
    return t;
  }();
  return table;
}

// Enough for any board, however many pieces a hand-made position holds: no
// piece reaches more than 28 squares, and a pawn's at most three promotions
// make twelve moves with every piece apart.
constexpr int kMaxMoves = 64 * 28;
struct Pair {
  uint8_t FromFile, FromRank, ToFile, ToRank;
  char Promotion;  // 'Q', 'R', 'B', 'N' for a pawn reaching its last rank, else 0
};
using MoveList = std::array<Pair, kMaxMoves>;

constexpr char kPromotionPieces[] = {'Q', 'R', 'B', 'N'};

// The legal moves of side; a promotion is one move per piece it may make
// when promotions is set, else one move for its pair of squares.
int CollectMoves(ChessBoard& board, char side, MoveList& out, bool promotions) {
  const Reach& reach = ReachTable();
  int n = 0;
  for (int f = 1; f <= 8; ++f)
    for (unsigned bits = rules_scan::ColourMatches(board, f, side); bits; bits &= bits - 1) {
      // The lowest set bit gives the next rank, and the loop then clears it: bits 0b01000010 yield
      // ranks 2 and 7.
      const int r = __builtin_ctz(bits) + 1;
      const SquareCode& s = board.At(f, r);
      const int kind = KindOf(s);
      // Without this skip, a kind of -1 would index before the start of the table.
      if (kind < 0) continue;
      const int from = (f - 1) * 8 + (r - 1);
      for (int i = 0; i < reach.Count[kind][from]; ++i) {
        const int to = reach.Target[kind][from][i], x = to / 8 + 1, y = to % 8 + 1;
        if (!ValidateMove(board, f, r, x, y, false)) continue;
        const bool promotes = promotions && IsPromotionMove(board, f, r, x, y);
        // A move that does not promote leaves after one entry with Promotion 0; a promotion stays
        // for all four pieces.
        for (char piece : kPromotionPieces) {
          out[n++] = Pair{uint8_t(f), uint8_t(r), uint8_t(x), uint8_t(y), promotes ? piece : '\0'};
          if (!promotes) break;
        }
      }
    }
  return n;
}

void CountLeaf(const ChessBoard& board, char side, PerftCounts& counts) {
  ++counts.Nodes;
  if (InCheck(board, side)) {
    ++counts.Checks;
    if (IsCheckmate(board, side)) ++counts.Mates;
  } else if (IsStalemate(board, side)) {
    ++counts.Stalemates;
  }
}

void Count(ChessBoard& board, char side, int depth, PerftCounts& counts) {
  if (depth <= 0) return CountLeaf(board, side, counts);
  // Each level of the recursion keeps its own list of 1792 five-byte entries on the stack, and
  // only the first n are filled.
  MoveList moves;
  const int n = CollectMoves(board, side, moves, true);
  const char other = side == 'W' ? 'B' : 'W';
  for (int i = 0; i < n; ++i) {
    // No move is taken back, so each one gets a fresh copy and its siblings start from the same
    // position.
    ChessBoard child = board;
    const Pair& m = moves[i];
    ValidateMove(child, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, m.Promotion ? m.Promotion : 'Q');
    Count(child, other, depth - 1, counts);
  }
}

std::vector<PerftMove> MovesOf(const ChessBoard& board, char side, bool promotions) {
  ChessBoard work = board;
  MoveList moves;
  const int n = CollectMoves(work, side, moves, promotions);
  std::vector<PerftMove> out;
  for (int i = 0; i < n; ++i)
    out.push_back({moves[i].FromFile, moves[i].FromRank, moves[i].ToFile, moves[i].ToRank, moves[i].Promotion});
  return out;
}

}  // namespace

std::vector<PerftMove> LegalMoves(const ChessBoard& board, char side) { return MovesOf(board, side, false); }

PerftCounts Perft(const ChessBoard& board, char side, int depth) {
  PerftCounts counts;
  ChessBoard work = board;
  Count(work, side, depth, counts);
  return counts;
}

std::vector<PerftDivideLine> PerftDivide(const ChessBoard& board, char side, int depth) {
  std::vector<PerftDivideLine> lines;
  // Promotions are split by piece here as in Count, so for a depth of at least 1 the lines add up
  // to Perft's totals.
  for (const PerftMove& m : MovesOf(board, side, true)) {
    ChessBoard child = board;
    ValidateMove(child, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, m.Promotion ? m.Promotion : 'Q');
    lines.push_back({m, Perft(child, side == 'W' ? 'B' : 'W', depth - 1)});
  }
  return lines;
}

std::string MoveText(const PerftMove& move) {
  std::string text{static_cast<char>('a' + move.FromFile - 1), static_cast<char>('0' + move.FromRank),
                   static_cast<char>('a' + move.ToFile - 1), static_cast<char>('0' + move.ToRank)};
  if (move.Promotion) text += static_cast<char>(move.Promotion - 'A' + 'a');
  return text;
}
