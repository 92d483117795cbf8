// Check detection. InCheck looks outwards from the king, which is much cheaper
// than visiting every enemy piece, and then marks CheckLines exactly as the
// piece-by-piece scan (InCheckByScan) would.
#include <cstring>

#include "rules/moves.h"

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

// Scan order index: file by file, rank by rank within a file.
inline int ScanIndex(int f, int r) { return f * 9 + r; }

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

// Finds the one king of colour; returns how many there are (stops counting at 2).
int FindKing(const ChessBoard& board, char colour, int& kf, int& kr) {
  int kings = 0;
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r)
      if (IsKingOf(board.At(f, r), colour)) {
        if (++kings > 1) return kings;
        kf = f;
        kr = r;
      }
  return kings;
}

// True when the enemy piece at (x, y) is of kind a or b.
inline bool EnemyOfKind(const ChessBoard& board, int x, int y, char colour, char a, char b) {
  const SquareCode& s = board.At(x, y);
  return IsEnemy(s, colour) && (s.Text[1] == a || s.Text[1] == b);
}

}  // namespace

bool InCheck(const ChessBoard& board, char colour) {
  if (colour != 'W' && colour != 'B') return InCheckByScan(board, colour);
  int kf = 0, kr = 0;
  const int kings = FindKing(board, colour, kf, kr);
  if (kings > 1) return InCheckByScan(board, colour);
  std::memset(CheckLines, 0, sizeof CheckLines);
  if (kings == 0) return false;

  // Pawns, knights and kings are marked whenever they attack; the scan
  // examines them regardless of what it found before.
  int firstNonSlider = 1 << 30;
  auto jumpers = [&](const int (*jumps)[2], int count, char piece) {
    for (int i = 0; i < count; ++i) {
      int x = kf + jumps[i][0], y = kr + jumps[i][1];
      if (OnBoard(x, y) && EnemyOfKind(board, x, y, colour, piece, piece)) {
        CheckLines[x][y] = true;
        if (ScanIndex(x, y) < firstNonSlider) firstNonSlider = ScanIndex(x, y);
      }
    }
  };
  const int pawnRank = colour == 'W' ? 1 : -1;  // attacking pawns stand on this side
  const int pawnSpots[2][2] = {{-1, pawnRank}, {1, pawnRank}};
  jumpers(pawnSpots, 2, 'P');
  jumpers(kKnightJumps, 8, 'N');
  jumpers(kNeighbours, 8, 'K');

  // A slider marks its line only when no attacker comes before it in the
  // scan, since the scan stops examining sliders once something was found.
  int firstSlider = 1 << 30, sx = 0, sy = 0, sdf = 0, sdr = 0;
  auto sliders = [&](const int (*dirs)[2], char a, char b) {
    for (int i = 0; i < 4; ++i) {
      int x = kf + dirs[i][0], y = kr + dirs[i][1];
      while (OnBoard(x, y) && board.At(x, y).Empty()) x += dirs[i][0], y += dirs[i][1];
      if (OnBoard(x, y) && EnemyOfKind(board, x, y, colour, a, b) && ScanIndex(x, y) < firstSlider) {
        firstSlider = ScanIndex(x, y);
        sx = x, sy = y, sdf = -dirs[i][0], sdr = -dirs[i][1];
      }
    }
  };
  sliders(kStraight, 'R', 'Q');
  sliders(kDiagonal, 'B', 'Q');

  if (firstSlider < firstNonSlider)
    for (int a = sx, b = sy; a != kf || b != kr; a += sdf, b += sdr) CheckLines[a][b] = true;
  return firstSlider != (1 << 30) || firstNonSlider != (1 << 30);
}
