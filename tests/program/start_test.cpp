// The command-line forms and the settings file, seen from outside the program.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "door/bbs/session.h"
#include "platform/stop.h"
#include "store/players.h"
#include "tests/program/door_process.h"
#include "tests/support/door_test.h"

namespace {

// Starts the real door as a child process in a temporary folder and plays the caller. A test first
// writes the settings file, and a drop file where the caller should come from one, because the
// door reads them at start-up. It then waits for expected screen text with Expect, answers with
// Send, and checks the exit code, the text gathered in Plain and the files left in the folder.
// Local starts talk over pipes and take the caller from the arguments or a prompt; the socket
// starts here take the caller from dorinfo1.def.
class Start : public ::testing::Test {
 protected:
  TempDataDir dir;

  DoorProcess Local(const std::vector<std::string>& args) {
    return StartDoor(dir.Path, args, {}, DoorChannel::LocalPipes);
  }
  // Quits from the menu and checks the goodbye and a normal end.
  void QuitFromMenu(DoorProcess& door) {
    // An ASSERT in this void helper returns from the helper only, so the calling test goes on to
    // its own checks after a failure here.
    ASSERT_TRUE(Expect(door, " Select : ")) << door.Plain;
    Send(door, "Q");
    EXPECT_TRUE(Expect(door, "Leaving ZephyrChess")) << door.Plain;
    EXPECT_EQ(FinishAfterGoodbye(door), 0);
  }
  // The case tables are built before the temporary folder exists, so their settings text holds the
  // word DIR in its place. Only the first DIR is replaced, and it must be there: without one, find
  // gives npos and replace throws.
  std::string ReplaceDir(std::string cfg) {
    cfg.replace(cfg.find("DIR"), 3, dir.Path);
    return cfg;
  }
  // Looks only at text already gathered and never waits for more. A check that something was not
  // shown therefore belongs after the run has ended.
  bool Shown(const DoorProcess& door, const std::string& text) {
    return door.Plain.find(text) != std::string::npos;
  }
};

struct LocalCase {
  const char* Name;
  std::vector<std::string> Args;
  std::string UserName;
  // True when the missing or bad minutes argument must be reported on the screen; the game starts
  // all the same.
  bool ErrorLine;
};

// Found by GoogleTest when it prints a parameter, so a failure shows the case name and not the
// bytes of the struct.
void PrintTo(const LocalCase& c, std::ostream* os) { *os << c.Name; }

// Adds the parameter interface alone, since Start already brings the Test base class that
// TestWithParam would bring a second time.
class LocalStartForms : public Start, public ::testing::WithParamInterface<LocalCase> {};

TEST_P(LocalStartForms, NameAndTimeArgument) {
  const LocalCase& c = GetParam();
  WriteWholeFile("Chess.Cfg", ChessCfgText("Club", "3", "", "FALSE", "100"));
  DoorProcess door = Local(c.Args);
  ASSERT_TRUE(Expect(door, "ZephyrChess coming up on line 3 ....")) << door.Plain;
  ASSERT_TRUE(Expect(door, "Getting User Info from Dorinfo1.def file.")) << door.Plain;
  ASSERT_TRUE(Expect(door, "User Info Retrieved.")) << door.Plain;
  // A local start shows this name even though the settings file says Club.
  ASSERT_TRUE(Expect(door, "Zephyr Chess : The Unknown Board")) << door.Plain;
  ASSERT_TRUE(Expect(door, "Ok " + c.UserName + " here are your choices")) << door.Plain;
  QuitFromMenu(door);
  EXPECT_EQ(Shown(door, "ERROR: Invalid integer in 3rd parameter; invalid Time Remaining."), c.ErrorLine);
  EXPECT_FALSE(Shown(door, "Fossil"));
  // The stored name must equal the greeted one exactly, including the trailing space of a caller
  // who gave one name.
  std::vector<PlayerRecord> players = ReadAllPlayers();
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0].PlayerName, c.UserName);
}

// A missing minutes argument counts as a bad one, so TakenAsTyped and OneName expect the error
// line too. LongNameCut joins 30 letters, a space and 10 letters into 41 characters; the door
// keeps 35, which leaves 4 of the last name.
INSTANTIATE_TEST_SUITE_P(
    Forms, LocalStartForms,
    ::testing::Values(LocalCase{"WithMinutes", {"John", "Smith", "30"}, "John Smith", false},
                      LocalCase{"TakenAsTyped", {"john", "smith"}, "john smith", true},
                      LocalCase{"OneName", {"John"}, "John ", true},
                      LocalCase{"BadMinutes", {"John", "Smith", "x"}, "John Smith", true},
                      LocalCase{"LongNameCut", {std::string(30, 'a'), std::string(10, 'b'), "5"},
                                std::string(30, 'a') + " " + std::string(4, 'b'), false}),
    [](const ::testing::TestParamInfo<LocalCase>& i) { return std::string(i.param.Name); });

TEST_F(Start, NamePromptCapitalisesTheName) {
  WriteWholeFile("Chess.Cfg", ChessCfgText("Club", "1", "", "FALSE", "100"));
  DoorProcess door = Local({"l"});
  // The prompt draws 35 places, the same length at which a name from the command line is cut.
  ASSERT_TRUE(Expect(door, "Enter your name, Player: " + std::string(35, '_'))) << door.Plain;
  Send(door, "jOHN smith\r");
  ASSERT_TRUE(Expect(door, "Ok John Smith here are your choices")) << door.Plain;
  QuitFromMenu(door);
}

TEST_F(Start, EmptyNameAtThePromptLeaves) {
  WriteWholeFile("Chess.Cfg", ChessCfgText("Club", "1", "", "FALSE", "100"));
  DoorProcess door = Local({"L"});
  ASSERT_TRUE(Expect(door, "Enter your name, Player: ")) << door.Plain;
  Send(door, "\r");
  EXPECT_TRUE(Expect(door, "Leaving ZephyrChess")) << door.Plain;
  EXPECT_EQ(FinishAfterGoodbye(door), 0);
  EXPECT_FALSE(Shown(door, "here are your choices"));
  // Leaving at the prompt must not create a player record.
  EXPECT_EQ(ReadWholeFile("CPLAYER.DAT"), "");
}

// Without a readable settings file the run ends with its own code before any
// drop file is read or any local caller is asked for or entered.
TEST_F(Start, NoSettingsFileEndsBeforeTheCaller) {
  WriteWholeFile("dorinfo1.def", DropFileText("JOE", "CALLER", true, 10, 30));
  ASSERT_EQ(mkdir("adir", 0755), 0);
  // No Chess.Cfg is written here, and adir exists but is a folder, so none of the four forms finds
  // settings it can read. They share one folder, so a file left by one form would also show up in
  // the next.
  const std::vector<std::vector<std::string>> forms = {{}, {"adir"}, {"John", "Smith", "30"}, {"L"}};
  for (const std::vector<std::string>& args : forms) {
    SCOPED_TRACE(args.empty() ? std::string("no arguments") : args[0]);
    // With TK_DEBUG on, the drop-file reader logs its search, so an empty log proves that it never
    // ran.
    DoorProcess door = StartDoor(dir.Path, args, {"TK_DEBUG=ON"}, DoorChannel::LocalPipes);
    EXPECT_EQ(Finish(door), ExitSettingsFile) << door.Plain;
    EXPECT_FALSE(Shown(door, "Getting User Info")) << door.Plain;
    EXPECT_FALSE(Shown(door, "ZephyrChess coming up"));
    EXPECT_FALSE(Shown(door, "Enter your name"));
    EXPECT_EQ(ReadWholeFile("TK_Debug.Log"), "") << "the drop file was looked for";
    EXPECT_FALSE(FileExists("CPLAYER.DAT"));
  }
}

// "L" names the settings file when a file of that name exists; the caller then
// comes from the drop file, without the name prompt.
TEST_F(Start, ExistingFileNamedLIsTheSettingsFile) {
  // There is no Chess.Cfg in the folder, so the board name below can only come from this file.
  WriteWholeFile("L", ChessCfgText("Ell Board", "7", dir.Path, "FALSE", "100"));
  WriteWholeFile("dorinfo1.def", DropFileText("JOE", "CALLER", true, 10, 30));
  DoorProcess door = StartDoor(dir.Path, {"L"}, {}, DoorChannel::Socket);
  ASSERT_TRUE(Expect(door, "Fossil Detected....")) << door.Plain;
  ASSERT_TRUE(Expect(door, "Zephyr Chess : Ell Board")) << door.Plain;
  ASSERT_TRUE(Expect(door, "Ok Joe Caller here are your choices")) << door.Plain;
  QuitFromMenu(door);
  EXPECT_FALSE(Shown(door, "Enter your name"));
}

// A sysop level that is not a number is run-time error 106, reported in PROG_ERR.LOG.
TEST_F(Start, BadSysopLevelIsARunTimeError) {
  WriteWholeFile("chess.cfg", ChessCfgText("Club", "1", dir.Path, "FALSE", "hundred"));
  WriteWholeFile("dorinfo1.def", DropFileText("JOE", "CALLER", true, 10, 30));
  DoorProcess door = StartDoor(dir.Path, {}, {}, DoorChannel::Socket);
  EXPECT_EQ(Finish(door), 106);
  std::string log = ReadWholeFile("PROG_ERR.LOG");
  EXPECT_NE(log.find("Exitcode = 106"), std::string::npos) << log;
  EXPECT_NE(log.find("Bad numeric format"), std::string::npos) << log;
}

// The hidden sysop keys follow line 5: a level the caller reaches opens the board
// editor, and so does a written 0 or negative level; a missing or empty line 5
// gives nobody the sysop keys.
struct SysopCase {
  const char* Name;
  std::string Cfg;
  bool Editor;
  int Security = 10;  // the drop file's security line
};

class SysopKeys : public Start, public ::testing::WithParamInterface<SysopCase> {};

TEST_P(SysopKeys, FollowLineFive) {
  WriteWholeFile("Chess.Cfg", ReplaceDir(GetParam().Cfg));
  WriteWholeFile("dorinfo1.def", DropFileText("JOE", "CALLER", false, GetParam().Security, 30));
  DoorProcess door = StartDoor(dir.Path, {}, {}, DoorChannel::Socket);
  ASSERT_TRUE(Expect(door, " Select : ")) << door.Plain;
  Send(door, "b");
  if (GetParam().Editor) {
    EXPECT_TRUE(Expect(door, "Games currently active and scores for them")) << door.Plain;
    QuitFromMenu(door);
  } else {
    // The key must do nothing, and the menu must still take Q afterwards.
    Send(door, "Q");
    EXPECT_EQ(Finish(door), 0);
    EXPECT_FALSE(Shown(door, "Games currently active")) << door.Plain;
  }
}

// The caller has security 10 unless a case says otherwise, so level 10 opens the editor and 11
// does not. Kept to 16 bits, -65436 would wrap to 100 and reach level 100, and 65536 would wrap to
// 0 and miss 32767; the expected answers are the opposite.
INSTANTIATE_TEST_SUITE_P(
    Levels, SysopKeys,
    ::testing::Values(SysopCase{"LevelReached", "Club\r\n1\r\nDIR\r\nFALSE\r\n10\r\n", true},
                      SysopCase{"LevelZero", "Club\r\n1\r\nDIR\r\nFALSE\r\n0\r\n", true},
                      SysopCase{"LevelNegative", "Club\r\n1\r\nDIR\r\nFALSE\r\n-5\r\n", true},
                      SysopCase{"LevelAbove", "Club\r\n1\r\nDIR\r\nFALSE\r\n11\r\n", false},
                      SysopCase{"FourLines", "Club\r\n1\r\nDIR\r\nFALSE\r\n", false},
                      SysopCase{"EmptyLineFive", "Club\r\n1\r\nDIR\r\nFALSE\r\n\r\n", false},
                      // Later lines never stand in for line 5.
                      SysopCase{"ZeroOnLineSix", "Club\r\n1\r\nDIR\r\nFALSE\r\n\r\n0\r\n", false},
                      SysopCase{"LevelOnLineSeven", "Club\r\n1\r\nDIR\r\nFALSE\r\n \r\n\r\n1\r\n", false},
                      // Drop-file levels are kept in range, never wrapped.
                      SysopCase{"SecurityMinusOne", "Club\r\n1\r\nDIR\r\nFALSE\r\n100\r\n", false, -1},
                      SysopCase{"SecurityWrappingTo100", "Club\r\n1\r\nDIR\r\nFALSE\r\n100\r\n", false,
                                -65436},
                      SysopCase{"SecurityAboveRange", "Club\r\n1\r\nDIR\r\nFALSE\r\n32767\r\n", true, 65536}),
    [](const ::testing::TestParamInfo<SysopCase>& i) { return std::string(i.param.Name); });

// Ctrl-C at the sysop's keyboard (SIGINT) does not end the caller's session.
TEST_F(Start, LocalBreakKeyIsOff) {
  WriteWholeFile("Chess.Cfg", ChessCfgText("Club", "1", "", "FALSE", "100"));
  DoorProcess door = Local({"John", "Smith", "30"});
  ASSERT_TRUE(Expect(door, " Select : ")) << door.Plain;
  kill(door.Pid, SIGINT);
  // Gives the signal time to act before Q is sent, so that the goodbye comes from a session that
  // outlived it.
  usleep(100000);
  Send(door, "Q");
  EXPECT_TRUE(Expect(door, "Leaving ZephyrChess")) << door.Plain;
  EXPECT_EQ(FinishAfterGoodbye(door), 0);
}

}  // namespace
