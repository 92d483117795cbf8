// The league's companion files beside CGAMES.DAT and CPLAYER.DAT, all of
// fixed-size records written through the platform's record files:
//   CLEAGUE.DAT  one record per game record (same numbers): the league game
//   CREMOTE.DAT  one record per player record (same numbers): remote players
//   COUTBOX.DAT  events made here, kept until the other board acknowledges them
//   CHELD.DAT    events that came before their predecessor, waiting for it
//   CSPOOL.DAT   the number of the next file made for the mailer
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "league/address.h"
#include "league/settings.h"
#include "league/wire.h"

extern const char* const LeagueGameFileName;
extern const char* const RemotePlayerFileName;
extern const char* const OutboxFileName;
extern const char* const HeldFileName;

// One board a game's events go to and come from.
//  offset size field
//     0     8  Peer      zone, net, node, point: uint16 LE each
//     8     4  NextOut   sequence number of the next event made for it
//    12     4  NextIn    sequence number of the next event expected from it
//    16     1  AckDue    1: an acknowledgement is owed to it
//    17     3  Reserved  zero
//    20     4  RefusedSeq  an event of it refused here, to be told; 0 none
// and, kept in the league game's RefusedTags (below):
//           4  RefusedTag  EventTag of that event (league/wire.h)
struct GameStream {
  FtnAddress Peer;
  uint32_t NextOut = 1, NextIn = 1;
  bool AckDue = false;
  uint32_t RefusedSeq = 0;
  uint32_t RefusedTag = 0;
};
constexpr size_t GameStreamSize = 24;

// A league game, beside game record n of CGAMES.DAT.
//  offset size field
//     0     4  Magic         "ZCG1"; anything else: not a league game
//     4     4  CreatedStamp  the game record's CreatedStamp, binding the two
//     8     2  WhitePlayer   the game record's WhitePlayer, the same
//    10     2  HomeGame      the game's record number on its home board
//    12     8  HomeCreated   UTC seconds at which the home board opened it
//    20     8  Home          the board where it was opened
//    28     8  WhiteBoard    the board hosting white (the home board)
//    36     8  BlackBoard    the board hosting black; zero while it is open
//    44     2  DaysPerMove   the home board's time per move; 0 none
//    46     1  Flags         LeagueGameFlags
//    47     1  StreamCount   streams in use (0..LeaguePeersMost)
//    48    16  Reserved      zero
//    64   768  Streams       32 x GameStream
//   832   128  RefusedTags   32 x uint32: each stream's RefusedTag
//   960    64  Reserved      zero
struct LeagueGame {
  bool Present = false;
  int32_t CreatedStamp = 0;
  int16_t WhitePlayer = -1;
  LeagueGameId Id;
  FtnAddress WhiteBoard, BlackBoard;
  int16_t DaysPerMove = 0;
  uint8_t Flags = 0;
  std::vector<GameStream> Streams;
};
constexpr size_t LeagueGameSize = 1024;
enum LeagueGameFlags : uint8_t {
  RaceLostNotice = 1,  // a caller here joined, another board's caller was first: tell him
  ClosedHere = 2,      // this board's copy was closed (joined elsewhere, withdrawn)
};

void EncodeLeagueGame(const LeagueGame& game, uint8_t* out);  // LeagueGameSize bytes
LeagueGame DecodeLeagueGame(const uint8_t* in);

// A player of another board, beside player record n of CPLAYER.DAT.
//  offset size field
//     0     4  Magic       "ZCR1"; anything else: a player of this board
//     4     8  Board       the board hosting him
//    12     8  HeardAt     UTC seconds of the score last heard from his board
//    20    81  Name        length byte + 80: his name on his board
//   101    27  Reserved    zero
struct RemotePlayer {
  bool Present = false;
  FtnAddress Board;
  int64_t HeardAt = 0;
  std::string Name;
};
constexpr size_t RemotePlayerSize = 128;
void EncodeRemotePlayer(const RemotePlayer& player, uint8_t* out);
RemotePlayer DecodeRemotePlayer(const uint8_t* in);

// An event made here, waiting for the other board's acknowledgement.
//  offset size field
//     0     1  State       0 free, 1 waiting, 2 refused by the peer
//     1     1  Kind        EventKind
//     2     2  LocalGame   record number of the game here
//     4     8  Peer        the board it goes to
//    12     4  Seq         its sequence number in the game's stream to Peer
//    16     8  MadeAt      UTC seconds
//    24     8  SentAt      UTC seconds it last went into a file for the mailer; 0 never
//    32     4  SentBatch   the number of that file
//    36     2  BodyLength
//    38   986  Body        the event line without its signature
struct OutEvent {
  uint8_t State = 0;
  EventKind Kind = EventKind::Ack;
  int16_t LocalGame = 0;
  FtnAddress Peer;
  uint32_t Seq = 0;
  int64_t MadeAt = 0, SentAt = 0;
  uint32_t SentBatch = 0;
  std::string Body;
};
constexpr size_t OutEventSize = 1024;
constexpr size_t OutBodyMost = OutEventSize - 38;
enum OutState : uint8_t { OutFree = 0, OutWaiting = 1, OutRefused = 2 };
void EncodeOutEvent(const OutEvent& event, uint8_t* out);
OutEvent DecodeOutEvent(const uint8_t* in);

// An event that came before its predecessor, signature checked.
//  offset size field
//     0     1  State       0 free, 1 waiting
//     1     7  Reserved    zero
//     8     8  ReceivedAt  UTC seconds
//    16     2  LineLength
//    18  2030  Line        the signed event line
struct HeldEvent {
  uint8_t State = 0;
  int64_t ReceivedAt = 0;
  std::string Line;
};
constexpr size_t HeldEventSize = 2048;
static_assert(WireLineBytesMost <= HeldEventSize - 18);
void EncodeHeldEvent(const HeldEvent& event, uint8_t* out);
HeldEvent DecodeHeldEvent(const uint8_t* in);

// Addresses in records: zone, net, node, point as uint16 LE.
void PutAddress(uint8_t* p, const FtnAddress& a);
FtnAddress GetAddress(const uint8_t* p);

// League game n; Present false when there is none (or it belongs to another
// game than record now holds: the record was reused).
LeagueGame ReadLeagueGame(int n);
// Whether the league game belongs to the game in record (created, white).
bool LeagueGameMatches(const LeagueGame& game, int32_t createdStamp, int16_t whitePlayer);
// Read-modify-write of league game n under its record lock; change says
// whether to write it back. The file grows with empty records up to n.
void PatchLeagueGame(int n, const std::function<bool(LeagueGame&)>& change);
// Every present league game, with its record number.
std::vector<std::pair<int, LeagueGame>> ReadLeagueGames();
// The stream to or from peer, added when missing (nullptr when all are taken).
GameStream* StreamFor(LeagueGame& game, const FtnAddress& peer, bool add);

// Remote player n, or Present false.
RemotePlayer ReadRemotePlayer(int n);
// Whether CPLAYER.DAT's record n stands for a caller of another board.
bool IsRemotePlayer(int n);
// The record number of the remote player (board, name), created with
// "name @ board name" in CPLAYER.DAT when he has none yet; -1 when the
// player file has no number left for him.
int RemotePlayerNumber(const FtnAddress& board, const std::string& name, const std::string& boardName);
// Every remote player's record number.
std::vector<int> RemotePlayerNumbers();

// Adds an event to the outbox (a free record, else at the end).
void AddOutEvent(const OutEvent& event);
// Every outbox record with its number, under a shared lock.
std::vector<std::pair<int, OutEvent>> ReadOutbox();
// Rewrites outbox record n under its lock when change says so.
void PatchOutEvent(int n, const std::function<bool(OutEvent&)>& change);

// The number of the next file made for the mailer: CSPOOL.DAT, one record.
//  offset size field
//     0     4  Magic      "ZCS1"; anything else (or no file): 1
//     4     4  NextBatch  uint32
//     8     8  Reserved   zero
extern const char* const SpoolCounterFileName;
constexpr size_t SpoolCounterSize = 16;
uint32_t ReadNextBatch();
// Stores it, as part of the step it is called in.
void StoreNextBatch(uint32_t next);

void AddHeldEvent(const HeldEvent& event);
std::vector<std::pair<int, HeldEvent>> ReadHeld();
void FreeHeldEvent(int n);
