#include "store/gameclock.h"

#include "store/gameend.h"
#include "store/record_bytes.h"

namespace {

// Work on history n while holding game record n's lock (taken first, as every
// node does), so that no move can come between the reading and the writing.
void UnderGameLock(int n, const std::function<void(const GameRecord&)>& work) {
  PatchGameRecord(n, [&](GameRecord& game) {
    work(game);
    return false;  // the game record itself is never written here
  });
}

void StartClock(int n, int32_t now) {
  UnderGameLock(n, [&](const GameRecord& game) {
    if (game.FinishedStamp != 0) return;
    UpdateHistory(n, [&](GameHistory& h) {
      if (HistoryMatches(h, game) && ClockStartOf(h) != 0) return false;  // another node was first
      GameHistory usable = UsableHistory(h, game, now);
      if (ClockStartOf(usable) == 0) SetClockStart(usable, now);
      h = usable;
      return true;
    });
  });
}

// The mark of the game end in the history, written once, by the run that ended it.
void MarkEnd(int n, GameEnd end, GameResult result) {
  UnderGameLock(n, [&](const GameRecord& game) {
    UpdateHistory(n, [&](GameHistory& h) {
      if (!HistoryMatches(h, game)) return false;
      h.End = end;
      h.Result = result;
      return true;
    });
  });
}

// Ends a game whose clock ran out at move number moveNumber; nothing when it
// was ended or moved on meanwhile.
void EndOnTime(int n, int16_t moveNumber, ClockVerdict verdict) {
  if (verdict == ClockVerdict::WithdrawnOnTime) {
    if (EndGame(n, moveNumber, GameOutcome::NoScore)) MarkEnd(n, GameEnd::WithdrawnOnTime, GameResult::None);
    return;
  }
  const bool whiteLost = moveNumber % 2 == 0;
  if (EndGame(n, moveNumber, whiteLost ? GameOutcome::BlackWins : GameOutcome::WhiteWins))
    MarkEnd(n, GameEnd::LostOnTime, whiteLost ? GameResult::BlackWon : GameResult::WhiteWon);
}

}  // namespace

int32_t ClockStartOf(const GameHistory& history) { return GetInt32(history.Reserved); }

void SetClockStart(GameHistory& history, int32_t stamp) { PutInt32(history.Reserved, stamp); }

int32_t ClockStamp(const GameHistory& history, const GameRecord& record) {
  if (!HistoryMatches(history, record)) return 0;
  const int32_t start = ClockStartOf(history);
  if (start == 0) return 0;
  return history.LastMoveStamp > start ? history.LastMoveStamp : start;
}

ClockReading SeeGameClock(int n, GameRecord& record, const GameHistory& history, int daysPerMove) {
  const int32_t now = GameTimeStamp();
  ClockReading clock = ReadClock(record, ClockStamp(history, record), now, daysPerMove);
  switch (clock.Verdict) {
    case ClockVerdict::None:
    case ClockVerdict::Running: return clock;
    case ClockVerdict::Start: StartClock(n, now); break;
    case ClockVerdict::LostOnTime:
    case ClockVerdict::WithdrawnOnTime: EndOnTime(n, record.MoveNumber, clock.Verdict); break;
  }
  record = ReadGameRecord(n);
  return ReadClock(record, ClockStamp(ReadHistory(n), record), now, daysPerMove);
}

ClockReading SeeGameClock(int n, GameRecord& record, int daysPerMove) {
  if (daysPerMove <= 0 || record.FinishedStamp != 0) return {};
  return SeeGameClock(n, record, ReadHistory(n), daysPerMove);
}

std::vector<ClockReading> SeeGameClocks(const std::vector<int>& numbers, std::vector<GameRecord>& records,
                                        int daysPerMove) {
  std::vector<ClockReading> clocks(numbers.size());
  if (daysPerMove <= 0) return clocks;
  std::vector<size_t> running;  // positions in numbers of the games still running
  std::vector<int> wanted;
  for (size_t i = 0; i < numbers.size(); ++i)
    if (records[static_cast<size_t>(numbers[i])].FinishedStamp == 0) {
      running.push_back(i);
      wanted.push_back(numbers[i]);
    }
  const std::vector<GameHistory> histories = ReadHistories(wanted);
  for (size_t k = 0; k < running.size(); ++k) {
    const size_t i = running[k];
    GameRecord& record = records[static_cast<size_t>(numbers[i])];
    // A game listed twice was seen (and perhaps ended) the first time.
    clocks[i] = record.FinishedStamp != 0 ? ClockReading{}
                                          : SeeGameClock(numbers[i], record, histories[k], daysPerMove);
  }
  return clocks;
}
