// Fuzzes the local console's ANSI interpreter: any bytes written to the console
// must leave the cursor on the 80 x 25 screen, with every cell still a
// character and an attribute. The stream is fed whole and again in two pieces
// cut where the first byte says; the cut must not change the screen.
#include <cstdint>
#include <cstring>

#include "platform/ansi.h"
#include "platform/grid.h"

static void Check(bool ok) {
  if (!ok) __builtin_trap();
}

static void CheckCursor(const ScreenGrid& g) {
  Check(g.CursorColumn >= 1 && g.CursorColumn <= GridColumns);
  Check(g.CursorRow >= 1 && g.CursorRow <= GridRows);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t n = size - 1;
  const uint8_t* in = data + 1;
  size_t cut = n == 0 ? 0 : data[0] % (n + 1);

  static ScreenGrid whole, split;
  AnsiState wholeState, splitState;
  GridClear(whole, 0x07);
  GridClear(split, 0x07);
  AnsiFeed(wholeState, whole, in, n);
  CheckCursor(whole);
  AnsiFeed(splitState, split, in, cut);
  CheckCursor(split);
  AnsiFeed(splitState, split, in + cut, n - cut);
  CheckCursor(split);

  Check(std::memcmp(whole.Cells, split.Cells, sizeof whole.Cells) == 0);
  Check(whole.CursorColumn == split.CursorColumn && whole.CursorRow == split.CursorRow);
  Check(whole.Attr == split.Attr);
  Check(wholeState.Phase == splitState.Phase && wholeState.ParamCount == splitState.ParamCount);
  Check(wholeState.ParamCount >= 0 && wholeState.ParamCount <= AnsiMaxParams + 1);
  for (int p : wholeState.Params) Check(p >= 0 && p <= 9999);
  return 0;
}
