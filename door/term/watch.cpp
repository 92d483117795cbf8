#include "door/term/watch.h"

#include "door/bbs/session.h"
#include "door/term/fossil.h"
#include "door/term/keyboard.h"
#include "door/term/status.h"
#include "platform/clock.h"
#include "platform/localview.h"
#include "platform/port.h"
#include "platform/stop.h"

uint16_t LastMinute = 0;
bool WaitingForKey = false;
uint8_t InactivityLimit = 5;
uint8_t InactivityCountdown = 5;

void ResetSessionWatch() {
  LastMinute = 0;
  WaitingForKey = false;
  InactivityLimit = 5;
  InactivityCountdown = 5;
}

// A hang-up signal, or the end of the sysop's input in a local run, ends the
// run like a lost carrier in either mode: nobody is left to type.
void CheckSession() {
  ClockTime t = Now();
  uint16_t m = static_cast<uint16_t>(t.Hour * 60 + t.Minute);
  if (m != LastMinute) {
    LastMinute = m;
    MinuteTick();
    if (StatusLineOn) DrawStatusLine();
  }
  if (PortHangupSignal || (LocalViewInputEnded() && !LocalKeysQueued())) StopProgram(1);
  if (!SessionInfo.LocalMode && !CarrierPresent()) StopProgram(1);
  // The flush before a key wait or a pause may have timed out unseen.
  if (!SessionInfo.LocalMode && PortTransmitTimedOut()) StopProgram(7);
}

void MinuteTick() {
  --SessionInfo.TimeLeft;
  if (StatusLineOn) DrawStatusLine();
  if (SessionInfo.TimeLeft < 1) StopProgram(2);
  if (!WaitingForKey) return;
  --InactivityCountdown;
  if (InactivityCountdown == 1) {
    FossilSendChar(7);
  } else if (InactivityCountdown == 0) {
    for (int i = 0; i < 3; ++i) FossilSendChar(7);
    Pause(1000);
    StopProgram(3);
  }
}
