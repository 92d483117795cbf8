// A caller who stops reading, as a real door process: the socket to him is
// full, a transmit cannot finish within the time-out, and the run must end
// with code 7 wherever the time-out struck, the exit sequence included.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "door/bbs/session.h"
#include "door/bbs/startup.h"
#include "door/term/input.h"
#include "door/term/output.h"
#include "platform/clock.h"
#include "platform/port.h"
#include "platform/stop.h"
#include "session/config.h"
#include "session/exit.h"

namespace {

int doorFd = -1;

// The door as the program's start-up leaves it, with a short transmit time-out
// and a socket that already holds all the caller will ever read.
void StartStalledDoor() {
  InitDoorKit();
  PortSettings.TransmitTimeoutMs = 200;
  ProgramExitHook = ProgramExitProcedure;
  SessionInfo.LocalMode = false;
  SessionInfo.GraphicsMode = 0;
  SessionInfo.UserName = "John Smith";
  SessionInfo.TimeLeft = 60;
  ChessConfig.BoardTitle = "the CHESS board";
  std::string block(4096, 'f');
  while (send(doorFd, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
  }
}

// The time-out strikes in the flush before the key wait.
void ShortScreenThenKeyWait() {
  StartStalledDoor();
  DoorWriteLn(0, 15, 0, "menu");
  GetKey();
  LeaveDoor();
}

// The time-out strikes while a screen larger than the output buffer is written.
void LongScreen() {
  StartStalledDoor();
  std::string line(79, 'x');
  for (int i = 0; i < 400; ++i) DoorWriteLn(0, 15, 0, line);
  LeaveDoor();
}

// Runs body as a door process whose caller never reads; its exit code, or
// 128 + the signal that ended it.
int RunStalled(void (*body)()) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    alarm(10);  // a door that waits for a key from a dead line would hang here
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    close(sv[0]);
    doorFd = sv[1];
    setenv("TK_IO", ("socket:" + std::to_string(sv[1])).c_str(), 1);
    setenv("TK_PACE", "0", 1);
    SetTestClock(nullptr);
    IdleWaitHook = nullptr;
    ExitSequenceRunning = false;
    FinalExitHook = nullptr;
    _exit(RunDoor(body));
  }
  close(sv[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(sv[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(StalledCaller, EndsWithCodeSevenWhereverTheTimeOutStrikes) {
  struct Case {
    const char* Name;
    void (*Body)();
  } cases[] = {{"flush before a key wait", ShortScreenThenKeyWait}, {"screen larger than the buffer", LongScreen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(RunStalled(c.Body), 7);
  }
}

}  // namespace
