/*
 * Sets up the state a door test runs in and carries data between the test and the door.
 * StartTestDoor resets the shared session, terminal and clock state, so it comes before keys are
 * typed or output is read. Input then goes to the memory port or the local keyboard depending on
 * LocalMode, while the temporary directory and the file size limit are undone by their
 * destructors.
 */
#include "tests/support/door_test.h"

#include <csignal>
#include <sys/resource.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "door/bbs/session.h"
#include "door/term/fossil.h"
#include "door/term/input.h"
#include "door/term/reset.h"
#include "platform/clock.h"
#include "platform/grid.h"
#include "platform/port.h"

int TestIdleWaitSeconds = 60;

// A key wait that found nothing stands for this much time on the test clock.
static void AdvanceClockWhileIdle() { AdvanceTestClock(TestIdleWaitSeconds); }

void StartTestDoor(bool remote, bool ansi, const std::string& keys) {
  ClockTime start{1991, 12, 29, 12, 0, 30};
  SetTestClock(&start);
  SetPacePercent(0);
  // The session record is cleared before GraphicsMode and LocalMode are set, since clearing it
  // later would wipe them out.
  SessionInfo = SessionRecord{};
  ResetTerminalState();
  // 12:00 gives 12 * 60 + 0 = 720.
  LastMinute = static_cast<uint16_t>(start.Hour * 60 + start.Minute);
  IdleWaitHook = AdvanceClockWhileIdle;
  SessionInfo.GraphicsMode = ansi ? 1 : 0;
  if (remote) {
    PortOpenMemory(keys);
    SessionInfo.LocalMode = false;
  } else {
    if (PortIsOpen()) PortClose();
    LocalPushKeys(keys);
  }
}

std::string CallerBytes() { return PortTakeOutput(); }

void TypeKeys(const std::string& keys) {
  if (SessionInfo.LocalMode) LocalPushKeys(keys);
  else PortFeedMemory(keys);
}

std::vector<std::string> LocalRows() {
  std::vector<std::string> rows;
  for (const auto& row : LocalScreen.Cells) {
    std::string text;
    for (const GridCell& cell : row) text += static_cast<char>(cell.Char);
    size_t end = text.find_last_not_of(' ');
    rows.push_back(end == std::string::npos ? std::string() : text.substr(0, end + 1));
  }
  return rows;
}

TempDataDir::TempDataDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zchess-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside pattern itself, so afterwards it holds the real directory
  // name.
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  Path = pattern;
  OldCwd = std::filesystem::current_path().string();
  std::filesystem::current_path(Path);
}

TempDataDir::~TempDataDir() {
  std::error_code ec;
  // The directory is left before it is removed, and the error codes keep these calls from throwing
  // out of the destructor.
  std::filesystem::current_path(OldCwd, ec);
  std::filesystem::remove_all(Path, ec);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteGameFile(const std::string& path, const std::vector<GameRecord>& games) {
  std::string bytes(games.size() * GameRecordSize, '\0');
  for (size_t i = 0; i < games.size(); ++i)
    EncodeGameRecord(games[i], reinterpret_cast<uint8_t*>(bytes.data()) + i * GameRecordSize);
  WriteWholeFile(path, bytes);
}

void WritePlayerFile(const std::string& path, const std::vector<PlayerRecord>& players) {
  std::string bytes(players.size() * PlayerRecordSize, '\0');
  for (size_t i = 0; i < players.size(); ++i)
    EncodePlayerRecord(players[i], reinterpret_cast<uint8_t*>(bytes.data()) + i * PlayerRecordSize);
  WriteWholeFile(path, bytes);
}

int OpenSocketCaller(int& doorEnd) {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  StartTestDoor(true, false, "");
  // StartTestDoor has opened the memory channel, which is closed before the settings are pointed
  // at the door's end of the socket pair.
  PortClose();
  PortSettings = ChannelSettings{};
  PortSettings.Kind = ChannelKind::Socket;
  PortSettings.SocketFd = fds[0];
  doorEnd = fds[0];
  EXPECT_TRUE(FossilDetect());
  return fds[1];
}

DiskFullAt::DiskFullAt(long long bytes) {
  struct rlimit limit {};
  getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit is lowered, so the destructor can raise it again without privileges. On
  // Linux an unlimited value is kept here as -1 and casts back to the same limit.
  OldSoft = static_cast<long long>(limit.rlim_cur);
  signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  setrlimit(RLIMIT_FSIZE, &limit);
}

DiskFullAt::~DiskFullAt() {
  struct rlimit limit {};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(OldSoft);
  setrlimit(RLIMIT_FSIZE, &limit);
}
