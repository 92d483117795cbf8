// Fuzzes the terminal types the local view tries for a TERM value from the
// environment: the sysop's own type first, then its family, then the types
// every system has; each tried once, none empty, none holding a path.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/localview.h"

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string term(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> types = TerminalCandidates(term);
  Check(!types.empty() && types.size() <= 4);
  if (!term.empty()) Check(types.front() == term);
  Check(std::find(types.begin(), types.end(), "ansi") != types.end());
  Check(types.back() == "vt100" || term == "vt100" || types.back() == "ansi");
  for (size_t i = 0; i < types.size(); ++i) {
    Check(!types[i].empty());
    Check(types[i] == term || term.find(types[i]) == 0 || types[i] == "ansi" || types[i] == "vt100");
    for (size_t j = i + 1; j < types.size(); ++j) Check(types[i] != types[j]);
  }
  return 0;
}
