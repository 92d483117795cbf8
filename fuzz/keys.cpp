// Fuzzes the caller's key stream: bytes typed by a caller on the memory channel
// are read by InputLine and GetKey in turn until the session ends. A caller who
// runs out of keys ends it at the time or inactivity limit (a wait that finds
// nothing moves the test clock on a minute), so every run ends with a stop.
// The first byte picks the settings:
//   bit 0 telnet decoding, bit 1 UTF-8, bit 2 ANSI caller, bit 3 the bytes after
//   the first 0xFE are the sysop's local keys, bit 4 upper-casing, bits 5-7 the
//   line length.
#include <cstdint>
#include <string>

#include "door/bbs/session.h"
#include "door/term/input.h"
#include "door/term/output.h"
#include "door/term/reset.h"
#include "platform/clock.h"
#include "platform/grid.h"
#include "platform/port.h"
#include "platform/stop.h"

static void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// What a telnet caller's terminal shows of the bytes sent: the door's answers to
// option requests (IAC WILL/WONT/DO/DONT and an option byte, which may be 27)
// are not text, and IAC IAC is one 0xFF.
static std::string CallerText(const std::string& sent) {
  if (!PortSettings.Telnet) return sent;
  std::string text;
  for (size_t i = 0; i < sent.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(sent[i]);
    if (c != 0xFF || i + 1 >= sent.size()) {
      text += sent[i];
      continue;
    }
    uint8_t command = static_cast<uint8_t>(sent[i + 1]);
    if (command == 0xFF) text += sent[i];
    i += (command >= 0xFB && command <= 0xFE) ? 2 : 1;
  }
  return text;
}

static void IdleMinute() { AdvanceTestClock(60); }

// A line keeps printable characters only: no control byte, no DEL; 128-255 are
// code page 437 letters and signs.
static bool IsLineKey(uint8_t c) { return c >= 32 && c != 127; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const int Lengths[8] = {0, 1, 5, 10, 35, 80, 255, 300};
  uint8_t mode = data[0];
  int upperCase = (mode >> 4) & 1;
  int maxLength = Lengths[mode >> 5];
  size_t limit = maxLength > 255 ? 255 : static_cast<size_t>(maxLength);
  std::string keys(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string local;
  if (mode & 8) {
    size_t mark = keys.find('\xfe');
    if (mark != std::string::npos) {
      local = keys.substr(mark + 1);
      keys.resize(mark);
    }
  }

  static const ClockTime start{1991, 12, 29, 12, 0, 30};
  SetTestClock(&start);
  SetPacePercent(0);
  SessionInfo = SessionRecord{};
  ResetTerminalState();
  LastMinute = static_cast<uint16_t>(start.Hour * 60 + start.Minute);
  IdleWaitHook = IdleMinute;
  SessionInfo.LocalMode = false;
  SessionInfo.GraphicsMode = (mode & 4) ? 1 : 0;
  PortSettings = ChannelSettings{};
  PortSettings.Telnet = (mode & 1) != 0;
  PortSettings.Utf8 = (mode & 2) != 0;
  PortOpenMemory(keys);
  LocalPushKeys(local);

  bool stopped = false;
  size_t rounds = 0;
  try {
    for (;; ++rounds) {
      Check(rounds <= size + 8);  // every round but the last takes at least one key
      std::string line = InputLine(upperCase, maxLength);
      Check(line.size() <= limit);
      for (char ch : line) {
        uint8_t c = static_cast<uint8_t>(ch);
        Check(IsLineKey(c));
        Check(!(upperCase && c >= 'a' && c <= 'z'));
      }
      Check(GetKey() != 0);
      std::string sent = PortTakeOutput();
      // A plain caller is never sent an escape sequence; nothing typed is echoed as one.
      if (SessionInfo.GraphicsMode == 0) Check(CallerText(sent).find('\x1b') == std::string::npos);
      Check(LocalScreen.CursorColumn >= 1 && LocalScreen.CursorColumn <= GridColumns);
      Check(LocalScreen.CursorRow >= 1 && LocalScreen.CursorRow <= GridRows);
    }
  } catch (const DoorStop& stop) {
    stopped = true;
    // Out of keys: time used up (2) or the caller idle too long (3), nothing else.
    Check(!stop.RunTimeError && (stop.Code == 2 || stop.Code == 3));
  }
  Check(stopped);
  PortTakeOutput();
  PortClose();
  SetTestClock(nullptr);
  IdleWaitHook = nullptr;
  return 0;
}
