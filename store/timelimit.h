// Time per move: how long the player to move has had, measured in real minutes
// between two GameTimeStamps.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "store/games.h"

// Real minutes from one GameTimeStamp to another (negative when to is earlier).
// A stamp counts every month as 31 days, so the plain difference would jump by
// up to three days at the end of a short month; both stamps are turned back
// into their calendar times first.
int64_t StampMinutesBetween(int32_t from, int32_t to);

// The calendar time a stamp stands for (seconds 0).
ClockTime StampTime(int32_t stamp);
// The stamp of the real time minutes after stamp.
int32_t StampAfter(int32_t stamp, int64_t minutes);

// A stretch of time between two stamps, as a holiday is kept.
struct StampSpan {
  int32_t From = 0, To = 0;
  bool operator==(const StampSpan&) const = default;
};
// The real minutes between from and to that lie within any of spans (spans
// that overlap count once).
int64_t MinutesWithin(const std::vector<StampSpan>& spans, int32_t from, int32_t to);

// Minutes left at now for a move whose clock started at stamp, with daysPerMove
// for each move; negative once the limit has passed. At exactly the limit 0 is
// left and the move is still in time. The clock stood still for awayMinutes
// of that time (holidays).
int64_t MinutesLeft(int32_t stamp, int32_t now, int daysPerMove, int64_t awayMinutes = 0);

// True when so little is left that the list of all games points the game out:
// a day, or a quarter of the limit when that is shorter.
bool CloseToLimit(int64_t minutesLeft, int daysPerMove);

// What the clock of one game says at a moment.
enum class ClockVerdict {
  None,             // no limit, or the game is finished
  Start,            // no usable stamp: the clock starts now, with the whole limit
  Running,          // within the limit; MinutesLeft is what is left
  LostOnTime,       // past the limit: lost by the player to move
  WithdrawnOnTime,  // an open game that nobody joined within the limit
};
struct ClockReading {
  ClockVerdict Verdict = ClockVerdict::None;
  int64_t MinutesLeft = 0;
};

// The clock of the game in record at now; stamp is when the present move's
// clock started (the last move, the start, the join, or the first run that saw
// the game under a limit), 0 when there is none; it stood still for
// awayMinutes since then.
ClockReading ReadClock(const GameRecord& record, int32_t stamp, int32_t now, int daysPerMove,
                       int64_t awayMinutes = 0);

// A game still waiting for its second player.
bool IsOpenGame(const GameRecord& record);
