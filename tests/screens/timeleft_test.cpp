// The time-left texts around each change of unit.
#include <gtest/gtest.h>

#include "screens/timeleft.h"

// The largest unit that fits is used and the remainder dropped: 3 * 1440 + 1439 minutes, one short
// of four days, still reads 3 days.
TEST(TimeLeftText, AroundEachUnit) {
  struct Case {
    int64_t Minutes;
    const char* Text;
  } cases[] = {
      {7 * 1440, "7 days left"},   {3 * 1440 + 1439, "3 days left"}, {2 * 1440, "2 days left"},
      {2 * 1440 - 1, "1 day left"}, {1440, "1 day left"},            {1439, "23 hours left"},
      {120, "2 hours left"},       {119, "1 hour left"},             {60, "1 hour left"},
      {59, "59 minutes left"},     {2, "2 minutes left"},            {1, "1 minute left"},
      {0, "under a minute left"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeLeftText(c.Minutes), c.Text) << c.Minutes;
  // DaysText gives the bare count without "left", and it too must use the singular at one.
  EXPECT_EQ(DaysText(1), "1 day");
  EXPECT_EQ(DaysText(7), "7 days");
}
