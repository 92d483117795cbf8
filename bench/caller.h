// The caller of the screen benchmarks: a drop-file caller on an inherited
// socket, as a board runs the door. A reader thread drains the other end, so
// the door never waits for the caller to read; keys are typed into it.
#pragma once
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "door/bbs/session.h"
#include "door/term/reset.h"
#include "door/term/status.h"
#include "platform/clock.h"
#include "platform/port.h"
#include "platform/stop.h"
#include "session/config.h"

struct BenchCaller {
  int Peer = -1;
  std::atomic<bool> Done{false};
  std::thread Reader;
  std::string OldCwd;
  bool FakeClock = false;

  // Works in dataDir as "Player callerRecord"; clock, when given, stands still
  // for the whole benchmark.
  BenchCaller(const std::string& dataDir, bool ansi, int callerRecord, const ClockTime* clock = nullptr) {
    OldCwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dataDir);
    SetPacePercent(0);
    if (clock) SetTestClock(clock);
    FakeClock = clock != nullptr;
    SessionInfo = SessionRecord{};
    ResetTerminalState();
    SessionInfo.LocalMode = false;
    SessionInfo.GraphicsMode = ansi ? 1 : 0;
    SessionInfo.UserName = "Player " + std::to_string(callerRecord);
    SessionInfo.TimeLeft = 120;
    AnsiMode = ansi;
    ChessConfig = ChessConfigRecord{};
    ChessConfig.BoardTitle = "Bench Board";
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
    Peer = sv[0];
    PortSettings = ChannelSettings{};
    PortSettings.Kind = ChannelKind::Socket;
    PortSettings.SocketFd = sv[1];
    if (!PortOpen()) std::abort();
    // The status lines kept at the bottom of the sysop's screen, as the door
    // keeps them for every caller: each line written there scrolls the rest.
    StatusLineOn = true;
    DrawStatusLine();
    Reader = std::thread([this] {
      char buf[65536];
      struct pollfd pfd {Peer, POLLIN, 0};
      while (!Done) {
        if (poll(&pfd, 1, 50) > 0 && recv(Peer, buf, sizeof buf, 0) <= 0) break;
      }
    });
  }
  ~BenchCaller() {
    PortClose();
    Done = true;
    Reader.join();
    close(PortSettings.SocketFd);
    close(Peer);
    std::filesystem::current_path(OldCwd);
    if (FakeClock) SetTestClock(nullptr);
  }
  BenchCaller(const BenchCaller&) = delete;
  BenchCaller& operator=(const BenchCaller&) = delete;

  // Keys the caller has typed ahead, read by the door's next key wait.
  void Type(const std::string& keys) const {
    if (send(Peer, keys.data(), keys.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(keys.size())) std::abort();
  }
};

// A screen that stops the door (a lost caller, a run-time error) spoils the figure.
template <typename F>
bool RunScreen(benchmark::State& state, F body) {
  try {
    body();
    PortFlush();
    return true;
  } catch (const DoorStop& stop) {
    state.SkipWithError(("the door stopped with code " + std::to_string(stop.Code)).c_str());
    return false;
  }
}
