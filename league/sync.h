// The league's step: what arrived in the mailer's secure inbound is checked
// and applied, what waited for a predecessor is tried again, and what waits
// to go out is made into files for the mailer. zchess-league runs it; the
// door runs it at its start and after each action of a league game. Only one
// run at a time does it: a run that finds another at it waits up to waitMs
// for its turn (zchess-league, started by the mailer for each file it
// received, must not leave a file behind; the door a moment, as its caller
// waits), else leaves it be: the next run does the work.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SyncReport {
  bool Ran = false;     // false: another run was at it
  int FilesRead = 0;    // files taken from the inbound
  int FilesBad = 0;     // of them moved aside into bad/
  int Applied = 0;      // events stored (acknowledgements not counted)
  int Acks = 0;         // acknowledgements taken
  int FilesMade = 0;    // files handed to the mailer
};

// The spool beside the data files, and bad/ beside it.
extern const char* const LeagueSpoolDir;  // "league/spool"
extern const char* const LeagueBadDir;    // "league/bad"
// An event not acknowledged this long after its file left the outbound is
// sent again.
extern int64_t LeagueResendSeconds;  // 7200

// How long zchess-league waits for another run to finish.
constexpr int LeagueToolWaitMs = 120000;
// How long the door waits for another run to finish (zchess-league from the
// mailer's exec hook takes a moment): its caller waits with it.
constexpr int LeagueDoorWaitMs = 2000;
// How long a step waits for the mailer's busy flag of a node before it
// leaves a file for the next step to hand over: zchess-league, the door.
constexpr int LeagueToolBusyMs = 30000;
constexpr int LeagueDoorBusyMs = 1000;
SyncReport LeagueSync(int waitMs = 0);

// The notices owed to local player n ("That game was joined on another
// board."), each given once.
std::vector<std::string> TakeLeagueNotices(int player);

// Whether a file name in the inbound may be a league file: 1-32 letters and
// digits, ".zcl" (any case), and a mailer's ".N" added for a name taken.
bool IsLeagueFileName(const std::string& name);
