// Runs the real zchess program as a board would, with a scripted caller on the
// other end of its channel (a socket pair, or the pipes of a local run).
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

struct DoorProcess {
  pid_t Pid = -1;
  int ReadFd = -1;   // what the door sends (the caller's screen or the local console)
  int WriteFd = -1;  // the keys we type
  std::string Seen;   // every byte received so far
  std::string Plain;  // the same without ANSI escape sequences
  size_t Mark = 0;    // Expect searches Plain from here
  int ExitCode = -1;
};

enum class DoorChannel {
  Socket,     // a remote caller on an inherited socket (TK_IO=socket:N)
  LocalPipes  // a local run: keys on stdin, the local console on stdout
};

// In a forked child: zchess in dir with args and extra NAME=VALUE environment
// entries, killed when the test process dies; never returns (exit 120 when dir
// cannot be entered, 121 when zchess cannot be run).
[[noreturn]] void ExecDoor(const std::string& dir, const std::vector<std::string>& args,
                           const std::vector<std::string>& env);

// Starts zchess in dir with args and extra NAME=VALUE environment entries
// (TK_PACE=0 is always set).
DoorProcess StartDoor(const std::string& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, DoorChannel channel);

// Waits until text (without colour codes between its parts) arrives after the mark and moves the mark past it; false on
// time-out or when the door ended first.
bool Expect(DoorProcess& door, const std::string& text, int timeoutMs = 10000);
// Sends keys to the door.
void Send(DoorProcess& door, const std::string& keys);
// Reads everything until the door exits; its exit code, or -1 when it had to be
// killed after the time-out.
int Finish(DoorProcess& door, int timeoutMs = 10000);
// For a door that ends by itself (after its goodbye): reads until it has closed
// its output, and only then lets go of its input. A remote caller's input that
// closes while the goodbye is still being sent is a hang-up, and the door
// rightly ends with code 1 then.
int FinishAfterGoodbye(DoorProcess& door, int timeoutMs = 10000);

// The path of the zchess program under test.
std::string ZchessPath();

// Bytes without their ANSI escape sequences (ESC [ ... final letter).
std::string StripAnsi(const std::string& bytes);

// A drop file for a caller on COM1 (or COM0 for local).
std::string DropFileText(const std::string& first, const std::string& last, bool ansi,
                         int security, int minutes, const std::string& port = "COM1");

// What Chess.Cfg holds for a board whose drop files are in dropDir.
std::string ChessCfgText(const std::string& title, const std::string& node,
                         const std::string& dropDir, const std::string& fossilSwitch,
                         const std::string& sysopLevel);
