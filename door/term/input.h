// Keys from the caller and the local keyboard, and the limits of a session.
#pragma once
#include <cstdint>
#include <string>

#include "door/term/keyboard.h"
#include "door/term/watch.h"

extern bool ExtendedKey;

char ReadRawKey();
char GetKey();
std::string InputLine(int upperCase, int maxLength);

// Called after a key wait that found nothing, in place of the wait's sleep when
// set: the test helpers advance their clock here, so a test that runs out of
// keys reaches the time or inactivity limit instead of hanging.
extern void (*IdleWaitHook)();

// The start-up state of the keys and the session's limits (part of ResetTerminalState).
void ResetInputState();
