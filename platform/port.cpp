// The caller's channel. Bytes from the caller pass telnet decoding, UTF-8
// decoding and the folding of CR NUL / CR LF into one queue of keys; bytes to
// the caller are converted and gathered in one buffer that leaves in one write.
#include "platform/port.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/telnet.h"

ChannelSettings PortSettings;
volatile int PortHangupSignal = 0;
std::string PortOpenFailure;

namespace {

constexpr size_t InLimit = 65536;      // type-ahead kept before reading pauses
constexpr size_t ReadChunk = 4096;
// Output checks the carrier and the keys for every text it writes; between key
// waits the channel itself is looked at no more often than this (give or take
// a tick of the probe clock), so a screen of a hundred texts costs a few system
// calls and a hang-up is still seen at once in human terms. Key waits always look.
constexpr int64_t ProbeIntervalMs = 5;

struct Port {
  bool Open = false;
  bool Released = false;  // closed, but output still goes to a surviving fd
  ChannelKind Kind = ChannelKind::Stdio;
  int InFd = -1;
  int OutFd = -1;
  bool OwnsFd = false;
  bool IsSocket = false;
  bool OutApart = false;  // output on a file of its own (stdio on two pipes)
  bool Lost = false;     // carrier gone (end of file, hang-up, reset)
  bool Stalled = false;  // a transmit timed out; later ones do not wait again
  std::string Out;
  std::string In;
  size_t InPos = 0;
  TelnetDecoder Telnet;
  Utf8Decoder Utf8;
  bool AfterCr = false;
  bool MemDropped = false;
  std::string MemOut;
  int64_t LastProbeMs = -ProbeIntervalMs;
};

Port port;
PortCounters stats;
int stdioIn = 0;
int stdioOut = 1;
bool flowControlWanted = false;

// Saved terminal state, kept apart from Port so the restore stays signal-safe.
int ttyFd = -1;
bool ttyClaimed = false;  // stdin made raw before the channel opened; savedTty holds its modes
struct termios savedTty;
int savedFlagsFd[2] = {-1, -1};
int savedFlags[2] = {0, 0};
bool atexitDone = false;

int64_t MillisecondsOf(clockid_t clock) {
  struct timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t MonotonicMs() { return MillisecondsOf(CLOCK_MONOTONIC); }

// The clock of the probe interval, read for every text written: the kernel's
// coarse clock costs a fraction of the precise one and is as good wherever
// its tick is no longer than the interval.
clockid_t ProbeClock() {
  struct timespec tick;
  if (clock_getres(CLOCK_MONOTONIC_COARSE, &tick) == 0 && tick.tv_sec == 0 &&
      tick.tv_nsec <= ProbeIntervalMs * 1000000)
    return CLOCK_MONOTONIC_COARSE;
  return CLOCK_MONOTONIC;
}

int64_t ProbeClockMs() {
  static const clockid_t clock = ProbeClock();
  return MillisecondsOf(clock);
}

std::string Upper(const char* s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Digits only, within [lo, hi].
bool ParseNumber(const std::string& s, long lo, long hi, long& value) {
  if (s.empty() || s.size() > 10) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lo || v > hi) return false;
  value = v;
  return true;
}

bool ParseIo(const char* io, ChannelSettings& s, std::string& error) {
  std::string v = io ? io : "";
  std::string lower = v;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  long n = 0;
  if (v.empty() || lower == "stdio") {
    s.Kind = ChannelKind::Stdio;
  } else if (lower.rfind("socket:", 0) == 0) {
    if (!ParseNumber(v.substr(7), 0, 1000000, n)) {
      error = "TK_IO=" + v + ": socket:N needs a file descriptor number";
      return false;
    }
    s.Kind = ChannelKind::Socket;
    s.SocketFd = static_cast<int>(n);
  } else if (lower.rfind("tcp:", 0) == 0) {
    std::string rest = v.substr(4);
    size_t colon = rest.rfind(':');
    std::string host = colon == std::string::npos ? "" : rest.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    if (host.empty() || !ParseNumber(rest.substr(colon + 1), 1, 65535, n)) {
      error = "TK_IO=" + v + ": tcp:HOST:PORT needs a host and a port 1-65535";
      return false;
    }
    s.Kind = ChannelKind::Tcp;
    s.Host = host;
    s.TcpPort = static_cast<int>(n);
  } else if (v.rfind("/dev/", 0) == 0 && v.size() > 5) {
    s.Kind = ChannelKind::Serial;
    s.Device = v;
  } else {
    error = "TK_IO=" + v + ": expected stdio, socket:N, tcp:HOST:PORT or a /dev/ device";
    return false;
  }
  return true;
}

// A key from the caller, after telnet and UTF-8 decoding: CR then NUL or LF
// is the Enter key of a telnet client and counts as one CR.
void QueueKey(char c) {
  if (port.AfterCr && (c == '\0' || c == '\n')) {
    port.AfterCr = false;
    return;
  }
  port.AfterCr = c == '\r';
  port.In.push_back(c);
}

void DecodeInput(const uint8_t* bytes, size_t n) {
  std::string data;
  if (PortSettings.Telnet) {
    std::string reply;
    TelnetDecode(port.Telnet, bytes, n, data, reply);
    port.Out += reply;  // answers go out as they are, with the next flush
  } else {
    data.assign(reinterpret_cast<const char*>(bytes), n);
  }
  if (PortSettings.Utf8) {
    std::string keys;
    Utf8DecodeToCp437(port.Utf8, reinterpret_cast<const uint8_t*>(data.data()), data.size(), keys);
    data.swap(keys);
  }
  if (port.InPos > 0 && port.InPos * 2 >= port.In.size()) {
    port.In.erase(0, port.InPos);
    port.InPos = 0;
  }
  for (char c : data) QueueKey(c);
}

bool KeyAvailable() { return port.InPos < port.In.size(); }

// Reads what the caller has sent so far, without waiting; notes a lost carrier.
void PumpInput() {
  if (!port.Open || port.Kind == ChannelKind::Memory || port.InFd < 0 || port.Lost) return;
  if (port.In.size() - port.InPos >= InLimit) return;
  uint8_t buf[ReadChunk];
  ++stats.ReadCalls;
  ssize_t n = port.IsSocket ? recv(port.InFd, buf, sizeof buf, MSG_DONTWAIT)
                            : read(port.InFd, buf, sizeof buf);
  if (n > 0) {
    DecodeInput(buf, static_cast<size_t>(n));
  } else if (n == 0) {
    port.Lost = true;
  } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    port.Lost = true;  // EIO from a hung-up pty, ECONNRESET from a socket, ...
  }
}

// Hands the buffer to the OS, waiting with poll while the peer is not
// reading. The time-out counts from the last progress, as a driver waits
// for each character to be accepted.
bool WriteOut() {
  const char* p = port.Out.data();
  size_t left = port.Out.size();
  int64_t deadline = MonotonicMs() + (port.Stalled ? 0 : PortSettings.TransmitTimeoutMs);
  // After the close the fd is blocking again: ask poll before every write.
  bool blocking = port.Released && !port.IsSocket;
  bool ready = !blocking;
  while (left > 0 && !PortHangupSignal) {
    if (ready) {
      ++stats.WriteCalls;
      ssize_t n = port.IsSocket ? send(port.OutFd, p, left, MSG_NOSIGNAL | MSG_DONTWAIT)
                                : write(port.OutFd, p, left);
      if (n > 0) {
        stats.BytesWritten += static_cast<uint64_t>(n);
        p += n;
        left -= static_cast<size_t>(n);
        port.Stalled = false;
        deadline = MonotonicMs() + PortSettings.TransmitTimeoutMs;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        port.Lost = true;  // EPIPE, EIO, ECONNRESET: the caller is gone
        break;
      }
    }
    int64_t remaining = deadline - MonotonicMs();
    if (remaining <= 0) {
      port.Stalled = true;
      port.Out.clear();
      return false;
    }
    struct pollfd pfd {port.OutFd, POLLOUT, 0};
    int r = poll(&pfd, 1, static_cast<int>(remaining > 1000 ? 1000 : remaining));
    if (r < 0 && errno != EINTR) {
      port.Lost = true;
      break;
    }
    ready = r > 0 || !blocking;
  }
  port.Out.clear();  // sent, or nobody left to send it to
  return true;
}

// Declared inline so the per-byte send keeps it inlined now that two callers share it.
inline void AppendForCaller(uint8_t c) {
  if (PortSettings.Utf8 && c >= 0x80) AppendCp437AsUtf8(c, port.Out);  // never yields 0xFF
  else if (PortSettings.Telnet) TelnetEscape(c, port.Out);
  else port.Out.push_back(static_cast<char>(c));
}

// How many of the first n bytes go out unchanged (no UTF-8 form, no doubled IAC).
size_t UnconvertedRun(const uint8_t* bytes, size_t n) {
  if (PortSettings.Utf8) {
    size_t i = 0;
    while (i < n && bytes[i] < 0x80) ++i;
    return i;
  }
  if (!PortSettings.Telnet) return n;
  const void* iac = std::memchr(bytes, TelnetIac, n);
  return iac ? static_cast<size_t>(static_cast<const uint8_t*>(iac) - bytes) : n;
}

// At most the room left before the buffer is full, so a full buffer is
// flushed after the same byte as when the bytes come one at a time.
size_t QueueUnconverted(const uint8_t* bytes, size_t n) {
  size_t room = port.Out.size() < PortOutCapacity ? PortOutCapacity - port.Out.size() : 1;
  size_t take = n < room ? n : room;
  port.Out.append(reinterpret_cast<const char*>(bytes), take);
  return take;
}

void FlushBeforePause() { PortFlush(); }

// Makes a fd non-blocking for the session, remembering its flags for the restore.
void SetNonBlocking(int slot, int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  savedFlagsFd[slot] = fd;
  savedFlags[slot] = flags;
}

void ApplyNonBlocking() {
  for (int i = 0; i < 2; ++i)
    if (savedFlagsFd[i] >= 0) fcntl(savedFlagsFd[i], F_SETFL, savedFlags[i] | O_NONBLOCK);
}

void RestoreAtExit() {
  if (port.Open) PortFlush();
  PortRestoreTerminal();
}

// Stdio: the board's pty or pipes; a terminal is put into raw mode.
bool OpenStdio() {
  if (fcntl(stdioIn, F_GETFL) < 0 || fcntl(stdioOut, F_GETFL) < 0) {
    PortOpenFailure = std::string("standard input or output: ") + std::strerror(errno);
    return false;
  }
  port.InFd = stdioIn;
  port.OutFd = stdioOut;
  if (ttyClaimed) {
    ttyFd = stdioIn;  // raw since start-up; savedTty holds the board's modes
  } else if (isatty(stdioIn) && tcgetattr(stdioIn, &savedTty) == 0) {
    struct termios raw = savedTty;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(stdioIn, TCSANOW, &raw) == 0) ttyFd = stdioIn;
  }
  struct stat in {}, out {};
  port.OutApart = fstat(stdioIn, &in) == 0 && fstat(stdioOut, &out) == 0 &&
                  (in.st_dev != out.st_dev || in.st_ino != out.st_ino || in.st_rdev != out.st_rdev);
  // Both flags are saved before either changes: fd 0 and 1 often share one file.
  SetNonBlocking(0, stdioIn);
  SetNonBlocking(1, stdioOut);
  ApplyNonBlocking();
  return true;
}

bool OpenSocket(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) {
    PortOpenFailure = std::strerror(errno);
    return false;
  }
  if (type != SOCK_STREAM) {
    PortOpenFailure = "not a stream socket";
    return false;
  }
  port.InFd = port.OutFd = fd;
  port.IsSocket = true;
  return true;
}

bool OpenTcp() {
  struct addrinfo hints {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* list = nullptr;
  std::string service = std::to_string(PortSettings.TcpPort);
  int looked = getaddrinfo(PortSettings.Host.c_str(), service.c_str(), &hints, &list);
  if (looked != 0) {
    PortOpenFailure = gai_strerror(looked);
    return false;
  }
  int fd = -1;
  int err = 0;
  for (struct addrinfo* a = list; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) err = errno;
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      err = errno;
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(list);
  if (fd < 0) {
    PortOpenFailure = std::strerror(err);
    return false;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // a screen is one write already
  port.InFd = port.OutFd = fd;
  port.IsSocket = true;
  port.OwnsFd = true;
  return true;
}

void SetCrtscts(int fd) {
  struct termios t;
  if (tcgetattr(fd, &t) != 0) return;
  t.c_cflag |= CRTSCTS;
  tcsetattr(fd, TCSANOW, &t);
}

// A serial line: raw, modem control on (CLOCAL off) so a hang-up is seen.
bool OpenSerial() {
  int fd = open(PortSettings.Device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    PortOpenFailure = std::strerror(errno);
    return false;
  }
  if (!isatty(fd) || tcgetattr(fd, &savedTty) != 0) {
    PortOpenFailure = "not a terminal device";
    close(fd);
    return false;
  }
  struct termios raw = savedTty;
  cfmakeraw(&raw);
  raw.c_cflag &= ~CLOCAL;
  raw.c_cflag |= CREAD;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
  ttyFd = fd;
  if (flowControlWanted) SetCrtscts(fd);
  port.InFd = port.OutFd = fd;
  port.OwnsFd = true;
  return true;
}

void StartChannel(ChannelKind kind) {
  PortCounters keep = stats;
  port = Port{};
  stats = keep;
  port.Kind = kind;
  ttyFd = ttyClaimed ? stdioIn : -1;
  savedFlagsFd[0] = savedFlagsFd[1] = -1;
}

}  // namespace

bool ParseChannelSettings(const char* io, const char* telnet, const char* charset,
                          ChannelSettings& out, std::string& error) {
  ChannelSettings s;
  s.TransmitTimeoutMs = out.TransmitTimeoutMs;
  if (!ParseIo(io, s, error)) return false;
  s.Telnet = telnet && Upper(telnet) == "ON";
  std::string cs = charset ? Upper(charset) : "";
  if (cs.empty() || cs == "CP437") {
    s.Utf8 = false;
  } else if (cs == "UTF8" || cs == "UTF-8") {
    s.Utf8 = true;
  } else {
    error = std::string("TK_CHARSET=") + charset + ": expected CP437 or UTF8";
    return false;
  }
  out = s;
  return true;
}

std::string PortChannelName() {
  switch (PortSettings.Kind) {
    case ChannelKind::Stdio: return "TK_IO=stdio";
    case ChannelKind::Socket: return "TK_IO=socket:" + std::to_string(PortSettings.SocketFd);
    case ChannelKind::Tcp:
      return "TK_IO=tcp:" + PortSettings.Host + ":" + std::to_string(PortSettings.TcpPort);
    case ChannelKind::Serial: return "TK_IO=" + PortSettings.Device;
    case ChannelKind::Memory: break;
  }
  return "the memory channel";
}

bool PortOpen() {
  if (port.Open) return true;
  PortOpenFailure.clear();
  StartChannel(PortSettings.Kind);
  bool ok = false;
  switch (PortSettings.Kind) {
    case ChannelKind::Stdio: ok = OpenStdio(); break;
    case ChannelKind::Socket: ok = OpenSocket(PortSettings.SocketFd); break;
    case ChannelKind::Tcp: ok = OpenTcp(); break;
    case ChannelKind::Serial: ok = OpenSerial(); break;
    case ChannelKind::Memory: ok = true; break;
  }
  if (!ok) {
    PortRestoreTerminal();
    port.InFd = port.OutFd = -1;
    return false;
  }
  // A write to a closed pipe must be a lost carrier, not the end of the process.
  struct sigaction old {};
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
  if (!atexitDone) atexitDone = atexit(RestoreAtExit) == 0;
  port.Open = true;
  BeforePause = FlushBeforePause;
  // Said first, before any text, so the client stops echoing and sending lines at once.
  if (PortSettings.Telnet) TelnetOffer(port.Telnet, port.Out);
  return true;
}

void PortClose() {
  if (!port.Open) return;
  PortFlush();
  PortRestoreTerminal();
  if (port.OwnsFd && port.InFd >= 0) close(port.InFd);
  // Fds the process was handed stay open: what the exit sequence still says
  // goes out byte by byte. A connection the door made itself is gone.
  if (port.OwnsFd) port.OutFd = -1;
  port.InFd = -1;
  port.Open = false;
  port.Released = true;
}

bool PortIsOpen() { return port.Open; }

bool PortSendByte(uint8_t c) {
  if (!port.Open && !port.Released) return true;  // no channel: nothing to send to
  AppendForCaller(c);
  if (port.Released || port.Out.size() >= PortOutCapacity) return PortFlush();
  return true;
}

bool PortSendBytes(const uint8_t* bytes, size_t n) {
  if (!port.Open && !port.Released) return true;
  // After the release every byte leaves on its own, as PortSendByte sends it.
  if (port.Released) {
    for (size_t i = 0; i < n; ++i) {
      AppendForCaller(bytes[i]);
      if (!PortFlush()) return false;
    }
    return true;
  }
  size_t i = 0;
  while (i < n) {
    size_t run = UnconvertedRun(bytes + i, n - i);
    if (run > 0) {
      i += QueueUnconverted(bytes + i, run);
    } else {
      AppendForCaller(bytes[i++]);
    }
    if (port.Out.size() >= PortOutCapacity && !PortFlush()) return false;
  }
  return true;
}

bool PortFlush() {
  if (port.Out.empty()) return true;
  if (port.Kind == ChannelKind::Memory) {
    ++stats.WriteCalls;
    stats.BytesWritten += port.Out.size();
    port.MemOut += port.Out;
    port.Out.clear();
    return true;
  }
  if (port.OutFd < 0 || port.Lost || PortHangupSignal) {
    port.Out.clear();  // the caller is gone; the carrier check ends the run
    return true;
  }
  return WriteOut();
}

bool PortTransmitTimedOut() { return port.Stalled && !port.Lost && !PortHangupSignal; }

// The caller's output apart from his input (stdio on two pipes) can go on
// its own: a board that closes the pipe it reads leaves the one it writes
// open, and the next write would be the first to tell. A pipe's writing end
// whose reader is gone shows POLLERR at once.
static bool OutputGone() {
  if (!port.OutApart || port.OutFd < 0 || port.Released) return false;
  struct pollfd pfd {port.OutFd, 0, 0};
  return poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLERR | POLLHUP | POLLNVAL));
}

// Reads pending input and looks for a hang-up, at most once per ProbeIntervalMs.
void ProbeChannel(bool force) {
  if (port.Lost || port.Kind == ChannelKind::Memory) return;
  int64_t now = ProbeClockMs();
  if (!force && now - port.LastProbeMs < ProbeIntervalMs) return;
  port.LastProbeMs = now;
  if (port.Kind == ChannelKind::Serial) {
    // A pty standing in for a line has no modem bits: then, as for stdio,
    // end of file, EIO and POLLHUP tell.
    int bits = 0;
    if (ioctl(port.InFd, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR)) port.Lost = true;
  }
  if (!port.Lost) PumpInput();
  if (!port.Lost) {
    struct pollfd pfd {port.InFd, POLLIN, 0};
    if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) &&
        !(pfd.revents & POLLIN))
      port.Lost = true;
  }
  if (!port.Lost && OutputGone()) port.Lost = true;
}

bool PortCharWaiting() {
  if (!KeyAvailable() && port.Open) ProbeChannel(false);
  return KeyAvailable();
}

int PortReadByte() {
  for (;;) {
    if (KeyAvailable()) return static_cast<uint8_t>(port.In[port.InPos++]);
    if (!port.Open || port.Kind == ChannelKind::Memory) return -1;  // nothing more will come
    ProbeChannel(true);  // may read keys sent just before a hang-up
    bool carrier = PortCarrier();
    if (KeyAvailable()) continue;
    if (!carrier) return -1;
    PortFlush();
    // Woken at least once a second, so a hang-up signal is never missed.
    struct pollfd pfd {port.InFd, POLLIN, 0};
    if (poll(&pfd, 1, 1000) > 0) PumpInput();
  }
}

// The carrier as last seen, without looking at the channel again.
static bool CarrierSeen() {
  if (PortHangupSignal || !port.Open) return false;
  if (port.Kind == ChannelKind::Memory) return !port.MemDropped;
  return !port.Lost;
}

bool PortCarrier() {
  if (!PortHangupSignal && port.Open) ProbeChannel(false);
  return CarrierSeen();
}

// PortCharWaiting looks when no key is queued and PortCarrier unless a
// hang-up signal came; one look serves both, as a second one within the
// probe interval would find it too soon to look again.
PortLineState PortLineStatus() {
  if (port.Open && (!KeyAvailable() || !PortHangupSignal)) ProbeChannel(false);
  PortLineState state;
  state.KeyWaiting = KeyAvailable();
  state.Carrier = CarrierSeen();
  return state;
}

void PortSetFlowControl() {
  flowControlWanted = true;  // also asked before the channel opens
  if (port.Open && port.Kind == ChannelKind::Serial) SetCrtscts(port.InFd);
}

bool PortWait(int timeoutMs, int extraFd) {
  PortFlush();
  if (KeyAvailable()) return true;
  if (PortHangupSignal || port.Lost) return true;  // the carrier check has news
  struct pollfd fds[3];
  int n = 0;
  bool channel = port.Open && port.Kind != ChannelKind::Memory && port.InFd >= 0;
  if (channel) fds[n++] = {port.InFd, POLLIN, 0};
  // A separate output only ever reports an error or a hang-up here.
  bool output = channel && port.OutApart && port.OutFd >= 0;
  if (output) fds[n++] = {port.OutFd, 0, 0};
  if (extraFd >= 0) fds[n++] = {extraFd, POLLIN, 0};
  // A memory caller has typed all he will; tests must not wait for him.
  if (port.Kind == ChannelKind::Memory && port.Open) timeoutMs = 0;
  int r = poll(fds, static_cast<nfds_t>(n), timeoutMs < 0 ? 0 : timeoutMs);
  if (r < 0) return errno == EINTR;
  if (r == 0) return false;
  if (channel && (fds[0].revents || (output && fds[1].revents))) ProbeChannel(true);
  return true;
}

void PortOpenMemory(const std::string& input) {
  PortClose();
  StartChannel(ChannelKind::Memory);
  port.Open = true;
  BeforePause = FlushBeforePause;
  PortFeedMemory(input);
}

void PortFeedMemory(const std::string& more) {
  DecodeInput(reinterpret_cast<const uint8_t*>(more.data()), more.size());
}

std::string PortTakeOutput() {
  if (port.Kind == ChannelKind::Memory) PortFlush();
  std::string out;
  out.swap(port.MemOut);
  return out;
}

void PortDropMemoryCarrier() { port.MemDropped = true; }

PortCounters PortStats() { return stats; }

void PortResetStats() { stats = PortCounters{}; }

void PortUseStdioFds(int inFd, int outFd) {
  stdioIn = inFd;
  stdioOut = outFd;
}

void PortClaimTerminal() {
  if (ttyClaimed || port.Open || PortSettings.Kind != ChannelKind::Stdio) return;
  if (!isatty(stdioIn) || tcgetattr(stdioIn, &savedTty) != 0) return;
  struct termios raw = savedTty;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(stdioIn, TCSANOW, &raw) != 0) return;
  ttyFd = stdioIn;
  ttyClaimed = true;
  if (!atexitDone) atexitDone = atexit(RestoreAtExit) == 0;
}

void PortRestoreTerminal() {
  // TCSANOW: waiting for output to drain could hang on a caller who stopped reading.
  if (ttyFd >= 0) tcsetattr(ttyFd, TCSANOW, &savedTty);
  ttyFd = -1;
  ttyClaimed = false;
  for (int i = 1; i >= 0; --i) {
    if (savedFlagsFd[i] >= 0) fcntl(savedFlagsFd[i], F_SETFL, savedFlags[i]);
    savedFlagsFd[i] = -1;
  }
}
