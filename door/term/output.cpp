#include "door/term/output.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "door/bbs/screen.h"
#include "door/bbs/session.h"
#include "door/term/fossil.h"
#include "door/term/watch.h"
#include "platform/ansi.h"
#include "platform/grid.h"
#include "platform/localview.h"
#include "platform/stop.h"

uint8_t CurrentBackground = 0;
uint8_t CurrentForeground = 15;
uint8_t CurrentBlink = 0;
bool OutputAtLineStart = true;

namespace {

constexpr char Esc = 27;
// PC colour number to the ANSI colour digit.
constexpr char AnsiColourTable[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
// What the local row clearing leaves behind: light grey on black.
constexpr uint8_t LocalTextAttr = 0x07;

// The text as it goes out: with its line end when asked, cut to 255
// characters; copied into scratch only when it changes.
const std::string& OutgoingText(const std::string& text, bool lineEnd, std::string& scratch) {
  constexpr size_t Limit = 255;
  if (!lineEnd && text.size() <= Limit) return text;
  scratch.assign(text, 0, Limit);
  if (lineEnd && scratch.size() < Limit) scratch.append("\r\n", std::min<size_t>(2, Limit - scratch.size()));
  return scratch;
}

// What the sysop sees of a text sent to the caller: everything but the bell.
void ShowSentText(const std::string& s) {
  if (s.find('\a') == std::string::npos) {
    if (!s.empty()) LocalConsoleWrite(s);
    return;
  }
  std::string shown;
  shown.reserve(s.size());
  for (char c : s)
    if (c != '\a') shown += c;
  if (!shown.empty()) LocalConsoleWrite(shown);
}

// The written colour sequence; backgrounds above 7 and foregrounds above 15 are
// outside the colour model and are kept to their low bits so the table holds.
std::string ColourSequence(uint8_t background, uint8_t foreground, uint8_t blink) {
  int bold = 0;
  if (foreground > 7) {
    bold = 1;
    foreground = static_cast<uint8_t>(foreground - 8);
  }
  std::string seq(1, Esc);
  seq += '[';
  if (blink == 1) {
    seq += static_cast<char>('0' + bold);
    seq += ";5";
  } else {
    seq += "0;";
    seq += static_cast<char>('0' + bold);
  }
  seq += ";3";
  seq += AnsiColourTable[foreground & 7];
  seq += ";4";
  seq += AnsiColourTable[background & 7];
  seq += 'm';
  return seq;
}

}  // namespace

void LocalConsoleWrite(const std::string& bytes) {
  AnsiFeed(LocalConsoleAnsi, LocalScreen, bytes);
  if (!LocalViewConsoleBytes(bytes)) RaiseRunTimeError(DosErrorFromErrno(errno));
}

void LocalGotoXY(int column, int row) { GridSetCursor(LocalScreen, column, row); }

void WriteText(const std::string& text, const std::string& mode, uint8_t background,
               uint8_t foreground, uint8_t blink) {
  std::string scratch;
  const std::string& s = OutgoingText(text, std::string_view(mode) == "CrLf", scratch);
  CheckSession();
  if (background != CurrentBackground || foreground != CurrentForeground || blink != CurrentBlink) {
    CurrentBackground = background;
    CurrentForeground = foreground;
    CurrentBlink = blink;
    CheckSession();
    SetColour(background, foreground, blink);
  }
  if (!s.empty()) OutputAtLineStart = s.back() == '\n';
  // The local copy follows the caller's: a time-out in between shows nothing.
  if (!SessionInfo.LocalMode) {
    FossilSendText(s);
    if (Snoop) ShowSentText(s);
  } else if (!s.empty()) {
    LocalConsoleWrite(s);
  }
  CheckSession();
}

void DoorWriteLn(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text) {
  WriteText(text, "CrLf", background, foreground, blink);
  if (StatusLineOn) KeepStatusLines();
}

void DoorWrite(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text) {
  WriteText(text, "NoCrLf", background, foreground, blink);
}

void SetColour(uint8_t background, uint8_t foreground, uint8_t blink) {
  if (SessionInfo.GraphicsMode != 1) return;
  std::string seq = ColourSequence(background, foreground, blink);
  if (!SessionInfo.LocalMode) FossilSendText(seq);
  LocalConsoleWrite(seq);
}

// A form feed is drawn as a glyph by today's ANSI terminals, so an ANSI caller
// is cleared with ESC [2J and homed with ESC [H whether or not the status lines
// are kept; a plain caller still gets the form feed.
void ClearScreen() {
  LocalScreen.Attr = LocalTextAttr;
  bool ansi = SessionInfo.GraphicsMode == 1;
  std::string seq = ansi ? std::string("\x1b[2J\x1b[H") : std::string("\f");
  if (!StatusLineOn) {
    if (ansi) {
      DoorWrite(0, 15, 0, seq);
    } else {
      GridClear(LocalScreen, LocalTextAttr);
      FossilSendChar(12);
    }
    OutputAtLineStart = true;
    return;
  }
  OutputAtLineStart = true;
  if (!SessionInfo.LocalMode) FossilSendText(seq);
  for (int row = 1; row <= 23; ++row)
    if (Snoop) GridClearRow(LocalScreen, row, 1, GridColumns, LocalTextAttr);
  LocalGotoXY(1, 1);
}

void GotoXY(uint8_t row, uint8_t column) {
  if (row > 25 || column > 80 || SessionInfo.GraphicsMode != 1) return;
  DoorWrite(CurrentBackground, CurrentForeground, CurrentBlink,
            std::string(1, Esc) + "[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  OutputAtLineStart = column <= 1;
}

static void LocalNotice(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text,
                        bool lineEnd) {
  SetColour(background, foreground, blink);
  LocalConsoleWrite(Cut(lineEnd ? text + "\r\n" : text, 255));
  SetColour(CurrentBackground, CurrentForeground, CurrentBlink);
}

void LocalWriteLn(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text) {
  LocalNotice(background, foreground, blink, text, true);
  if (StatusLineOn) KeepStatusLines();
}

void LocalWrite(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text) {
  LocalNotice(background, foreground, blink, text, false);
}

void NewLine() {
  OutputAtLineStart = true;
  if (!SessionInfo.LocalMode) FossilSendText("\r\n");
  if (Snoop || SessionInfo.LocalMode) {
    LocalConsoleWrite("\r\n");
    if (StatusLineOn) KeepStatusLines();
  }
}

void EraseChar(char c) {
  OutputAtLineStart = false;
  std::string seq{'\b', c, '\b'};
  if (!SessionInfo.LocalMode) {
    CheckSession();
    FossilSendText(seq);
  }
  LocalConsoleWrite(seq);
}

void KeepStatusLines() {
  if (LocalScreen.CursorRow < 24) return;
  int column = LocalScreen.CursorColumn;
  ScrollUp(1, 1, 80, 23);
  LocalGotoXY(column, 23);
}
