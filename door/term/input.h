// Keys from the caller and the local keyboard, and the limits of a session.
#pragma once
#include <cstdint>
#include <string>

#include "door/term/keyboard.h"
#include "door/term/watch.h"

extern bool ExtendedKey;

char ReadRawKey();
// One key, never 0. Sequences of the caller's cursor and function keys are read
// as one key and ignored here; Escape alone is 27, a bare line feed is 13, and
// the Delete key (ESC [3~, ESC [P, or 0 and scan 83 locally) is 127, DEL.
char GetKey();
// GetKey, except that the cursor keys of either keyboard come back as their PC
// scan codes (keys.h: ScanUp, ScanDown, ScanLeft, ScanRight) with ExtendedKey set.
char GetKeyOrCursor();
std::string InputLine(int upperCase, int maxLength);

// Called after a key wait that found nothing, in place of the wait's sleep when
// set: the test helpers advance their clock here, so a test that runs out of
// keys reaches the time or inactivity limit instead of hanging.
extern void (*IdleWaitHook)();

// The start-up state of the keys and the session's limits (part of ResetTerminalState).
void ResetInputState();
