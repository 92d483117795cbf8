#include "door/term/input.h"

#include <poll.h>
#include <time.h>

#include "door/bbs/session.h"
#include "door/term/fossil.h"
#include "door/term/output.h"
#include "door/term/status.h"
#include "platform/cp437.h"
#include "platform/localview.h"
#include "platform/port.h"
#include "platform/stop.h"

bool ExtendedKey = false;
void (*IdleWaitHook)() = nullptr;

namespace {

// The longest a key wait sleeps before it looks at the clock again.
constexpr int KeyWaitMs = 1000;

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

char GetKey() {
  ExtendedKey = false;
  uint8_t result = 0;
  while (result == 0) {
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
        HandleSysopKey(LocalReadByte());
        ExtendedKey = false;
      }
    } else {
      result = static_cast<uint8_t>(ReadRawKey());
    }
  }
  return static_cast<char>(result);
}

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
