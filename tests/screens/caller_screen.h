// What the caller's terminal shows of the bytes the door sent: an 80 x 24
// screen as a VT-style terminal keeps it (a glyph in the last column leaves
// the cursor there until the next glyph wraps it; a line feed on the last row
// scrolls). Written apart from the door's own console interpreter, so a screen
// test does not check the door against itself. Understood: CR, LF, BS, FF
// (clears), ESC [ 2 J, cursor moves (H, f, A-D), K, and SGR for the background
// colour; every other sequence is dropped.
#pragma once
#include <string>
#include <vector>

namespace callerscreen {

constexpr int Columns = 80;

struct Cell {
  char Char = ' ';
  int Background = 0;  // PC colour number 0-7
};

struct Screen {
  int RowCount = 24;
  std::vector<std::vector<Cell>> Rows;
  int Row = 1, Column = 1;  // the cursor, 1-based
  bool PendingWrap = false;
  int Background = 0;
  int Scrolled = 0;  // rows that left the top since the last clear
};

inline void Clear(Screen& s) {
  s.Rows.assign(static_cast<size_t>(s.RowCount), std::vector<Cell>(Columns));
  s.Row = s.Column = 1;
  s.PendingWrap = false;
  s.Scrolled = 0;
}

inline void LineFeed(Screen& s) {
  if (s.Row < s.RowCount) {
    ++s.Row;
    return;
  }
  s.Rows.erase(s.Rows.begin());
  s.Rows.emplace_back(Columns);
  ++s.Scrolled;
}

inline void Glyph(Screen& s, char c) {
  if (s.PendingWrap) {
    s.Column = 1;
    LineFeed(s);
    s.PendingWrap = false;
  }
  Cell& cell = s.Rows[static_cast<size_t>(s.Row - 1)][static_cast<size_t>(s.Column - 1)];
  cell.Char = c;
  cell.Background = s.Background;
  if (s.Column < Columns) ++s.Column;
  else s.PendingWrap = true;
}

inline int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

// The sequence after ESC [ at bytes[i]; returns the index of its last byte.
inline size_t Sequence(Screen& s, const std::string& bytes, size_t i) {
  std::vector<int> n{0};
  size_t k = i;
  for (; k < bytes.size(); ++k) {
    const char c = bytes[k];
    if (c >= '0' && c <= '9') n.back() = n.back() * 10 + (c - '0');
    else if (c == ';') n.push_back(0);
    else break;
  }
  if (k >= bytes.size()) return k;
  const int first = n[0];
  switch (bytes[k]) {
    case 'm': {
      static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
      for (int v : n) {
        if (v == 0) s.Background = 0;
        if (v >= 40 && v <= 47) s.Background = kPc[v - 40];
      }
      break;
    }
    case 'J':
      if (first == 2) {
        const int row = s.Row, column = s.Column;
        Clear(s);
        s.Row = row;
        s.Column = column;
      }
      break;
    case 'H':
    case 'f':
      s.Row = Clamp(first == 0 ? 1 : first, 1, s.RowCount);
      s.Column = Clamp(n.size() > 1 && n[1] > 0 ? n[1] : 1, 1, Columns);
      s.PendingWrap = false;
      break;
    case 'A': s.Row = Clamp(s.Row - (first ? first : 1), 1, s.RowCount); s.PendingWrap = false; break;
    case 'B': s.Row = Clamp(s.Row + (first ? first : 1), 1, s.RowCount); s.PendingWrap = false; break;
    case 'C': s.Column = Clamp(s.Column + (first ? first : 1), 1, Columns); s.PendingWrap = false; break;
    case 'D': s.Column = Clamp(s.Column - (first ? first : 1), 1, Columns); s.PendingWrap = false; break;
    case 'K':
      for (int c = s.Column; c <= Columns; ++c) s.Rows[static_cast<size_t>(s.Row - 1)][static_cast<size_t>(c - 1)] = Cell{};
      break;
    default: break;
  }
  return k;
}

// The screen after the bytes, from a clear screen.
inline Screen Render(const std::string& bytes, int rows = 24) {
  Screen s;
  s.RowCount = rows;
  Clear(s);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      s.Column = 1;
      s.PendingWrap = false;
    } else if (c == '\n') {
      LineFeed(s);
      s.PendingWrap = false;
    } else if (c == '\b') {
      if (s.Column > 1) --s.Column;
      s.PendingWrap = false;
    } else if (c == '\f') {
      Clear(s);
    } else if (c == 27 && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i = Sequence(s, bytes, i + 2);
    } else if (c == 7 || c == 27) {
      continue;
    } else {
      Glyph(s, c);
    }
  }
  return s;
}

// Row r (1-based) as text, trailing blanks removed.
inline std::string Text(const Screen& s, int r) {
  std::string out;
  for (const Cell& cell : s.Rows[static_cast<size_t>(r - 1)]) out += cell.Char;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

inline std::vector<std::string> Texts(const Screen& s) {
  std::vector<std::string> out;
  for (int r = 1; r <= s.RowCount; ++r) out.push_back(Text(s, r));
  return out;
}

}  // namespace callerscreen
