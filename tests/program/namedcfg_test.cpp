// The named settings of Chess.Cfg lines 6 and on: every accepted form, and every
// refused line with its one complaint and the default it leaves in place.
#include <gtest/gtest.h>

#include "session/config.h"
#include "session/namedcfg.h"
#include "session/start.h"

#include <unistd.h>
#include "tests/support/door_test.h"

namespace {

const std::string FiveLines = "Board\r\n1\r\n/d\r\nFALSE\r\n100\r\n";

struct NamedCase {
  const char* Name;
  std::string Bytes;  // the whole file
  int Days;
  bool MyMoveFirst;
  bool Standard;
  std::vector<std::string> Complaints;
};

class NamedSettings : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedSettings, GiveTheOptionsAndTheComplaints) {
  const NamedCase& c = GetParam();
  std::vector<std::string> complaints;
  ChessOptionsRecord o = ParseNamedSettings(c.Bytes, complaints);
  EXPECT_EQ(o.DaysPerMove, c.Days);
  EXPECT_EQ(o.MyMoveFirst, c.MyMoveFirst);
  EXPECT_EQ(o.StandardCoordinates, c.Standard);
  EXPECT_EQ(complaints, c.Complaints);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedSettings,
    ::testing::Values(
        // Without named lines the door is as written.
        NamedCase{"FiveLinesOnly", FiveLines, 0, false, false, {}},
        NamedCase{"EmptyFile", "", 0, false, false, {}},
        NamedCase{"AllThree", FiveLines + "DaysPerMove=7\r\nMyMoveFirst=Yes\r\nCoordinates=Standard\r\n",
                  7, true, true, {}},
        // Any letter case, blanks and tabs around both parts, LF or CR line ends.
        NamedCase{"CaseAndBlanks", FiveLines + "  dayspermove \t=\t 14 \nMYMOVEFIRST = yes\rcoordinates= STANDARD\n",
                  14, true, true, {}},
        NamedCase{"WrittenWords", FiveLines + "MyMoveFirst=No\nCoordinates=Mirrored\n", 0, false, false, {}},
        NamedCase{"Limits", FiveLines + "DaysPerMove=1\n", 1, false, false, {}},
        NamedCase{"UpperLimit", FiveLines + "DaysPerMove=365\n", 365, false, false, {}},
        NamedCase{"LeadingZeros", FiveLines + "DaysPerMove=007\n", 7, false, false, {}},
        // Blank lines and comments say nothing; the last good line of a name wins.
        NamedCase{"BlankAndComments", FiveLines + "\n   \n; a note\n# another\nDaysPerMove=3\nDaysPerMove=5\n",
                  5, false, false, {}},
        // The five written lines are never read as settings, whatever they hold.
        NamedCase{"WrittenLinesSkipped", "DaysPerMove=9\r\n1\r\n/d\r\nFALSE\r\n100\r\nMyMoveFirst=Yes\r\n",
                  0, true, false, {}},
        NamedCase{"ShortFileHasNoSettings", "B\n1\n/d\nMyMoveFirst=Yes\n", 0, false, false, {}},
        // A Ctrl-Z ends the text, as it did for the five lines.
        NamedCase{"CtrlZEnds", FiveLines + "DaysPerMove=4\n\x1a" "MyMoveFirst=Yes\n", 4, false, false, {}},
        // Refused lines: one complaint each, naming the line and the value; the rest still read.
        NamedCase{"DaysOutOfRange", FiveLines + "DaysPerMove=0\nDaysPerMove=366\nMyMoveFirst=Yes\n", 0, true, false,
                  {"line 6: DaysPerMove must be a number of days from 1 to 365, not \"0\"; ignored",
                   "line 7: DaysPerMove must be a number of days from 1 to 365, not \"366\"; ignored"}},
        NamedCase{"DaysNotANumber", FiveLines + "DaysPerMove=7 days\nDaysPerMove=-3\nDaysPerMove=\nDaysPerMove=99999999999\n",
                  0, false, false,
                  {"line 6: DaysPerMove must be a number of days from 1 to 365, not \"7 days\"; ignored",
                   "line 7: DaysPerMove must be a number of days from 1 to 365, not \"-3\"; ignored",
                   "line 8: DaysPerMove must be a number of days from 1 to 365, not \"\"; ignored",
                   "line 9: DaysPerMove must be a number of days from 1 to 365, not \"99999999999\"; ignored"}},
        // A bad line after a good one leaves the good value.
        NamedCase{"BadAfterGood", FiveLines + "DaysPerMove=10\nDaysPerMove=ten\n", 10, false, false,
                  {"line 7: DaysPerMove must be a number of days from 1 to 365, not \"ten\"; ignored"}},
        NamedCase{"BadChoices", FiveLines + "MyMoveFirst=maybe\nCoordinates=real\n", 0, false, false,
                  {"line 6: MyMoveFirst must be Yes or No, not \"maybe\"; ignored",
                   "line 7: Coordinates must be Standard or Mirrored, not \"real\"; ignored"}},
        NamedCase{"UnknownName", FiveLines + "Colour = red\nDaysPerMove=2\n", 2, false, false,
                  {"line 6: unknown setting \"Colour\" (value \"red\"); ignored"}},
        NamedCase{"NoEquals", FiveLines + "\n\nDaysPerMove 7\n", 0, false, false,
                  {"line 8: \"DaysPerMove 7\" is not a Name=Value setting; ignored"}},
        // Control bytes and long values are shown escaped and cut, never raw.
        NamedCase{"ControlBytesEscaped", FiveLines + "Coordinates=\x1b[2J\n", 0, false, false,
                  {"line 6: Coordinates must be Standard or Mirrored, not \"\\x1B[2J\"; ignored"}},
        NamedCase{"LongValueCut", FiveLines + "MyMoveFirst=" + std::string(50, 'y') + "\n", 0, false, false,
                  {"line 6: MyMoveFirst must be Yes or No, not \"" + std::string(40, 'y') + "...\"; ignored"}}),
    [](const ::testing::TestParamInfo<NamedCase>& i) { return std::string(i.param.Name); });

// On a real file: the complaint goes to standard error with the file's name,
// the good settings and the five lines are taken, and nothing stops the run.
TEST(NamedSettingsFile, ComplaintsGoToStandardErrorAndTheDoorRunsOn) {
  TempDataDir dir;
  WriteWholeFile("Chess.Cfg", FiveLines + "DaysPerMove=400\r\nMyMoveFirst=Yes\r\nSpeed=fast\r\n");
  ChessOptions = ChessOptionsRecord{};
  ChessOptions.DaysPerMove = 99;  // what an earlier read left must not survive
  ::testing::internal::CaptureStderr();
  ReadChessCfg("Chess.Cfg");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "zchess: Chess.Cfg line 6: DaysPerMove must be a number of days from 1 to 365, not \"400\"; ignored\n"
            "zchess: Chess.Cfg line 8: unknown setting \"Speed\" (value \"fast\"); ignored\n");
  EXPECT_EQ(ChessOptions.DaysPerMove, 0);
  EXPECT_TRUE(ChessOptions.MyMoveFirst);
  EXPECT_FALSE(ChessOptions.StandardCoordinates);
  EXPECT_EQ(ChessConfig.BoardTitle, "Board");
  EXPECT_EQ(ChessConfig.SysopLevel, 100);
}

TEST(NamedSettingsFile, AGoodFileSaysNothing) {
  TempDataDir dir;
  WriteWholeFile("Chess.Cfg", FiveLines + "DaysPerMove=7\r\nMyMoveFirst=Yes\r\nCoordinates=Standard\r\n");
  ::testing::internal::CaptureStderr();
  ReadChessCfg("Chess.Cfg");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ChessOptions.DaysPerMove, 7);
  EXPECT_TRUE(ChessOptions.MyMoveFirst);
  EXPECT_TRUE(ChessOptions.StandardCoordinates);
}

// The shared settings file of every node, ZCHESS.CFG in the data directory:
// named lines from its first line on, each node's own lines over them.
struct SharedCase {
  const char* Name;
  std::string Shared;  // ZCHESS.CFG, or nothing when it is not there
  std::string Own;     // the node's lines 6 and on
  int Days;
  bool MyMoveFirst;
  bool Standard;
  std::string Told;  // standard error
};

TEST(SharedSettingsFile, EveryNodeTakesItAndItsOwnLinesWin) {
  const SharedCase cases[] = {
      {"no shared file", "", "DaysPerMove=2\r\n", 2, false, false, ""},
      {"shared alone", "DaysPerMove=7\r\nMyMoveFirst=Yes\r\n", "", 7, true, false, ""},
      {"own lines win", "DaysPerMove=7\r\nMyMoveFirst=Yes\r\n", "DaysPerMove=3\r\nMyMoveFirst=No\r\n", 3, false,
       false, ""},
      {"each setting on its own", "Coordinates=Standard\r\n", "MyMoveFirst=Yes\r\n", 0, true, true, ""},
      {"a bad own line keeps the shared value", "DaysPerMove=7\r\n", "DaysPerMove=700\r\n", 7, false, false,
       "zchess: Chess.Cfg line 6: DaysPerMove must be a number of days from 1 to 365, not \"700\"; ignored\n"},
      {"a bad shared line, named by its own line number", "; all nodes\r\nMyMoveFirst=often\r\nDaysPerMove=4\r\n",
       "", 4, false, false,
       "zchess: ZCHESS.CFG line 2: MyMoveFirst must be Yes or No, not \"often\"; ignored\n"},
      // Its first lines are settings like any other: it has no written five.
      {"the shared file's first line", "DaysPerMove=9\r\n", "", 9, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WriteWholeFile("Chess.Cfg", FiveLines + c.Own);
    if (!c.Shared.empty()) WriteWholeFile("zchess.cfg", c.Shared);  // found in any letter case
    ChessOptions = ChessOptionsRecord{};
    ::testing::internal::CaptureStderr();
    ReadChessCfg("Chess.Cfg");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.Told);
    EXPECT_EQ(ChessOptions.DaysPerMove, c.Days);
    EXPECT_EQ(ChessOptions.MyMoveFirst, c.MyMoveFirst);
    EXPECT_EQ(ChessOptions.StandardCoordinates, c.Standard);
    if (!c.Told.empty()) {
      EXPECT_NE(ReadWholeFile("ZCHESS.LOG").find(c.Told.substr(8, c.Told.size() - 9)), std::string::npos);
    }
  }
}

// A shared file that is the node's settings file itself, or that cannot be
// read, gives nothing; the door runs on with the node's own lines.
TEST(SharedSettingsFile, ItselfOrUnreadableGivesNothing) {
  TempDataDir dir;
  WriteWholeFile("ZCHESS.CFG", FiveLines + "DaysPerMove=6\r\n");
  ChessOptions = ChessOptionsRecord{};
  ::testing::internal::CaptureStderr();
  ReadChessCfg("ZCHESS.CFG");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "its first five lines read as named settings";
  EXPECT_EQ(ChessOptions.DaysPerMove, 6);

  TempDataDir other;
  WriteWholeFile("Chess.Cfg", FiveLines + "MyMoveFirst=Yes\r\n");
  ASSERT_EQ(symlink("Chess.Cfg", "ZCHESS.CFG"), 0);
  ChessOptions = ChessOptionsRecord{};
  ::testing::internal::CaptureStderr();
  ReadChessCfg("Chess.Cfg");
  std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(told.rfind("zchess: cannot read the shared settings file " + other.Path + "/ZCHESS.CFG: ", 0), 0u) << told;
  EXPECT_NE(told.find("; its settings are not used\n"), std::string::npos) << told;
  EXPECT_TRUE(ChessOptions.MyMoveFirst);
}

}  // namespace
