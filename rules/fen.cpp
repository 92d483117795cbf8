/*
 * Translates between FEN text and a board whose state digits carry the castling and en-passant
 * information. Reading goes field by field: the placement must be on the board first, because the
 * castling and en-passant readers check their claims against the pieces and then mark them. Each
 * reader stops at the first fault with a message in error. Writing derives the same two fields
 * back from the digits through CastlingRights and EnPassantFile.
 */
#include "rules/fen.h"

#include "rules/draws.h"

#include <sstream>
#include <vector>

namespace {

// Splits on any run of whitespace, so no field is ever empty and extra spaces do no harm.
std::vector<std::string> SplitFields(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::vector<std::string> fields;
  for (std::string f; in >> f;) fields.push_back(f);
  return fields;
}

bool ReadPlacement(const std::string& field, ChessBoard& board, std::string& error) {
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) board.At(f, r) = EmptySquare();
  int rank = 8, file = 1;
  for (char ch : field) {
    if (ch == '/') {
      // file is the next square to fill, so a full rank leaves it at 9. A slash after rank 1 is
      // refused too, which keeps rank from reaching 0.
      if (file != 9 || rank == 1) return error = "each rank must describe eight squares", false;
      --rank;
      file = 1;
    } else if (ch >= '1' && ch <= '8') {
      file += ch - '0';
      if (file > 9) return error = "a rank describes more than eight squares", false;
    } else {
      // Clearing bit 0x20 turns a lower-case letter into its capital; ch == upper below then means
      // White.
      const char upper = static_cast<char>(ch & ~0x20);
      if (std::string_view("PRNBQK").find(upper) == std::string_view::npos)
        return error = std::string("unknown piece letter '") + ch + "'", false;
      if (file > 8) return error = "a rank describes more than eight squares", false;
      // Every piece starts as '2'; the castling and en-passant readers change the digit where
      // their fields say so.
      board.At(file++, rank) = MakeSquare(ch == upper ? 'W' : 'B', upper, '2');
    }
  }
  if (rank != 1 || file != 9) return error = "the placement must describe eight ranks of eight squares", false;
  return true;
}

// A castling right keeps the king on file 5 and the rook in its corner unmoved.
bool ReadCastling(const std::string& field, ChessBoard& board, std::string& error) {
  if (field == "-") return true;
  std::string seen;
  for (char ch : field) {
    const size_t at = std::string_view("KQkq").find(ch);
    // A letter given twice is refused as well as an unknown one.
    if (at == std::string_view::npos || seen.find(ch) != std::string::npos)
      return error = "bad castling field '" + field + "'", false;
    seen += ch;
    const char colour = at < 2 ? 'W' : 'B';
    // The index in "KQkq" gives both: 'q' is at 3, so rank 8 and the corner on file 1.
    const int rank = at < 2 ? 1 : 8, corner = at % 2 == 0 ? 8 : 1;
    SquareCode& king = board.At(5, rank);
    SquareCode& rook = board.At(corner, rank);
    if (king.Colour() != colour || king.Piece() != 'K' || rook.Colour() != colour || rook.Piece() != 'R')
      return error = std::string("castling right '") + ch + "' without its king and rook in place", false;
    king.Text[2] = '1';
    rook.Text[2] = '1';
  }
  return true;
}

// The en-passant square lies behind the pawn that has just advanced two squares.
bool ReadEnPassant(const std::string& field, char side, ChessBoard& board, std::string& error) {
  if (field == "-") return true;
  // The target is the square jumped over: with White to move, "e6" means a black pawn on (5,5)
  // that came from (5,7), and both squares behind it must be empty.
  const int target = side == 'W' ? 6 : 3;
  if (field.size() != 2 || field[0] < 'a' || field[0] > 'h' || field[1] != '0' + target)
    return error = "bad en-passant field '" + field + "'", false;
  const int file = field[0] - 'a' + 1;
  const int pawnRank = side == 'W' ? 5 : 4, fromRank = side == 'W' ? 7 : 2;
  SquareCode& pawn = board.At(file, pawnRank);
  if (pawn.Colour() != (side == 'W' ? 'B' : 'W') || pawn.Piece() != 'P' || !board.At(file, target).Empty() ||
      !board.At(file, fromRank).Empty())
    return error = "en-passant field '" + field + "' without a pawn that has just advanced two squares", false;
  // Marked even if no pawn can take it; WriteFen then gives "-" for such a position, since
  // EnPassantFile tests the capture itself.
  pawn.Text[2] = '8';
  return true;
}

// One to six digits, so no sign or decimal point passes. The counters are only checked, as
// FenPosition has no place for them.
bool IsCounter(const std::string& s) {
  if (s.empty() || s.size() > 6) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

}  // namespace

bool ReadFen(std::string_view text, FenPosition& out, std::string& error) {
  const std::vector<std::string> fields = SplitFields(text);
  if (fields.size() < 2 || fields.size() > 6) return error = "a position needs two to six fields", false;
  // Filled in locally and copied to out at the end, so a failed read leaves the caller's position
  // as it was.
  FenPosition pos;
  if (!ReadPlacement(fields[0], pos.Board, error)) return false;
  if (fields[1] != "w" && fields[1] != "b") return error = "the active colour must be 'w' or 'b'", false;
  pos.SideToMove = fields[1] == "w" ? 'W' : 'B';
  if (fields.size() > 2 && !ReadCastling(fields[2], pos.Board, error)) return false;
  if (fields.size() > 3 && !ReadEnPassant(fields[3], pos.SideToMove, pos.Board, error)) return false;
  for (size_t i = 4; i < fields.size(); ++i)
    if (!IsCounter(fields[i])) return error = "bad move counter '" + fields[i] + "'", false;
  out = pos;
  return true;
}

std::string WriteFen(const ChessBoard& board, char sideToMove, int halfmoveClock, int fullmoveNumber) {
  std::string fen;
  for (int rank = 8; rank >= 1; --rank) {
    int empty = 0;
    for (int file = 1; file <= 8; ++file) {
      const SquareCode& s = board.At(file, rank);
      // A letter outside the six pieces is counted as an empty square, as KeyCode does, so that
      // each rank still adds up to eight.
      if (s.Empty() || std::string_view("PRNBQK").find(s.Piece()) == std::string_view::npos) {
        ++empty;
        continue;
      }
      // The run of empty squares must be written before the piece that ends it; a run reaching
      // file 8 is written after the loop.
      if (empty) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += s.Colour() == 'B' ? static_cast<char>(s.Piece() | 0x20) : s.Piece();
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (rank > 1) fen += '/';
  }
  fen += sideToMove == 'B' ? " b " : " w ";
  const unsigned rights = CastlingRights(board);
  std::string castling;
  if (rights & 1) castling += 'K';
  if (rights & 2) castling += 'Q';
  if (rights & 4) castling += 'k';
  if (rights & 8) castling += 'q';
  fen += castling.empty() ? "-" : castling;
  const int ep = EnPassantFile(board, sideToMove);
  // File 5 gives 'e'. The rank is the one the capturing pawn lands on, 6 for White and 3 for
  // Black.
  fen += ep ? " " + std::string(1, static_cast<char>('a' + ep - 1)) + (sideToMove == 'W' ? "6" : "3") : " -";
  fen += " " + std::to_string(halfmoveClock) + " " + std::to_string(fullmoveNumber);
  return fen;
}
