// Each channel kind over a real endpoint: a socketpair for an inherited
// socket, a listener on 127.0.0.1 for connect-back, a pty and pipes for stdio,
// a pty standing in for a serial line.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/port.h"
#include "tests/port/drain.h"
#include "platform/signals.h"

namespace {

void Send(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

void SendText(const std::string& s) {
  for (char c : s) ASSERT_TRUE(PortSendByte(static_cast<uint8_t>(c)));
}

// Waits (bounded) until the port sees the carrier gone.
bool CarrierGoesAway() {
  for (int i = 0; i < 50; ++i) {
    if (!PortCarrier()) return true;
    PortWait(20, -1);
  }
  return false;
}

class Channel : public ::testing::Test {
 protected:
  void SetUp() override {
    PortSettings = ChannelSettings{};
    PortHangupSignal = 0;
    PortResetStats();
  }
  void TearDown() override {
    PortClose();
    PortUseStdioFds(0, 1);
    PortSettings = ChannelSettings{};
    PortHangupSignal = 0;
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  int Keep(int fd) {
    fds.push_back(fd);
    return fd;
  }
  // Opens an inherited-socket channel; returns the peer's end.
  int OpenSocketPair() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    Keep(sv[0]);
    PortSettings.Kind = ChannelKind::Socket;
    PortSettings.SocketFd = sv[1];
    EXPECT_TRUE(PortOpen());
    return sv[0];
  }
  std::vector<int> fds;
};

TEST_F(Channel, SocketCarriesKeysBothWaysAndFoldsEnter) {
  int peer = OpenSocketPair();
  EXPECT_TRUE(PortIsOpen());
  EXPECT_TRUE(PortCarrier());
  EXPECT_FALSE(PortCharWaiting());
  Send(peer, "ab\r\nc");
  ASSERT_TRUE(PortWait(1000, -1));
  EXPECT_EQ(PortReadByte(), 'a');
  EXPECT_EQ(PortReadByte(), 'b');
  EXPECT_EQ(PortReadByte(), '\r');
  EXPECT_EQ(PortReadByte(), 'c');
  EXPECT_FALSE(PortCharWaiting());
  SendText("hello");
  EXPECT_EQ(Drain(peer, 50), "") << "output waits in the buffer until a flush";
  ASSERT_TRUE(PortFlush());
  EXPECT_EQ(Drain(peer), "hello");
}

TEST_F(Channel, AScreenLeavesInOneWrite) {
  int peer = OpenSocketPair();
  std::string screen;
  for (int i = 0; i < 70; ++i) screen += "\x1b[1;3" + std::to_string(i % 8) + "m" + std::string(20, 'a' + i % 26);
  PortResetStats();
  SendText(screen);
  EXPECT_EQ(PortStats().WriteCalls, 0u);
  ASSERT_TRUE(PortFlush());
  EXPECT_EQ(PortStats().WriteCalls, 1u);
  EXPECT_EQ(PortStats().BytesWritten, screen.size());
  EXPECT_EQ(Drain(peer), screen);
}

TEST_F(Channel, WaitingForAKeyAndPausingFlushFirst) {
  int peer = OpenSocketPair();
  SendText("Press any key");
  EXPECT_FALSE(PortWait(10, -1)) << "nothing typed";
  EXPECT_EQ(Drain(peer), "Press any key");
  SendText("Goodbye");
  SetPacePercent(0);
  Pause(1000);
  EXPECT_EQ(Drain(peer), "Goodbye");
}

TEST_F(Channel, OutputLongerThanTheBufferArrivesWholeAndInOrder) {
  int peer = OpenSocketPair();
  std::string big;
  for (int i = 0; i < 40000; ++i) big.push_back(static_cast<char>('0' + i % 10));
  SendText(big);
  EXPECT_GE(PortStats().WriteCalls, 1u) << "a full buffer is written before the flush";
  ASSERT_TRUE(PortFlush());
  EXPECT_EQ(Drain(peer), big);
}

TEST_F(Channel, LocalKeyboardFdEndsTheWait) {
  OpenSocketPair();
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  Keep(keys[0]);
  Keep(keys[1]);
  EXPECT_FALSE(PortWait(10, keys[0]));
  Send(keys[1], "x");
  EXPECT_TRUE(PortWait(1000, keys[0]));
  EXPECT_FALSE(PortCharWaiting()) << "a local key is not the caller's";
}

TEST_F(Channel, TransmitTimesOutWhenThePeerStopsReading) {
  int peer = OpenSocketPair();
  PortSettings.TransmitTimeoutMs = 200;
  auto start = std::chrono::steady_clock::now();
  bool failed = false;
  for (int i = 0; i < 64 * 1024 * 1024 && !failed; ++i) failed = !PortSendByte('x');
  ASSERT_TRUE(failed) << "the socket buffers never filled";
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_TRUE(PortCarrier()) << "a stalled caller is a time-out, not a hang-up";
  // The exit sequence still writes: it must not wait the whole time-out again.
  start = std::chrono::steady_clock::now();
  SendText(std::string(4096, 'y'));
  EXPECT_FALSE(PortFlush());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  // Once the caller reads again, output flows.
  Drain(peer);
  SendText("back");
  EXPECT_TRUE(PortFlush());
  std::string rest = Drain(peer);
  EXPECT_EQ(rest.substr(rest.size() - 4), "back");
}

TEST_F(Channel, SocketPeerCloseIsCarrierLoss) {
  int peer = OpenSocketPair();
  Send(peer, "z");
  close(peer);
  fds.clear();
  EXPECT_EQ(PortReadByte(), 'z') << "keys typed before the hang-up still count";
  EXPECT_TRUE(CarrierGoesAway());
  EXPECT_EQ(PortReadByte(), -1);
  SendText("nobody hears this");
  EXPECT_TRUE(PortFlush()) << "writing to a gone caller is carrier loss, not a time-out";
}

TEST_F(Channel, SocketRefusesAFdThatIsNoSocket) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  Keep(p[0]);
  Keep(p[1]);
  PortSettings.Kind = ChannelKind::Socket;
  PortSettings.SocketFd = p[0];
  EXPECT_FALSE(PortOpen());
  PortSettings.SocketFd = 999;
  EXPECT_FALSE(PortOpen());
  EXPECT_FALSE(PortIsOpen());
}

// A listener on 127.0.0.1 with a free port; returns its fd.
int Listen(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in a {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 1);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

TEST_F(Channel, ConnectBackTalksTelnetToTheBoard) {
  int port = 0;
  int listener = Keep(Listen(port));
  std::string error;
  ASSERT_TRUE(ParseChannelSettings(("tcp:127.0.0.1:" + std::to_string(port)).c_str(), "ON",
                                   nullptr, PortSettings, error))
      << error;
  ASSERT_TRUE(PortOpen());
  int peer = Keep(accept(listener, nullptr, nullptr));
  ASSERT_GE(peer, 0);
  Send(peer, "\xff\xfd\x01" "m\r\n");  // DO ECHO, then a key and Enter
  EXPECT_EQ(PortReadByte(), 'm');
  EXPECT_EQ(PortReadByte(), '\r');
  SendText("\xff");
  ASSERT_TRUE(PortFlush());
  // The offer made at the start (the DO ECHO agrees to it and is not answered
  // again), then the doubled 0xFF.
  EXPECT_EQ(Drain(peer), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xff");
  close(peer);
  fds.pop_back();
  EXPECT_TRUE(CarrierGoesAway());
}

// Telnet commands split over two writes, an escaped 0xFF, a subnegotiation, a
// two-byte command and both Enter forms, on every kind of channel a board can
// hand over. The refusal of the offered option goes back on the same channel.
TEST_F(Channel, TelnetInTheInputOnEveryKindOfChannel) {
  enum Kind { SocketPair, ConnectBack, StdioPty, SerialPty };
  const char* names[] = {"socket", "tcp", "stdio pty", "serial pty"};
  for (Kind kind : {SocketPair, ConnectBack, StdioPty, SerialPty}) {
    SCOPED_TRACE(names[kind]);
    PortSettings = ChannelSettings{};
    int peer = -1;
    if (kind == SocketPair) {
      PortSettings.Telnet = true;
      peer = OpenSocketPair();
    } else if (kind == ConnectBack) {
      int port = 0;
      int listener = Keep(Listen(port));
      PortSettings.Kind = ChannelKind::Tcp;
      PortSettings.Host = "127.0.0.1";
      PortSettings.TcpPort = port;
      PortSettings.Telnet = true;
      ASSERT_TRUE(PortOpen());
      peer = Keep(accept(listener, nullptr, nullptr));
    } else {
      int slave = -1;
      char name[128];
      ASSERT_EQ(openpty(&peer, &slave, name, nullptr, nullptr), 0);
      Keep(peer);
      Keep(slave);
      PortSettings.Telnet = true;
      if (kind == StdioPty) {
        PortUseStdioFds(slave, slave);
      } else {
        PortSettings.Kind = ChannelKind::Serial;
        PortSettings.Device = name;
      }
      ASSERT_TRUE(PortOpen());
    }
    ASSERT_GE(peer, 0);
    Send(peer, "a\xff\xfb");  // WILL ... the option comes in the next write
    EXPECT_EQ(PortReadByte(), 'a');
    Send(peer, std::string("\x18" "b\xff\xff" "\r\0" "c\xff\xfa\x18\x00xterm\xff\xf0\xff\xf4" "d\r\n", 23));
    std::string keys;
    for (int i = 0; i < 6; ++i) keys.push_back(static_cast<char>(PortReadByte()));
    EXPECT_EQ(keys, "b\xff\rcd\r");
    EXPECT_FALSE(PortCharWaiting());
    SendText("ok");
    ASSERT_TRUE(PortFlush());
    // The door's offer (WILL ECHO, WILL and DO SUPPRESS-GO-AHEAD), DONT
    // TERMINAL-TYPE, then the text.
    EXPECT_EQ(Drain(peer), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03" "\xff\xfe\x18" "ok");
    PortClose();
    PortUseStdioFds(0, 1);
  }
}

TEST_F(Channel, ConnectBackWithoutAListenerIsNoPort) {
  int port = 0;
  close(Listen(port));
  PortSettings.Kind = ChannelKind::Tcp;
  PortSettings.Host = "127.0.0.1";
  PortSettings.TcpPort = port;
  EXPECT_FALSE(PortOpen());
}

TEST_F(Channel, StdioOnAPtyIsRawUntilClosed) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  Keep(master);
  Keep(slave);
  struct termios before;
  tcgetattr(slave, &before);
  ASSERT_TRUE(before.c_lflag & ICANON);
  int flagsBefore = fcntl(slave, F_GETFL);
  PortUseStdioFds(slave, slave);
  ASSERT_TRUE(PortOpen());
  struct termios during;
  tcgetattr(slave, &during);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
  EXPECT_FALSE(during.c_oflag & OPOST);
  Send(master, "k\r");  // no Enter needed in raw mode, and no echo
  EXPECT_EQ(PortReadByte(), 'k');
  EXPECT_EQ(PortReadByte(), '\r');
  SendText("line\n");
  PortFlush();
  EXPECT_EQ(Drain(master), "line\n") << "no output translation in raw mode";
  PortClose();
  struct termios after;
  tcgetattr(slave, &after);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_oflag & OPOST);
  EXPECT_EQ(fcntl(slave, F_GETFL), flagsBefore);
  SendText("bye");  // the exit sequence's last words, on the blocking pty again
  EXPECT_EQ(Drain(master), "bye");
}

TEST_F(Channel, StdioPtyHangupIsCarrierLoss) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  Keep(slave);
  PortUseStdioFds(slave, slave);
  ASSERT_TRUE(PortOpen());
  EXPECT_TRUE(PortCarrier());
  close(master);
  EXPECT_TRUE(CarrierGoesAway());
  EXPECT_EQ(PortReadByte(), -1);
}

TEST_F(Channel, StdioPipesEndOfInputAndBrokenOutput) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  Keep(in[0]);
  Keep(out[1]);
  PortUseStdioFds(in[0], out[1]);
  ASSERT_TRUE(PortOpen());
  Send(in[1], "a\r");
  close(in[1]);
  EXPECT_EQ(PortReadByte(), 'a');
  EXPECT_EQ(PortReadByte(), '\r');
  EXPECT_EQ(PortReadByte(), -1);
  EXPECT_FALSE(PortCarrier());
  // The reader of the output is gone too: EPIPE, and the process lives on.
  close(out[0]);
  SendText("x");
  EXPECT_TRUE(PortFlush());
}

TEST_F(Channel, SerialOnAPty) {
  // A pty has no modem lines (TIOCMGET fails): its carrier is told by hang-up
  // and end of file, as for stdio. CLOCAL and CRTSCTS are still set in its modes.
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  PortSetFlowControl();  // asked for before the port opens, as at start-up
  std::string error;
  ASSERT_TRUE(ParseChannelSettings(name, nullptr, nullptr, PortSettings, error)) << error;
  ASSERT_EQ(PortSettings.Kind, ChannelKind::Serial);
  ASSERT_TRUE(PortOpen());
  int fd = open(name, O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  Keep(fd);
  struct termios t;
  tcgetattr(fd, &t);
  EXPECT_FALSE(t.c_cflag & CLOCAL);
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
  EXPECT_FALSE(t.c_lflag & ICANON);
  EXPECT_TRUE(PortCarrier());
  Send(master, "s\r\n");
  EXPECT_EQ(PortReadByte(), 's');
  EXPECT_EQ(PortReadByte(), '\r');
  SendText("ok");
  PortFlush();
  EXPECT_EQ(Drain(master), "ok");
  close(fd);
  fds.pop_back();
  close(master);
  EXPECT_TRUE(CarrierGoesAway());
  PortClose();
}

TEST_F(Channel, SerialRefusesWhatIsNoTerminal) {
  PortSettings.Kind = ChannelKind::Serial;
  PortSettings.Device = "/dev/null";
  EXPECT_FALSE(PortOpen());
  PortSettings.Device = "/dev/no-such-line";
  EXPECT_FALSE(PortOpen());
}

TEST_F(Channel, OutputAfterCloseStillReachesAnInheritedSocket) {
  int peer = OpenSocketPair();
  SendText("menu");
  PortClose();
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(Drain(peer), "menu") << "closing flushes";
  SendText("Goodbye");
  EXPECT_EQ(Drain(peer), "Goodbye");
  EXPECT_FALSE(PortCarrier());
}

TEST_F(Channel, HangupAndTerminateSignalsDropTheCarrier) {
  InstallDoorSignals();
  for (int sig : {SIGHUP, SIGTERM}) {
    PortHangupSignal = 0;
    int peer = OpenSocketPair();
    EXPECT_TRUE(PortCarrier());
    raise(sig);
    EXPECT_EQ(PortHangupSignal, 1) << sig;
    EXPECT_FALSE(PortCarrier()) << sig;
    EXPECT_TRUE(PortWait(1000, -1)) << "a wait returns at once to let the carrier check run";
    PortClose();
    (void)peer;
  }
  // Broken pipes and the break key do not end the process.
  raise(SIGPIPE);
  raise(SIGINT);
  SUCCEED();
}

TEST_F(Channel, BlockedReadWakesOnHangupSignal) {
  InstallDoorSignals();
  OpenSocketPair();
  pthread_t reader = pthread_self();
  std::thread board([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pthread_kill(reader, SIGTERM);
  });
  EXPECT_EQ(PortReadByte(), -1);
  board.join();
  EXPECT_EQ(PortHangupSignal, 1);
}

// The status call must say what a look for keys and then one for the carrier
// say, on a fresh socket channel in each of these states.
TEST_F(Channel, LineStatusSaysWhatTheKeyAndCarrierChecksSay) {
  const struct {
    const char* Name;
    bool Typed, PeerGone, HangupSignal, Closed;
  } cases[] = {
      {"nothing typed", false, false, false, false},
      {"a key typed", true, false, false, false},
      {"the caller gone", false, true, false, false},
      {"a key typed and a hang-up signal", true, false, true, false},
      {"a hang-up signal", false, false, true, false},
      {"the channel closed", true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PortLineState seen[2];
    for (bool oneCall : {false, true}) {
      int peer = OpenSocketPair();
      if (c.Typed) Send(peer, "k");
      if (c.PeerGone) shutdown(peer, SHUT_WR);
      if (c.Closed) PortClose();
      PortHangupSignal = c.HangupSignal ? 1 : 0;
      if (oneCall) {
        seen[1] = PortLineStatus();
      } else {
        seen[0].KeyWaiting = PortCharWaiting();
        seen[0].Carrier = PortCarrier();
      }
      PortHangupSignal = 0;
      PortClose();
      close(PortSettings.SocketFd);
    }
    EXPECT_EQ(seen[1].KeyWaiting, seen[0].KeyWaiting);
    EXPECT_EQ(seen[1].Carrier, seen[0].Carrier);
    EXPECT_EQ(seen[1].KeyWaiting, c.Typed && !c.Closed);
    EXPECT_EQ(seen[1].Carrier, !c.PeerGone && !c.HangupSignal && !c.Closed);
  }
}

}  // namespace
