/*
 * Gives league log lines their prefix and reads UTC seconds, unless LeagueTestUtc is nonzero.
 */
#include "league/log.h"

#include <ctime>

#include "platform/sysoplog.h"

int64_t LeagueTestUtc = 0;

int64_t LeagueUtcNow() { return LeagueTestUtc != 0 ? LeagueTestUtc : static_cast<int64_t>(std::time(nullptr)); }

void LeagueLog(const std::string& text) { AppendSysopLog("league: " + text); }
