/*
 * Draws the sysop's two status rows from page texts in which a tilde and a letter stand for a live
 * value. BuildStatusPages stores pages 1 and 2 from the session's names and must run again when
 * those change, while page 3 is rebuilt at each draw. DrawStatusLine fills the placeholders of the
 * chosen page and writes both rows to the local screen.
 */
#include "door/term/status.h"

#include "door/bbs/screen.h"
#include "door/bbs/session.h"
#include "platform/grid.h"

bool Snoop = true;
bool StatusLineOn = false;
uint8_t StatusPage = 1;
std::string StatusTop[11];
std::string StatusBottom[11];

namespace {

constexpr uint8_t StatusAttr = 0x70;
constexpr size_t PageWidth = 78;

std::string PadRight(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

struct Placeholders {
  std::string R, S, A, B;
};

Placeholders ComputePlaceholders() {
  Placeholders p;
  p.R = PadRight(std::to_string(SessionInfo.TimeLeft) + " Min", 8);
  p.S = PadRight(std::to_string(SessionInfo.SecurityLevel), 5);
  p.A = SessionInfo.GraphicsMode == 1 ? "[ANSI]" : "      ";
  std::string baud = ProperName(SessionInfo.BaudText);
  // Only the first word is kept, or the whole text when it has no space: "2400" becomes "2400 Bps"
  // padded to 10.
  p.B = Cut(PadRight(baud.substr(0, baud.find(' ')) + " Bps", 10), 10);
  return p;
}

// Fills the placeholders from the first tilde on until none is left; each
// pass removes a tilde, and the texts are cut to the page width every time.
std::string FillPlaceholders(std::string text, const Placeholders& p) {
  text = Cut(text, PageWidth);
  for (size_t pos; (pos = text.find('~')) != std::string::npos;) {
    char key = pos + 1 < text.size() ? text[pos + 1] : '\0';
    const std::string* fill = nullptr;
    std::string now;
    switch (key) {
      case 'R': fill = &p.R; break;
      case 'S': fill = &p.S; break;
      case 'A': fill = &p.A; break;
      case 'B': fill = &p.B; break;
      case 'C': now = TimeText().substr(0, 5); fill = &now; break;
      default: break;
    }
    if (fill) {
      // A tilde inside a filled text is shown as a question mark, never re-read.
      std::string safe = *fill;
      for (char& c : safe)
        if (c == '~') c = '?';
      text.replace(pos, 2, safe);
    } else {
      // Only the tilde goes, so "~X" is shown as "?X".
      text[pos] = '?';
    }
    // A fill can lengthen the text, ~R from 2 characters to 8, so this cut may strip the letter
    // from a later placeholder; its tilde then becomes a question mark.
    text = Cut(text, PageWidth);
  }
  return text;
}

// Snoop is written into the text as it stands now, so this runs before each drawing.
void BuildPageThree() {
  StatusTop[3] = Cut("Program started on: " + SessionInfo.StartDate + " at " +
                         SessionInfo.StartTime.substr(0, 5) + "   Current Time : ~C   ~R Left",
                     PageWidth);
  StatusBottom[3] = Cut(std::string("Flags:  A:[        ]  B:[        ]  C:[        ]  D:[        ]   [Snoop ") +
                            (Snoop ? "ON" : "OFF") + "]",
                        PageWidth);
}

}  // namespace

void DrawStatusLine() {
  // Door text goes on from the local cursor, so its place is kept and put back after drawing.
  int column = LocalScreen.CursorColumn;
  int row = LocalScreen.CursorRow;
  ClearWindow(1, 24, 80, 25, 0, 7);
  Placeholders p = ComputePlaceholders();
  BuildPageThree();
  // The arrays end at index 10; a larger page would read past them and gives empty rows instead,
  // as 0 does.
  bool known = StatusPage >= 1 && StatusPage <= 10;
  std::string top = known ? StatusTop[StatusPage] : std::string();
  std::string bottom = known ? StatusBottom[StatusPage] : std::string();
  FastWrite(2, 24, StatusAttr, FillPlaceholders(top, p));
  FastWrite(2, 25, StatusAttr, FillPlaceholders(bottom, p));
  GridSetCursor(LocalScreen, column, row);
}

void SelectStatusPage(uint8_t page) {
  StatusLineOn = true;
  StatusPage = page;
  // Page 10 switches the bar off: both rows are blanked and StatusLineOn ends false, so the draw
  // below is skipped.
  if (page == 10) {
    StatusLineOn = false;
    int column = LocalScreen.CursorColumn;
    int row = LocalScreen.CursorRow;
    GridClearRow(LocalScreen, 24, 1, GridColumns, 0x07);
    GridClearRow(LocalScreen, 25, 1, GridColumns, 0x07);
    GridSetCursor(LocalScreen, column, row);
  }
  if (StatusLineOn) DrawStatusLine();
}

void BuildStatusPages() {
  std::string name = ProperName(SessionInfo.UserName);
  std::string location = ProperName(SessionInfo.UserLocation);
  // A line number of more than two digits takes its room from the spaces, so
  // "[Line 65535]" still ends the row whole.
  int longer = static_cast<int>(SessionInfo.LineText.size()) - 2;
  // Names of 10 and 15 characters leave 25 spaces with line "01", and 22 with "65535"; either row
  // is 77 wide once ~B is filled, if ProperName keeps the lengths.
  int spaces = 50 - static_cast<int>(SessionInfo.UserName.size() + SessionInfo.UserLocation.size()) -
               (longer > 0 ? longer : 0);
  StatusTop[1] = Cut(name + " of " + location + " at ~B" + std::string(spaces > 0 ? spaces : 0, ' ') +
                         "[Line " + SessionInfo.LineText + "]",
                     PageWidth);
  StatusBottom[1] = Cut("Security: ~S  Time : ~R     ~A" + std::string(34, ' '), PageWidth);
  StatusTop[2] = Cut("BBS Name:   " + ProperName(SessionInfo.BbsName), PageWidth);
  StatusBottom[2] = Cut("Sysop Name: " + ProperName(SessionInfo.SysopName), PageWidth);
}
