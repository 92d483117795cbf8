// The league's settings: named lines of Chess.Cfg after line 5. Without
// LeagueAddress there is no league, and the door is the door without one.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "league/address.h"

// A key shorter than this is refused: the pair's secret must not be guessable.
constexpr size_t LeagueKeyMinimum = 16;
// Each game keeps one stream of events per board it was announced to.
constexpr size_t LeaguePeersMost = 32;

struct LeaguePeer {
  FtnAddress Address;
  std::string Key;        // the secret of the pair (that board, this one); never shown
  std::string BoardName;  // how this board's callers see that board: "Name @ BoardName"
};

struct LeagueSettings {
  FtnAddress Address;     // LeagueAddress
  std::string Outbound;   // LeagueOutbound: the mailer's outbound for this board's zone
  std::string Inbound;    // LeagueInbound: the mailer's secure inbound
  std::vector<LeaguePeer> Peers;
};

// The league the door runs with, set once at start-up; Active only once it
// was found usable.
extern LeagueSettings League;
extern bool LeagueActive;

// Takes one named setting into settings when the name is a league one:
// nullopt when it is not, "" when it was taken, else what is wrong with it.
// A key is never repeated in a complaint.
std::optional<std::string> TakeLeagueSetting(const std::string& name, const std::string& value,
                                             LeagueSettings& settings);

// Whether settings make a league this board can run: "" when there is none
// at all (no LeagueAddress and nothing else said) or when it is usable; else
// the one sentence saying why it is not (the door then runs without it).
std::string LeagueUnusable(const LeagueSettings& settings, bool& usable);

// The peer of that address, or null.
const LeaguePeer* FindPeer(const FtnAddress& address);
