// The caller's terminal is given back on every way out, a crash included: a
// door on a board's pty leaves it raw while it runs and cooked when it ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "door/bbs/session.h"
#include "door/bbs/startup.h"
#include "door/term/output.h"
#include "session/config.h"
#include "door/term/input.h"
#include "platform/localview.h"
#include "platform/stop.h"
#include "session/exit.h"
#include "tests/support/door_test.h"

namespace {

enum class Ending { Quit, Abort, Segfault, StackOverflow, RunTimeError, EndSignal, LocalQuit, LocalHangUp,
                    LocalEndSignal, LocalInterrupt, LocalSegfault };
Ending ending = Ending::Quit;

// Recursion the compiler cannot turn into a loop, until the stack runs out.
volatile int deepest = 1 << 30;
int Deeper(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth >= deepest) return frame[0];
  return Deeper(depth + 1) + frame[0];
}

bool IsLocal(Ending how) {
  return how == Ending::LocalQuit || how == Ending::LocalHangUp || how == Ending::LocalEndSignal ||
         how == Ending::LocalInterrupt || how == Ending::LocalSegfault;
}

void PtyBody() {
  InitDoorKit();
  ProgramExitHook = ProgramExitProcedure;
  SessionInfo.LocalMode = IsLocal(ending);
  SessionInfo.UserName = "Pty Caller";
  if (SessionInfo.LocalMode) {
    LocalViewOpen();  // the sysop's terminal is the pty
    if (!LocalViewActive()) _exit(79);
  }
  DoorWriteLn(0, 15, 0, "ready");
  termios modes{};
  if (tcgetattr(0, &modes) != 0 || (modes.c_lflag & ICANON)) _exit(77);  // the door made it raw
  if (ending == Ending::Abort) std::abort();
  if (ending == Ending::Segfault || ending == Ending::LocalSegfault) raise(SIGSEGV);
  if (ending == Ending::StackOverflow) Deeper(0);
  if (ending == Ending::RunTimeError) RaiseRunTimeError(200);
  if (ending == Ending::EndSignal || ending == Ending::LocalHangUp || ending == Ending::LocalEndSignal) {
    // A board ending the door, or the sysop's terminal closing: the next
    // carrier check stops with 1 (the local view must not have taken them over).
    raise(ending == Ending::LocalHangUp ? SIGHUP : SIGTERM);
    GetKey();
  }
  if (ending == Ending::LocalInterrupt) raise(SIGINT);  // the break key is off: nothing happens
  LeaveDoor();
}

struct PtyRun {
  int Status = 0;
  bool CookedAfter = false;
  std::string Output;
  std::string Log;  // PROG_ERR.LOG as the run left it
};

// Runs the door on a fresh pty (standard input and output) in a private
// directory, reading what it sends while it runs so a full pty never stalls it.
PtyRun RunOnPty() {
  PtyRun run;
  TempDataDir dir;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  std::string slaveName = ptsname(master);
  int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(30);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(slave, 0);
    dup2(slave, 1);
    close(master);
    setenv("TERM", "xterm", 1);  // a terminal type the local view knows
    setenv("TK_IO", "stdio", 1);
    setenv("TK_PACE", "0", 1);
    _exit(RunDoor(PtyBody));
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  auto drain = [&] {
    ssize_t n;
    while ((n = read(master, buffer, sizeof buffer)) > 0) run.Output.append(buffer, static_cast<size_t>(n));
  };
  for (;;) {
    pollfd fd = {master, POLLIN, 0};
    poll(&fd, 1, 50);
    drain();
    if (waitpid(pid, &run.Status, WNOHANG) == pid) break;
  }
  drain();
  termios modes{};
  if (tcgetattr(slave, &modes) == 0) run.CookedAfter = (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
  run.Log = ReadWholeFile("PROG_ERR.LOG");
  close(slave);
  close(master);
  return run;
}

}  // namespace

// Every way out gives the pty back cooked with echo: a quit, a run-time error,
// a board's end signal, a crash, and the same with the sysop's local view open.
TEST(RestoreChannel, PtyIsCookedAgainAfterEveryWayOut) {
  struct {
    Ending How;
    int Exit;    // the exit code when Signal is 0
    int Signal;  // the signal that ends the process, or 0
    const char* Shows;  // text the pty must have received ("": none asked for)
  } cases[] = {
      {Ending::Quit, 0, 0, "Normal Termination"},
      {Ending::RunTimeError, 200, 0, "ready"},
      {Ending::EndSignal, 1, 0, ""},  // output still waiting is dropped, as for a lost carrier
      {Ending::Abort, 0, SIGABRT, "ready"},
      {Ending::Segfault, 0, SIGSEGV, "ready"},
      {Ending::StackOverflow, 0, SIGSEGV, "ready"},
      {Ending::LocalQuit, 0, 0, ""},
      {Ending::LocalHangUp, 1, 0, ""},
      {Ending::LocalEndSignal, 1, 0, ""},
      {Ending::LocalInterrupt, 0, 0, ""},
      {Ending::LocalSegfault, 0, SIGSEGV, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.How));
    ending = c.How;
    PtyRun run = RunOnPty();
    if (c.Signal == 0) {
      ASSERT_TRUE(WIFEXITED(run.Status)) << "signal " << WTERMSIG(run.Status);
      EXPECT_EQ(WEXITSTATUS(run.Status), c.Exit);
    } else {
      ASSERT_TRUE(WIFSIGNALED(run.Status)) << "exit " << WEXITSTATUS(run.Status);
      EXPECT_EQ(WTERMSIG(run.Status), c.Signal);
    }
    EXPECT_NE(run.Output.find(c.Shows), std::string::npos) << run.Output;
    EXPECT_TRUE(run.CookedAfter);
    // The report goes to the log and the sysop's screen, never to the caller.
    bool report = c.How == Ending::RunTimeError;
    EXPECT_EQ(run.Log.find("Exitcode = 200\r\n") != std::string::npos, report) << run.Log;
    EXPECT_EQ(run.Output.find("Run-time error"), std::string::npos);
  }
}
