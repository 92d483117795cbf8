// Check detection. InCheck looks outwards from the king, which is much cheaper
// than visiting every enemy piece, and then marks CheckLines exactly as the
// piece-by-piece scan (InCheckByScan) would.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "rules/moves.h"
#include "rules/scan.h"

bool CheckLines[9][9];

namespace {

constexpr int kKnightJumps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int kNeighbours[8][2] = {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
constexpr int kStraight[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
// The scan's diagonal order matters: only the first one reaching a king is marked.
constexpr int kDiagonal[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

inline bool OnBoard(int f, int r) { return f >= 1 && f <= 8 && r >= 1 && r <= 8; }

inline bool IsKingOf(const SquareCode& s, char colour) { return s.Text[0] == colour && s.Text[1] == 'K'; }

// A piece of any colour other than the one examined counts as an attacker.
inline bool IsEnemy(const SquareCode& s, char colour) { return s.Text[0] != colour && s.Text[0] != ' '; }

// Walks from (f, r) along (df, dr) over empty squares; true when the first
// piece met is a king of colour, and then marks (f, r) and the walked squares.
bool RayReachesKing(const ChessBoard& board, int f, int r, int df, int dr, char colour) {
  int x = f + df, y = r + dr;
  while (OnBoard(x, y) && board.At(x, y).Empty()) x += df, y += dr;
  if (!OnBoard(x, y) || !IsKingOf(board.At(x, y), colour)) return false;
  for (int a = f, b = r; a != x || b != y; a += df, b += dr) CheckLines[a][b] = true;
  return true;
}

// True when one of the given jumps from (f, r) lands on a king of colour.
bool JumpReachesKing(const ChessBoard& board, int f, int r, const int (*jumps)[2], int count, char colour) {
  for (int i = 0; i < count; ++i) {
    int x = f + jumps[i][0], y = r + jumps[i][1];
    if (OnBoard(x, y) && IsKingOf(board.At(x, y), colour)) return true;
  }
  return false;
}

// The piece at (f, r) examined as a rook; every direction is walked, as a rook
// may see two kings of the same colour on a hand-edited board.
bool RookReachesKing(const ChessBoard& board, int f, int r, char colour) {
  bool found = false;
  for (const auto& d : kStraight) found |= RayReachesKing(board, f, r, d[0], d[1], colour);
  return found;
}

bool BishopReachesKing(const ChessBoard& board, int f, int r, char colour) {
  for (const auto& d : kDiagonal)
    if (RayReachesKing(board, f, r, d[0], d[1], colour)) return true;
  return false;
}

}  // namespace

bool InCheckByScan(const ChessBoard& board, char colour) {
  std::memset(CheckLines, 0, sizeof CheckLines);
  bool found = false;
  const int d = colour == 'W' ? -1 : 1;
  const int pawnHits[2][2] = {{-1, d}, {1, d}};
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) {
      const SquareCode& s = board.At(f, r);
      if (!IsEnemy(s, colour)) continue;
      bool hit = false;
      switch (s.Piece()) {
        case 'P': hit = JumpReachesKing(board, f, r, pawnHits, 2, colour); break;
        case 'N': hit = JumpReachesKing(board, f, r, kKnightJumps, 8, colour); break;
        case 'K': hit = JumpReachesKing(board, f, r, kNeighbours, 8, colour); break;
        case 'R':
          if (!found) found |= RookReachesKing(board, f, r, colour);
          break;
        case 'B':
          if (!found) found |= BishopReachesKing(board, f, r, colour);
          break;
        case 'Q':
          if (!found) found |= RookReachesKing(board, f, r, colour) || BishopReachesKing(board, f, r, colour);
          break;
        default: break;
      }
      if (hit) {
        found = true;
        CheckLines[f][r] = true;
      }
    }
  return found;
}

namespace {

// The fast test works on the board as 81 four-byte words, index file * 9 + rank.
inline uint32_t Word(const ChessBoard& board, int index) {
  uint32_t w;
  std::memcpy(&w, reinterpret_cast<const char*>(board.Squares) + index * sizeof(SquareCode), sizeof w);
  return w;
}

static_assert(sizeof(SquareCode) == 4, "a square must be four bytes for the fast check test");

constexpr uint32_t Pack(char a, char b, char c, uint8_t length) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(length) << 24;
}
// Empty: two spaces, length 2 (the third byte is not part of the text).
constexpr uint32_t kTextMask = 0xFF00FFFFu;
constexpr uint32_t kEmptyWord = Pack(' ', ' ', 0, 2);

inline bool WordEmpty(uint32_t w) { return (w & kTextMask) == kEmptyWord; }
inline char WordColour(uint32_t w) { return char(w & 0xFF); }
inline char WordPiece(uint32_t w) { return char((w >> 8) & 0xFF); }

// For every square: where knights, neighbours and attacking pawns stand, and
// the eight lines walked outwards (four straight, then the four diagonals).
struct AttackTables {
  uint8_t KnightCount[81], Knight[81][8];
  uint8_t NeighbourCount[81], Neighbour[81][8];
  uint8_t PawnCount[2][81], Pawn[2][81][2];  // [0]: black pawns attacking a white king
  uint8_t RayLength[81][8], Ray[81][8][7];
};

const AttackTables& Tables() {
  static const AttackTables t = [] {
    AttackTables a{};
    const int lines[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (int f = 1; f <= 8; ++f)
      for (int r = 1; r <= 8; ++r) {
        const int i = f * 9 + r;
        for (const auto& j : kKnightJumps)
          if (OnBoard(f + j[0], r + j[1])) a.Knight[i][a.KnightCount[i]++] = uint8_t((f + j[0]) * 9 + r + j[1]);
        for (const auto& j : kNeighbours)
          if (OnBoard(f + j[0], r + j[1])) a.Neighbour[i][a.NeighbourCount[i]++] = uint8_t((f + j[0]) * 9 + r + j[1]);
        for (int side = 0; side < 2; ++side)
          for (int df : {-1, 1}) {
            const int y = r + (side == 0 ? 1 : -1);
            if (OnBoard(f + df, y)) a.Pawn[side][i][a.PawnCount[side][i]++] = uint8_t((f + df) * 9 + y);
          }
        for (int d = 0; d < 8; ++d)
          for (int x = f + lines[d][0], y = r + lines[d][1]; OnBoard(x, y); x += lines[d][0], y += lines[d][1])
            a.Ray[i][d][a.RayLength[i][d]++] = uint8_t(x * 9 + y);
      }
    return a;
  }();
  return t;
}

// Finds the one king of colour; returns how many there are. Two files at a
// time are compared and narrowed to one byte per square, so the whole board
// becomes one 64-bit mask, bit (file - 1) * 8 + rank - 1.
int FindKing(const ChessBoard& board, char colour, int& king) {
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(int(rules_scan::kColourPieceMask));
  const __m128i want = _mm_set1_epi32(int(rules_scan::Pack(colour, 'K', 0, 0)));
  auto half = [&](int file, int offset) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rules_scan::FileStart(board, file) + offset));
    return _mm_cmpeq_epi32(_mm_and_si128(w, mask), want);
  };
  uint64_t bits = 0;
  for (int f = 1; f <= 8; f += 2) {
    const __m128i a = _mm_packs_epi32(half(f, 0), half(f, 16));
    const __m128i b = _mm_packs_epi32(half(f + 1, 0), half(f + 1, 16));
    bits |= uint64_t(unsigned(_mm_movemask_epi8(_mm_packs_epi16(a, b)))) << (8 * (f - 1));
  }
  if (bits == 0) return 0;
  const int last = 63 - __builtin_clzll(bits);
  king = (last / 8 + 1) * 9 + last % 8 + 1;
  return (bits & (bits - 1)) ? 2 : 1;
#else
  int kings = 0;
  for (int f = 1; f <= 8; ++f)
    if (const unsigned bits = rules_scan::PieceMatches(board, f, colour, 'K')) {
      kings += (bits & (bits - 1)) ? 2 : 1;
      king = f * 9 + 1 + __builtin_ctz(bits);
    }
  return kings;
#endif
}

// Five 16-byte stores and one byte: a plain memset of the 81 flags becomes a
// string instruction whose start-up cost dominated the whole check test.
inline void ClearCheckLines() {
#if defined(__SSE2__)
  char* p = reinterpret_cast<char*>(&CheckLines[0][0]);
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 5; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * i), zero);
  p[80] = 0;
#else
  std::memset(CheckLines, 0, sizeof CheckLines);
#endif
}

static_assert(sizeof CheckLines == 81, "the flags are cleared as five 16-byte blocks and one byte");

}  // namespace

bool InCheck(const ChessBoard& board, char colour) {
  if (colour != 'W' && colour != 'B') return InCheckByScan(board, colour);
  int king = 0;
  const int kings = FindKing(board, colour, king);
  if (kings > 1) return InCheckByScan(board, colour);
  ClearCheckLines();
  if (kings == 0) return false;
  const AttackTables& t = Tables();
  bool* lines = &CheckLines[0][0];
  auto enemy = [colour](uint32_t w) { return WordColour(w) != colour && WordColour(w) != ' '; };

  // Pawns, knights and kings are marked whenever they attack; the scan
  // examines them regardless of what it found before. Scan order is index order.
  int firstNonSlider = 1 << 30;
  auto jumpers = [&](const uint8_t* squares, int count, char piece) {
    // Most calls find no such piece at all; that is asked without branching.
    bool seen = false;
    for (int i = 0; i < count; ++i) seen |= WordPiece(Word(board, squares[i])) == piece;
    if (!seen) return;
    for (int i = 0; i < count; ++i) {
      const uint32_t w = Word(board, squares[i]);
      if (WordPiece(w) == piece && enemy(w)) {
        lines[squares[i]] = true;
        firstNonSlider = std::min<int>(firstNonSlider, squares[i]);
      }
    }
  };
  const int side = colour == 'W' ? 0 : 1;
  jumpers(t.Pawn[side][king], t.PawnCount[side][king], 'P');
  jumpers(t.Knight[king], t.KnightCount[king], 'N');
  jumpers(t.Neighbour[king], t.NeighbourCount[king], 'K');

  // A slider marks its line only when no attacker comes before it in the
  // scan, since the scan stops examining sliders once something was found.
  int firstSlider = 1 << 30, sliderRay = 0, sliderLength = 0;
  for (int d = 0; d < 8; ++d) {
    const uint8_t* ray = t.Ray[king][d];
    const int length = t.RayLength[king][d];
    int k = 0;
    uint32_t w = 0;
    while (k < length && WordEmpty(w = Word(board, ray[k]))) ++k;
    if (k == length || !enemy(w)) continue;
    const char piece = WordPiece(w);
    if ((piece == 'Q' || piece == (d < 4 ? 'R' : 'B')) && ray[k] < firstSlider) {
      firstSlider = ray[k];
      sliderRay = d;
      sliderLength = k + 1;
    }
  }
  if (firstSlider < firstNonSlider)
    for (int k = 0; k < sliderLength; ++k) lines[t.Ray[king][sliderRay][k]] = true;
  return firstSlider != (1 << 30) || firstNonSlider != (1 << 30);
}
