// Lines for the sysop written on standard error while the door's screen owns
// the terminal that standard error shows (the sysop's local view, or a
// board's pty carrying the caller's screen) would be drawn over at once. They
// are held while the door runs and written out once the terminal is given
// back. A standard error that is a file or a pipe (a board's log) is never
// held: its lines go out as they are written.
#pragma once

// Holds what is written on standard error from now on, when it is a terminal;
// idempotent.
void HoldTerminalStderr();

// Gives standard error back and writes out what was held, a carriage return
// before every bare line feed (the terminal may still be raw). Idempotent;
// uses only async-signal-safe calls, so a crash handler may call it.
void ReleaseHeldStderr();

// Standard error is being held.
bool StderrHeld();
