// What a local step of a league game sends: each store step of the game is
// told to the league (store/history.h, store/games.h), which adds the event
// for the other board to the outbox within the same step, so that an event
// is never lost nor made twice however the run ends. The files for the
// mailer are made from the outbox afterwards (league/sync.h).
#pragma once
#include <cstdint>
#include <string>

#include "league/address.h"
#include "store/gameclock.h"
#include "store/games.h"
#include "store/history.h"

// Set while the league applies an event from another board: those steps
// make no events of their own beyond what the applying makes itself.
extern bool LeagueApplying;
// Set whenever a local step made an event, so that the door runs the
// league's step after the action.
extern bool LeagueEventsMade;

// The hooks, put in place by InstallLeague once the league is usable.
void LeagueGameStep(int n, const GameRecord& before, const GameRecord& after, const HistoryNote& note, int32_t now);
void LeagueMessagesStored(int n, const GameRecord& record);
bool LeagueKeptElsewhere(int n);
GameClockRule LeagueClockRule(int n, const GameRecord& record, int daysPerMove);
void InstallLeague();

// The step that opens a new game to the league: inner (the history), then
// the league game beside record n and an OPEN event for every peer, with
// the home board's time per move.
UnderGameLock LeagueOpenStep(const UnderGameLock& inner, int daysPerMove);

// The name and the score of player n for an event.
struct PlayerOnWire {
  std::string Name;
  int16_t Score = 0, GamesPlayed = 0;
};
PlayerOnWire PlayerForWire(int n);

// Makes an event for peer in game (its stream's next number), adds it to
// the outbox; game is changed, the caller writes it back.
struct LeagueGame;
struct LeagueEvent;
void QueueEvent(LeagueGame& game, int n, const FtnAddress& peer, LeagueEvent event);
// The board hosting side 'W' or 'B' of game.
FtnAddress BoardOf(const LeagueGame& game, char side);
