// The settings file reader and its path helpers, on bytes and on real files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/stop.h"
#include "session/config.h"
#include "session/exit.h"
#include "session/start.h"
#include "tests/support/door_test.h"

namespace {

struct CfgCase {
  const char* Name;
  std::string Bytes;
  std::string Title;
  char Node;
  std::string DropPath;
  bool SkipRelease;
  int16_t Level;
  bool LevelSet;
};

class ChessCfgLines : public ::testing::TestWithParam<CfgCase> {};

TEST_P(ChessCfgLines, GiveTheSettings) {
  const CfgCase& c = GetParam();
  ChessCfgValues v;
  ASSERT_TRUE(ParseChessCfg(c.Bytes, v));
  EXPECT_EQ(v.BoardTitle, c.Title);
  EXPECT_EQ(v.NodeChar, c.Node);
  EXPECT_EQ(v.DropFilePath, c.DropPath);
  EXPECT_EQ(v.SkipFossilRelease, c.SkipRelease);
  EXPECT_EQ(v.SysopLevel, c.Level);
  EXPECT_EQ(v.SysopLevelSet, c.LevelSet);
}

const std::string Long300(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, ChessCfgLines,
    ::testing::Values(
        CfgCase{"CrLf", "The Chess Board\r\n1\r\nC:\\BBS\r\nFALSE\r\n100\r\n", "The Chess Board", '1',
                "C:/BBS/", false, 100, true},
        CfgCase{"Lf", "Board\n2\n/srv/bbs\nTRUE\n-5\n", "Board", '2', "/srv/bbs/", true, -5, true},
        CfgCase{"CrOnly", "Board\r3\r/srv/bbs/\r true\r 7\r", "Board", '3', "/srv/bbs/", true, 7, true},
        // Missing lines: empty texts, the end-of-file mark, and no sysop level.
        CfgCase{"Empty", "", "", 26, "", false, 0, false},  // "": the current directory
        CfgCase{"FourLines", "B\r\n1\r\n/d\r\nFALSE\r\n", "B", '1', "/d/", false, 0, false},
        CfgCase{"EmptyLineFive", "B\r\n1\r\n/d\r\nFALSE\r\n\r\n", "B", '1', "/d/", false, 0, false},
        CfgCase{"BlankLineFive", "B\r\n1\r\n/d\r\nFALSE\r\n   \r\n", "B", '1', "/d/", false, 0, false},
        // The level is on line 5 alone; text after a blank behind it is ignored.
        CfgCase{"LevelAfterBlanks", "B\n1\n/d\nno\n  90 sysop\n", "B", '1', "/d/", false, 90, true},
        CfgCase{"LevelOnLineSevenIsNotTaken", "B\n1\n/d\nno\n\n  \n  90 sysop\n", "B", '1', "/d/", false, 0,
                false},
        CfgCase{"ZeroOnLineSixIsNotTaken", "B\n1\n/d\nno\n\n0\n", "B", '1', "/d/", false, 0, false},
        CfgCase{"EmptyLineThree", "B\n1\n  \nno\n1\n", "B", '1', "", false, 1, true},
        CfgCase{"LongPathKept", "B\n1\n/" + std::string(200, 'p') + "\nno\n1\n", "B", '1',
                "/" + std::string(200, 'p') + "/", false, 1, true},
        CfgCase{"ZeroLevelIsSet", "B\n1\n/d\nno\n0\n", "B", '1', "/d/", false, 0, true},
        CfgCase{"LineTwoLonger", "B\n12\n/d\nno\n1\n", "B", '1', "/d/", false, 1, true},
        CfgCase{"EmptyLineTwo", "B\n\n/d\nno\n1\n", "B", 26, "/d/", false, 1, true},
        // Blanks around the path go, blanks inside stay; "\" counts as "/".
        CfgCase{"PathBlanks", "B\n1\n  /My Doors\\chess  \nno\n1\n", "B", '1', "/My Doors/chess/", false, 1, true},
        CfgCase{"FossilWordSpaced", "B\n1\n/d\n T R U E \n1\n", "B", '1', "/d/", true, 1, true},
        CfgCase{"FossilYes", "B\n1\n/d\nYES\n1\n", "B", '1', "/d/", false, 1, true},
        CfgCase{"LongTitleCut", Long300 + "\n1\n/d\nno\n1\n", std::string(255, 'x'), '1', "/d/", false, 1, true},
        CfgCase{"CtrlZEndsText", "B\n1\n/d\nno\n\x1a" "100\n", "B", '1', "/d/", false, 0, false},
        CfgCase{"LevelRange", "B\n1\n/d\nno\n-32768\n", "B", '1', "/d/", false, -32768, true},
        CfgCase{"ExtraLinesIgnored", "B\n1\n/d\nno\n5\nrubbish\nmore\n", "B", '1', "/d/", false, 5, true}),
    [](const ::testing::TestParamInfo<CfgCase>& i) { return std::string(i.param.Name); });

TEST(ChessCfgLevel, NotANumberIsRejected) {
  for (const char* level : {"abc", "10x", "+", "-", "32768", "-32769", "99999999999999999999", "1.5"}) {
    ChessCfgValues v;
    EXPECT_FALSE(ParseChessCfg(std::string("B\n1\n/d\nno\n") + level + "\n", v)) << level;
  }
}

TEST(ChessCfgPath, PathsOfAnyLengthKeepEveryCharacter) {
  EXPECT_EQ(AppendBackslash(std::string(300, 'a')), std::string(300, 'a') + "/");
  EXPECT_EQ(AppendBackslash(std::string(79, 'a')), std::string(79, 'a') + "/");
  EXPECT_EQ(AppendBackslash(std::string(80, 'a') + "/"), std::string(80, 'a') + "/");
  EXPECT_EQ(AppendBackslash(""), "/");
  EXPECT_EQ(AppendBackslash("C:\\BBS\\"), "C:\\BBS\\");
  EXPECT_EQ(AppendBackslash("/srv/"), "/srv/");
  EXPECT_EQ(RemoveSpaces(" C:\\My Dir\\ "), "C:\\MyDir\\");
  EXPECT_EQ(CleanPath(" \t C:\\My Dir \t"), "C:/My Dir");
}

// ReadChessCfg on files: found in any letter case, a directory or a missing file
// ends the run with code 0, a bad level is run-time error 106.
TEST(ChessCfgFile, FoundInAnyLetterCase) {
  TempDataDir dir;
  WriteWholeFile("CHESS.CFG", "Upper Board\r\n4\r\n\r\nTRUE\r\n250\r\n");
  SkipFossilRelease = false;
  ReadChessCfg("Chess.Cfg");
  EXPECT_EQ(ChessConfig.BoardTitle, "Upper Board");
  EXPECT_EQ(ChessConfig.NodeChar, '4');
  EXPECT_EQ(ChessConfig.DropFilePath, "");
  EXPECT_EQ(ChessConfig.SysopLevel, 250);
  EXPECT_TRUE(ChessConfig.SysopLevelSet);
  EXPECT_TRUE(SkipFossilRelease);
}

uint16_t StopCodeOf(const std::string& name, bool& runTime) {
  try {
    ReadChessCfg(name);
  } catch (const DoorStop& s) {
    runTime = s.RunTimeError;
    return s.Code;
  }
  ADD_FAILURE() << "no stop for " << name;
  return 0xFFFF;
}

// A settings file that cannot be opened, or is no file at all, ends the run
// with its own code at once (a FIFO in its place is never waited on); a bad
// sysop level stays run-time error 106.
TEST(ChessCfgFile, UnreadableFileStopsWithItsOwnCodeAndBadLevelIsError106) {
  TempDataDir dir;
  ASSERT_EQ(mkdir("adir", 0755), 0);
  ASSERT_EQ(mkfifo("afifo", 0644), 0);
  for (const char* name : {"Chess.Cfg", "adir", "afifo", "/dev/zero"}) {
    SCOPED_TRACE(name);
    bool runTime = true;
    EXPECT_EQ(StopCodeOf(name, runTime), ExitSettingsFile);
    EXPECT_FALSE(runTime);
  }
  bool runTime = false;
  WriteWholeFile("Chess.Cfg", "B\r\n1\r\n\r\nFALSE\r\nlots\r\n");
  EXPECT_EQ(StopCodeOf("Chess.Cfg", runTime), 106);
  EXPECT_TRUE(runTime);
}

}  // namespace
