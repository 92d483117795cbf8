#include "store/gameclock.h"

#include <algorithm>

#include "store/gameend.h"
#include "store/record_bytes.h"

namespace {

// Work on history n while holding game record n's lock (taken first, as every
// node does), so that no move can come between the reading and the writing.
void WithGameLocked(int n, const std::function<void(const GameRecord&)>& work) {
  PatchGameRecord(n, [&](GameRecord& game) {
    work(game);
    return false;  // the game record itself is never written here
  });
}

void StartClock(int n, int32_t now) {
  WithGameLocked(n, [&](const GameRecord& game) {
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

// Ends a game whose clock ran out at move number moveNumber, its history
// marked in the same locked step; nothing when it was ended or moved on meanwhile.
void EndOnTime(int n, int16_t moveNumber, ClockVerdict verdict, int32_t now) {
  HistoryNote note;
  GameOutcome outcome = GameOutcome::NoScore;
  if (verdict == ClockVerdict::WithdrawnOnTime) {
    note.End = GameEnd::WithdrawnOnTime;
  } else {
    const bool whiteLost = moveNumber % 2 == 0;
    note.End = GameEnd::LostOnTime;
    note.Result = whiteLost ? GameResult::BlackWon : GameResult::WhiteWon;
    outcome = whiteLost ? GameOutcome::BlackWins : GameOutcome::WhiteWins;
  }
  EndGame(n, moveNumber, outcome, nullptr, [&](int game, const GameRecord& before, const GameRecord& after) {
    KeepHistory(game, before, after, note, now);
  });
}

}  // namespace

int32_t ClockStartOf(const GameHistory& history) {
  return GetInt32(history.Reserved + HistoryClockStartInReserved);
}

void SetClockStart(GameHistory& history, int32_t stamp) {
  PutInt32(history.Reserved + HistoryClockStartInReserved, stamp);
}

int32_t ClockStamp(const HistoryHeader& header, const GameRecord& record) {
  if (!HistoryMatches(header, record) || header.ClockStart == 0) return 0;
  return header.LastMoveStamp > header.ClockStart ? header.LastMoveStamp : header.ClockStart;
}

int64_t AwayMinutes(const GameRecord& record, int32_t stamp, int32_t now, const HolidayBook* book) {
  if (stamp == 0) return 0;
  const std::vector<int16_t> players = {record.WhitePlayer, record.BlackPlayer};
  const std::vector<StampSpan> away = book ? HolidaysIn(*book, players) : HolidaysOf(players);
  // Never more than the time since: a damaged holiday cannot give a clock time back.
  return away.empty() ? 0 : std::min(MinutesWithin(away, stamp, now), StampMinutesBetween(stamp, now));
}

HolidayBook HolidaysForGames(const std::vector<const GameRecord*>& records) {
  std::vector<int16_t> players;
  for (const GameRecord* r : records) {
    players.push_back(r->WhitePlayer);
    players.push_back(r->BlackPlayer);
  }
  return ReadHolidayBook(players);
}

GameClockRule (*GameClockRuleHook)(int, const GameRecord&, int) = nullptr;
bool ClocksPerGame = false;

int GameDaysPerMove(int n, const GameRecord& record, int daysPerMove) {
  return GameClockRuleHook ? GameClockRuleHook(n, record, daysPerMove).DaysPerMove : daysPerMove;
}

ClockReading SeeGameClock(int n, GameRecord& record, const HistoryHeader& history, int daysPerMove,
                          const HolidayBook* book) {
  GameClockRule rule{daysPerMove, true};
  if (GameClockRuleHook) rule = GameClockRuleHook(n, record, daysPerMove);
  daysPerMove = rule.DaysPerMove;
  if (daysPerMove <= 0) return {};
  const int32_t now = GameTimeStamp();
  const int32_t stamp = ClockStamp(history, record);
  ClockReading clock = ReadClock(record, stamp, now, daysPerMove, AwayMinutes(record, stamp, now, book));
  // Another board ends this game on time: here its clock only runs down.
  if (!rule.DecidedHere && (clock.Verdict == ClockVerdict::LostOnTime || clock.Verdict == ClockVerdict::WithdrawnOnTime))
    return ClockReading{ClockVerdict::Running, 0};
  switch (clock.Verdict) {
    case ClockVerdict::None:
    case ClockVerdict::Running: return clock;
    case ClockVerdict::Start: StartClock(n, now); break;
    case ClockVerdict::LostOnTime:
    case ClockVerdict::WithdrawnOnTime: EndOnTime(n, record.MoveNumber, clock.Verdict, now); break;
  }
  record = ReadGameRecord(n);
  const int32_t started = ClockStamp(ReadHistoryHeaders({n})[0], record);
  return ReadClock(record, started, now, daysPerMove, AwayMinutes(record, started, now, book));
}

ClockReading SeeGameClock(int n, GameRecord& record, int daysPerMove) {
  if ((daysPerMove <= 0 && !ClocksPerGame) || record.FinishedStamp != 0) return {};
  return SeeGameClock(n, record, ReadHistoryHeaders({n})[0], daysPerMove);
}

std::vector<ClockReading> SeeGameClocks(const std::vector<int>& numbers, std::vector<GameRecord>& records,
                                        int daysPerMove) {
  std::vector<ClockReading> clocks(numbers.size());
  if (daysPerMove <= 0 && !ClocksPerGame) return clocks;
  std::vector<size_t> running;  // positions in numbers of the games still running
  std::vector<int> wanted;
  for (size_t i = 0; i < numbers.size(); ++i)
    if (records[static_cast<size_t>(numbers[i])].FinishedStamp == 0) {
      running.push_back(i);
      wanted.push_back(numbers[i]);
    }
  const std::vector<HistoryHeader> histories = ReadHistoryHeaders(wanted);
  std::vector<const GameRecord*> seen;
  for (int n : wanted) seen.push_back(&records[static_cast<size_t>(n)]);
  const HolidayBook book = HolidaysForGames(seen);
  for (size_t k = 0; k < running.size(); ++k) {
    const size_t i = running[k];
    GameRecord& record = records[static_cast<size_t>(numbers[i])];
    // A game listed twice was seen (and perhaps ended) the first time.
    clocks[i] = record.FinishedStamp != 0 ? ClockReading{}
                                          : SeeGameClock(numbers[i], record, histories[k], daysPerMove, &book);
  }
  return clocks;
}
