// The sysop's terminal in a local run. LocalViewOpen chooses by standard output:
// - a tty: an ncursesw view of the local screen grid (code page 437 glyphs in
//   their Unicode forms, PC attributes as colour pairs), redrawn from the grid
//   at every key wait and pause; keys read from the terminal are decoded into PC
//   codes: F1-F10 as 0 and scan 59-68, Alt-D (ESC d, Meta-d) as 0 and 32, the
//   cursor and editing keys as 0 and their PC scan codes (up 72, down 80, left
//   75, right 77, Home 71, End 79, PgUp 73, PgDn 81, Ins 82), Enter
//   13, Backspace (KEY_BACKSPACE, 127, 8) 8, a lone ESC 27 after a short wait,
//   other text as code page 437 bytes. While the view is shown, what is
//   written on a terminal stderr is held back (platform/stderrhold.h);
//   LocalViewClose leaves the last screen on the terminal as text, and the
//   held lines follow once the terminal is restored. A TERM with no
//   terminal description here falls back to the first of its family, ansi
//   and vt100 that has one; with none, the view stays closed and the raw
//   stream below serves the sysop's terminal instead.
// - not a tty (a pipe or a file): no view; the bytes written to the local
//   console go to standard output as they are, and the local keys are the bytes
//   of standard input (a line feed, or CR LF, counts as Enter 13). The end of
//   standard input is the sysop gone, which ends the run like a lost carrier.
// Only a local run opens the view: with a remote caller on stdio, standard
// output is the caller's. Before the view is opened nothing leaves the grid.
#pragma once
#include <string>
#include <vector>

// Idempotent; registers LocalViewClose with atexit and repaints the whole grid.
void LocalViewOpen();
// What the last LocalViewOpen has to tell the sysop (a terminal type it could
// not use, and what it did instead); empty when the view is as asked.
const std::string& LocalViewNotice();
// The terminal types the view tries for TERM, in order.
std::vector<std::string> TerminalCandidates(const std::string& term);
// Restores the terminal; idempotent, safe from atexit and the exit sequence.
void LocalViewClose();
bool LocalViewActive();

// Bytes the door wrote to its local console (the raw stream passes them on).
// False when standard output could not take them; the stream is then shut.
bool LocalViewConsoleBytes(const std::string& bytes);

// Redraws the sysop's terminal when the grid changed since the last redraw.
void LocalViewRefresh();

// The descriptor to wait on for local keys; -1 when there is none.
int LocalViewKeyFd();
// Appends the PC key bytes of whatever the terminal has ready (does not wait,
// except briefly after an ESC to tell a lone Escape from ESC d).
void LocalViewReadKeys(std::string& out);
// Standard input ended in a raw-stream run.
bool LocalViewInputEnded();
