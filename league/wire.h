// The league's events on the wire: one text line each, every field named and
// in a fixed order, signed with HMAC-SHA-256 under the key of the pair (origin,
// destination); and the files that carry them between boards.
//
// An event line:
//   KIND o=ORIGIN d=DEST h=HOME n=HOMEGAME c=CREATED s=SEQ t=TIME [fields] mac=HEX
// KIND is OPEN, JOIN, JOINED, MOVE, MSG, END or ACK (x=1: SEQ was refused, f=
// the first 8 hex digits of its signature); ORIGIN, DEST and HOME are
// FTN addresses, HOME, HOMEGAME and CREATED (UTC seconds) name the game on the
// board where it was opened; SEQ counts the events of this game from ORIGIN to
// DEST from 1 (ACK: the last one applied); TIME is UTC seconds. Texts are
// bytes, with every byte outside "!".."~" and the bytes "%" and "=" as %XX.
//
// A file: "ZCLEAGUE 1 o=ORIGIN d=DEST e=COUNT", COUNT event lines, "END",
// each line ended by LF (CR LF is taken too).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "league/address.h"

enum class EventKind : uint8_t { Open = 1, Join = 2, Joined = 3, Move = 4, Message = 5, End = 6, Ack = 7 };

// A game as the league names it: where it was opened, its record number
// there and when (UTC seconds).
struct LeagueGameId {
  FtnAddress Home;
  int32_t HomeGame = 0;
  int64_t Created = 0;
  bool operator==(const LeagueGameId&) const = default;
};

// A move in board coordinates 1-8; Promotion 'Q', 'R', 'B', 'N' or 0.
struct WireMove {
  uint8_t FromFile = 0, FromRank = 0, ToFile = 0, ToRank = 0;
  char Promotion = 0;
  bool operator==(const WireMove&) const = default;
};

struct LeagueEvent {
  EventKind Kind = EventKind::Ack;
  FtnAddress Origin, Dest;
  LeagueGameId Game;
  uint32_t Seq = 0;
  int64_t Time = 0;
  // OPEN, JOIN: the player the origin hosts, his score and games played.
  // JOINED: the black player and (Board) the board that hosts him.
  // MOVE, END: the mover's score and games, to keep his record here current.
  std::string Player;
  int16_t Score = 0, GamesPlayed = 0;
  FtnAddress Board;
  int16_t DaysPerMove = 0;   // OPEN: the home board's time per move (0 none)
  WireMove Move;             // OPEN, JOIN, MOVE
  int16_t MoveNumber = 0;    // MOVE: before the move; MSG: after it; END: when it ended
  bool OfferDraw = false;    // MOVE
  std::string Line1, Line2;  // MSG
  uint8_t End = 0, Result = 0;  // END: GameEnd and GameResult values; MOVE: End is the draw claimed with it
  bool Refused = false;      // ACK: event Seq was refused (those before it applied)
  uint32_t RefusedTag = 0;   // ACK x=1: EventTag of the refused event, so its sender tells it from another of that Seq
  bool operator==(const LeagueEvent&) const = default;
};

// Names and messages are cut to what the records hold.
constexpr size_t WireNameMost = 80;
constexpr size_t WireLineMost = 80;
// Longest line and file taken; anything longer is damaged.
constexpr size_t WireLineBytesMost = 2000;
constexpr size_t WireFileBytesMost = 1 << 20;
constexpr size_t WireEventsMost = 4096;

// The event's line without its signature.
std::string EventBody(const LeagueEvent& event);
// The body with " mac=" and the HMAC-SHA-256 of the body under key.
std::string SignedEventLine(const LeagueEvent& event, const std::string& key);
std::string SignBody(const std::string& body, const std::string& key);

// Decodes a signed line into event; false, with why, when it is not one
// (the signature is not checked here).
bool DecodeEventLine(const std::string& line, LeagueEvent& event, std::string& why);
// True when the line's signature holds under key (a constant-time compare).
bool SignatureHolds(const std::string& line, const std::string& key);
// The first 32 bits of an event's signature, which name it in a refusal.
uint32_t EventTag(const std::string& body, const std::string& key);

struct LeagueFile {
  FtnAddress Origin, Dest;
  std::vector<std::string> Lines;  // the signed event lines
};
std::string EncodeLeagueFile(const LeagueFile& file);
// False, with why, for bytes that are not a whole league file.
bool DecodeLeagueFile(const std::string& bytes, LeagueFile& file, std::string& why);

// "e2e4", "e7e8q"; false for text that is not a move of that form.
std::string MoveText(const WireMove& move);
bool ParseMoveText(const std::string& text, WireMove& move);
