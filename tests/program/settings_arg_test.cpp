// A first argument written as a settings file that is not there (a board with
// more nodes than nodeN.cfg files): one line on standard error and the end of
// the run, never a local game under the file's name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "door/bbs/session.h"
#include "tests/program/door_process.h"
#include "tests/support/door_test.h"

extern char** environ;

namespace {

struct Captured {
  int ExitCode = -1;
  std::string Out;
  std::string Err;
};

// Runs zchess in the current directory with stdin empty and stdout and stderr
// kept in files, and waits for it.
Captured RunCaptured(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ZchessPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "run.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  Captured result;
  if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.Out = ReadWholeFile("run.out");
  result.Err = ReadWholeFile("run.err");
  unlink("run.out");
  unlink("run.err");
  return result;
}

}  // namespace

TEST(SettingsArgument, MissingSettingsFileEndsTheRunWithOneLine) {
  TempDataDir dir;
  // The folder holds a Chess.Cfg and node1.cfg, as a board with one node set up has.
  std::string cfg = ChessCfgText("Club", "1", dir.Path, "FALSE", "100");
  WriteWholeFile("Chess.Cfg", cfg);
  WriteWholeFile("node1.cfg", cfg);
  WriteWholeFile("dorinfo1.def", DropFileText("JOE", "CALLER", true, 10, 30));
  setenv("TK_PACE", "0", 1);
  const std::vector<std::vector<std::string>> forms = {
      {"node2.cfg"},
      {"NODE3.CFG"},
      {"node4.Cfg", "extra"},
      {dir.Path + "/node5.cfg"},
      {"/opt/zchess/settings"},
      {"conf/chess"},
      {" node6.cfg "},
  };
  for (const std::vector<std::string>& args : forms) {
    SCOPED_TRACE(args[0]);
    Captured run = RunCaptured(args);
    EXPECT_EQ(run.ExitCode, 255);
    std::string name = TrimLeft(TrimRight(args[0]));
    EXPECT_EQ(run.Err, "zchess: the settings file \"" + name + "\" does not exist\n");
    EXPECT_EQ(run.Out, "");  // nothing shown: no banner, no local game
    EXPECT_FALSE(FileExists("CPLAYER.DAT"));
    EXPECT_FALSE(FileExists("PROG_ERR.LOG"));
  }
}

// What a settings-file argument is not: a caller's name still starts a local
// game, and an existing file is still the settings file.
TEST(SettingsArgument, NamesAndExistingFilesKeepTheirMeaning) {
  TempDataDir dir;
  WriteWholeFile("node1.cfg", ChessCfgText("Club", "1", dir.Path, "FALSE", "100"));
  WriteWholeFile("dorinfo1.def", DropFileText("JOE", "CALLER", true, 10, 30));
  struct {
    std::vector<std::string> Args;
    const char* Greeting;
  } cases[] = {
      {{"John", "Smith", "30"}, "Ok John Smith here are your choices"},
      {{"cfg", "Smith", "30"}, "Ok cfg Smith here are your choices"},
      {{"node1.cfg"}, "Ok Joe Caller here are your choices"},
      {{"NODE1.CFG"}, "Ok Joe Caller here are your choices"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    WriteWholeFile("Chess.Cfg", ChessCfgText("Club", "1", dir.Path, "FALSE", "100"));
    DoorProcess door = StartDoor(dir.Path, c.Args, {}, DoorChannel::LocalPipes);
    ASSERT_TRUE(Expect(door, c.Greeting)) << door.Plain;
    Send(door, "Q");
    EXPECT_TRUE(Expect(door, "Leaving ZephyrChess")) << door.Plain;
    EXPECT_EQ(FinishAfterGoodbye(door), 0);
  }
}
