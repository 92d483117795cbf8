// zchess-league as a sysop runs it: --help, --version and wrong command
// lines; a settings file without a league; the league's settings taken from
// the shared ZCHESS.CFG as the door takes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/door_test.h"
#include "tests/tools/tool_run.h"

namespace {

const std::string kTool = ToolPath("league");

TEST(LeagueTool, HelpVersionAndWrongCommandLines) {
  for (const char* args : {"--help", "-h", "-v --help"}) {
    const ShellRun run = Shell(kTool + " " + args);
    EXPECT_EQ(run.Status, 0) << args;
    EXPECT_EQ(run.Err, "") << args;
    EXPECT_EQ(run.Out.rfind("Usage: zchess-league ", 0), 0u) << args << ": " << run.Out;
  }
  for (const char* args : {"--version", "-V"}) {
    const ShellRun run = Shell(kTool + " " + args);
    EXPECT_EQ(run.Status, 0) << args;
    EXPECT_EQ(run.Out, "zchess-league (Zephyr Chess) " + ProjectVersion() + "\n") << args;
  }
  for (const char* args : {"--fast", "-x", "a.cfg b.cfg"}) {
    const ShellRun run = Shell(kTool + " " + args);
    EXPECT_EQ(run.Status, 2) << args;
    EXPECT_EQ(run.Out, "") << args;
    EXPECT_EQ(run.Err.rfind("usage: zchess-league ", 0), 0u) << args << ": " << run.Err;
  }
}

struct LeagueDir : ::testing::Test {
  std::string Path;
  void SetUp() override {
    char tmpl[] = "/tmp/zc-league-tool-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Path = tmpl;
    for (const char* d : {"/inb", "/outb"}) std::filesystem::create_directories(Path + d);
    WriteWholeFile(Path + "/Chess.Cfg", "League Board\r\n1\r\n" + Path + "/\r\nFALSE\r\n100\r\n");
  }
  void TearDown() override { std::filesystem::remove_all(Path); }
  std::string LeagueLines() const {
    return "LeagueAddress=2:5020/1\r\nLeagueOutbound=" + Path + "/outb\r\nLeagueInbound=" + Path +
           "/inb\r\nLeaguePeer=2:5020/2 a-key-of-sixteen-or-more Far Board\r\n";
  }
};

TEST_F(LeagueDir, ASettingsFileWithoutALeagueSaysSo) {
  const ShellRun run = Shell(kTool + " " + Path + "/Chess.Cfg");
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("sets no league"), std::string::npos) << run.Err;
  EXPECT_FALSE(std::filesystem::exists(Path + "/league"));
}

// A board whose nodes share their named settings keeps the league's lines in
// ZCHESS.CFG; the tool runs the league the door runs.
TEST_F(LeagueDir, TheSharedSettingsFileGivesTheLeagueAsTheDoorTakesIt) {
  WriteWholeFile(Path + "/ZCHESS.CFG", LeagueLines());
  const ShellRun run = Shell(kTool + " -v " + Path + "/Chess.Cfg");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "0 files read, 0 moved to league/bad, 0 events applied, 0 acknowledgements, "
                     "0 files handed to the mailer\n");
  // The node's own file overrides it: here with a key too short, so there is no usable peer.
  WriteWholeFile(Path + "/Chess.Cfg", "League Board\r\n1\r\n" + Path + "/\r\nFALSE\r\n100\r\n" +
                                          "LeaguePeer=2:5020/2 short Far Board\r\n");
  const ShellRun own = Shell(kTool + " " + Path + "/Chess.Cfg");
  EXPECT_EQ(own.Status, 0) << own.Err;  // the shared line stands; the node's bad one is told
  EXPECT_NE(own.Err.find("Chess.Cfg line 6: LeaguePeer 2:5020/2: the key must be at least 16 characters"), std::string::npos)
      << own.Err;
  EXPECT_EQ(own.Err.find("short"), std::string::npos);
}

}  // namespace
