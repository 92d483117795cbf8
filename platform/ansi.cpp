/*
 * Plays a byte stream onto a screen grid as a small state machine. AnsiFeed sends each byte on by
 * the phase: plain text goes to the glyph and control code, and bytes after ESC [ gather
 * parameters until a final byte runs the sequence. The phase and parameters live in AnsiState
 * between calls, so a sequence split over two writes still works.
 */
#include "platform/ansi.h"

#include <algorithm>

AnsiState LocalConsoleAnsi;

namespace {

// ANSI colour digit to PC colour number (the mapping is its own inverse).
constexpr uint8_t AnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The column stays. On the last row the cursor stays too and the screen moves up instead.
void LineFeed(ScreenGrid& g) {
  if (g.CursorRow < GridRows) {
    ++g.CursorRow;
  } else {
    GridScrollUp(g, 1, 1, GridColumns, GridRows, g.Attr);
  }
}

// The cursor counts from 1, the cells from 0. The wrap comes at once, so a glyph in the bottom
// right corner scrolls the screen immediately.
void PutGlyph(ScreenGrid& g, uint8_t c) {
  g.Cells[g.CursorRow - 1][g.CursorColumn - 1] = GridCell{c, g.Attr};
  if (++g.CursorColumn > GridColumns) {
    g.CursorColumn = 1;
    LineFeed(g);
  }
}

// The bytes below 20h that act instead of showing a glyph (TextByte).
constexpr uint32_t ActingControls = (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 12) |
                                    (1u << 13) | (1u << 27);

// The first test also keeps the shift below 32, the width of the mask.
bool IsGlyph(uint8_t c) { return c >= 0x20 || !((ActingControls >> c) & 1u); }

// Puts the glyphs at the start of bytes as PutGlyph would one by one, without
// going through the byte switch for each; returns how many there were.
size_t PutGlyphRun(ScreenGrid& g, const uint8_t* bytes, size_t n) {
  GridCell* row = g.Cells[g.CursorRow - 1];
  int column = g.CursorColumn - 1;
  size_t i = 0;
  for (; i < n && IsGlyph(bytes[i]); ++i) {
    row[column] = GridCell{bytes[i], g.Attr};
    if (++column == GridColumns) {
      column = 0;
      g.CursorColumn = 1;
      LineFeed(g);
      // LineFeed may have moved the cursor to another row, so the pointer must be taken again.
      row = g.Cells[g.CursorRow - 1];
    }
  }
  g.CursorColumn = column + 1;
  return i;
}

void SelectGraphicRendition(const AnsiState& s, ScreenGrid& g) {
  // ESC [ m has no parameters but must reset: one pass reads Params[0], which was cleared at the
  // "[".
  int count = std::max(s.ParamCount, 1);
  for (int i = 0; i < count; ++i) {
    int p = s.Params[i];
    // Parameters act from left to right on the same attribute: 0;1;33 gives 0x07, then 0x0F, then
    // 0x0E. The masks below keep the bits that the other colour, bright and blink use.
    if (p == 0) g.Attr = 0x07;
    else if (p == 1) g.Attr |= 0x08;
    else if (p == 5) g.Attr |= 0x80;
    else if (p >= 30 && p <= 37) g.Attr = static_cast<uint8_t>((g.Attr & 0xF8) | AnsiToPc[p - 30]);
    else if (p >= 40 && p <= 47) g.Attr = static_cast<uint8_t>((g.Attr & 0x8F) | (AnsiToPc[p - 40] << 4));
  }
}

// The first parameter, with a missing or zero value counting as 1.
int CountParam(const AnsiState& s, int i) {
  return (i < s.ParamCount && s.Params[i] > 0) ? s.Params[i] : 1;
}

void ExecuteSequence(AnsiState& s, ScreenGrid& g, uint8_t final) {
  switch (final) {
    case 'm': SelectGraphicRendition(s, g); break;
    case 'J':
      if (s.ParamCount >= 1 && s.Params[0] == 2) GridClear(g, g.Attr);
      break;
    case 'H':
    // The sequence names the row first, GridSetCursor takes the column first. ESC [ 5 H goes to
    // row 5, column 1.
    case 'f': GridSetCursor(g, CountParam(s, 1), CountParam(s, 0)); break;
    case 'K': GridClearRow(g, g.CursorRow, g.CursorColumn, GridColumns, g.Attr); break;
    case 'A': GridSetCursor(g, g.CursorColumn, g.CursorRow - CountParam(s, 0)); break;
    case 'B': GridSetCursor(g, g.CursorColumn, g.CursorRow + CountParam(s, 0)); break;
    case 'C': GridSetCursor(g, g.CursorColumn + CountParam(s, 0), g.CursorRow); break;
    case 'D': GridSetCursor(g, g.CursorColumn - CountParam(s, 0), g.CursorRow); break;
    case 's': s.SavedColumn = g.CursorColumn; s.SavedRow = g.CursorRow; break;
    case 'u': GridSetCursor(g, s.SavedColumn, s.SavedRow); break;
    default: break;
  }
}

void TextByte(AnsiState& s, ScreenGrid& g, uint8_t c) {
  switch (c) {
    case 27: s.Phase = 1; return;
    case 13: g.CursorColumn = 1; break;
    case 10: LineFeed(g); break;
    case 8:
      if (g.CursorColumn > 1) --g.CursorColumn;
      break;
    case 7: return;
    case 12: GridClear(g, g.Attr); return;
    case 9:
      // Writes at least one space, over what was there: from column 3 it fills 3 to 8 and stops at
      // 9. From column 80 it stops at column 1 after the wrap.
      do PutGlyph(g, ' ');
      while ((g.CursorColumn - 1) % 8 != 0);
      break;
    default: PutGlyph(g, c); break;
  }
}

void SequenceByte(AnsiState& s, ScreenGrid& g, uint8_t c) {
  if (c >= '0' && c <= '9') {
    if (s.ParamCount == 0) s.ParamCount = 1;
    if (s.ParamCount <= AnsiMaxParams) {
      int& p = s.Params[s.ParamCount - 1];
      // The cap keeps a long run of digits from overflowing the int.
      p = std::min(p * 10 + (c - '0'), 9999);
    }
  } else if (c == ';') {
    if (s.ParamCount == 0) s.ParamCount = 1;
    if (s.ParamCount < AnsiMaxParams) s.Params[s.ParamCount] = 0;
    ++s.ParamCount;
    // One above the maximum marks that there are too many, so further digits are dropped and do
    // not change the last parameter kept. The count is brought back before the sequence runs.
    if (s.ParamCount > AnsiMaxParams + 1) s.ParamCount = AnsiMaxParams + 1;
  } else if (c >= 0x20 && c <= 0x3F) {
    // private markers and intermediates carry nothing the PC driver used
  } else if (c >= 0x40 && c <= 0x7E) {
    s.ParamCount = std::min(s.ParamCount, AnsiMaxParams);
    s.Phase = 0;
    ExecuteSequence(s, g, c);
  } else {
    // The phase is cleared first because TextByte sets it to 1 again when the byte is ESC.
    s.Phase = 0;
    TextByte(s, g, c);
  }
}

}  // namespace

void AnsiFeed(AnsiState& s, ScreenGrid& g, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = bytes[i];
    if (s.Phase == 0 && IsGlyph(c)) {
      // The run holds at least this glyph; one is taken off because the loop adds it.
      i += PutGlyphRun(g, bytes + i, n - i) - 1;
    } else if (s.Phase == 0) {
      TextByte(s, g, c);
    } else if (s.Phase == 1) {
      if (c == '[') {
        s.Phase = 2;
        s.ParamCount = 0;
        std::fill(std::begin(s.Params), std::end(s.Params), 0);
      } else {
        s.Phase = 0;
        // A second ESC starts afresh; after any other byte the first ESC is dropped and the byte
        // counts as text.
        if (c != 27) TextByte(s, g, c);
        else s.Phase = 1;
      }
    } else {
      SequenceByte(s, g, c);
    }
  }
  if (n) ++g.Version;
}

void AnsiFeed(AnsiState& s, ScreenGrid& g, const std::string& bytes) {
  AnsiFeed(s, g, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
