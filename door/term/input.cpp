#include "door/term/input.h"

#include <poll.h>
#include <time.h>

#include <vector>

#include "door/bbs/session.h"
#include "door/term/fossil.h"
#include "door/term/keys.h"
#include "door/term/output.h"
#include "door/term/status.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/localview.h"
#include "platform/port.h"
#include "platform/stop.h"

bool ExtendedKey = false;
void (*IdleWaitHook)() = nullptr;

namespace {

// What the Delete key of either keyboard is for the door: the DEL character,
// which every line prompt takes, as the backspace, for "delete the last
// character" (the prompts have no cursor to delete under).
constexpr uint8_t DeleteKey = 127;

// The longest a key wait sleeps before it looks at the clock again.
constexpr int KeyWaitMs = 1000;

KeyDecoder callerDecoder;
std::vector<CallerKey> callerKeys;  // the caller's decoded keys, oldest first
size_t callerKeysTaken = 0;

bool RemoteCharWaiting() { return !SessionInfo.LocalMode && CharWaiting(); }

// One sleep of a key wait: on the caller's channel (with the local keyboard), on
// the local keyboard alone, or a plain sleep when there is nothing to wait on.
void WaitForInput() {
  LocalViewRefresh();
  int keyFd = LocalViewKeyFd();
  int ms = IdleWaitHook ? 0 : KeyWaitMs;
  bool news = false;  // the wait ended early: a key, a hang-up, a signal
  if (!SessionInfo.LocalMode && PortIsOpen()) {
    news = PortWait(ms, keyFd);
  } else if (keyFd >= 0) {
    struct pollfd p {keyFd, POLLIN, 0};
    news = poll(&p, 1, ms) != 0;
  } else if (!IdleWaitHook) {
    struct timespec ts {KeyWaitMs / 1000, (KeyWaitMs % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
  }
  if (IdleWaitHook && !news && !LocalKeyWaiting() && !RemoteCharWaiting()) IdleWaitHook();
}

// A local key: a special key is its scan code with ExtendedKey set.
uint8_t ReadLocalKey() {
  uint8_t b = LocalReadByte();
  if (b != 0) return b;
  ExtendedKey = true;
  return LocalReadByte();
}

void HandleSysopKey(uint8_t scan) {
  if (scan >= 59 && scan <= 68) {
    SelectStatusPage(static_cast<uint8_t>(scan - 58));
  } else if (scan == 32) {
    Snoop = SessionInfo.LocalMode ? true : !Snoop;
    DrawStatusLine();
  }
}

}  // namespace

void ResetInputState() {
  ResetSessionWatch();
  ExtendedKey = false;
  ResetLocalKeyboard();
  callerDecoder = KeyDecoder{};
  callerKeys.clear();
  callerKeysTaken = 0;
}

char ReadRawKey() {
  if (RemoteCharWaiting()) {
    CheckSession();
    return static_cast<char>(FossilReadChar(SessionInfo.ComPort));
  }
  if (LocalKeyWaiting()) {
    CheckSession();
    return static_cast<char>(ReadLocalKey());
  }
  InactivityCountdown = InactivityLimit;
  uint8_t result = 0;
  bool gotLocal = false;
  for (;;) {
    WaitingForKey = true;
    CheckSession();
    if (LocalKeyWaiting()) {
      result = ReadLocalKey();
      gotLocal = true;
    }
    if (gotLocal || RemoteCharWaiting()) break;
    WaitForInput();
  }
  // A caller's key wins over a local key read in the same pass.
  if (RemoteCharWaiting()) result = FossilReadChar(SessionInfo.ComPort);
  WaitingForKey = false;
  CheckSession();
  return static_cast<char>(result);
}

// Keys of the caller's terminal; ReadCallerKeys fills the queue, NextKey empties it.
namespace {

int64_t MonotonicMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits up to the escape wait for the caller's next byte; true when one is there.
bool AwaitSequenceByte() {
  if (RemoteCharWaiting()) return true;
  const int64_t scaled = EscapeWaitMs * PacePercent() / 100;
  const int64_t deadline = MonotonicMs() + (scaled < MinEscapeWaitMs ? MinEscapeWaitMs : scaled);
  for (int64_t left; (left = deadline - MonotonicMs()) > 0;) {
    if (PortIsOpen()) PortWait(static_cast<int>(left), -1);
    if (RemoteCharWaiting()) return true;
    if (!PortIsOpen()) break;
  }
  return RemoteCharWaiting();
}

// Decodes a byte from the caller, reading the rest of an escape sequence it begins.
void ReadCallerKeys(uint8_t first) {
  if (callerKeysTaken == callerKeys.size()) {
    callerKeys.clear();
    callerKeysTaken = 0;
  }
  KeyDecoderFeed(callerDecoder, first, callerKeys);
  while (KeyDecoderWaiting(callerDecoder)) {
    if (!AwaitSequenceByte()) {
      KeyDecoderTimeOut(callerDecoder, callerKeys);
      break;
    }
    KeyDecoderFeed(callerDecoder, FossilReadChar(SessionInfo.ComPort), callerKeys);
  }
}

bool CallerKeyQueued() { return callerKeysTaken < callerKeys.size(); }

bool IsCursorScan(uint8_t scan) {
  return scan == ScanUp || scan == ScanDown || scan == ScanLeft || scan == ScanRight;
}

// GetKey, and with cursorKeys the cursor keys of either keyboard as their scan
// codes with ExtendedKey set. Every other special key is consumed: the sysop's
// keys act, the rest are ignored.
char NextKey(bool cursorKeys) {
  ExtendedKey = false;
  uint8_t result = 0;
  while (result == 0) {
    if (CallerKeyQueued()) {
      CallerKey key = callerKeys[callerKeysTaken++];
      if (!key.Special) {
        result = key.Code;
      } else if (cursorKeys && IsCursorScan(key.Code)) {
        ExtendedKey = true;
        return static_cast<char>(key.Code);
      } else if (key.Code == ScanDelete) {
        result = DeleteKey;
      }
      continue;
    }
    CheckSession();
    InactivityCountdown = InactivityLimit;
    for (;;) {
      WaitingForKey = true;
      CheckSession();
      WaitingForKey = false;
      if (RemoteCharWaiting() || LocalKeyWaiting()) break;
      WaitForInput();
    }
    if (LocalKeyWaiting()) {
      uint8_t b = LocalReadByte();
      if (b != 0) {
        result = b;
      } else {
        uint8_t scan = LocalReadByte();
        if (cursorKeys && IsCursorScan(scan)) {
          ExtendedKey = true;
          return static_cast<char>(scan);
        }
        if (scan == ScanDelete) result = DeleteKey;
        else HandleSysopKey(scan);
        ExtendedKey = false;
      }
    } else {
      uint8_t raw = static_cast<uint8_t>(ReadRawKey());
      // A local special key that arrived just then comes back as it is.
      if (ExtendedKey && raw == ScanDelete) {
        ExtendedKey = false;
        return static_cast<char>(DeleteKey);
      }
      if (ExtendedKey) return static_cast<char>(raw);
      ReadCallerKeys(raw);
    }
  }
  return static_cast<char>(result);
}

}  // namespace

char GetKey() { return NextKey(false); }

char GetKeyOrCursor() { return NextKey(true); }

// What a line keeps: printable ASCII and the code page 437 characters 128-255.
// Control bytes are never stored: a line typed here is shown to someone else.
static bool IsTextKey(uint8_t c) { return !IsControlByte(c); }

std::string InputLine(int upperCase, int maxLength) {
  size_t limit = maxLength < 0 ? 0 : maxLength > 255 ? 255 : static_cast<size_t>(maxLength);
  std::string buffer;
  for (;;) {
    uint8_t c;
    do c = static_cast<uint8_t>(GetKey());
    while (ExtendedKey);
    if (c == 13) break;
    if (c == 8 || c == 16 || c == 127) {
      if (!buffer.empty()) {
        buffer.pop_back();
        EraseChar(' ');
      }
    } else if (IsTextKey(c)) {
      if (upperCase == 1 && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
      if (buffer.size() >= limit) {
        DoorWrite(CurrentBackground, CurrentForeground, CurrentBlink, "\a");
      } else {
        buffer += static_cast<char>(c);
        DoorWrite(CurrentBackground, CurrentForeground, CurrentBlink, std::string(1, static_cast<char>(c)));
      }
    }
  }
  NewLine();
  if (StatusLineOn) DrawStatusLine();
  return buffer;
}
