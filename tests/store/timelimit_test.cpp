// Time per move on the stamps the door keeps: real minutes across month and
// year ends, the limit and a minute past it, and when a game is close to it.
#include <gtest/gtest.h>

#include <ctime>

#include "store/timelimit.h"

namespace {

// The stamp as the game file writes it: 31-day months, 372-day years.
int32_t Stamp(int y, int mo, int d, int h, int mi) {
  return (y - 1980) * 535680 + (mo * 31 + d) * 1440 + h * 60 + mi;
}

// The real minutes between two calendar times, from the C library.
int64_t RealMinutes(int y1, int mo1, int d1, int h1, int mi1, int y2, int mo2, int d2, int h2, int mi2) {
  auto at = [](int y, int mo, int d, int h, int mi) {
    struct tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    return static_cast<int64_t>(timegm(&tm));
  };
  return (at(y2, mo2, d2, h2, mi2) - at(y1, mo1, d1, h1, mi1)) / 60;
}

TEST(StampMinutes, RealMinutesAcrossMonthAndYearEnds) {
  struct Case {
    int A[5], B[5];
  } cases[] = {
      {{2027, 2, 28, 23, 0}, {2027, 3, 1, 1, 0}},     // a short February: 2 hours, not 3 days and 2 hours
      {{2028, 2, 28, 12, 0}, {2028, 3, 1, 12, 0}},    // a leap year's February
      {{2026, 4, 30, 10, 0}, {2026, 5, 1, 10, 0}},    // a 30-day month
      {{2026, 12, 31, 23, 59}, {2027, 1, 1, 0, 0}},   // the year's end
      {{2026, 12, 25, 8, 0}, {2027, 1, 3, 8, 0}},     // a week across it
      {{1980, 1, 1, 0, 0}, {2040, 6, 15, 18, 30}},    // decades
      {{2026, 3, 10, 9, 15}, {2026, 3, 10, 9, 15}},   // no time at all
      {{2026, 3, 10, 9, 15}, {2026, 3, 3, 9, 15}},    // backwards: a clock set back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.A[0] << "-" << c.A[1] << "-" << c.A[2] << " to " << c.B[0] << "-"
                                    << c.B[1] << "-" << c.B[2]);
    EXPECT_EQ(StampMinutesBetween(Stamp(c.A[0], c.A[1], c.A[2], c.A[3], c.A[4]),
                                  Stamp(c.B[0], c.B[1], c.B[2], c.B[3], c.B[4])),
              RealMinutes(c.A[0], c.A[1], c.A[2], c.A[3], c.A[4], c.B[0], c.B[1], c.B[2], c.B[3], c.B[4]));
  }
}

// Every minute of two days around a year's end and a February's end counts one.
TEST(StampMinutes, EachMinuteCountsOne) {
  for (auto [y, mo, d] : {std::tuple{2026, 12, 31}, std::tuple{2027, 2, 28}}) {
    int32_t first = Stamp(y, mo, d, 0, 0);
    int64_t minute = 0;
    for (int day = 0; day < 2; ++day)
      for (int h = 0; h < 24; ++h)
        for (int mi = 0; mi < 60; ++mi, ++minute) {
          int yy = y, mm = mo, dd = d + day;
          if (day == 1) {
            dd = 1;
            mm = mo == 12 ? 1 : mo + 1;
            yy = mo == 12 ? y + 1 : y;
          }
          ASSERT_EQ(StampMinutesBetween(first, Stamp(yy, mm, dd, h, mi)), minute) << yy << "-" << mm << "-" << dd;
        }
  }
}

TEST(MinutesLeft, AtTheLimitAndAMinutePast) {
  const int32_t moved = Stamp(2027, 2, 25, 12, 0);
  EXPECT_EQ(MinutesLeft(moved, moved, 7), 7 * 1440);
  EXPECT_EQ(MinutesLeft(moved, Stamp(2027, 3, 4, 12, 0), 7), 0);    // seven real days, across February's end
  EXPECT_EQ(MinutesLeft(moved, Stamp(2027, 3, 4, 12, 1), 7), -1);
  EXPECT_EQ(MinutesLeft(moved, Stamp(2027, 3, 4, 11, 59), 7), 1);
  EXPECT_EQ(MinutesLeft(moved, Stamp(2027, 2, 26, 12, 0), 1), 0);
  EXPECT_EQ(MinutesLeft(moved, Stamp(2028, 2, 25, 12, 0), 365), 0);
}

TEST(MinutesLeft, CloseIsADayOrAQuarterOfTheLimit) {
  EXPECT_FALSE(CloseToLimit(1440, 7));
  EXPECT_TRUE(CloseToLimit(1439, 7));
  EXPECT_TRUE(CloseToLimit(0, 7));
  EXPECT_FALSE(CloseToLimit(360, 1));  // a one-day limit: the last six hours
  EXPECT_TRUE(CloseToLimit(359, 1));
  EXPECT_FALSE(CloseToLimit(1440, 365));
}

}  // namespace

namespace {

GameRecord RecordAt(int16_t white, int16_t black, int16_t moveNumber, int32_t finished = 0) {
  GameRecord r;
  r.WhitePlayer = white;
  r.BlackPlayer = black;
  r.MoveNumber = moveNumber;
  r.FinishedStamp = finished;
  return r;
}

}  // namespace

// A game at its limit and a minute past it, with either side to move, and an
// open game nobody joined; no limit, a finished game and a missing stamp.
TEST(ReadClock, AtTheLimitAndAMinutePast) {
  const int32_t moved = Stamp(2026, 12, 20, 9, 0);
  const int32_t atLimit = Stamp(2026, 12, 27, 9, 0), pastLimit = Stamp(2026, 12, 27, 9, 1);
  struct Case {
    const char* Name;
    GameRecord Record;
    int32_t Stamp, Now;
    int Days;
    ClockVerdict Verdict;
    int64_t Left;
  } cases[] = {
      {"white to move at the limit", RecordAt(0, 1, 4), moved, atLimit, 7, ClockVerdict::Running, 0},
      {"white to move past it", RecordAt(0, 1, 4), moved, pastLimit, 7, ClockVerdict::LostOnTime, -1},
      {"black to move at the limit", RecordAt(0, 1, 5), moved, atLimit, 7, ClockVerdict::Running, 0},
      {"black to move past it", RecordAt(0, 1, 5), moved, pastLimit, 7, ClockVerdict::LostOnTime, -1},
      {"open game at the limit", RecordAt(0, -1, 1), moved, atLimit, 7, ClockVerdict::Running, 0},
      {"open game past it", RecordAt(0, -1, 1), moved, pastLimit, 7, ClockVerdict::WithdrawnOnTime, -1},
      {"no white, past it", RecordAt(-1, 1, 0), moved, pastLimit, 7, ClockVerdict::WithdrawnOnTime, -1},
      {"early in the move", RecordAt(0, 1, 4), moved, Stamp(2026, 12, 21, 9, 0), 7, ClockVerdict::Running,
       6 * 1440},
      {"no limit", RecordAt(0, 1, 4), moved, pastLimit, 0, ClockVerdict::None, 0},
      {"finished", RecordAt(0, 1, 4, 5000), moved, pastLimit, 7, ClockVerdict::None, 0},
      {"no stamp", RecordAt(0, 1, 4), 0, pastLimit, 7, ClockVerdict::Start, 7 * 1440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ClockReading r = ReadClock(c.Record, c.Stamp, c.Now, c.Days);
    EXPECT_EQ(r.Verdict, c.Verdict);
    EXPECT_EQ(r.MinutesLeft, c.Left);
  }
}
