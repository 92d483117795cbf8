/*
 * Forks a child that runs the given body with its output, error and screen dump on pipes and, for
 * a remote run, a socket pair as the caller's line. The parent sends the first keys, then gathers
 * all the streams in one poll loop until each is closed or the poll fails or times out, and only
 * then reaps the child. Draining while the child runs keeps a full pipe from blocking it.
 */
#include "tests/startup/child.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "door/term/input.h"
#include "platform/clock.h"
#include "platform/stop.h"
#include "session/exit.h"
#include "tests/support/door_test.h"

namespace {

int screenFd = -1;

// Serves both as the hook for exits inside the body and as the last step after a normal return, so
// the rows arrive either way.
void DumpScreen(int) {
  std::string text;
  for (const std::string& row : LocalRows()) text += row + "\n";
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(screenFd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would kill the test process.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

ChildResult RunInChild(const std::function<int()>& body, const ChildOptions& options) {
  int out[2], err[2], screen[2], caller[2] = {-1, -1};
  if (pipe(out) != 0 || pipe(err) != 0 || pipe(screen) != 0) std::abort();
  if (options.Remote && socketpair(AF_UNIX, SOCK_STREAM, 0, caller) != 0) std::abort();
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    alarm(30);  // a hung child must not hang the test
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // nor outlive a test that failed early
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    close(screen[0]);
    screenFd = screen[1];
    if (options.Remote) {
      // With the child's copy open, the parent's close would not reach the door as a hang-up.
      close(caller[0]);
      setenv("TK_IO", ("socket:" + std::to_string(caller[1])).c_str(), 1);
    }
    setenv("TK_PACE", "0", 1);
    // A fresh process's state, whatever earlier tests of this process left.
    SetTestClock(nullptr);
    IdleWaitHook = nullptr;
    ExitSequenceRunning = false;
    FinalExitHook = DumpScreen;
    int code = 250;
    try {
      code = body();
    } catch (...) {
      // An exception must not unwind into the forked copy of the test runner; it becomes exit code
      // 251.
      code = 251;
    }
    DumpScreen(code);
    _exit(code);
  }
  // End of file comes only when no write end is left open, so the parent drops its own copies.
  close(out[1]);
  close(err[1]);
  close(screen[1]);
  ChildResult result;
  int callerFd = -1;
  if (options.Remote) {
    close(caller[1]);
    callerFd = caller[0];
    if (options.HangUpAtOnce) {
      close(callerFd);
      callerFd = -1;
    } else {
      WriteAll(callerFd, options.CallerKeys);
    }
  }
  struct Stream {
    int Fd;
    std::string* Into;
  } streams[] = {{out[0], &result.Stdout}, {err[0], &result.Stderr},
                 {screen[0], &result.Screen}, {callerFd, &result.Caller}};
  // With an empty WaitFor, SignalAfter and KeysAfter are ignored.
  bool acted = options.WaitFor.empty();
  for (;;) {
    pollfd fds[4];
    int count = 0;
    for (const Stream& s : streams) {
      if (s.Fd >= 0) fds[count++] = {s.Fd, POLLIN, 0};
    }
    if (count == 0) break;
    if (poll(fds, count, 30000) <= 0) break;
    for (int i = 0; i < count; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // Closed streams are left out of fds, so its indexes may differ from those of streams;
      // descriptors are matched instead.
      for (Stream& s : streams) {
        if (s.Fd != fds[i].fd) continue;
        char buffer[4096];
        ssize_t n = read(s.Fd, buffer, sizeof buffer);
        if (n > 0) {
          s.Into->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          close(s.Fd);
          s.Fd = -1;
        }
      }
    }
    // Searching all the text so far finds a marker split over two reads.
    if (!acted && result.Caller.find(options.WaitFor) != std::string::npos) {
      acted = true;
      if (options.SignalAfter) kill(pid, options.SignalAfter);
      if (!options.KeysAfter.empty() && streams[3].Fd >= 0) {
        usleep(50000);  // lets the signal land before the keys
        WriteAll(streams[3].Fd, options.KeysAfter);
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.Exited = true;
    result.Code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.Signal = WTERMSIG(status);
  }
  return result;
}
