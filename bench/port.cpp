// What a drawn board costs on an inherited-socket channel: a screen of 2,000
// bytes in 70 colour changes, sent byte by byte or in one call and flushed
// once, against a flush after every byte (one driver call per character).
#include <benchmark/benchmark.h>

#include <atomic>
#include <poll.h>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/port.h"

namespace {

std::string BoardScreen() {
  std::string s;
  for (int i = 0; i < 70; ++i) {
    std::string colour = "\x1b[" + std::to_string(30 + i % 8) + ";" + std::to_string(40 + (i / 8) % 8) + "m";
    s += colour;
    while (s.size() < static_cast<size_t>(2000 * (i + 1) / 70)) s.push_back(static_cast<char>(0xB0 + i % 16));
  }
  s.resize(2000);
  return s;
}

// The caller's end reads everything in the background, as a terminal would.
struct SocketChannel {
  int Peer = -1;
  std::atomic<bool> Done{false};
  std::thread Reader;
  SocketChannel() {
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    Peer = sv[0];
    PortSettings = ChannelSettings{};
    PortSettings.Kind = ChannelKind::Socket;
    PortSettings.SocketFd = sv[1];
    PortOpen();
    Reader = std::thread([this] {
      char buf[65536];
      struct pollfd pfd {Peer, POLLIN, 0};
      while (!Done) {
        if (poll(&pfd, 1, 50) > 0 && recv(Peer, buf, sizeof buf, 0) <= 0) break;
      }
    });
  }
  ~SocketChannel() {
    PortClose();
    Done = true;
    Reader.join();
    close(PortSettings.SocketFd);
    close(Peer);
  }
};

void Report(benchmark::State& state, const PortCounters& c) {
  double screens = static_cast<double>(state.iterations());
  state.counters["write_calls_per_screen"] = static_cast<double>(c.WriteCalls) / screens;
  state.counters["bytes_per_screen"] = static_cast<double>(c.BytesWritten) / screens;
}

void BM_ScreenOneFlush(benchmark::State& state) {
  SocketChannel channel;
  (void)channel;
  const std::string screen = BoardScreen();
  PortResetStats();
  for (auto _ : state) {
    for (char c : screen) PortSendByte(static_cast<uint8_t>(c));
    PortFlush();
  }
  Report(state, PortStats());
}
BENCHMARK(BM_ScreenOneFlush);

// The same screen handed to the port in one call, as the door's texts are.
void BM_ScreenOneCallOneFlush(benchmark::State& state) {
  SocketChannel channel;
  (void)channel;
  const std::string screen = BoardScreen();
  PortResetStats();
  for (auto _ : state) {
    PortSendBytes(reinterpret_cast<const uint8_t*>(screen.data()), screen.size());
    PortFlush();
  }
  Report(state, PortStats());
}
BENCHMARK(BM_ScreenOneCallOneFlush);

void BM_ScreenFlushEveryByte(benchmark::State& state) {
  SocketChannel channel;
  (void)channel;
  const std::string screen = BoardScreen();
  PortResetStats();
  for (auto _ : state) {
    for (char c : screen) {
      PortSendByte(static_cast<uint8_t>(c));
      PortFlush();
    }
  }
  Report(state, PortStats());
}
BENCHMARK(BM_ScreenFlushEveryByte);

}  // namespace

BENCHMARK_MAIN();
