// The PC console's ANSI driver, as data: bytes written to the local console are
// interpreted onto a grid the way the DOS console showed them. Understood: SGR 0,
// 1, 5, 30-37, 40-47; ED 2J (clears with the current attribute and homes the
// cursor); CUP (H and f); EL (K, cursor to end of row); CUU/CUD/CUF/CUB; s and u
// (save and restore the cursor); CR, LF (down only), BS (not past column 1), BEL
// (nothing shown), FF (clears and homes), TAB (to the next multiple of 8).
// Every other byte is a glyph. A glyph in column 80 wraps the cursor to the next
// row, and a line feed below row 25 scrolls the whole screen. Unknown or broken
// sequences are dropped; a control byte inside a sequence ends it and acts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/grid.h"

constexpr int AnsiMaxParams = 16;

// Where the interpreter is within an escape sequence.
struct AnsiState {
  uint8_t Phase = 0;  // 0 text, 1 after ESC, 2 inside ESC [
  int Params[AnsiMaxParams] = {};
  int ParamCount = 0;     // parameters begun so far
  int SavedColumn = 1;
  int SavedRow = 1;
};

// The interpreter state of the local console.
extern AnsiState LocalConsoleAnsi;

void AnsiFeed(AnsiState& s, ScreenGrid& g, const uint8_t* bytes, size_t n);
void AnsiFeed(AnsiState& s, ScreenGrid& g, const std::string& bytes);
