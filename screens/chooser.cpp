/*
 * Lists entries page by page and turns a letter into an index: with 30 entries, B on the second
 * page returns 27.
 */
#include "screens/chooser.h"

#include <cctype>
#include <cstring>

#include "door/term/input.h"
#include "door/term/output.h"

int ChooseEntry(int count, const ChooserLine& line, const ChooserAsk& ask, const char* quitKeys) {
  for (int first = 0; first < count;) {
    const int shown = count - first < ChooserPageSize ? count - first : ChooserPageSize;
    for (int i = 0; i < shown; ++i) line(first + i, static_cast<char>('A' + i));
    const bool more = first + shown < count;
    const char last = static_cast<char>('A' + shown - 1);
    ask(last, more);
    for (;;) {
      char key = static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey())));
      if (key >= 'A' && key <= last) return first + (key - 'A');
      // Letters on offer are tested first, so they win over the same quit key; quitKeys needs
      // capitals because key is upper case.
      if (std::strchr(quitKeys, key) != nullptr) return -1;
      if (more && key == ' ') break;
    }
    DoorWriteLn(0, 15, 0, "");
    first += shown;
  }
  return -1;
}
