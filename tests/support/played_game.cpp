/*
 * Builds games for tests by applying moves to three things that must agree: the live board, the
 * game record and the history. Both ways of starting a game fill the record first and derive the
 * history from it. Named and random moves then go through the same Commit step, which advances all
 * three together.
 */
#include "played_game.h"

#include "rules/draws.h"
#include "rules/fen.h"
#include "rules/moves.h"
#include "rules/perft.h"

namespace {

char SideToMove(const PlayedGame& g) { return g.Record.MoveNumber % 2 ? 'B' : 'W'; }

bool Commit(PlayedGame& g, const HistoryMove& m, int32_t stamp) {
  // The side is read before MoveNumber goes up, because its parity decides the turn: 0 is White's,
  // 1 is Black's.
  const char side = SideToMove(g);
  if (g.Board.At(m.FromFile, m.FromRank).Colour() != side) return false;
  // ValidateMove, called with true, plays the move on g.Board, while the promotion test and the
  // history need the position before it.
  const ChessBoard before = g.Board;
  if (!ValidateMove(g.Board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, m.Promotion ? m.Promotion : 'Q'))
    return false;
  HistoryMove stored = m;
  if (IsPromotionMove(before, m.FromFile, m.FromRank, m.ToFile, m.ToRank) && !stored.Promotion)
    stored.Promotion = 'Q';
  ++g.Record.MoveNumber;
  g.Record.Board = PackBoard(g.Board);
  // Stamp 0 means one past the last move's stamp: after 100 comes 101.
  AddHistoryMove(g.History, before, stored, side, g.Board, stamp ? stamp : g.History.LastMoveStamp + 1);
  return true;
}

}  // namespace

PlayedGame StartPlayedGame(int16_t white, int16_t black, int32_t stamp) {
  PlayedGame g;
  SetupBoard(g.Board);
  g.Record.Board = PackBoard(g.Board);
  g.Record.WhitePlayer = white;
  g.Record.BlackPlayer = black;
  g.Record.CreatedStamp = stamp;
  g.History = HistoryFromRecord(g.Record, stamp);
  return g;
}

PlayedGame SetUpPlayedGame(const std::string& fen, int16_t moveNumber, int16_t white, int16_t black, int32_t stamp) {
  PlayedGame g;
  FenPosition pos;
  std::string error;
  ReadFen(fen, pos, error);
  // Only the board is taken from the FEN; whose turn it is follows from moveNumber, even for
  // White.
  g.Board = pos.Board;
  g.Record.Board = PackBoard(g.Board);
  g.Record.MoveNumber = moveNumber;
  g.Record.WhitePlayer = white;
  g.Record.BlackPlayer = black;
  g.Record.CreatedStamp = stamp;
  g.History = HistoryFromRecord(g.Record, stamp);
  return g;
}

bool PlayMove(PlayedGame& g, const std::string& move, int32_t stamp) {
  if (move.size() < 4) return false;
  HistoryMove m;
  // "e7e8n" becomes file 5, rank 7 to file 5, rank 8, and clearing bit 0x20 turns 'n' into 'N'.
  m.FromFile = static_cast<uint8_t>(move[0] - 'a' + 1);
  m.FromRank = static_cast<uint8_t>(move[1] - '0');
  m.ToFile = static_cast<uint8_t>(move[2] - 'a' + 1);
  m.ToRank = static_cast<uint8_t>(move[3] - '0');
  if (move.size() > 4) m.Promotion = static_cast<char>(move[4] & ~0x20);
  return Commit(g, m, stamp);
}

bool PlayRandomMoves(PlayedGame& g, uint32_t seed, int plies) {
  // The + 1 starts seed 0 at state 1, as xorshift never leaves 0.
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (int i = 0; i < plies; ++i) {
    const std::vector<PerftMove> moves = LegalMoves(g.Board, SideToMove(g));
    if (moves.empty() || IsDeadPosition(g.Board)) return true;
    const PerftMove& pick = moves[next() % moves.size()];
    HistoryMove m{static_cast<uint8_t>(pick.FromFile), static_cast<uint8_t>(pick.FromRank),
                  static_cast<uint8_t>(pick.ToFile), static_cast<uint8_t>(pick.ToRank), 0};
    if (IsPromotionMove(g.Board, pick.FromFile, pick.FromRank, pick.ToFile, pick.ToRank)) m.Promotion = "QRBN"[next() % 4];
    Commit(g, m, 0);
  }
  // The loop tests the position before each move, so the one after the last ply is tested here.
  return LegalMoves(g.Board, SideToMove(g)).empty() || IsDeadPosition(g.Board);
}

std::string Placement(const ChessBoard& board) {
  const std::string fen = WriteFen(board, 'W', 0, 1);
  return fen.substr(0, fen.find(' '));
}
