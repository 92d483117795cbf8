// The league's log lines and its clock.
#pragma once
#include <cstdint>
#include <string>

// One line for the sysop in the door's log, ZCHESS.LOG (platform/sysoplog.h);
// a line that cannot be written is lost, never the run. Keys never reach
// it: callers pass addresses, names and reasons only.
void LeagueLog(const std::string& text);

// UTC seconds now: what goes on the wire.
int64_t LeagueUtcNow();
// Tests: a fixed UTC time instead of the real one (0: the real clock).
extern int64_t LeagueTestUtc;
