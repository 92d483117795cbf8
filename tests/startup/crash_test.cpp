// The caller's terminal is given back on every way out, a crash included: a
// door on a board's pty leaves it raw while it runs and cooked when it ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "door/bbs/session.h"
#include "door/bbs/startup.h"
#include "door/term/output.h"
#include "session/config.h"
#include "session/exit.h"

namespace {

enum class Ending { Quit, Abort, Segfault };
Ending ending = Ending::Quit;

void PtyBody() {
  InitDoorKit();
  ProgramExitHook = ProgramExitProcedure;
  SessionInfo.LocalMode = false;
  SessionInfo.UserName = "Pty Caller";
  DoorWriteLn(0, 15, 0, "ready");
  termios modes{};
  if (tcgetattr(0, &modes) != 0 || (modes.c_lflag & ICANON)) _exit(77);  // the door made it raw
  if (ending == Ending::Abort) std::abort();
  if (ending == Ending::Segfault) raise(SIGSEGV);
  LeaveDoor();
}

struct PtyRun {
  int Status = 0;
  bool CookedAfter = false;
  std::string Output;
};

PtyRun RunOnPty() {
  PtyRun run;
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
    dup2(slave, 0);
    dup2(slave, 1);
    close(master);
    setenv("TK_IO", "stdio", 1);
    setenv("TK_PACE", "0", 1);
    _exit(RunDoor(PtyBody));
  }
  waitpid(pid, &run.Status, 0);
  termios modes{};
  if (tcgetattr(slave, &modes) == 0) run.CookedAfter = (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  ssize_t n;
  while ((n = read(master, buffer, sizeof buffer)) > 0) run.Output.append(buffer, static_cast<size_t>(n));
  close(slave);
  close(master);
  return run;
}

}  // namespace

TEST(RestoreChannel, PtyIsCookedAgainAfterQuitAndAfterCrashes) {
  struct {
    Ending How;
    int Signal;  // 0: a normal exit with code 0
  } cases[] = {{Ending::Quit, 0}, {Ending::Abort, SIGABRT}, {Ending::Segfault, SIGSEGV}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Signal);
    ending = c.How;
    PtyRun run = RunOnPty();
    if (c.Signal == 0) {
      ASSERT_TRUE(WIFEXITED(run.Status));
      EXPECT_EQ(WEXITSTATUS(run.Status), 0);
      EXPECT_NE(run.Output.find("Normal Termination"), std::string::npos) << run.Output;
    } else {
      ASSERT_TRUE(WIFSIGNALED(run.Status)) << "exit " << WEXITSTATUS(run.Status);
      EXPECT_EQ(WTERMSIG(run.Status), c.Signal);
    }
    EXPECT_NE(run.Output.find("ready"), std::string::npos);
    EXPECT_TRUE(run.CookedAfter);
  }
}
