#include "store/players.h"

#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/step.h"
#include "store/kept.h"
#include "platform/sysoplog.h"
#include "store/mapped.h"
#include "store/record_bytes.h"

namespace {

const char* const PlayerFileName = "CPLAYER.DAT";
const char* const ScoreFileName = "PLAYER.DAT";

constexpr size_t NameCapacity = 80;
constexpr size_t OffName = 0;
constexpr size_t OffGamesPlayed = 81;
constexpr size_t OffScore = 83;
static_assert(PlayerRecordSize == 85);
static_assert(OffGamesPlayed == OffName + 1 + NameCapacity);
static_assert(OffScore + 2 == PlayerRecordSize);

using RawPlayer = uint8_t[PlayerRecordSize];

// Only a-z change, as the board's own name comparisons do.
std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::vector<uint8_t> ReadAllRaw(const RecordFile& file, int& count) {
  count = RecordCount(file);
  std::vector<uint8_t> raw(static_cast<size_t>(count) * PlayerRecordSize);
  if (count > 0) ReadRecords(file, 0, count, raw.data());
  return raw;
}

// A result of wider arithmetic, kept within the 16-bit field.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// One more game played, stopping at the field's limit instead of wrapping.
void CountGame(PlayerRecord& p) { p.GamesPlayed = Clamp16(int32_t{p.GamesPlayed} + 1); }

// Reads records a and b, lets change update both, writes a then b, all under
// one lock, so a game end never loses another node's update of either player.
// A number that names no record (or -1, or the same player twice) has nothing
// to score against: the player who has a record only counts the game.
template <typename Change>
void ChangePair(int a, int b, Change change) {
  if (a < 0 && b < 0) return;
  RunStep([&] {
    WithRecordFile(PlayerFileName, PlayerRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
      LockWholeFile(file, LockKind::Exclusive);
      const int count = RecordCount(file);
      const bool hasA = a >= 0 && a < count;
      const bool hasB = b >= 0 && b < count && b != a;
      RawPlayer rawA, rawB;
      PlayerRecord pa, pb;
      if (hasA) ReadRecords(file, a, 1, rawA), pa = DecodePlayerRecord(rawA);
      if (hasB) ReadRecords(file, b, 1, rawB), pb = DecodePlayerRecord(rawB);
      if (hasA && hasB) {
        change(pa, pb);
      } else {
        if (hasA) CountGame(pa);
        if (hasB) CountGame(pb);
      }
      if (hasA) {
        PutInt16(rawA + OffGamesPlayed, pa.GamesPlayed);
        PutInt16(rawA + OffScore, pa.Score);
        WriteRecord(file, a, rawA);
      }
      if (hasB) {
        PutInt16(rawB + OffGamesPlayed, pb.GamesPlayed);
        PutInt16(rawB + OffScore, pb.Score);
        WriteRecord(file, b, rawB);
      }
    });
  });
}

}  // namespace

int AddressablePlayers(const RecordFile& file) {
  const int count = RecordCount(file);
  if (count <= MaxPlayerRecord + 1) return count;
  static bool told = false;
  if (!told) {
    told = true;
    ReportToSysop(std::string(PlayerFileName) + " holds " + std::to_string(count) + " records; only the first " +
                  std::to_string(MaxPlayerRecord + 1) + " can be numbered, and the rest are left alone");
  }
  return MaxPlayerRecord + 1;
}

// Compares the stored length byte and characters in place: no string per record.
int FindPlayerNamed(const RecordFile& file, const std::string& name, int& count, int from) {
  count = RecordCount(file);
  const size_t length = std::min(name.size(), NameCapacity);
  int found = -1;
  ForEachWindow(file, [&](int first, int n, const uint8_t* bytes) {
    if (found >= 0 || first + n <= from) return;
    GuardedCopy([&] {
      for (int k = std::max(0, from - first); k < n; ++k) {
        const uint8_t* r = bytes + static_cast<size_t>(k) * PlayerRecordSize;
        if (std::min<size_t>(r[0], NameCapacity) == length && std::memcmp(r + 1, name.data(), length) == 0) {
          found = first + k;
          return;
        }
      }
    });
  }, AddressablePlayers(file));
  return found;
}

void EncodePlayerRecord(const PlayerRecord& record, uint8_t* out) {
  std::memset(out, 0, PlayerRecordSize);
  PutText(out + OffName, NameCapacity, record.PlayerName);
  PutInt16(out + OffGamesPlayed, record.GamesPlayed);
  PutInt16(out + OffScore, record.Score);
}

PlayerRecord DecodePlayerRecord(const uint8_t* in) {
  PlayerRecord record;
  record.PlayerName = GetText(in + OffName, NameCapacity);
  record.GamesPlayed = GetInt16(in + OffGamesPlayed);
  record.Score = GetInt16(in + OffScore);
  return record;
}

void EnsurePlayerFile() { CreateFileIfMissing(PlayerFileName); }

bool (*PlayerKeptElsewhere)(int n) = nullptr;

namespace {

// The caller's record number, found while the player file had this stamp.
KeptStamp NumberKept;
std::string NumberKeptName;
int NumberKeptValue = -1;

// The first record of that name this board keeps itself: a remote player's
// record of the same name is passed over.
int FindOwnPlayerNamed(const RecordFile& file, const std::string& stored, int& count) {
  int number = FindPlayerNamed(file, stored, count);
  while (number >= 0 && PlayerKeptElsewhere && PlayerKeptElsewhere(number))
    number = FindPlayerNamed(file, stored, count, number + 1);
  return number;
}

// The record of a stored name under a shared lock, or -1; kept while the file
// is as it was, since every menu looks the caller up again.
int FindPlayer(const std::string& stored) {
  int number = -1;
  WithRecordFile(PlayerFileName, PlayerRecordSize, RecordOpen::CreateIfMissing, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Shared);
    FileStamp stamp;
    if (KeptStillHolds(NumberKept, file, stamp) && NumberKeptName == stored) {
      number = NumberKeptValue;
      return;
    }
    int count = 0;
    number = FindOwnPlayerNamed(file, stored, count);
    if (number >= 0 && KeepRead(NumberKept, stamp)) {
      NumberKeptName = stored;
      NumberKeptValue = number;
    }
  });
  return number;
}

}  // namespace

// The name is compared as it would be stored (cut to 80 characters), so a
// longer name finds its own record again instead of adding one per visit.
// Only a caller not found takes the exclusive lock, and looks once more
// under it before adding himself: another node may just have added him.
int FindOrAddPlayer(const std::string& name) {
  std::string stored = name.substr(0, NameCapacity);
  int number = FindPlayer(stored);
  if (number >= 0) return number;
  RunStep([&] {
    WithRecordFile(PlayerFileName, PlayerRecordSize, RecordOpen::CreateIfMissing, [&](RecordFile& file) {
      LockWholeFile(file, LockKind::Exclusive);
      int count = 0;
      number = FindOwnPlayerNamed(file, stored, count);
      if (number >= 0) return;
      // A game record holds a player's number in 16 bits: a record past the
      // last number it can hold could never play.
      if (count > MaxPlayerRecord) {
        number = PlayerFileFull;
        return;
      }
      PlayerRecord record;
      record.PlayerName = stored;
      RawPlayer fresh;
      EncodePlayerRecord(record, fresh);
      WriteRecord(file, count, fresh);
      number = count;
    });
  });
  return number;
}

int PlayerCount() {
  int count = 0;
  WithRecordFile(PlayerFileName, PlayerRecordSize, RecordOpen::Existing,
                 [&](RecordFile& file) { count = RecordCount(file); });
  return count;
}

// One large read under the lock, decoded once the file is closed again.
std::vector<PlayerRecord> ReadAllPlayers() {
  std::vector<uint8_t> raw;
  int count = 0;
  WithRecordFile(PlayerFileName, PlayerRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Shared);
    raw = ReadAllRaw(file, count);
  });
  std::vector<PlayerRecord> players;
  players.reserve(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n)
    players.push_back(DecodePlayerRecord(raw.data() + static_cast<size_t>(n) * PlayerRecordSize));
  return players;
}

PlayerRecord ReadPlayer(int n) {
  PlayerRecord record;
  WithRecordFile(PlayerFileName, PlayerRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockRecords(file, LockKind::Shared, n, 1);
    RawPlayer raw;
    ReadRecords(file, n, 1, raw);
    record = DecodePlayerRecord(raw);
  });
  return record;
}

// A damaged game record may name a player that does not exist; the lists
// show "No One" for it rather than stopping the door.
std::string GetPlayerName(int n) {
  if (n < 0) return "No One";
  std::string name = "No One";
  WithRecordFile(PlayerFileName, PlayerRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockRecords(file, LockKind::Shared, n, 1);
    if (n >= RecordCount(file)) return;
    RawPlayer raw;
    ReadRecords(file, n, 1, raw);
    name = GetText(raw + OffName, NameCapacity);
  });
  // Names are for showing; one stored with control bytes must not act on a screen.
  return ControlBytesShown(name);
}

void ScoreWin(PlayerRecord& w, PlayerRecord& l) {
  CountGame(w);
  CountGame(l);
  int16_t c = Clamp16((int32_t{w.Score} + l.Score + 50) / 2);
  if (c > w.Score) w.Score = c;
  int16_t d = Clamp16((int32_t{w.Score} + l.Score - 50) / 2);
  if (d > 0 && d < l.Score) l.Score = d;
}

void ScoreDraw(PlayerRecord& a, PlayerRecord& b) {
  CountGame(a);
  CountGame(b);
  int16_t even = Clamp16((int32_t{a.Score} + b.Score) / 2);
  a.Score = even;
  b.Score = even;
}

void RecordWin(int winner, int loser) { ChangePair(winner, loser, ScoreWin); }

void RecordDraw(int a, int b) { ChangePair(a, b, ScoreDraw); }

int FindScoreRecord(const std::string& name) {
  std::string wanted = UpperAscii(name);
  int found = -1;
  TryWithRecordFile(ScoreFileName, PlayerRecordSize, RecordOpen::ReadOnly, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Shared);
    int count = 0;
    std::vector<uint8_t> raw = ReadAllRaw(file, count);
    for (int n = 0; n < count; ++n) {
      std::string stored = GetText(raw.data() + static_cast<size_t>(n) * PlayerRecordSize + OffName, NameCapacity);
      if (UpperAscii(stored) == wanted) found = n;
    }
  });
  return found;
}

int16_t ReadScore(int n) {
  int16_t score = 0;
  WithRecordFile(ScoreFileName, PlayerRecordSize, RecordOpen::ReadOnly, [&](RecordFile& file) {
    LockRecords(file, LockKind::Shared, n, 1);
    RawPlayer raw;
    ReadRecords(file, n, 1, raw);
    score = GetInt16(raw + OffScore);
  });
  return score;
}

void AddToScore(int n, int16_t delta) {
  RunStep([&] {
    WithRecordFile(ScoreFileName, PlayerRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
      LockRecords(file, LockKind::Exclusive, n, 1);
      RawPlayer raw;
      ReadRecords(file, n, 1, raw);
      PutInt16(raw + OffScore, Clamp16(int32_t{GetInt16(raw + OffScore)} + delta));
      WriteRecord(file, n, raw);
    });
  });
}
