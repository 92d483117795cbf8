// The terminal types the sysop's local view tries for a TERM value, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/localview.h"

namespace {

// The family is the part of the name before the first '-', '.' or '+', so screen.xterm-256color
// gives screen and not screen.xterm. A name that is itself ansi or vt100 is not tried twice, and
// -odd, which starts with a separator, has no family.
TEST(TerminalCandidates, TheOwnTypeThenItsFamilyThenAnsiAndVt100) {
  using Types = std::vector<std::string>;
  struct {
    const char* Term;
    Types Tried;
  } cases[] = {
      {"pc3", {"pc3", "ansi", "vt100"}},
      {"xterm-kitty", {"xterm-kitty", "xterm", "ansi", "vt100"}},
      {"screen.xterm-256color", {"screen.xterm-256color", "screen", "ansi", "vt100"}},
      {"rxvt+unicode", {"rxvt+unicode", "rxvt", "ansi", "vt100"}},
      {"ansi", {"ansi", "vt100"}},
      {"vt100", {"vt100", "ansi"}},
      {"", {"ansi", "vt100"}},
      {"-odd", {"-odd", "ansi", "vt100"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalCandidates(c.Term), c.Tried) << c.Term;
}

}  // namespace
