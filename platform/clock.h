// The clock and every pause of the door go through here, so tests can set the
// time and run without waiting while the program keeps the real clock.
#pragma once
#include <cstdint>

struct ClockTime {
  int Year;    // four digits
  int Month;   // 1-12
  int Day;     // 1-31
  int Hour;    // 0-23
  int Minute;  // 0-59
  int Second;  // 0-59
};

// The current local time, or the test clock when one is set.
ClockTime Now();

// Tests: use this time instead of the real clock (nullptr: real clock again).
void SetTestClock(const ClockTime* t);

// Tests: moves the test clock forward by whole seconds (it must be set).
void AdvanceTestClock(int seconds);

// Scales every pause; 100 is the written length, 0 makes none (TK_PACE).
void SetPacePercent(int percent);
int PacePercent();

// Waits ms milliseconds scaled by the pace. Flushes the caller's output first
// through the hook the port layer installs, so nothing waits in a buffer.
void Pause(int ms);
extern void (*BeforePause)();
