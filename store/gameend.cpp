#include "store/gameend.h"

#include "platform/step.h"
#include "store/games.h"
#include "store/pgn.h"
#include "store/players.h"

namespace {

// The score change of an outcome, for the two players the record names.
void ScoreOutcome(GameOutcome outcome, int white, int black) {
  switch (outcome) {
    case GameOutcome::WhiteWins: RecordWin(white, black); break;
    case GameOutcome::BlackWins: RecordWin(black, white); break;
    case GameOutcome::Draw: RecordDraw(white, black); break;
    case GameOutcome::NoScore: break;
  }
}

}  // namespace

// One step: the ending move, the history, both scores, the finished stamp and
// the game's entry in GAMES.PGN land together or not at all, so no kill,
// signal or hang-up can score a game twice, finish it unscored or leave it
// out of GAMES.PGN.
bool EndGame(int n, int expectedMoveNumber, GameOutcome outcome, const ChessBoard* endingBoard,
             const UnderGameLock& alsoUnderLock) {
  const int32_t now = GameTimeStamp();
  bool ended = false;
  RunStep([&] {
    NoteStep("the end of game " + std::to_string(n));
    ended = PatchGameRecord(n, [&](GameRecord& game) {
      if (game.FinishedStamp != 0) return false;
      if (expectedMoveNumber != AnyMoveNumber && game.MoveNumber != expectedMoveNumber) return false;
      const GameRecord before = game;
      if (endingBoard != nullptr) {
        game.Board = PackBoard(*endingBoard);
        game.MoveNumber = static_cast<int16_t>(expectedMoveNumber + 1);
        game.MessageLine1.clear();
        game.MessageLine2.clear();
      }
      game.FinishedStamp = now != 0 ? now : 1;  // 0 would read as running
      if (alsoUnderLock) alsoUnderLock(n, before, game);
      ScoreOutcome(outcome, game.WhitePlayer, game.BlackPlayer);
      return true;
    });
    if (ended) ArchiveFinishedGame(n);
  });
  return ended;
}
