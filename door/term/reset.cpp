/*
 * Assigns the start values of the terminal globals directly and leaves the port and input state to
 * their own reset functions.
 */
#include "door/term/reset.h"

#include "door/bbs/session.h"
#include "door/term/fossil.h"
#include "door/term/input.h"
#include "door/term/output.h"
#include "door/term/status.h"
#include "platform/ansi.h"
#include "platform/grid.h"

void ResetTerminalState() {
  // Index 0 is cleared too, though pages run from 1.
  for (int i = 0; i <= 10; ++i) {
    StatusTop[i].clear();
    StatusBottom[i].clear();
  }
  StatusPage = 1;
  StatusLineOn = false;
  SessionInfo.TimeLeft = 5;
  SessionInfo.GraphicsMode = 0;
  SessionInfo.LocalMode = true;
  SessionInfo.NodeText = "1";
  SessionInfo.LineText = "01";
  SessionInfo.ComPort = 0;
  SessionInfo.StartDate = Cut(DateText(), 20);
  SessionInfo.StartTime = Cut(TimeText(), 10);
  CurrentBackground = 0;
  CurrentForeground = 15;
  CurrentBlink = 0;
  OutputAtLineStart = true;
  Snoop = true;
  ResetFossilState();
  ResetInputState();
  // Forgets a half-read escape sequence, which could swallow the bytes written next.
  LocalConsoleAnsi = AnsiState{};
  GridClear(LocalScreen, 0x07);
}
