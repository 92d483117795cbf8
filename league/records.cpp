/*
 * Stores the league's data in files of fixed-size records. League games and remote players sit
 * under the same number as the game or player record they accompany, while outbox and held events
 * take whichever record is free. Encode and Decode functions translate between structs and bytes,
 * and a zeroed record means nothing is there, because its mark is missing or its state is 0. Reads
 * take shared locks and give defaults when the file is missing; patches run in RunStep and hold an
 * exclusive lock from the read to the write, so that no other run's change is lost.
 */
#include "league/records.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "platform/step.h"
#include "store/players.h"
#include "store/record_bytes.h"

const char* const LeagueGameFileName = "CLEAGUE.DAT";
const char* const RemotePlayerFileName = "CREMOTE.DAT";
const char* const OutboxFileName = "COUTBOX.DAT";
const char* const HeldFileName = "CHELD.DAT";
const char* const SpoolCounterFileName = "CSPOOL.DAT";

// The streams start at byte 64 and must end by 832, where the refused tags begin at four bytes
// each; raising LeaguePeersMost or GameStreamSize past that room fails to compile instead of
// overlapping them.
static_assert(64 + LeaguePeersMost * GameStreamSize <= 832 && 832 + 4 * LeaguePeersMost <= LeagueGameSize);
static_assert(20 + 81 <= RemotePlayerSize);
static_assert(4 + 4 + 8 == SpoolCounterSize);

namespace {

void PutU32(uint8_t* p, uint32_t v) { PutInt32(p, static_cast<int32_t>(v)); }
uint32_t GetU32(const uint8_t* p) { return static_cast<uint32_t>(GetInt32(p)); }
// Lowest byte first, whatever the machine's own order: 0x0102 is stored as 2, 1 and six zeroes.
// The shifts work on the unsigned value so that negative times keep their bits.
void PutI64(uint8_t* p, int64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}
int64_t GetI64(const uint8_t* p) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(p[i]) << (8 * i);
  return static_cast<int64_t>(u);
}

// Writes raw as record n, the file first made long enough with zeroed
// records (no record of a companion file: its mark is missing); the caller
// holds the lock from the file's old end to n.
void WriteRecordGrowing(const RecordFile& file, int n, const uint8_t* raw) {
  ExtendRecords(file, n);
  WriteRecord(file, n, raw);
}

// Reads record n of a companion file into raw; false when the file or the
// record is not there.
bool ReadCompanion(const char* name, size_t size, int n, uint8_t* raw) {
  // When this gives false raw has not been filled, so callers must test the result before
  // decoding.
  bool got = false;
  TryWithRecordFile(name, size, RecordOpen::ReadOnly, [&](RecordFile& file) {
    // Locked before the count is looked at, so that a writer adding this very record has finished
    // first.
    LockRecords(file, LockKind::Shared, n, 1);
    if (n < 0 || n >= RecordCount(file)) return;
    ReadRecords(file, n, 1, raw);
    got = true;
  });
  return got;
}

// Decodes free and absent records too, so that each result keeps its record number; callers filter
// out what they don't want. A missing file gives an empty list.
template <typename Record, typename Decode>
std::vector<std::pair<int, Record>> ReadEvery(const char* name, size_t size, Decode decode) {
  std::vector<std::pair<int, Record>> out;
  TryWithRecordFile(name, size, RecordOpen::ReadOnly, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Shared);
    const int count = RecordCount(file);
    std::vector<uint8_t> raw(size * static_cast<size_t>(count));
    if (count > 0) ReadRecords(file, 0, count, raw.data());
    for (int n = 0; n < count; ++n) out.emplace_back(n, decode(raw.data() + size * static_cast<size_t>(n)));
  });
  return out;
}

// Puts raw into the first record whose first byte (its state) is 0, else at the end.
void AddToFreeRecord(const char* name, size_t size, const uint8_t* raw) {
  RunStep([&] {
    WithRecordFile(name, size, RecordOpen::CreateIfMissing, [&](RecordFile& file) {
      // The whole file is locked, since two runs searching at once could otherwise choose the same
      // free record.
      LockWholeFile(file, LockKind::Exclusive);
      const int count = RecordCount(file);
      std::vector<uint8_t> all(size * static_cast<size_t>(count));
      if (count > 0) ReadRecords(file, 0, count, all.data());
      // Appending is the fallback when no record is free. With states 2, 0, 1 the new record goes
      // to 1; with 2, 1, 1 it goes to 3.
      int at = count;
      for (int n = 0; n < count; ++n)
        if (all[size * static_cast<size_t>(n)] == 0) {
          at = n;
          break;
        }
      WriteRecord(file, at, raw);
    });
  });
}

}  // namespace

// The casts to signed keep all 16 bits: 65535 is stored as -1, and GetAddress's cast back to
// unsigned gives 65535 again.
void PutAddress(uint8_t* p, const FtnAddress& a) {
  PutInt16(p, static_cast<int16_t>(a.Zone));
  PutInt16(p + 2, static_cast<int16_t>(a.Net));
  PutInt16(p + 4, static_cast<int16_t>(a.Node));
  PutInt16(p + 6, static_cast<int16_t>(a.Point));
}

FtnAddress GetAddress(const uint8_t* p) {
  return FtnAddress{static_cast<uint16_t>(GetInt16(p)), static_cast<uint16_t>(GetInt16(p + 2)),
                    static_cast<uint16_t>(GetInt16(p + 4)), static_cast<uint16_t>(GetInt16(p + 6))};
}

void EncodeLeagueGame(const LeagueGame& g, uint8_t* out) {
  // Clearing first keeps the unused gaps zero and makes an absent game a record without a mark,
  // which decodes as not present.
  std::memset(out, 0, LeagueGameSize);
  if (!g.Present) return;
  std::memcpy(out, "ZCG1", 4);
  PutInt32(out + 4, g.CreatedStamp);
  PutInt16(out + 8, g.WhitePlayer);
  PutInt16(out + 10, static_cast<int16_t>(g.Id.HomeGame));
  PutI64(out + 12, g.Id.Created);
  PutAddress(out + 20, g.Id.Home);
  PutAddress(out + 28, g.WhiteBoard);
  PutAddress(out + 36, g.BlackBoard);
  PutInt16(out + 44, g.DaysPerMove);
  out[46] = g.Flags;
  // StreamFor never adds beyond this limit; the cut keeps a list filled in some other way from
  // running over the record.
  const size_t count = g.Streams.size() < LeaguePeersMost ? g.Streams.size() : LeaguePeersMost;
  out[47] = static_cast<uint8_t>(count);
  for (size_t k = 0; k < count; ++k) {
    uint8_t* s = out + 64 + k * GameStreamSize;
    PutAddress(s, g.Streams[k].Peer);
    PutU32(s + 8, g.Streams[k].NextOut);
    PutU32(s + 12, g.Streams[k].NextIn);
    s[16] = g.Streams[k].AckDue ? 1 : 0;
    PutU32(s + 20, g.Streams[k].RefusedSeq);
    // The tags lie apart from their streams, in an array of their own: stream 2 has its other
    // fields at 64 + 2 * GameStreamSize and its tag at 840.
    PutU32(out + 832 + 4 * k, g.Streams[k].RefusedTag);
  }
}

LeagueGame DecodeLeagueGame(const uint8_t* in) {
  LeagueGame g;
  if (std::memcmp(in, "ZCG1", 4) != 0) return g;
  g.Present = true;
  g.CreatedStamp = GetInt32(in + 4);
  g.WhitePlayer = GetInt16(in + 8);
  g.Id.HomeGame = GetInt16(in + 10);
  g.Id.Created = GetI64(in + 12);
  g.Id.Home = GetAddress(in + 20);
  g.WhiteBoard = GetAddress(in + 28);
  g.BlackBoard = GetAddress(in + 36);
  g.DaysPerMove = GetInt16(in + 44);
  g.Flags = in[46];
  // The count byte can hold up to 255, so it is limited before it steers reads within the record.
  const size_t count = in[47] < LeaguePeersMost ? in[47] : LeaguePeersMost;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* s = in + 64 + k * GameStreamSize;
    GameStream stream;
    stream.Peer = GetAddress(s);
    stream.NextOut = GetU32(s + 8);
    stream.NextIn = GetU32(s + 12);
    stream.AckDue = s[16] != 0;
    stream.RefusedSeq = GetU32(s + 20);
    stream.RefusedTag = GetU32(in + 832 + 4 * k);
    g.Streams.push_back(stream);
  }
  return g;
}

void EncodeRemotePlayer(const RemotePlayer& p, uint8_t* out) {
  std::memset(out, 0, RemotePlayerSize);
  if (!p.Present) return;
  std::memcpy(out, "ZCR1", 4);
  PutAddress(out + 4, p.Board);
  PutI64(out + 12, p.HeardAt);
  PutText(out + 20, 80, p.Name);
}

RemotePlayer DecodeRemotePlayer(const uint8_t* in) {
  RemotePlayer p;
  if (std::memcmp(in, "ZCR1", 4) != 0) return p;
  p.Present = true;
  p.Board = GetAddress(in + 4);
  p.HeardAt = GetI64(in + 12);
  p.Name = GetText(in + 20, 80);
  return p;
}

// There is no mark here: the state in byte 0 alone tells a used record from a free one.
void EncodeOutEvent(const OutEvent& e, uint8_t* out) {
  std::memset(out, 0, OutEventSize);
  out[0] = e.State;
  out[1] = static_cast<uint8_t>(e.Kind);
  PutInt16(out + 2, e.LocalGame);
  PutAddress(out + 4, e.Peer);
  PutU32(out + 12, e.Seq);
  PutI64(out + 16, e.MadeAt);
  PutI64(out + 24, e.SentAt);
  PutU32(out + 32, e.SentBatch);
  // A body longer than OutBodyMost is cut, and the stored length is that of the cut text.
  const size_t length = e.Body.size() < OutBodyMost ? e.Body.size() : OutBodyMost;
  PutInt16(out + 36, static_cast<int16_t>(length));
  std::memcpy(out + 38, e.Body.data(), length);
}

OutEvent DecodeOutEvent(const uint8_t* in) {
  OutEvent e;
  e.State = in[0];
  e.Kind = static_cast<EventKind>(in[1]);
  e.LocalGame = GetInt16(in + 2);
  e.Peer = GetAddress(in + 4);
  e.Seq = GetU32(in + 12);
  e.MadeAt = GetI64(in + 16);
  e.SentAt = GetI64(in + 24);
  e.SentBatch = GetU32(in + 32);
  // Read as unsigned, so that a length above 32767 doesn't turn into a huge size_t through a
  // negative number; the limit then keeps the copy inside the record.
  size_t length = static_cast<uint16_t>(GetInt16(in + 36));
  if (length > OutBodyMost) length = OutBodyMost;
  e.Body.assign(reinterpret_cast<const char*>(in + 38), length);
  return e;
}

void EncodeHeldEvent(const HeldEvent& e, uint8_t* out) {
  std::memset(out, 0, HeldEventSize);
  out[0] = e.State;
  PutI64(out + 8, e.ReceivedAt);
  // The line starts at byte 18 and may fill the rest of the record; what goes beyond is cut.
  const size_t length = e.Line.size() < HeldEventSize - 18 ? e.Line.size() : HeldEventSize - 18;
  PutInt16(out + 16, static_cast<int16_t>(length));
  std::memcpy(out + 18, e.Line.data(), length);
}

HeldEvent DecodeHeldEvent(const uint8_t* in) {
  HeldEvent e;
  e.State = in[0];
  e.ReceivedAt = GetI64(in + 8);
  size_t length = static_cast<uint16_t>(GetInt16(in + 16));
  if (length > HeldEventSize - 18) length = HeldEventSize - 18;
  e.Line.assign(reinterpret_cast<const char*>(in + 18), length);
  return e;
}

LeagueGame ReadLeagueGame(int n) {
  uint8_t raw[LeagueGameSize];
  if (!ReadCompanion(LeagueGameFileName, LeagueGameSize, n, raw)) return {};
  return DecodeLeagueGame(raw);
}

// A game record's number can be used again for a new game. The creation stamp and White's number
// show whether the league record belongs to the present one or is left from an earlier game.
bool LeagueGameMatches(const LeagueGame& g, int32_t createdStamp, int16_t whitePlayer) {
  return g.Present && g.CreatedStamp == createdStamp && g.WhitePlayer == whitePlayer;
}

// Runs change with the record locked and writes only if it returns true. A missing record is
// handed over as an absent game, which change may fill in; QueueEvent adds to the outbox from
// within such a change.
void PatchLeagueGame(int n, const std::function<bool(LeagueGame&)>& change) {
  RunStep([&] {
    WithRecordFile(LeagueGameFileName, LeagueGameSize, RecordOpen::CreateIfMissing, [&](RecordFile& file) {
      const int first = std::min(n, RecordCount(file));
      // Covers the records that growing the file would create. With 3 records and n = 5 it locks
      // 3, 4 and 5; with n = 1 it locks record 1 alone.
      LockRecords(file, LockKind::Exclusive, first, n - first + 1);
      uint8_t raw[LeagueGameSize] = {};
      if (n < RecordCount(file)) ReadRecords(file, n, 1, raw);
      LeagueGame game = DecodeLeagueGame(raw);
      if (!change(game)) return;
      EncodeLeagueGame(game, raw);
      WriteRecordGrowing(file, n, raw);
    });
  });
}

std::vector<std::pair<int, LeagueGame>> ReadLeagueGames() {
  std::vector<std::pair<int, LeagueGame>> present;
  for (auto& [n, g] : ReadEvery<LeagueGame>(LeagueGameFileName, LeagueGameSize, DecodeLeagueGame))
    if (g.Present) present.emplace_back(n, g);
  return present;
}

// Gives nullptr when the peer has no stream and none may be added or the list is full. The pointer
// goes into the vector, so adding another stream can invalidate it.
GameStream* StreamFor(LeagueGame& game, const FtnAddress& peer, bool add) {
  for (GameStream& s : game.Streams)
    if (s.Peer == peer) return &s;
  if (!add || game.Streams.size() >= LeaguePeersMost) return nullptr;
  game.Streams.push_back(GameStream{peer});
  return &game.Streams.back();
}

RemotePlayer ReadRemotePlayer(int n) {
  uint8_t raw[RemotePlayerSize];
  if (n < 0 || !ReadCompanion(RemotePlayerFileName, RemotePlayerSize, n, raw)) return {};
  return DecodeRemotePlayer(raw);
}

bool IsRemotePlayer(int n) { return n >= 0 && ReadRemotePlayer(n).Present; }

std::vector<int> RemotePlayerNumbers() {
  std::vector<int> numbers;
  for (auto& [n, p] : ReadEvery<RemotePlayer>(RemotePlayerFileName, RemotePlayerSize, DecodeRemotePlayer))
    if (p.Present) numbers.push_back(n);
  return numbers;
}

namespace {

// "Alice Jones @ Home Board" within the 80 characters of a player record; the
// name gives way so that the board always shows.
std::string ShownRemoteName(const std::string& name, const std::string& boardName) {
  // The board name is cut to 40 characters, so the subtraction below can't wrap and the player
  // keeps at least 37. "Home Board" takes 10 and leaves 67.
  const std::string board = boardName.substr(0, 40);
  const size_t room = 80 - 3 - board.size();
  return name.substr(0, room) + " @ " + board;
}

}  // namespace

// Under CPLAYER.DAT's lock, so that two runs never add the same player twice
// and no caller's own record can come between the search and the append.
int RemotePlayerNumber(const FtnAddress& board, const std::string& name, const std::string& boardName) {
  // The search uses the same cut as the stored name; otherwise a longer name would never match and
  // would be added again each time.
  const std::string stored = name.substr(0, 80);
  int number = -1;
  RunStep([&] {
    WithRecordFile("CPLAYER.DAT", PlayerRecordSize, RecordOpen::CreateIfMissing, [&](RecordFile& players) {
      LockWholeFile(players, LockKind::Exclusive);
      const int count = RecordCount(players);
      for (auto& [n, p] : ReadEvery<RemotePlayer>(RemotePlayerFileName, RemotePlayerSize, DecodeRemotePlayer))
        if (p.Present && p.Board == board && p.Name == stored && n < count) {
          number = n;
          return;
        }
      // A game record holds a player's number in 16 bits.
      if (count > MaxPlayerRecord) return;
      PlayerRecord record;
      record.PlayerName = ShownRemoteName(stored, boardName);
      uint8_t raw[PlayerRecordSize];
      EncodePlayerRecord(record, raw);
      // Both records in one step: a record that appears in CPLAYER.DAT is
      // never, even for a moment, a local caller's to take.
      RemotePlayer remote;
      remote.Present = true;
      remote.Board = board;
      remote.Name = stored;
      uint8_t rawRemote[RemotePlayerSize];
      EncodeRemotePlayer(remote, rawRemote);
      WithRecordFile(RemotePlayerFileName, RemotePlayerSize, RecordOpen::CreateIfMissing, [&](RecordFile& file) {
        // The remote file can be shorter than the player file, as local callers need no record
        // there. With 10 players and 4 remote records, 4 to 10 are locked and 4 to 9 filled with
        // zeroes.
        const int first = std::min(count, RecordCount(file));
        LockRecords(file, LockKind::Exclusive, first, count - first + 1);
        WriteRecordGrowing(file, count, rawRemote);
      });
      WriteRecord(players, count, raw);
      // The old count is the index of the record just appended.
      number = count;
    });
  });
  return number;
}

void AddOutEvent(const OutEvent& event) {
  uint8_t raw[OutEventSize];
  EncodeOutEvent(event, raw);
  // A state of OutFree would leave the new event looking like a free record, for the next one to
  // overwrite, so it becomes waiting.
  raw[0] = event.State == OutFree ? uint8_t{OutWaiting} : event.State;
  AddToFreeRecord(OutboxFileName, OutEventSize, raw);
}

// Free records are included, unlike in ReadHeld, so callers must look at State.
std::vector<std::pair<int, OutEvent>> ReadOutbox() {
  return ReadEvery<OutEvent>(OutboxFileName, OutEventSize, DecodeOutEvent);
}

// The file must exist already. The record is read again under the lock, so change sees its present
// state and not the caller's older copy; setting State to 0 gives the record back for reuse.
void PatchOutEvent(int n, const std::function<bool(OutEvent&)>& change) {
  RunStep([&] {
    WithRecordFile(OutboxFileName, OutEventSize, RecordOpen::Existing, [&](RecordFile& file) {
      LockRecords(file, LockKind::Exclusive, n, 1);
      uint8_t raw[OutEventSize];
      ReadRecords(file, n, 1, raw);
      OutEvent event = DecodeOutEvent(raw);
      if (!change(event)) return;
      EncodeOutEvent(event, raw);
      WriteRecord(file, n, raw);
    });
  });
}

void AddHeldEvent(const HeldEvent& event) {
  uint8_t raw[HeldEventSize];
  EncodeHeldEvent(event, raw);
  // Marks the record used whatever State the caller left in the event.
  raw[0] = 1;
  AddToFreeRecord(HeldFileName, HeldEventSize, raw);
}

std::vector<std::pair<int, HeldEvent>> ReadHeld() {
  std::vector<std::pair<int, HeldEvent>> waiting;
  for (auto& [n, e] : ReadEvery<HeldEvent>(HeldFileName, HeldEventSize, DecodeHeldEvent))
    if (e.State != 0) waiting.emplace_back(n, e);
  return waiting;
}

// Zeroing everything sets the state to 0, so AddToFreeRecord can use the place again. The other
// records keep their numbers.
void FreeHeldEvent(int n) {
  RunStep([&] {
    WithRecordFile(HeldFileName, HeldEventSize, RecordOpen::Existing, [&](RecordFile& file) {
      LockRecords(file, LockKind::Exclusive, n, 1);
      uint8_t raw[HeldEventSize] = {};
      WriteRecord(file, n, raw);
    });
  });
}

// A missing file, a wrong mark and a stored 0 all give 1, so callers never get batch number 0.
uint32_t ReadNextBatch() {
  uint8_t raw[SpoolCounterSize];
  if (!ReadCompanion(SpoolCounterFileName, SpoolCounterSize, 0, raw) || std::memcmp(raw, "ZCS1", 4) != 0) return 1;
  const uint32_t next = GetU32(raw + 4);
  return next == 0 ? 1 : next;
}

void StoreNextBatch(uint32_t next) {
  RunStep([&] {
    WithRecordFile(SpoolCounterFileName, SpoolCounterSize, RecordOpen::CreateIfMissing, [&](RecordFile& file) {
      LockRecords(file, LockKind::Exclusive, 0, 1);
      // The record is built anew, mark included, so this also makes a first or unmarked record
      // valid.
      uint8_t raw[SpoolCounterSize] = {'Z', 'C', 'S', '1'};
      PutU32(raw + 4, next);
      WriteRecord(file, 0, raw);
    });
  });
}
