// The caller's channel: what the FOSSIL driver was on DOS. One channel per run,
// chosen by TK_IO: stdio, an inherited socket, connect-back TCP, a serial
// device, or (tests, fuzzers, benchmarks) memory. Output is buffered here and
// leaves in one write per screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum class ChannelKind { Stdio, Socket, Tcp, Serial, Memory };

struct ChannelSettings {
  ChannelKind Kind = ChannelKind::Stdio;
  int SocketFd = -1;        // Socket
  std::string Host;         // Tcp
  int TcpPort = 0;          // Tcp
  std::string Device;       // Serial: /dev/...
  bool Telnet = false;      // TK_TELNET=ON
  bool Utf8 = false;        // TK_CHARSET=UTF8
  int TransmitTimeoutMs = 60000;
};

// Parses TK_IO, TK_TELNET and TK_CHARSET values; false with a one-line reason.
bool ParseChannelSettings(const char* io, const char* telnet, const char* charset,
                          ChannelSettings& out, std::string& error);

// Settings read once at start-up; the port layer opens the channel from them.
extern ChannelSettings PortSettings;

// Opens the channel (FossilInit's "present"); false when it cannot be used,
// with the system's reason in PortOpenFailure. A telnet stream is sent the
// door's option offer first (telnet.h); the memory channel of the tests is not.
bool PortOpen();
extern std::string PortOpenFailure;
// The channel as the sysop set it: "TK_IO=socket:5" and so on.
std::string PortChannelName();
// Restores the channel's terminal modes, flushes and closes it (FossilDeinit).
void PortClose();
bool PortIsOpen();

// What the output buffer holds before it is written without waiting for a flush:
// more than any screen, even in UTF-8.
constexpr size_t PortOutCapacity = 16384;

// Queues one byte for the caller (converted for telnet/UTF-8 on the way out).
// Returns false when the transmit cannot complete within the time-out.
bool PortSendByte(uint8_t c);
// Queues n bytes exactly as n calls of PortSendByte would, flushing at the
// same points; false at the first flush that times out, and the bytes after
// the one that filled that flush are then never queued.
bool PortSendBytes(const uint8_t* bytes, size_t n);
// Sends everything queued; false on a transmit time-out.
bool PortFlush();
// The last transmit timed out and nothing has gone out since: also after a
// flush whose result nobody looked at (before a key wait or a pause).
bool PortTransmitTimedOut();

// A decoded byte from the caller is ready (no waiting).
bool PortCharWaiting();
// The next decoded byte from the caller; waits for one (carrier loss gives -1).
int PortReadByte();
// The connection is still there (carrier detect).
bool PortCarrier();
// What PortCharWaiting and then PortCarrier would say, with one look at the
// channel serving both (the FOSSIL status call).
struct PortLineState {
  bool KeyWaiting = false;
  bool Carrier = false;
};
PortLineState PortLineStatus();
// Sets CRTSCTS on a serial line; nothing elsewhere.
void PortSetFlowControl();

// Waits at most timeoutMs for input from the caller (or the local keyboard fd,
// when extraFd >= 0). Flushes pending output first. True when something may be ready.
bool PortWait(int timeoutMs, int extraFd);

// Memory channel, for tests, fuzzers and benchmarks: the caller's keys come
// from the input text; what is sent is collected.
void PortOpenMemory(const std::string& input);
void PortFeedMemory(const std::string& more);  // more keys for the memory caller
std::string PortTakeOutput();                  // everything sent so far (and clears it)
void PortDropMemoryCarrier();                  // the memory caller hangs up

// Counters for the benchmarks: write calls and bytes handed to the OS.
struct PortCounters {
  uint64_t WriteCalls = 0;
  uint64_t BytesWritten = 0;
  uint64_t ReadCalls = 0;  // reads of the caller's channel, keys or none
};
PortCounters PortStats();
void PortResetStats();

// Tests: the stdio channel reads inFd and writes outFd instead of 0 and 1.
void PortUseStdioFds(int inFd, int outFd);

// A stdio channel on a terminal (a board's pty) is made raw at once, before
// the channel is opened: no key may raise a signal or echo during start-up.
// PortRestoreTerminal (and every exit) gives the modes back.
void PortClaimTerminal();

// Puts the caller's terminal back as it was found (tty modes, blocking mode)
// without flushing or closing: for exit paths that skip PortClose. Only
// async-signal-safe calls; PortOpen also registers it with atexit.
void PortRestoreTerminal();

// Set by SIGHUP or SIGTERM: the board ended the door; counts as carrier lost.
extern volatile int PortHangupSignal;
