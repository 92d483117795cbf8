#include "store/timelimit.h"

namespace {

constexpr int64_t MinutesPerDay = 1440;
constexpr int64_t StampYear = 535680;          // 372 days of minutes
constexpr int64_t FirstOfJanuary = 32 * 1440;  // (1 * 31 + 1) days into a stamp year

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to a civil date; a day past the month's end (a damaged
// stamp's February 30) simply counts on into the next month.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y += FloorDiv(m - 1, 12);
  m = m - 1 - 12 * FloorDiv(m - 1, 12) + 1;
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The real minute a stamp stands for, counted from 1970. A stamp year runs from
// its 1 January (day 32 of the stamp's count) to past 535680 minutes, so the
// year is found from the first of January on.
int64_t RealMinute(int32_t stamp) {
  const int64_t years = FloorDiv(static_cast<int64_t>(stamp) - FirstOfJanuary, StampYear);
  const int64_t rest = stamp - years * StampYear;
  const int64_t dayCount = rest / MinutesPerDay;  // month * 31 + day
  const int64_t minute = rest % MinutesPerDay;
  const int64_t month = (dayCount - 1) / 31;
  const int64_t day = dayCount - month * 31;
  return DaysFromCivil(1980 + years, month, day) * MinutesPerDay + minute;
}

}  // namespace

int64_t StampMinutesBetween(int32_t from, int32_t to) { return RealMinute(to) - RealMinute(from); }

int64_t MinutesLeft(int32_t stamp, int32_t now, int daysPerMove) {
  return daysPerMove * MinutesPerDay - StampMinutesBetween(stamp, now);
}

bool CloseToLimit(int64_t minutesLeft, int daysPerMove) {
  int64_t quarter = daysPerMove * MinutesPerDay / 4;
  return minutesLeft < (quarter < MinutesPerDay ? quarter : MinutesPerDay);
}

bool IsOpenGame(const GameRecord& record) { return record.WhitePlayer == -1 || record.BlackPlayer == -1; }

ClockReading ReadClock(const GameRecord& record, int32_t stamp, int32_t now, int daysPerMove) {
  if (daysPerMove <= 0 || record.FinishedStamp != 0) return {};
  if (stamp == 0) return {ClockVerdict::Start, daysPerMove * MinutesPerDay};
  int64_t left = MinutesLeft(stamp, now, daysPerMove);
  if (left >= 0) return {ClockVerdict::Running, left};
  return {IsOpenGame(record) ? ClockVerdict::WithdrawnOnTime : ClockVerdict::LostOnTime, left};
}
