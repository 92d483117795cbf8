// The sysop's status bar for nodes of any number: the line number of page 1
// is shown whole, its extra digits taken from the spaces before it.
#include <gtest/gtest.h>

#include <string>

#include "door/bbs/session.h"
#include "door/term/status.h"
#include "platform/grid.h"
#include "tests/support/door_test.h"

namespace {

TEST(StatusBar, TheLineNumberOfAnyNodeEndsTheFirstRowWhole) {
  struct {
    const char* LineText;
    const char* Name;
    const char* Location;
  } cases[] = {
      {"01", "John Smith", "Springfield, OR"},
      {"99", "John Smith", "Springfield, OR"},
      {"100", "John Smith", "Springfield, OR"},
      {"65535", "John Smith", "Springfield, OR"},
      // Name and location that leave a single space for two digits.
      {"65535", "Alexandra Montgomery-Smith", "Springfield, Oregon"},
  };
  size_t widthForTwoDigits = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.LineText);
    StartTestDoor(true, true, "");
    SessionInfo.LineText = c.LineText;
    SessionInfo.UserName = c.Name;
    SessionInfo.UserLocation = c.Location;
    SessionInfo.BaudText = "38400 BAUD,N,8,1";
    BuildStatusPages();
    StatusLineOn = true;
    SelectStatusPage(1);
    std::string row = LocalRows()[23];
    const std::string line = std::string("[Line ") + c.LineText + "]";
    ASSERT_GE(row.size(), line.size());
    EXPECT_EQ(row.substr(row.size() - line.size()), line) << row;
    EXPECT_EQ(row.find(std::string(" ") + c.Name + " of "), 0u) << row;
    if (std::string(c.Name) == "John Smith") {
      if (widthForTwoDigits == 0) widthForTwoDigits = row.size();
      // The row keeps its width whatever the number of digits.
      EXPECT_EQ(row.size(), widthForTwoDigits) << row;
    }
  }
}

}  // namespace
