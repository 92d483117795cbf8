#include "platform/localview.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/grid.h"
#include "platform/stderrhold.h"
#include "platform/termprobe.h"

namespace {

enum class ViewMode { Closed, Curses, Stream };

ViewMode mode = ViewMode::Closed;
uint64_t drawnVersion = 0;
bool forceRedraw = true;
bool inputEnded = false;
bool lastWasCr = false;  // stream input: a line feed right after CR is the same Enter
bool wideColours = false;
struct termios savedModes {};
bool modesSaved = false;
bool closeRegistered = false;
void (*pauseChain)() = nullptr;
SCREEN* cursesScreen = nullptr;
std::string viewNotice;  // why the view is not the terminal's own, for the sysop

// PC colour number to the curses colour.
constexpr short PcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void RefreshBeforePause() {
  if (pauseChain) pauseChain();
  LocalViewRefresh();
}

// Sixteen foregrounds on eight backgrounds when the terminal has them; otherwise
// eight foregrounds with bold for the bright ones.
void InitColours() {
  if (!has_colors()) return;
  start_color();
  wideColours = COLORS >= 16 && COLOR_PAIRS > 128;
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < (wideColours ? 16 : 8); ++fg) {
      short f = static_cast<short>(PcToCurses[fg & 7] + (fg > 7 ? 8 : 0));
      init_pair(static_cast<short>(1 + bg * (wideColours ? 16 : 8) + fg), f, PcToCurses[bg]);
    }
}

void DrawCell(int row, int column, const GridCell& cell) {
  int fg = cell.Attr & 0x0F, bg = (cell.Attr >> 4) & 0x07;
  attr_t attrs = (cell.Attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (has_colors()) {
    if (wideColours) {
      pair = static_cast<short>(1 + bg * 16 + fg);
    } else {
      pair = static_cast<short>(1 + bg * 8 + (fg & 7));
      if (fg > 7) attrs |= A_BOLD;
    }
  } else if (fg > 7) {
    attrs |= A_BOLD;
  }
  wchar_t glyph[2] = {cell.Char == 0 ? L' ' : static_cast<wchar_t>(Cp437ToUnicode[cell.Char]), 0};
  cchar_t cc;
  setcchar(&cc, glyph, attrs, pair, nullptr);
  mvadd_wch(row, column, &cc);
}

void DrawGrid() {
  int rows = LINES < GridRows ? LINES : GridRows;
  int columns = COLS < GridColumns ? COLS : GridColumns;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) DrawCell(r, c, LocalScreen.Cells[r][c]);
  move(LocalScreen.CursorRow - 1 < rows ? LocalScreen.CursorRow - 1 : rows - 1,
       LocalScreen.CursorColumn - 1 < columns ? LocalScreen.CursorColumn - 1 : columns - 1);
  refresh();
}

void PushSpecial(std::string& out, int scan) {
  out += '\0';
  out += static_cast<char>(scan);
}

// A sequence curses did not know (its terminal description lacks the key):
// its bytes up to the final one are read and dropped, so none of them is
// taken for a key of its own.
void SkipUnknownSequence() {
  wint_t next;
  for (int i = 0; i < 16; ++i) {
    timeout(60);
    int k = get_wch(&next);
    nodelay(stdscr, TRUE);
    if (k != OK) break;
    if (i == 0 && next == '[') continue;  // ESC [ [ x, the Linux console's F1-F5
    if (next >= 0x40 && next <= 0x7E) break;
  }
}

// One key from curses, as PC key bytes.
void DecodeCursesKey(int kind, wint_t key, std::string& out) {
  if (kind == KEY_CODE_YES) {
    if (key >= static_cast<wint_t>(KEY_F(1)) && key <= static_cast<wint_t>(KEY_F(10)))
      PushSpecial(out, 59 + static_cast<int>(key - KEY_F(1)));
    else if (key == KEY_UP) PushSpecial(out, 72);
    else if (key == KEY_DOWN) PushSpecial(out, 80);
    else if (key == KEY_LEFT) PushSpecial(out, 75);
    else if (key == KEY_RIGHT) PushSpecial(out, 77);
    else if (key == KEY_HOME) PushSpecial(out, 71);
    else if (key == KEY_END) PushSpecial(out, 79);
    else if (key == KEY_PPAGE) PushSpecial(out, 73);
    else if (key == KEY_NPAGE) PushSpecial(out, 81);
    else if (key == KEY_IC) PushSpecial(out, 82);
    else if (key == KEY_ENTER) out += '\r';
    else if (key == KEY_BACKSPACE) out += '\b';
    else if (key == KEY_DC) out += '\x7f';
    else if (key == KEY_RESIZE) forceRedraw = true;
    return;
  }
  if (key == '\n' || key == '\r') {
    out += '\r';
  } else if (key == 127 || key == 8) {
    out += '\b';
  } else if (key == 27) {
    // ESC d is Alt-D; a lone ESC, once nothing follows shortly, is Escape.
    wint_t next;
    timeout(60);
    int k = get_wch(&next);
    nodelay(stdscr, TRUE);
    if (k == OK && (next == 'd' || next == 'D')) {
      PushSpecial(out, 32);
    } else if (k == OK && (next == '[' || next == 'O')) {
      SkipUnknownSequence();
    } else {
      out += '\x1b';
      if (k != ERR) DecodeCursesKey(k, next, out);
    }
  } else if (key < 128) {
    out += static_cast<char>(key);
  } else {
    int b = UnicodeToCp437(static_cast<uint32_t>(key));
    if (b >= 0) out += static_cast<char>(b);
  }
}

void ReadStreamKeys(std::string& out) {
  struct pollfd p {0, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  char buf[256];
  ssize_t n = read(0, buf, sizeof buf);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    inputEnded = true;
    return;
  }
  for (ssize_t i = 0; i < n; ++i) {
    char c = buf[i];
    if (c == '\n') {
      if (!lastWasCr) out += '\r';
    } else {
      out += c;
    }
    lastWasCr = c == '\r';
  }
}

bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// A cell's glyph in UTF-8, as the view draws it (picture glyphs included, so
// no byte of the grid reaches the terminal as a control character).
void AppendGlyph(uint8_t ch, std::string& out) {
  uint32_t cp = ch == 0 ? ' ' : Cp437ToUnicode[ch];
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The last screen as text on the sysop's terminal, once curses has given it
// back: a terminal with an alternate screen would otherwise drop the goodbye
// and the termination reason together with the view.
void LeaveLastScreen() {
  int last = GridRows;
  auto blank = [](const GridCell& c) { return c.Char == 0 || c.Char == ' '; };
  while (last > 0) {
    bool empty = true;
    for (int c = 0; c < GridColumns && empty; ++c) empty = blank(LocalScreen.Cells[last - 1][c]);
    if (!empty) break;
    --last;
  }
  std::string text;
  for (int r = 0; r < last; ++r) {
    int end = GridColumns;
    while (end > 0 && blank(LocalScreen.Cells[r][end - 1])) --end;
    for (int c = 0; c < end; ++c) AppendGlyph(LocalScreen.Cells[r][c].Char, text);
    text += "\r\n";
  }
  WriteAll(1, text.data(), text.size());
}


// Curses on the first terminal type of the candidates that has a
// description here; false when none has.
bool StartCurses() {
  const char* set = std::getenv("TERM");
  const std::string term = set ? set : "";
  const std::string named = term.empty() ? "no terminal type (TERM is empty)" : "the terminal type TERM=" + term;
  for (const std::string& type : TerminalCandidates(term)) {
    if (!TerminalDescribed(type, 1)) continue;
    cursesScreen = newterm(type.c_str(), stdout, stdin);
    if (cursesScreen == nullptr) continue;
    set_term(cursesScreen);
    if (type != term) viewNotice = named + " has no description here; the local view is drawn as " + type;
    return true;
  }
  viewNotice = named + " has no description here, nor has any the door falls back to; the local view "
                       "stays closed and the local screen goes to standard output as it is";
  return false;
}

// The sysop's terminal, not curses, then reads the door's bytes as they are.
void StartStream() {
  if (isatty(0) && tcgetattr(0, &savedModes) == 0) {
    modesSaved = true;
    struct termios raw = savedModes;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
  }
  mode = ViewMode::Stream;
}

}  // namespace

std::vector<std::string> TerminalCandidates(const std::string& term) {
  std::vector<std::string> types;
  auto add = [&types](const std::string& type) {
    if (!type.empty() && std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
  };
  add(term);
  // "xterm-kitty", "screen.xterm-256color", "putty-256color": the family's own.
  size_t cut = term.find_first_of("-.+");
  if (cut != std::string::npos) add(term.substr(0, cut));
  // A PC or BBS terminal (pc3, syncterm, ...) draws the ANSI screen; any
  // other at least knows the VT100's cursor moves.
  add("ansi");
  add("vt100");
  return types;
}

void LocalViewOpen() {
  if (mode != ViewMode::Closed) return;
  if (!closeRegistered) {
    std::atexit(LocalViewClose);
    closeRegistered = true;
  }
  pauseChain = BeforePause;
  BeforePause = RefreshBeforePause;
  viewNotice.clear();
  if (isatty(1)) {
    setlocale(LC_CTYPE, "");
    HoldTerminalStderr();
    if (StartCurses()) {
      raw();
      noecho();
      nonl();
      keypad(stdscr, TRUE);
      nodelay(stdscr, TRUE);
      set_escdelay(25);
      InitColours();
      mode = ViewMode::Curses;
      forceRedraw = true;
      LocalViewRefresh();
      return;
    }
  }
  StartStream();
}

const std::string& LocalViewNotice() { return viewNotice; }

void LocalViewClose() {
  if (mode == ViewMode::Curses) {
    endwin();
    delscreen(cursesScreen);
    cursesScreen = nullptr;
    LeaveLastScreen();
  }
  if (modesSaved) {
    tcsetattr(0, TCSANOW, &savedModes);
    modesSaved = false;
  }
  if (mode != ViewMode::Closed && BeforePause == RefreshBeforePause) BeforePause = pauseChain;
  mode = ViewMode::Closed;
}

bool LocalViewActive() { return mode != ViewMode::Closed; }

bool LocalViewConsoleBytes(const std::string& bytes) {
  if (mode != ViewMode::Stream || bytes.empty()) return true;
  if (WriteAll(1, bytes.data(), bytes.size())) return true;
  int err = errno;
  mode = ViewMode::Closed;  // nothing more can reach the sysop
  errno = err;
  return false;
}

void LocalViewRefresh() {
  if (mode != ViewMode::Curses) return;
  if (!forceRedraw && drawnVersion == LocalScreen.Version) return;
  if (forceRedraw) clearok(stdscr, TRUE);
  forceRedraw = false;
  drawnVersion = LocalScreen.Version;
  DrawGrid();
}

int LocalViewKeyFd() { return mode == ViewMode::Closed || inputEnded ? -1 : 0; }

void LocalViewReadKeys(std::string& out) {
  if (mode == ViewMode::Stream) {
    if (!inputEnded) ReadStreamKeys(out);
    return;
  }
  if (mode != ViewMode::Curses) return;
  wint_t key;
  int kind;
  while ((kind = get_wch(&key)) != ERR) DecodeCursesKey(kind, key, out);
  if (forceRedraw) LocalViewRefresh();
}

bool LocalViewInputEnded() { return inputEnded; }
