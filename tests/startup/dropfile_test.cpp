// Reading the board's drop file: line splitting, the fields, the port rule,
// the directory check and the three boards' own styles of file.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "door/bbs/dropfile.h"
#include "door/bbs/session.h"
#include "door/bbs/settings.h"
#include "door/bbs/startup.h"
#include "platform/stop.h"
#include "tests/support/door_test.h"

namespace {

const std::string FixtureDir = std::string(ZC_SOURCE_DIR) + "/tests/fixtures/dropfiles/";

// Twelve CR LF lines with the given port, graphics, names and numbers.
std::string DropFile(const std::string& port, const std::string& graphics = "1",
                     const std::string& first = "JOHN", const std::string& last = "SMITH",
                     const std::string& security = "50", const std::string& minutes = "45") {
  std::vector<std::string> lines = {"My Board", "Sam", "Sysop", port, "38400 BAUD,N,8,1", " 0",
                                    first, last, "Somewhere", graphics, security, minutes};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The stop a call ends with (code 0xFFFF when it returns normally).
template <typename F>
DoorStop StopOf(F call) {
  try {
    call();
  } catch (const DoorStop& stop) {
    return stop;
  }
  return DoorStop{0xFFFF, false};
}

bool ScreenHas(const std::string& text) {
  for (const std::string& row : LocalRows()) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(DropFileLines, SplitsOnEveryLineEndAndReadsTwelveAtMost) {
  struct {
    std::string Bytes;
    std::vector<std::string> First;  // the leading lines expected; the rest are empty
  } cases[] = {
      {"a\r\nb\r\nc", {"a", "b", "c"}},
      {"a\nb\nc\n", {"a", "b", "c"}},
      {"a\rb\rc\r", {"a", "b", "c"}},
      {"a\r\r\nb", {"a", "", "b"}},      // a lone CR, then CR LF
      {"a\n\rb", {"a", "", "b"}},        // LF then CR: two ends
      {"  a b  \r\n \tx\t ", {"a b", "x"}},  // tabs are control bytes, dropped
      {"", {}},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes);
    std::vector<std::string> lines = DropFileLines(c.Bytes);
    ASSERT_EQ(lines.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
      EXPECT_EQ(lines[i], i < c.First.size() ? c.First[i] : "") << "line " << i + 1;
    }
  }
}

TEST(DropFileLines, CutsLongLinesBeforeTrimming) {
  std::string longLine = "   " + std::string(300, 'x') + "\r\nnext\r\n";
  std::vector<std::string> lines = DropFileLines(longLine);
  EXPECT_EQ(lines[0], std::string(252, 'x'));  // 255 kept, then the 3 blanks trimmed
  EXPECT_EQ(lines[1], "next");                 // the rest of the long line is skipped
  std::string spaced = std::string(250, 'y') + std::string(10, ' ') + "z\r\n";
  EXPECT_EQ(DropFileLines(spaced)[0], std::string(250, 'y'));
}

TEST(DropFileNumber, ReadsANumberAndSaturatesBeyondThirtyTwoBits) {
  struct {
    const char* Text;
    int32_t Value;
  } cases[] = {
      {"45", 45},           {"+7", 7},           {"-1", -1},          {"0", 0},
      {"65535", 65535},     {"65536", 65536},    {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},                 {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},                {"99999999999999999999999", INT32_MAX},
      {"-99999999999999999999999", INT32_MIN},   {"00000000000000000000042", 42},
      {"12a", 0},           {"", 0},             {"+", 0},            {"-", 0},
      {"4 5", 0},           {"   45", 45},       {"$10", 0},          {"0x10", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DropFileNumber(c.Text), c.Value) << c.Text;
}

// A board's security and minutes lines: what the sysop test sees and how long
// the caller may stay. Nothing wraps round into another caller's rights.
TEST(ApplyDropFile, SecurityAndMinutesAreKeptInRange) {
  struct {
    const char* Security;
    const char* Minutes;
    uint16_t Level;
    int16_t TimeLeft;
    bool Sysop;  // at the sysop level 100 of Chess.Cfg
  } cases[] = {
      {"50", "45", 50, 45, false},
      {"100", "60", 100, 60, true},
      {"-1", "-1", 0, 0, false},            // wrapped to 65535 before
      {"-65436", "-32768", 0, 0, false},    // wrapped to 100 before
      {"65535", "32767", 65535, 32767, true},
      {"65536", "32768", 65535, 32767, true},   // wrapped to 0 and -32768 before
      {"65636", "40000", 65535, 32767, true},   // 100 and -25536 before
      {"4294967396", "4294967297", 65535, 32767, true},
      {"x", "forty", 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Security) + " / " + c.Minutes);
    ApplyDropFile(DropFile("COM1", "1", "JOHN", "SMITH", c.Security, c.Minutes));
    EXPECT_EQ(SessionInfo.SecurityLevel, c.Level);
    EXPECT_EQ(SessionInfo.TimeLeft, c.TimeLeft);
    EXPECT_EQ(static_cast<int32_t>(SessionInfo.SecurityLevel) >= 100, c.Sysop);
  }
}

// Whatever a caller managed to put into his name on the board, the drop file's
// texts reach the door without a control byte; code page 437 letters stay.
TEST(ApplyDropFile, TextsLoseTheirControlBytes) {
  struct {
    std::string First, Last, Name;
  } cases[] = {
      {"\x1b]0;owned\x07" "eve", "adams", "]0;ownedeve Adams"},
      {"\x1b[2Jeve", "\x1b[5;31madams", "[2jeve [5;31madams"},
      {"e\x07v\x08" "e\x7f", "a\x0c\x0b\x1c" "d", "Eve Ad"},
      {"\x82mile", "M\x81ller", "\x82mile M\x81ller"},  // é and ü of code page 437
      {"\tEve\t", "\x1b", "Eve"},  // nothing left of the last name
  };
  for (const auto& c : cases) {
    ApplyDropFile(DropFile("COM1", "1", c.First, c.Last));
    EXPECT_EQ(SessionInfo.UserName, c.Name);
  }
  std::string text = "Evil\x1b[2J BBS\r\nSam\x07\r\nSys\x1bop\r\nCOM1\r\n38400\x0c\r\n0\r\nA\r\nB\r\n"
                     "Here\x1b]0;x\x07\r\n1\r\n10\r\n10\r\n";
  ApplyDropFile(text);
  EXPECT_EQ(SessionInfo.BbsName, "EVIL[2J BBS");
  EXPECT_EQ(SessionInfo.SysopName, "Sam Sysop");
  EXPECT_EQ(SessionInfo.BaudText, "38400");
  EXPECT_EQ(SessionInfo.UserLocation, "Here]0;x");
}

TEST(ApplyDropFile, PortRuleSearchesComZeroToFourInOrder) {
  struct {
    const char* Line;
    bool Local;
    uint8_t Port;
  } cases[] = {
      {"COM2", false, 1},   {"COM1", false, 0}, {"COM3", false, 2}, {"COM4", false, 3},
      {"COM12", false, 0},  {"port COM3 fast", false, 2},
      {"COM0", true, 2},    // local, the port as it was
      {"COM4 COM0", true, 2},  // COM0 is looked for first
      {"com2", false, 2},   // small letters: nothing found, both kept
      {"", false, 2},       {"COM5", false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    SessionInfo.LocalMode = false;
    SessionInfo.ComPort = 2;
    ApplyDropFile(DropFile(c.Line));
    EXPECT_EQ(SessionInfo.LocalMode, c.Local);
    EXPECT_EQ(SessionInfo.ComPort, c.Port);
  }
  // With the door defaults a lower-case port line leaves the caller local.
  SessionInfo.LocalMode = true;
  SessionInfo.ComPort = 0;
  ApplyDropFile(DropFile("com2"));
  EXPECT_TRUE(SessionInfo.LocalMode);
}

TEST(ApplyDropFile, GraphicsIsPlainOnlyForExactlyZero) {
  struct {
    const char* Line;
    uint8_t Mode;
  } cases[] = {{"0", 0}, {"  0  ", 0}, {"1", 1}, {"2", 1}, {"", 1}, {"00", 1}, {"O", 1}};
  for (const auto& c : cases) {
    ApplyDropFile(DropFile("COM1", c.Line));
    EXPECT_EQ(SessionInfo.GraphicsMode, c.Mode) << '"' << c.Line << '"';
  }
}

TEST(ApplyDropFile, NamesAreCapitalisedJoinedAndCut) {
  struct {
    std::string First, Last, Name;
  } cases[] = {
      {"JOHN", "", "John"},
      {"jOHN", "o'BRIEN-smith", "John O'brien-Smith"},
      {"mary ann", "VAN DER berg", "Mary Ann Van Der Berg"},
      {std::string(30, 'a'), "bbbbbbbbbb", "A" + std::string(29, 'a') + " Bbbb"},
      {std::string(40, 'Q'), "", "Q" + std::string(34, 'q')},
  };
  for (const auto& c : cases) {
    ApplyDropFile(DropFile("COM1", "1", c.First, c.Last));
    EXPECT_EQ(SessionInfo.UserName, c.Name);
  }
}

TEST(ApplyDropFile, FillsEveryField) {
  std::string text = "  Night Owl bbs  \r\nsAM\r\n\r\nCOM3\r\n" + std::string(40, '9') +
                     "\r\nunused\r\nada\r\nlovelace\r\n  London, UK \r\n0\r\n 300 \r\n 45 \r\n";
  ApplyDropFile(text);
  EXPECT_EQ(SessionInfo.BbsName, "NIGHT OWL BBS");
  EXPECT_EQ(SessionInfo.SysopName, "Sam");
  EXPECT_FALSE(SessionInfo.LocalMode);
  EXPECT_EQ(SessionInfo.ComPort, 2);
  EXPECT_EQ(SessionInfo.BaudText, std::string(35, '9'));
  EXPECT_EQ(SessionInfo.UserName, "Ada Lovelace");
  EXPECT_EQ(SessionInfo.UserLocation, "London, UK");
  EXPECT_EQ(SessionInfo.GraphicsMode, 0);
  EXPECT_EQ(SessionInfo.SecurityLevel, 300);
  EXPECT_EQ(SessionInfo.TimeLeft, 45);
}

TEST(ApplyDropFile, ShortFileGivesEmptyTextsAndZeros) {
  SessionInfo.TimeLeft = 5;
  SessionInfo.SecurityLevel = 9;
  ApplyDropFile("Tiny BBS\nSam\nSysop\nCOM1\n");
  EXPECT_EQ(SessionInfo.BbsName, "TINY BBS");
  EXPECT_EQ(SessionInfo.UserName, "");
  EXPECT_EQ(SessionInfo.BaudText, "");
  EXPECT_EQ(SessionInfo.GraphicsMode, 1);
  EXPECT_EQ(SessionInfo.SecurityLevel, 0);
  EXPECT_EQ(SessionInfo.TimeLeft, 0);
}

TEST(ApplyDropFile, ThirteenthLineIsNeverRead) {
  std::string text = DropFile("COM1", "1", "JOHN", "SMITH", "50", "") + "45\r\n";
  ApplyDropFile(text);
  EXPECT_EQ(SessionInfo.TimeLeft, 0);
  ApplyDropFile(DropFile("COM1", "1", "JOHN", "SMITH", "abc", "-1"));
  EXPECT_EQ(SessionInfo.SecurityLevel, 0);
  EXPECT_EQ(SessionInfo.TimeLeft, 0);
}

// Today's boards: Synchronet (upper-case name, LF ends, 13 lines), ENiGMA
// (DORINFOn through TK_DROPFILE, graphics 2, empty last name) and WWIV
// (lower-case name, CR LF, names in odd capitals).
TEST(GetDorinfo, ReadsTheThreeBoardsDropFiles) {
  struct {
    const char* Dir;
    const char* DropFile;
    const char* Bbs;
    const char* Sysop;
    const char* User;
    const char* Location;
    uint8_t Graphics;
    uint16_t Security;
    int16_t Minutes;
  } cases[] = {
      {"synchronet", "dorinfo1.def", "NORTHERN LIGHTS BBS", "Marta Voss", "John Smith",
       "Springfield, OR", 1, 50, 45},
      {"enigma", "DORINFO3.DEF", "LAKESIDE RETRO", "Kai Lindqvist", "Ada", "Remote, Earth", 1, 30, 120},
      {"enigma", "dorinfo3.def", "LAKESIDE RETRO", "Kai Lindqvist", "Ada", "Remote, Earth", 1, 30, 120},
      {"wwiv", "dorinfo1.def", "THE IRON GATE", "Sysop", "William O'brien-Smith", "Portland, ME", 0,
       255, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Dir) + "/" + c.DropFile);
    StartTestDoor(false, false, "");
    DoorSettings.DropFileName = c.DropFile;
    GetDorinfo(FixtureDir + c.Dir);
    EXPECT_EQ(SessionInfo.BbsName, c.Bbs);
    EXPECT_EQ(SessionInfo.SysopName, c.Sysop);
    EXPECT_EQ(SessionInfo.UserName, c.User);
    EXPECT_EQ(SessionInfo.UserLocation, c.Location);
    EXPECT_FALSE(SessionInfo.LocalMode);
    EXPECT_EQ(SessionInfo.ComPort, 0);
    EXPECT_EQ(SessionInfo.GraphicsMode, c.Graphics);
    EXPECT_EQ(SessionInfo.SecurityLevel, c.Security);
    EXPECT_EQ(SessionInfo.TimeLeft, c.Minutes);
  }
  DoorSettings = DoorSettingsRecord{};
}

TEST(NormaliseDirectory, AcceptsEveryFormOfAnExistingDirectory) {
  TempDataDir temp;
  std::string dir = temp.Path + "/bbs dir";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string backslashed = dir;
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  for (const std::string& form : {dir, dir + "/", "  " + dir + "/  ", backslashed, backslashed + "\\"}) {
    EXPECT_EQ(NormaliseDirectory(form), dir + "/") << form;
  }
  EXPECT_EQ(NormaliseDirectory("/"), "/");
  EXPECT_EQ(NormaliseDirectory("\\"), "/");
}

TEST(NormaliseDirectory, RefusesWhatCannotBeEnteredWithCodeSix) {
  TempDataDir temp;
  WriteWholeFile(temp.Path + "/plainfile", "x");
  struct {
    std::string Form;
    std::string Shown;
  } cases[] = {
      {"C:\\BBS\\", "C:/BBS"},
      {"D:\\BBS", "D:/BBS"},
      {temp.Path + "/missing/", temp.Path + "/missing"},
      {temp.Path + "/plainfile", temp.Path + "/plainfile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Form);
    StartTestDoor(false, false, "");
    DoorStop stop = StopOf([&] { NormaliseDirectory(c.Form); });
    EXPECT_EQ(stop.Code, 6);
    EXPECT_FALSE(stop.RunTimeError);
    EXPECT_TRUE(ScreenHas("A Directory Change error has occured trying to locate"));
    EXPECT_TRUE(ScreenHas(c.Shown));
  }
}

TEST(GetDorinfo, DirectoryFormsFindTheSameFile) {
  TempDataDir temp;
  std::string dir = temp.Path + "/doors";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  WriteWholeFile(dir + "/DORINFO1.DEF", DropFile("COM2", "1", "eve", "adams"));
  for (const std::string& form : {dir, dir + "/", " " + dir + " "}) {
    StartTestDoor(false, false, "");
    GetDorinfo(form);
    EXPECT_EQ(SessionInfo.UserName, "Eve Adams") << form;
    EXPECT_EQ(SessionInfo.ComPort, 1);
  }
  // An empty directory is the current one, with no directory check.
  WriteWholeFile(temp.Path + "/dorinfo1.def", DropFile("COM3", "1", "cur", "rent"));
  StartTestDoor(false, false, "");
  GetDorinfo("");
  EXPECT_EQ(SessionInfo.UserName, "Cur Rent");
}

TEST(GetDorinfo, MissingFileStopsWithCodeFourAndLogsTheSearch) {
  TempDataDir temp;
  StartTestDoor(false, false, "");
  DebugLogEnabled = true;
  DoorStop stop = StopOf([&] { GetDorinfo(temp.Path + "\\"); });
  EXPECT_EQ(stop.Code, 4);
  EXPECT_FALSE(stop.RunTimeError);
  std::string name = temp.Path + "/dorinfo1.def";
  EXPECT_EQ(ReadWholeFile("TK_Debug.Log"), "Searching For " + name + "\r\nCould not find " + name + "\r\n");
}

TEST(GetDorinfo, LogsEachStepWhenDebugging) {
  TempDataDir temp;
  WriteWholeFile("DORINFO1.DEF", DropFile("COM1"));
  StartTestDoor(false, false, "");
  DebugLogEnabled = true;
  GetDorinfo("");
  EXPECT_EQ(ReadWholeFile("TK_Debug.Log"),
            "Searching For dorinfo1.def\r\n"
            "Reading Dorinfo\r\n"
            "Assigning Online Message Name for RA 1.xx\r\n"
            "Message name = \r\n"
            "GetDorinfo completed successfully!\r\n");
}

TEST(GetDorinfo, UnreadableDropFileIsARunTimeError) {
  TempDataDir temp;
  ASSERT_EQ(mkdir((temp.Path + "/dorinfo1.def").c_str(), 0755), 0);  // exists, cannot be read
  StartTestDoor(false, false, "");
  DoorStop stop = StopOf([&] { GetDorinfo(temp.Path); });
  EXPECT_TRUE(stop.RunTimeError);
  EXPECT_NE(stop.Code, 0);
}

// Drop files that are no drop files, and DOOR32.SYS files that name no usable
// channel, each refused with its own code and a line naming what is wrong;
// an intact file with a poor name is read (the name check comes after it).
TEST(GetDorinfo, DamagedDropFilesAreRefusedWithWhatIsWrong) {
  struct {
    const char* File;
    uint16_t Code;     // 0xFFFF: read
    const char* Said;  // in the sysop's line
    const char* User;  // when read
  } cases[] = {
      {"nul-bytes.def", ExitDropFileDamaged, "names no caller: it holds NUL bytes, so it is no text file", ""},
      {"three-lines.def", ExitDropFileDamaged, "names no caller: it ends after line 3, before the caller's name on line 7",
       ""},
      {"door32-three-lines/door32.sys", ExitDropFileDamaged, "names no caller: it ends after line 3, before the caller's name on line 7",
       ""},
      {"door32-comm-type-9/door32.sys", ExitChannelUnusable, "line 1, the comm type, is \"9\", none of 0 (local), 1 (serial) and 2",
       ""},
      {"door32-handle-out-of-range/door32.sys", ExitChannelUnusable, "the comm handle, is \"99999999999\", which is no handle number",
       ""},
      // Intact files: missing lines after the name are as written, empty
      // names are left to the name check.
      {"eight-lines.def", 0xFFFF, "", "John Smith"},
      {"empty-name.def", 0xFFFF, "", ""},
      {"control-name.def", 0xFFFF, "", ""},
      {"door32-empty-alias/door32.sys", 0xFFFF, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TempDataDir temp;
    StartTestDoor(false, false, "");
    DoorSettings = DoorSettingsRecord{};
    // A DOOR32.SYS has a directory of its own: the door knows it by its name.
    const std::string file = c.File;
    const size_t slash = file.find('/');
    const std::string directory = FixtureDir + "damaged/" + (slash == std::string::npos ? "" : file.substr(0, slash));
    DoorSettings.DropFileName = slash == std::string::npos ? file : file.substr(slash + 1);
    ::testing::internal::CaptureStderr();
    DoorStop stop = StopOf([&] { GetDorinfo(directory); });
    std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(stop.Code, c.Code);
    EXPECT_FALSE(stop.RunTimeError);
    if (c.Code == 0xFFFF) {
      // The test has no terminal, so a caller at the console is told of.
      if (told.find("gives a caller at the sysop's console") == std::string::npos) {
        EXPECT_EQ(told, "");
      }
      EXPECT_EQ(SessionInfo.UserName, c.User);
      continue;
    }
    const std::string path = FixtureDir + "damaged/" + c.File;
    EXPECT_EQ(told.rfind("zchess: the drop file " + path + " ", 0), 0u) << told;
    EXPECT_NE(told.find(c.Said), std::string::npos) << told;
    EXPECT_NE(ReadWholeFile("ZCHESS.LOG").find(told.substr(8, told.size() - 9)), std::string::npos);
  }
  DoorSettings = DoorSettingsRecord{};
}

// One line of three megabytes: the reader stops at its cap and still says why.
TEST(GetDorinfo, AHugeLineIsADamagedDropFile) {
  TempDataDir temp;
  WriteWholeFile("dorinfo1.def", std::string(3 << 20, 'x'));
  StartTestDoor(false, false, "");
  DoorSettings = DoorSettingsRecord{};
  ::testing::internal::CaptureStderr();
  DoorStop stop = StopOf([] { GetDorinfo(""); });
  std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(stop.Code, ExitDropFileDamaged);
  EXPECT_NE(told.find("names no caller: its line 1 is longer than a drop-file line can be (255 characters)"),
            std::string::npos)
      << told;
}

// Whatever stands in the drop file's place and is no file is refused at once,
// never waited on: a FIFO nobody writes, a device, a directory.
TEST(GetDorinfo, AFifoDeviceOrDirectoryInItsPlaceIsRefusedAtOnce) {
  struct {
    const char* Name;
    const char* Directory;
    const char* DropFile;
    const char* Said;
  } cases[] = {
      {"a FIFO", "", "dorinfo1.def", "a FIFO, not a regular file"},
      {"a device", "/dev", "zero", "a device, not a regular file"},
      {"a directory", "", "sub", "a directory, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir temp;
    ASSERT_EQ(mkfifo("dorinfo1.def", 0644), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    StartTestDoor(false, false, "");
    DoorSettings = DoorSettingsRecord{};
    DoorSettings.DropFileName = c.DropFile;
    DoorStop stop = StopOf([&] { GetDorinfo(c.Directory); });
    EXPECT_TRUE(stop.RunTimeError);
    EXPECT_EQ(stop.Code, 5);
    EXPECT_NE(RunTimeErrorDetail.find(c.Said), std::string::npos) << RunTimeErrorDetail;
  }
  DoorSettings = DoorSettingsRecord{};
}

// A drop file may be a link the sysop made: it is read through it.
TEST(GetDorinfo, ADropFileMayBeALink) {
  TempDataDir temp;
  WriteWholeFile("real.def", DropFile("COM1"));
  ASSERT_EQ(symlink("real.def", "dorinfo1.def"), 0);
  StartTestDoor(false, false, "");
  DoorSettings = DoorSettingsRecord{};
  GetDorinfo("");
  EXPECT_EQ(SessionInfo.UserName, "John Smith");
  // A link to nothing is no drop file: code 4, as for a missing one.
  ASSERT_EQ(unlink("real.def"), 0);
  EXPECT_EQ(StopOf([] { GetDorinfo(""); }).Code, 4);
}
