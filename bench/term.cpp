// The terminal side of a drawn board. First the local console's ANSI
// interpreter: what each byte of a board screen costs to put on the grid.
// Then the whole output path: the screen drawn through the door's output
// functions (colour cache, WriteText, the local copy) and sent on a memory
// channel and on an inherited socket, counting the bytes and write calls the
// caller's channel sees per screen against the one driver call per byte of the
// FOSSIL design. bench/port.cpp compares the two flush policies at the port
// itself; this one shows what the door layer above it adds.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "door/bbs/session.h"
#include "door/term/fossil.h"
#include "door/term/input.h"
#include "door/term/output.h"
#include "door/term/reset.h"
#include "platform/ansi.h"
#include "platform/clock.h"
#include "platform/grid.h"
#include "platform/port.h"

namespace {

const char* const PieceRow[8] = {"RNBQKBNR", "PPPPPPPP", "        ", "        ",
                                 "        ", "        ", "pppppppp", "rnbqkbnr"};

// A board screen as the door draws one: cleared, a title, eight ranks of eight
// coloured squares with a move-list line beside each (every row within 80
// columns), the opponent's two-line message and a prompt. About 2,000 bytes in
// about 70 colour changes on an ANSI caller.
void DrawBoardScreen() {
  ClearScreen();
  DoorWriteLn(0, 14, 0, "  Zephyr Chess  -  Game 12: Alice (White) against Bob (Black)");
  DoorWriteLn(0, 7, 0, "  Move 24, white to move; Bob moved Ng8-f6 on 12-29-91 at 21:04");
  DoorWriteLn(0, 7, 0, "");
  for (int rank = 0; rank < 8; ++rank) {
    DoorWrite(0, 11, 0, std::string(" ") + static_cast<char>('8' - rank) + " ");
    for (int file = 0; file < 8; ++file) {
      bool light = (rank + file) % 2 == 0;
      char piece = PieceRow[7 - rank][file];
      uint8_t fg = piece >= 'a' ? 0 : 15;
      DoorWrite(light ? 7 : 2, fg, 0, std::string(" ") + piece + "  ");
    }
    DoorWriteLn(0, 11, 0, "  " + std::to_string(rank + 10) + ". Nb1-c3 Ng8-f6 Bf1-c4 Bf8-c5 O-O d6");
  }
  DoorWriteLn(0, 11, 0, "     a   b   c   d   e   f   g   h");
  DoorWriteLn(0, 11, 0, "  Captured by white: none          Captured by black: pawn");
  DoorWriteLn(0, 10, 0, "Message from Bob: that bishop is going to cost you dearly, I have seen this");
  DoorWriteLn(0, 10, 0, "opening before and it never ends well for white. Good luck with your move!");
  DoorWriteLn(0, 10, 0, "");
  DoorWrite(0, 15, 0, "Your move (e.g. E2E4), ? for help, Q to quit: ");
}

// The door as a board starts it for an ANSI caller on the channel in
// PortSettings; the clock stands still so no minute passes mid-screen.
void StartDoor() {
  static const ClockTime fixed{2026, 1, 1, 12, 0, 30};
  SetTestClock(&fixed);
  SetPacePercent(0);
  SessionInfo = SessionRecord{};
  ResetTerminalState();
  SessionInfo.LocalMode = false;
  SessionInfo.GraphicsMode = 1;
  SessionInfo.TimeLeft = 30000;
  LastMinute = static_cast<uint16_t>(fixed.Hour * 60 + fixed.Minute);
}

// The bytes of one board screen as the caller receives them after an earlier
// one (so the colour cache starts where a screen leaves it).
std::string CapturedBoardScreen() {
  StartDoor();
  PortOpenMemory("");
  DrawBoardScreen();
  PortTakeOutput();
  DrawBoardScreen();
  std::string bytes = PortTakeOutput();
  PortClose();
  return bytes;
}

int ColourChanges(const std::string& bytes) {
  int n = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == '\x1b' && bytes[i + 1] == '[') {
      size_t end = bytes.find_first_of("mHJ", i + 2);
      if (end != std::string::npos && bytes[end] == 'm') ++n;
    }
  return n;
}

void BM_AnsiInterpreterBoardScreen(benchmark::State& state) {
  const std::string screen = CapturedBoardScreen();
  ScreenGrid grid;
  AnsiState ansi;
  GridClear(grid, 0x07);
  for (auto _ : state) {
    AnsiFeed(ansi, grid, screen);
    benchmark::DoNotOptimize(grid.Cells[0][0]);
  }
  double bytes = static_cast<double>(screen.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(screen.size()));
  state.counters["bytes_per_screen"] = bytes;
  state.counters["colour_changes"] = ColourChanges(screen);
  // Seconds per byte, shown by the library in ns.
  state.counters["time_per_byte"] = benchmark::Counter(
      bytes * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnsiInterpreterBoardScreen);

void ReportChannel(benchmark::State& state, const PortCounters& c, size_t screenBytes) {
  double screens = static_cast<double>(state.iterations());
  state.counters["bytes_per_screen"] = static_cast<double>(c.BytesWritten) / screens;
  state.counters["write_calls_per_screen"] = static_cast<double>(c.WriteCalls) / screens;
  // The carrier and key checks that output makes read the channel this often.
  state.counters["read_calls_per_screen"] = static_cast<double>(c.ReadCalls) / screens;
  // The FOSSIL design hands the driver one character per call.
  state.counters["fossil_calls_per_screen"] = static_cast<double>(screenBytes);
}

// The memory channel: everything but the system call.
void BM_DoorScreenMemoryChannel(benchmark::State& state) {
  const std::string screen = CapturedBoardScreen();
  StartDoor();
  PortOpenMemory("");
  state.counters["colour_changes"] = ColourChanges(screen);
  PortResetStats();
  for (auto _ : state) {
    DrawBoardScreen();
    PortFlush();  // what the key wait after every screen does first
    benchmark::DoNotOptimize(PortTakeOutput());
  }
  ReportChannel(state, PortStats(), screen.size());
  PortClose();
}
BENCHMARK(BM_DoorScreenMemoryChannel);

// An inherited socket whose far end reads everything, as a terminal would.
void BM_DoorScreenSocket(benchmark::State& state) {
  const std::string screen = CapturedBoardScreen();
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buf[65536];
    struct pollfd pfd {sv[0], POLLIN, 0};
    while (!done) {
      if (poll(&pfd, 1, 50) <= 0) continue;
      if (recv(sv[0], buf, sizeof buf, 0) <= 0) break;
    }
  });
  StartDoor();
  PortSettings = ChannelSettings{};
  PortSettings.Kind = ChannelKind::Socket;
  PortSettings.SocketFd = sv[1];
  if (!FossilDetect()) {
    state.SkipWithError("socket channel did not open");
  } else {
    PortResetStats();
    for (auto _ : state) {
      DrawBoardScreen();
      PortFlush();
    }
    ReportChannel(state, PortStats(), screen.size());
    FossilDeinit(0);
  }
  done = true;
  reader.join();
  close(sv[0]);
  close(sv[1]);
}
BENCHMARK(BM_DoorScreenSocket);

}  // namespace

BENCHMARK_MAIN();
