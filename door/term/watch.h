// The limits of a session: carrier, time left, inactivity, checked before every
// read and write.
#pragma once
#include <cstdint>

extern uint16_t LastMinute;
extern bool WaitingForKey;
extern uint8_t InactivityLimit;
extern uint8_t InactivityCountdown;

// Ends the run (StopProgram) on a lost carrier or hang-up, at the end of the
// time, or when a transmit timed out; counts the minutes as they pass.
void CheckSession();
void MinuteTick();
// The start-up values of the counters above.
void ResetSessionWatch();
