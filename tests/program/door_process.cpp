/*
 * Forks a program, plays the caller on its channel and collects what it prints. StartDoor opens
 * the channel and hands the child to ExecDoor. Expect and Finish then pull output in through
 * ReadSome, which alone fills Seen and Plain, while Mark records how far Expect has got in Plain.
 * Send only writes, so a script alternates Expect and Send and ends with Finish or
 * FinishAfterGoodbye, which reap the child.
 */
#include "tests/program/door_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

std::string ZchessPath() { return std::string(ZC_BINARY_DIR) + "/zchess"; }

std::string StripAnsi(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t j = i + 2;
      while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) ++j;
      // Stops on the final byte, which the loop's ++i then skips. A sequence still unfinished at
      // the end of bytes is dropped whole: "a", ESC, "[1;3" gives "a".
      i = j;
      continue;
    }
    out += bytes[i];
  }
  return out;
}

namespace {

using Clock = std::chrono::steady_clock;

int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative, because poll takes a negative time-out as no limit. Part milliseconds are cut
  // off, so 0.9 ms left counts as 0.
  return left < 0 ? 0 : static_cast<int>(left);
}

// Reads what is there within timeoutMs; false once the door closed its end.
bool ReadSome(DoorProcess& door, int timeoutMs) {
  if (door.ReadFd < 0) return false;
  pollfd p{door.ReadFd, POLLIN, 0};
  int r = poll(&p, 1, timeoutMs);
  // A time-out or an interrupted poll is not an end of output; callers check their own deadline.
  if (r <= 0) return true;
  char buf[4096];
  ssize_t n = read(door.ReadFd, buf, sizeof buf);
  if (n > 0) {
    door.Seen.append(buf, static_cast<size_t>(n));
    // Stripped again from the start of Seen, since an escape sequence may be split between two
    // reads.
    door.Plain = StripAnsi(door.Seen);
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  close(door.ReadFd);
  // On a socket both fields hold one descriptor, so both are cleared and Send cannot write to a
  // closed number. With pipes the input stays open.
  if (door.WriteFd == door.ReadFd) door.WriteFd = -1;
  door.ReadFd = -1;
  return false;
}

}  // namespace

DoorProcess StartDoor(const std::string& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, DoorChannel channel) {
  DoorProcess door;
  std::vector<std::string> fullEnv{"TK_PACE=0"};
  // ExecDoor applies entries in order, so a TK_PACE in env replaces the 0.
  fullEnv.insert(fullEnv.end(), env.begin(), env.end());
  if (channel == DoorChannel::Socket) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return door;
    door.Pid = fork();
    if (door.Pid == 0) {
      int fd = dup(sv[1]);  // without close-on-exec: the door inherits it
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      fullEnv.push_back("TK_IO=socket:" + std::to_string(fd));
      ExecDoor(dir, args, fullEnv);
    }
    // The parent must drop its copy of the door's end, or reading would never report that the door
    // has closed it.
    close(sv[1]);
    door.ReadFd = door.WriteFd = sv[0];
    return door;
  }
  int in[2], out[2];
  // The copies dup2 makes on 0 and 1 lose close-on-exec, the originals keep it. Otherwise the door
  // would hold a write end of its own stdin and never see it end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return door;
  door.Pid = fork();
  if (door.Pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    ExecDoor(dir, args, fullEnv);
  }
  close(in[0]);
  close(out[1]);
  door.WriteFd = in[1];
  door.ReadFd = out[0];
  return door;
}

bool Expect(DoorProcess& door, const std::string& text, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t at = door.Plain.find(text, door.Mark);
    if (at != std::string::npos) {
      // The same prompt expected twice must therefore arrive twice.
      door.Mark = at + text.size();
      return true;
    }
    int left = MillisLeft(deadline);
    if (left == 0 || !ReadSome(door, left)) {
      at = door.Plain.find(text, door.Mark);
      if (at == std::string::npos) return false;
      door.Mark = at + text.size();
      return true;
    }
  }
}

void Send(DoorProcess& door, const std::string& keys) {
  if (door.WriteFd < 0) return;
  size_t done = 0;
  while (done < keys.size()) {
    // MSG_NOSIGNAL turns a closed socket into an error instead of a SIGPIPE that would end the
    // test. A pipe answers ENOTSOCK and gets a plain write.
    ssize_t n = send(door.WriteFd, keys.data() + done, keys.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = write(door.WriteFd, keys.data() + done, keys.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

int Finish(DoorProcess& door, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // With pipes this ends the door's stdin before the reading starts; a socket stays open, as it
  // still carries the output.
  if (door.WriteFd >= 0 && door.WriteFd != door.ReadFd) {
    close(door.WriteFd);
    door.WriteFd = -1;
  }
  while (door.ReadFd >= 0 && MillisLeft(deadline) > 0) ReadSome(door, MillisLeft(deadline));
  int status = 0;
  for (;;) {
    // Polled without blocking so that the deadline also covers a door that has closed its output
    // but not exited.
    pid_t r = waitpid(door.Pid, &status, WNOHANG);
    if (r == door.Pid) break;
    if (MillisLeft(deadline) == 0) {
      kill(door.Pid, SIGKILL);
      waitpid(door.Pid, &status, 0);
      door.ExitCode = -1;
      if (door.ReadFd >= 0) close(door.ReadFd);
      door.ReadFd = -1;
      return -1;
    }
    usleep(5000);
  }
  if (door.ReadFd >= 0) close(door.ReadFd);
  door.ReadFd = door.WriteFd = -1;
  // Death by a signal gives 128 plus its number, so SIGSEGV (11) gives 139.
  door.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return door.ExitCode;
}

int FinishAfterGoodbye(DoorProcess& door, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (door.ReadFd >= 0 && MillisLeft(deadline) > 0) ReadSome(door, MillisLeft(deadline));
  return Finish(door, std::max(MillisLeft(deadline), 1));
}

std::string DropFileText(const std::string& first, const std::string& last, bool ansi,
                         int security, int minutes, const std::string& port) {
  // Values are told apart by line: port on 4, names on 7 and 8, ANSI flag on 10, then security on
  // 11 and minutes on 12.
  const char* lines[] = {"TEST BOARD", "Sam", "Sysop", port.c_str(), "38400 BAUD,N,8,1", "0",
                         first.c_str(), last.c_str(), "Testville, XX", ansi ? "1" : "0"};
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\r\n";
  text += std::to_string(security) + "\r\n" + std::to_string(minutes) + "\r\n";
  return text;
}

std::string ChessCfgText(const std::string& title, const std::string& node,
                         const std::string& dropDir, const std::string& fossilSwitch,
                         const std::string& sysopLevel) {
  return title + "\r\n" + node + "\r\n" + dropDir + "\r\n" + fossilSwitch + "\r\n" + sysopLevel + "\r\n";
}

[[noreturn]] void ExecDoor(const std::string& dir, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
  // A test that stops early must not leave a door running (ctest would wait for it).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (chdir(dir.c_str()) != 0) _exit(120);
  // putenv keeps the pointer it is given, hence a copy that is not freed.
  for (const std::string& e : env) putenv(strdup(e.c_str()));
  std::vector<std::string> argv{ZchessPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // Taken only once argv is complete, as growing it could move the strings.
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  execv(cargv[0], cargv.data());
  // Skips the exit handlers and stdio buffers inherited from the test process.
  _exit(121);
}
