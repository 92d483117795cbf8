// Applying one event from another board. Each event is applied in one
// function, ApplyEvent, whose store steps carry the league's own writes (the
// stream's next expected number, the acknowledgement owed, the events the
// applying makes), so that the whole event is one step.
#pragma once
#include <string>

#include "league/wire.h"

enum class ApplyResult {
  Applied,   // stored; the stream moves on
  Repeat,    // applied before: dropped (an acknowledgement is owed again)
  Waits,     // its predecessor has not come yet
  Declined,  // taken but changing nothing (the game here is over, or already joined)
  Refused,   // fails the rules or the game as this board has it: stored nowhere
};
struct ApplyOutcome {
  ApplyResult Result = ApplyResult::Applied;
  std::string Why;  // for Declined and Refused, the log line's reason
};

// Checks that the event speaks only for players its origin hosts, as far as
// this board knows the game yet: "" when it does, else why not. Done for
// every event of a file before any is applied (beforeApplying: a side not
// joined yet passes, since an earlier event of the file may join it), and
// again as each is applied, when an event for a side nobody joined fails.
std::string HostCheck(const LeagueEvent& event, bool beforeApplying);

// The event, signature already checked.
ApplyOutcome ApplyEvent(const LeagueEvent& event);

// The local record of a league game, or -1 when this board has none.
int FindLocalGame(const LeagueGameId& id);
// Forgets the kept map of games: at the start of every league step (another
// run's step may have made games since), and in tests switching data
// directories.
void ForgetLocalGames();
