// Checkmate and stalemate: both look for one legal move of the side examined,
// trying candidate moves with ValidateMove in test mode on a private copy.
#include <cstring>

#include "rules/moves.h"
#include "rules/scan.h"

namespace {

inline bool OnBoard(int f, int r) { return f >= 1 && f <= 8 && r >= 1 && r <= 8; }

struct Step {
  int df, dr;
};

constexpr Step kMateKing[8] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0}, {0, -1}, {0, 1}};
constexpr Step kMateKnight[8] = {{2, 1}, {-2, 1}, {2, -1}, {-2, -1}, {1, 2}, {-1, 2}, {1, -2}, {-1, -2}};
constexpr Step kDiagonals[4] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
constexpr Step kLines[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

constexpr Step kStaleKing[8] = {{1, 1}, {0, 1}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {-1, 0}, {0, -1}};
constexpr Step kStaleKnight[8] = {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}, {2, 1}, {-2, 1}, {2, -1}, {-2, -1}};
constexpr Step kStaleDiagonals[4] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

// True when one of the steps from (f, r) is a legal move.
bool AnyStepLegal(ChessBoard& work, int f, int r, const Step* steps, int count) {
  for (int i = 0; i < count; ++i)
    if (ValidateMove(work, f, r, f + steps[i].df, r + steps[i].dr, false)) return true;
  return false;
}

// A slider ends a check only on the checking lines, so only marked squares
// out to the edge are tried.
bool AnyMarkedSlideLegal(ChessBoard& work, int f, int r, const Step* dirs, const bool (*marked)[9]) {
  for (int i = 0; i < 4; ++i)
    for (int x = f + dirs[i].df, y = r + dirs[i].dr; OnBoard(x, y); x += dirs[i].df, y += dirs[i].dr)
      if (marked[x][y] && ValidateMove(work, f, r, x, y, false)) return true;
  return false;
}

// Every square out to the edge; beyond the first piece met ValidateMove
// refuses on the path alone, so the walk ends there with the same answer.
bool AnySlideLegal(ChessBoard& work, int f, int r, const Step* dirs, char colour) {
  for (int i = 0; i < 4; ++i) {
    int x = f + dirs[i].df, y = r + dirs[i].dr;
    if (!OnBoard(x, y) || work.At(x, y).Colour() == colour) continue;
    for (; OnBoard(x, y); x += dirs[i].df, y += dirs[i].dr) {
      if (ValidateMove(work, f, r, x, y, false)) return true;
      if (!work.At(x, y).Empty()) break;
    }
  }
  return false;
}

// KingStepBlocked on a board the caller owns: the step is made, tested and undone.
bool KingStepBlockedInPlace(ChessBoard& work, int kf, int kr, int tf, int tr, char colour) {
  if (!OnBoard(kf, kr) || !OnBoard(tf, tr) || work.At(tf, tr).Colour() == colour) return true;
  const SquareCode king = work.At(kf, kr), target = work.At(tf, tr);
  work.At(tf, tr) = king;
  work.At(kf, kr) = EmptySquare();
  const bool attacked = InCheck(work, colour);
  work.At(kf, kr) = king;
  work.At(tf, tr) = target;
  return attacked;
}

bool StalemateCandidateLegal(ChessBoard& work, int f, int r, char colour) {
  const int forward = colour == 'W' ? 1 : -1;
  switch (work.At(f, r).Piece()) {
    case 'P': {
      const Step pawn[3] = {{0, forward}, {1, forward}, {-1, forward}};
      return AnyStepLegal(work, f, r, pawn, 3);
    }
    case 'N': return AnyStepLegal(work, f, r, kStaleKnight, 8);
    case 'B': return AnySlideLegal(work, f, r, kStaleDiagonals, colour);
    case 'R': return AnySlideLegal(work, f, r, kLines, colour);
    case 'Q': return AnySlideLegal(work, f, r, kStaleDiagonals, colour) || AnySlideLegal(work, f, r, kLines, colour);
    default: return false;
  }
}

}  // namespace

bool KingStepBlocked(const ChessBoard& board, int kingFile, int kingRank, int toFile, int toRank, char colour) {
  if (!OnBoard(kingFile, kingRank) || !OnBoard(toFile, toRank) || board.At(toFile, toRank).Colour() == colour)
    return true;
  ChessBoard work = board;
  return KingStepBlockedInPlace(work, kingFile, kingRank, toFile, toRank, colour);
}

bool IsCheckmate(const ChessBoard& board, char colour) {
  if (!InCheck(board, colour)) return false;
  // The trials below rewrite CheckLines; the candidates are the lines of this check.
  bool marked[9][9];
  std::memcpy(marked, CheckLines, sizeof marked);
  ChessBoard work = board;
  const int forward = colour == 'W' ? 1 : -1;
  const Step pawn[4] = {{0, forward}, {0, 2 * forward}, {-1, forward}, {1, forward}};
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) {
      if (work.At(f, r).Colour() != colour) continue;
      bool escape = false;
      switch (work.At(f, r).Piece()) {
        case 'P': escape = AnyStepLegal(work, f, r, pawn, 4); break;
        case 'K': escape = AnyStepLegal(work, f, r, kMateKing, 8); break;
        case 'N': escape = AnyStepLegal(work, f, r, kMateKnight, 8); break;
        case 'B': escape = AnyMarkedSlideLegal(work, f, r, kDiagonals, marked); break;
        case 'R': escape = AnyMarkedSlideLegal(work, f, r, kLines, marked); break;
        case 'Q':
          escape = AnyMarkedSlideLegal(work, f, r, kDiagonals, marked) || AnyMarkedSlideLegal(work, f, r, kLines, marked);
          break;
        default: break;
      }
      if (escape) return false;
    }
  return true;
}

bool IsStalemate(const ChessBoard& board, char colour) {
  if (InCheck(board, colour)) return false;
  ChessBoard work = board;
  for (int f = 1; f <= 8; ++f)
    for (unsigned bits = rules_scan::PieceMatches(work, f, colour, 'K'); bits; bits &= bits - 1) {
      const int r = __builtin_ctz(bits) + 1;
      for (const Step& st : kStaleKing)
        if (!KingStepBlockedInPlace(work, f, r, f + st.df, r + st.dr, colour)) return false;
    }
  for (int f = 1; f <= 8; ++f)
    for (unsigned bits = rules_scan::ColourMatches(work, f, colour); bits; bits &= bits - 1)
      if (StalemateCandidateLegal(work, f, __builtin_ctz(bits) + 1, colour)) return false;
  return true;
}
