/*
 * Gives the local time, real or set by a test, and makes pauses scaled by a percentage. The test
 * clock does not move by itself or during a pause.
 */
#include "platform/clock.h"

#include <ctime>
#include <optional>
#include <time.h>

static std::optional<ClockTime> testClock;
static int pacePercent = 100;
void (*BeforePause)() = nullptr;

// The session check asks for the time around every text it sends (a full menu
// asks over a thousand times), so the local-time conversion is done once a second.
ClockTime Now() {
  if (testClock) return *testClock;
  static time_t convertedAt = -1;
  static ClockTime converted;
  time_t t = time(nullptr);
  if (t == convertedAt) return converted;
  struct tm tm {};
  localtime_r(&t, &tm);
  converted = ClockTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  convertedAt = t;
  return converted;
}

void SetTestClock(const ClockTime* t) {
  if (t) testClock = *t; else testClock.reset();
}

// Counts as UTC, so no daylight saving change can shift the result; timegm carries the excess
// seconds: 23:59:50 plus 15 is 00:00:05 the next day.
void AdvanceTestClock(int seconds) {
  if (!testClock) return;
  struct tm tm {};
  tm.tm_year = testClock->Year - 1900;
  tm.tm_mon = testClock->Month - 1;
  tm.tm_mday = testClock->Day;
  tm.tm_hour = testClock->Hour;
  tm.tm_min = testClock->Minute;
  tm.tm_sec = testClock->Second + seconds;
  tm.tm_isdst = 0;
  time_t t = timegm(&tm);
  gmtime_r(&t, &tm);
  *testClock = ClockTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void SetPacePercent(int percent) { pacePercent = percent < 0 ? 0 : percent; }
int PacePercent() { return pacePercent; }

void Pause(int ms) {
  // Runs even when the pace leaves nothing to wait.
  if (BeforePause) BeforePause();
  long scaled = static_cast<long>(ms) * pacePercent / 100;
  if (scaled <= 0) return;
  struct timespec ts {scaled / 1000, (scaled % 1000) * 1000000L};
  // A signal ends nanosleep early with the remaining time in ts, so the loop waits out the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}
