/*
 * Words a count of minutes or days as English text, with one shared helper choosing singular or
 * plural.
 */
#include "screens/timeleft.h"

namespace {

std::string Count(int64_t n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

}  // namespace

std::string TimeLeftText(int64_t minutesLeft) {
  // Integer division drops the remainder: 2879 / 1440 is 1, so "1 day left".
  if (minutesLeft >= 1440) return Count(minutesLeft / 1440, "day") + " left";
  if (minutesLeft >= 60) return Count(minutesLeft / 60, "hour") + " left";
  if (minutesLeft >= 1) return Count(minutesLeft, "minute") + " left";
  // Zero and negative minutes end here too.
  return "under a minute left";
}

std::string DaysText(int days) { return Count(days, "day"); }
