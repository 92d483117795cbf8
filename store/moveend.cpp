/*
 * Decides whether a move ends the game and which draw may be claimed. EndAfterMove first tests
 * what the new board alone shows, then adds the move to a copy of the history and reads the
 * repetition and halfmove counts from that. EndNote turns the verdict into a note for the history.
 * Both ClaimableDraw forms apply the same two tests, one to a whole history, the other to a header
 * that already carries the repetition count.
 */
#include "store/moveend.h"

#include "rules/moves.h"
#include "rules/san.h"
#include "rules/draws.h"
#include "rules/moves.h"

namespace {

GameResult ResultOf(GameOutcome outcome) {
  switch (outcome) {
    case GameOutcome::WhiteWins: return GameResult::WhiteWon;
    case GameOutcome::BlackWins: return GameResult::BlackWon;
    case GameOutcome::Draw: return GameResult::Drawn;
    case GameOutcome::NoScore: break;
  }
  return GameResult::None;
}

}  // namespace

HistoryNote EndNote(const TurnEnd& end) {
  HistoryNote note;
  note.End = end.End;
  note.Result = ResultOf(end.Outcome);
  return note;
}

std::optional<TurnEnd> EndAfterMove(const ChessBoard& before, const ChessBoard& after, char mover,
                                    const GameHistory& history) {
  const char opponent = mover == 'W' ? 'B' : 'W';
  if (IsCheckmate(after, opponent))
    return TurnEnd{mover == 'W' ? GameOutcome::WhiteWins : GameOutcome::BlackWins, GameEnd::Checkmate};
  if (IsStalemate(after, opponent)) return TurnEnd{GameOutcome::Draw, GameEnd::Stalemate};
  if (IsDeadPosition(after)) return TurnEnd{GameOutcome::Draw, GameEnd::DeadPosition};
  int ff, fr, tf, tr;
  char promotion;
  // Without a move that leads from before to after the counts cannot be brought up to date, so no
  // end by repetition or move count is reported.
  if (!FindMoveBetween(before, mover, after, ff, fr, tf, tr, promotion)) return std::nullopt;
  // A copy, so the caller's history stays as it was before the move.
  GameHistory next = history;
  AddHistoryMove(next, before, HistoryMove{uint8_t(ff), uint8_t(fr), uint8_t(tf), uint8_t(tr), promotion}, mover,
                 after, 0);
  if (CurrentRepetitions(next) >= DrawRepetitions) return TurnEnd{GameOutcome::Draw, GameEnd::FivefoldRepetition};
  if (next.HalfmoveClock >= SeventyFiveMovePlies) return TurnEnd{GameOutcome::Draw, GameEnd::SeventyFiveMoves};
  return std::nullopt;
}

GameEnd ClaimableDraw(const GameHistory& h) {
  if (!h.Present) return GameEnd::None;
  if (CurrentRepetitions(h) >= ClaimRepetitions) return GameEnd::Repetition;
  if (h.HalfmoveClock >= FiftyMovePlies) return GameEnd::FiftyMoves;
  return GameEnd::None;
}

GameEnd ClaimableDraw(const HistoryHeader& h) {
  if (!h.Present) return GameEnd::None;
  if (h.Repetitions >= ClaimRepetitions) return GameEnd::Repetition;
  if (h.HalfmoveClock >= FiftyMovePlies) return GameEnd::FiftyMoves;
  return GameEnd::None;
}
