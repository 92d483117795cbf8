#include "store/timelimit.h"

#include <algorithm>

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

// The civil date of a count of days from 1970-01-01 (DaysFromCivil undone).
void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

}  // namespace

int64_t StampMinutesBetween(int32_t from, int32_t to) { return RealMinute(to) - RealMinute(from); }

ClockTime StampTime(int32_t stamp) {
  const int64_t real = RealMinute(stamp);
  int64_t y = 0, m = 0, d = 0;
  CivilFromDays(FloorDiv(real, MinutesPerDay), y, m, d);
  const int64_t minute = real - FloorDiv(real, MinutesPerDay) * MinutesPerDay;
  return ClockTime{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), static_cast<int>(minute / 60),
                   static_cast<int>(minute % 60), 0};
}

int32_t StampAfter(int32_t stamp, int64_t minutes) {
  const int64_t real = RealMinute(stamp) + minutes;
  int64_t y = 0, m = 0, d = 0;
  CivilFromDays(FloorDiv(real, MinutesPerDay), y, m, d);
  const int64_t minute = real - FloorDiv(real, MinutesPerDay) * MinutesPerDay;
  const int64_t out = (y - 1980) * StampYear + (m * 31 + d) * MinutesPerDay + minute;
  return static_cast<int32_t>(std::clamp<int64_t>(out, INT32_MIN, INT32_MAX));
}

int64_t MinutesWithin(const std::vector<StampSpan>& spans, int32_t from, int32_t to) {
  std::vector<StampSpan> parts;
  for (const StampSpan& s : spans) {
    const int32_t a = std::max(s.From, from), b = std::min(s.To, to);
    if (a < b) parts.push_back({a, b});
  }
  std::sort(parts.begin(), parts.end(), [](const StampSpan& x, const StampSpan& y) { return x.From < y.From; });
  int64_t total = 0;
  int32_t reached = from;
  for (const StampSpan& s : parts) {
    const int32_t a = std::max(s.From, reached);
    // A stamp of a day no calendar has (a damaged record's 31 November) may
    // lie before an earlier stamp in real time: such a piece counts nothing.
    if (a < s.To) total += std::max<int64_t>(0, StampMinutesBetween(a, s.To));
    reached = std::max(reached, s.To);
  }
  return total;
}

int64_t MinutesLeft(int32_t stamp, int32_t now, int daysPerMove, int64_t awayMinutes) {
  return daysPerMove * MinutesPerDay - (StampMinutesBetween(stamp, now) - awayMinutes);
}

bool CloseToLimit(int64_t minutesLeft, int daysPerMove) {
  int64_t quarter = daysPerMove * MinutesPerDay / 4;
  return minutesLeft < (quarter < MinutesPerDay ? quarter : MinutesPerDay);
}

bool IsOpenGame(const GameRecord& record) { return record.WhitePlayer == -1 || record.BlackPlayer == -1; }

ClockReading ReadClock(const GameRecord& record, int32_t stamp, int32_t now, int daysPerMove,
                       int64_t awayMinutes) {
  if (daysPerMove <= 0 || record.FinishedStamp != 0) return {};
  if (stamp == 0) return {ClockVerdict::Start, daysPerMove * MinutesPerDay};
  int64_t left = MinutesLeft(stamp, now, daysPerMove, awayMinutes);
  if (left >= 0) return {ClockVerdict::Running, left};
  return {IsOpenGame(record) ? ClockVerdict::WithdrawnOnTime : ClockVerdict::LostOnTime, left};
}
