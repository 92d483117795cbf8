// Keys from the caller and the local keyboard, and the limits of a session.
#pragma once
#include <cstdint>
#include <string>

extern uint16_t LastMinute;
extern bool WaitingForKey;
extern uint8_t InactivityLimit;
extern uint8_t InactivityCountdown;
extern bool ExtendedKey;

void CheckSession();
void MinuteTick();
char ReadRawKey();
char GetKey();
std::string InputLine(int upperCase, int maxLength);

// The local keyboard: a special key is a 0 byte followed by its scan code.
bool LocalKeyWaiting();
uint8_t LocalReadByte();
// Tests and the local view: queue local key bytes (a special key as 0, scan).
void LocalPushKeys(const std::string& bytes);

// Called after a key wait that found nothing, in place of the wait's sleep when
// set: the test helpers advance their clock here, so a test that runs out of
// keys reaches the time or inactivity limit instead of hanging.
extern void (*IdleWaitHook)();
