/*
 * Looks the type up with setupterm, whose error pointer keeps a failure from ending the process.
 */
#include "platform/termprobe.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

bool TerminalDescribed(const std::string& type, int fd) {
  int found = 0;
  if (type.empty() || setupterm(type.c_str(), fd, &found) != OK) return false;
  del_curterm(cur_term);
  return found == 1;
}
