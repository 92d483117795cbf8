// --help, --version and unknown options, run as processes the way a sysop
// types them at a shell: what reaches standard output and standard error, the
// exit code, and that nothing of the door starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "door/bbs/session.h"
#include "tests/program/door_process.h"
#include "tests/support/door_test.h"

namespace {

struct ProcessRun {
  int Code = -1;
  std::string Out;
  std::string Err;
};

// Runs zchess in dir with args and extra NAME=VALUE entries, standard input
// from /dev/null, and collects its two outputs apart.
ProcessRun RunZchess(const std::string& dir, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {}, bool fullStdout = false) {
  ProcessRun run;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    if (fullStdout) {
      int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
    } else {
      dup2(out[1], 1);
    }
    dup2(err[1], 2);
    setenv("TK_PACE", "0", 1);
    ExecDoor(dir, args, env);
  }
  close(out[1]);
  close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.Out, &run.Err};
  int open = 2;
  while (open > 0 && poll(fds, 2, 10000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  if (open > 0) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The version as the project line of CMakeLists.txt sets it, read apart from the build.
std::string ProjectVersion() {
  std::string cmake = ReadWholeFile(std::string(ZC_SOURCE_DIR) + "/CMakeLists.txt");
  std::smatch m;
  if (!std::regex_search(cmake, m, std::regex(R"(project\(ZephyrChess VERSION ([0-9]+\.[0-9]+\.[0-9]+))")))
    return "(no version in CMakeLists.txt)";
  return m[1];
}

// The names in dir, to show that a run left nothing behind.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

struct OptionCase {
  const char* Name;
  std::vector<std::string> Args;
  int Code;
  bool Usage;      // standard output is the usage
  bool Version;    // standard output is the version line
  std::string Err;  // standard error, exactly
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.Name; }

class ProgramOptions : public ::testing::TestWithParam<OptionCase> {
 protected:
  TempDataDir dir;
};

// A Chess.Cfg and a drop file are there, so any run that started the door
// instead of answering would show its start-up and write CPLAYER.DAT.
TEST_P(ProgramOptions, AnsweredBeforeTheDoorStarts) {
  const OptionCase& c = GetParam();
  WriteWholeFile("Chess.Cfg", ChessCfgText("Club", "1", dir.Path, "FALSE", "100"));
  WriteWholeFile("dorinfo1.def", DropFileText("JOE", "CALLER", true, 10, 30));
  // A bad TK_IO would stop the door with 255; options do not read it.
  ProcessRun run = RunZchess(dir.Path, c.Args, {"TK_IO=nonsense", "TK_DEBUG=ON"});
  EXPECT_EQ(run.Code, c.Code) << run.Out << run.Err;
  EXPECT_EQ(run.Err, c.Err);
  if (c.Usage) {
    EXPECT_EQ(run.Out.rfind("Usage: zchess [SETTINGS-FILE]\n", 0), 0u) << run.Out;
    for (const char* form : {"zchess FIRST-NAME LAST-NAME [MINUTES]", "zchess L", "-h, --help", "-V, --version",
                             "zchess(6)"})
      EXPECT_NE(run.Out.find(form), std::string::npos) << form;
  } else if (c.Version) {
    EXPECT_EQ(run.Out, "zchess (Zephyr Chess) " + ProjectVersion() + "\n");
  } else {
    EXPECT_EQ(run.Out, "");
  }
  EXPECT_EQ(run.Out.find('\x1b'), std::string::npos) << "terminal codes in the answer";
  std::vector<std::string> names = Entries(dir.Path);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Chess.Cfg", "dorinfo1.def"}));
}

const std::string kUnknownHint = " (zchess --help shows the usage)\n";

INSTANTIATE_TEST_SUITE_P(
    Forms, ProgramOptions,
    ::testing::Values(
        OptionCase{"LongHelp", {"--help"}, 0, true, false, ""},
        OptionCase{"ShortHelp", {"-h"}, 0, true, false, ""},
        OptionCase{"LongVersion", {"--version"}, 0, false, true, ""},
        OptionCase{"ShortVersion", {"-V"}, 0, false, true, ""},
        // Only the first argument is an option; what follows is never looked at.
        OptionCase{"HelpBeforeAnUnknownOption", {"--help", "--colour"}, 0, true, false, ""},
        OptionCase{"VersionBeforeASettingsFile", {"-V", "Chess.Cfg"}, 0, false, true, ""},
        OptionCase{"UnknownBeforeHelp", {"--colour", "--help"}, 255, false, false,
                   "zchess: unknown option --colour" + kUnknownHint},
        OptionCase{"Unknown", {"--verbose"}, 255, false, false, "zchess: unknown option --verbose" + kUnknownHint},
        OptionCase{"UnknownWithAValue", {"--node=3"}, 255, false, false, "zchess: unknown option --node=3" + kUnknownHint},
        OptionCase{"DoubleDashAlone", {"--"}, 255, false, false, "zchess: unknown option --" + kUnknownHint},
        OptionCase{"CaseMatters", {"--HELP"}, 255, false, false, "zchess: unknown option --HELP" + kUnknownHint}),
    [](const ::testing::TestParamInfo<OptionCase>& i) { return std::string(i.param.Name); });

// A help text that cannot be written is a failure, not a silent success.
TEST(ProgramOptionsOutput, UnwritableStandardOutputFails) {
  TempDataDir dir;
  ProcessRun run = RunZchess(dir.Path, {"--help"}, {}, true);
  EXPECT_EQ(run.Code, 255);
  EXPECT_EQ(run.Err, "zchess: cannot write to standard output\n");
}

// Arguments with a single dash other than -h and -V keep their written
// meaning: here a local caller's first name.
TEST(ProgramOptionsOutput, SingleDashWordIsStillAName) {
  TempDataDir dir;
  WriteWholeFile("Chess.Cfg", ChessCfgText("Club", "1", "", "FALSE", "100"));
  DoorProcess door = StartDoor(dir.Path, {"-x", "Smith", "30"}, {}, DoorChannel::LocalPipes);
  ASSERT_TRUE(Expect(door, "Ok -x Smith here are your choices")) << door.Plain;
  Send(door, "Q");
  EXPECT_TRUE(Expect(door, "Leaving ZephyrChess")) << door.Plain;
  EXPECT_EQ(FinishAfterGoodbye(door), 0);
}

// Arguments after the first keep their written meaning, also when they look
// like options: after a settings file none is read at all; after a first
// name they are the last name and the minutes.
TEST(ProgramOptionsOutput, ArgumentsAfterTheFirstAreNeverOptions) {
  struct {
    const char* Name;
    std::vector<std::string> Args;
    DoorChannel Channel;
    const char* Greeting;
    bool MinutesError;
  } cases[] = {
      {"settings file, then an unknown option", {"Chess.Cfg", "--foo"}, DoorChannel::Socket,
       "Ok Joe Caller here are your choices", false},
      {"settings file, then --version", {"Chess.Cfg", "-V", "--help"}, DoorChannel::Socket,
       "Ok Joe Caller here are your choices", false},
      {"a name, then an option as the last name", {"John", "--fast", "30"}, DoorChannel::LocalPipes,
       "Ok John --fast here are your choices", false},
      {"a name, then --help as the minutes", {"John", "Smith", "--help"}, DoorChannel::LocalPipes,
       "Ok John Smith here are your choices", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WriteWholeFile("Chess.Cfg", ChessCfgText("Club", "1", dir.Path, "FALSE", "100"));
    WriteWholeFile("dorinfo1.def", DropFileText("JOE", "CALLER", true, 10, 30));
    DoorProcess door = StartDoor(dir.Path, c.Args, {}, c.Channel);
    ASSERT_TRUE(Expect(door, c.Greeting)) << door.Plain;
    EXPECT_EQ(door.Plain.find("ERROR: Invalid integer in 3rd parameter") != std::string::npos, c.MinutesError);
    Send(door, "Q");
    EXPECT_TRUE(Expect(door, "Leaving ZephyrChess")) << door.Plain;
    EXPECT_EQ(FinishAfterGoodbye(door), 0);
  }
}

// The debug log holds the drop-file reader's written lines and nothing else:
// no header (the version is --version's).
TEST(ProgramOptionsOutput, DebugLogHasNoHeaderLine) {
  TempDataDir dir;
  WriteWholeFile("Chess.Cfg", ChessCfgText("Club", "1", dir.Path, "FALSE", "100"));
  WriteWholeFile("dorinfo1.def", DropFileText("JOE", "CALLER", true, 10, 30));
  DoorProcess door = StartDoor(dir.Path, {}, {"TK_DEBUG=ON"}, DoorChannel::Socket);
  ASSERT_TRUE(Expect(door, " Select : ")) << door.Plain;
  Send(door, "Q");
  EXPECT_TRUE(Expect(door, "Leaving ZephyrChess")) << door.Plain;
  EXPECT_EQ(FinishAfterGoodbye(door), 0);
  EXPECT_EQ(ReadWholeFile("TK_Debug.Log"),
            "Searching For " + dir.Path + "/dorinfo1.def\r\n"
            "Reading Dorinfo\r\n"
            "Assigning Online Message Name for RA 1.xx\r\n"
            "Message name = \r\n"
            "GetDorinfo completed successfully!\r\n");
}

}  // namespace
