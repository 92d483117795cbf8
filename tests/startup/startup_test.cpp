// Door start-up: the defaults it leaves, the banner, TK_DEBUG and the debug log.
#include <filesystem>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "door/bbs/dropfile.h"
#include "door/bbs/session.h"
#include "door/bbs/startup.h"
#include "door/term/fossil.h"
#include "door/term/input.h"
#include "door/term/output.h"
#include "door/term/status.h"
#include "platform/clock.h"
#include "platform/stop.h"
#include "session/exit.h"
#include "tests/startup/child.h"
#include "tests/support/door_test.h"

namespace {

const std::string FixtureDir = std::string(ZC_SOURCE_DIR) + "/tests/fixtures/dropfiles/";

bool ScreenHas(const std::string& text) {
  for (const std::string& row : LocalRows()) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(InitDoorKit, LeavesTheDoorDefaultsAndShowsTheBanner) {
  unsetenv("TK_DEBUG");
  StartTestDoor(false, false, "");
  // Everything the defaults cover, set to something else first.
  static const ClockTime Day = {2024, 3, 1, 17, 45, 2};
  SetTestClock(&Day);
  SkipFossilRelease = false;
  ProgramExitHook = nullptr;
  SessionInfo.ComPort = 3;
  SessionInfo.StartDate = "";
  SessionInfo.StartTime = "";
  StatusLineOn = true;
  StatusPage = 4;
  StatusTop[2] = "top";
  StatusBottom[2] = "bottom";
  CurrentBackground = 1;
  CurrentForeground = 2;
  CurrentBlink = 1;
  Snoop = false;
  FossilPresent = true;
  InactivityLimit = 9;
  InactivityCountdown = 1;
  ExtendedKey = true;
  LastMinute = 7;
  InitDoorKit();
  EXPECT_EQ(SessionInfo.ComPort, 0);
  EXPECT_EQ(SessionInfo.StartDate, "03-01-24");
  EXPECT_EQ(SessionInfo.StartTime, "17:45:02");
  EXPECT_FALSE(StatusLineOn);
  EXPECT_EQ(StatusPage, 1);
  EXPECT_EQ(StatusTop[2], "");
  EXPECT_EQ(StatusBottom[2], "");
  // The banner's blink was the last colour used; the defaults were white on black.
  EXPECT_EQ(CurrentBackground, 0);
  EXPECT_EQ(CurrentForeground, 15);
  EXPECT_TRUE(Snoop);
  EXPECT_FALSE(FossilPresent);
  EXPECT_EQ(InactivityLimit, 5);
  EXPECT_EQ(InactivityCountdown, 5);
  EXPECT_FALSE(ExtendedKey);
  EXPECT_EQ(LastMinute, 0);
  SetTestClock(nullptr);
  EXPECT_TRUE(SessionInfo.LocalMode);
  EXPECT_EQ(SessionInfo.GraphicsMode, 0);
  EXPECT_EQ(SessionInfo.TimeLeft, 5);
  EXPECT_EQ(SessionInfo.NodeText, "1");
  EXPECT_EQ(SessionInfo.LineText, "01");
  EXPECT_TRUE(SkipFossilRelease);
  EXPECT_EQ(ExitProcedure, &DoorExitHandler);
  EXPECT_EQ(ImmediateExit, &DoorImmediateExit);
  ASSERT_NE(ProgramExitHook, nullptr);
  ProgramExitHook();  // the default hook does nothing and returns
  EXPECT_FALSE(DesqViewPresent);
  EXPECT_FALSE(AvoidSnow);
  EXPECT_FALSE(DebugLogEnabled);
  EXPECT_TRUE(ScreenHas("Compiled Using Torvak Version 3.1/rX Compiled on Dec 29, 1991"));
  EXPECT_FALSE(ScreenHas("Debugging Log enabled"));
  EXPECT_EQ(CallerBytes(), "");  // local mode: nothing for a caller
}

TEST(SetDoorDefaults, DebugLogOnlyForOnInAnyLetterCase) {
  struct {
    const char* Value;
    bool Enabled;
  } cases[] = {{"ON", true}, {"on", true}, {"oN", true}, {"ON1", false}, {" ON", false},
               {"ON ", false}, {"", false}, {"OFF", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value ? c.Value : "(unset)");
    if (c.Value) setenv("TK_DEBUG", c.Value, 1);
    else unsetenv("TK_DEBUG");
    StartTestDoor(false, false, "");
    SetDoorDefaults();
    EXPECT_EQ(DebugLogEnabled, c.Enabled);
    EXPECT_EQ(ScreenHas("Debugging Log enabled - TK_DEBUG.LOG"), c.Enabled);
  }
  unsetenv("TK_DEBUG");
}

TEST(DebugLog, WritesNothingWhenOffAndAppendsToAnySpelling) {
  TempDataDir temp;
  DebugLogEnabled = false;
  DebugLog("hidden");
  EXPECT_EQ(ReadWholeFile("TK_Debug.Log"), "");
  DebugLogEnabled = true;
  DebugLog("first");
  EXPECT_EQ(ReadWholeFile("TK_Debug.Log"), "first\r\n");
  // Another node left the log in small letters: that file grows, no second one.
  TempDataDir other;
  WriteWholeFile("tk_debug.log", "old\r\n");
  DebugLog("next");
  EXPECT_EQ(ReadWholeFile("tk_debug.log"), "old\r\nnext\r\n");
  EXPECT_EQ(ReadWholeFile("TK_Debug.Log"), "");
  DebugLog(std::string(300, 'z'));
  EXPECT_EQ(ReadWholeFile("tk_debug.log"), "old\r\nnext\r\n" + std::string(255, 'z') + "\r\n");
}

TEST(DebugLog, AFailedWriteIsARunTimeError) {
  TempDataDir temp;
  WriteWholeFile("TK_Debug.Log", "");
  DebugLogEnabled = true;
  try {
    DiskFullAt full(0);
    DebugLog("line");
    FAIL() << "no stop";
  } catch (const DoorStop& stop) {
    EXPECT_TRUE(stop.RunTimeError);
    EXPECT_EQ(stop.Code, 101);
  }
}

// The log is written only as a file of the data directory: a link in its
// place is refused (error 5), and its target is neither made nor written.
TEST(DebugLog, ALinkInItsPlaceIsRefused) {
  TempDataDir temp;
  const std::string target = temp.Path + "/target.log";
  ASSERT_EQ(symlink(target.c_str(), "TK_Debug.Log"), 0);
  DebugLogEnabled = true;
  try {
    DebugLog("line");
    FAIL() << "no stop";
  } catch (const DoorStop& stop) {
    EXPECT_TRUE(stop.RunTimeError);
    EXPECT_EQ(stop.Code, 5);
    EXPECT_NE(RunTimeErrorDetail.find("TK_Debug.Log: a symbolic link"), std::string::npos) << RunTimeErrorDetail;
  }
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Two whole start-ups with TK_DEBUG=ON: the second run's lines follow the first's.
TEST(DebugLog, TwoRunsAppendToOneLog) {
  TempDataDir temp;
  const std::string expected =
      "Searching For " + FixtureDir + "synchronet/dorinfo1.def\r\n"
      "Reading Dorinfo\r\n"
      "Assigning Online Message Name for RA 1.xx\r\n"
      "Message name = \r\n"
      "GetDorinfo completed successfully!\r\n";
  for (int run = 0; run < 2; ++run) {
    ChildResult r = RunInChild([] {
      setenv("TK_DEBUG", "ON", 1);
      InitDoorKit();
      GetDorinfo(FixtureDir + "synchronet");
      return SessionInfo.UserName == "John Smith" ? 0 : 1;
    });
    ASSERT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 0);
    // The notice comes with the defaults, before the banner.
    size_t notice = r.Screen.find("Debugging Log enabled - TK_DEBUG.LOG");
    ASSERT_NE(notice, std::string::npos) << r.Screen;
    EXPECT_LT(notice, r.Screen.find("Compiled Using Torvak Version 3.1/rX"));
  }
  EXPECT_EQ(ReadWholeFile("TK_Debug.Log"), expected + expected);
}
