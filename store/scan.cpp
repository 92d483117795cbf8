#include "store/scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/stop.h"
#include "store/kept.h"
#include "store/mapped.h"

namespace {

const char* const GameFileName = "CGAMES.DAT";
const char* const PlayerFileName = "CPLAYER.DAT";

// The offsets of the GameRecord and PlayerRecord layouts.
constexpr size_t OffMoveNumber = 64, OffReserved = 66, OffMessage1 = 67, OffMessage2 = 148;
constexpr size_t OffFinished = 229, OffCreated = 233, OffWhite = 237, OffBlack = 239;
constexpr size_t OffGamesPlayed = 81;
constexpr size_t MessageCapacity = 80, NameCapacity = 80;
static_assert(OffBlack + 2 == GameRecordSize);
static_assert(OffMessage2 + 1 + MessageCapacity == OffFinished);
static_assert(1 + NameCapacity + 4 == PlayerRecordSize);
static_assert(ScanChunkBytes >= GameRecordSize && ScanChunkBytes >= PlayerRecordSize);

// Wanted player records at most this far apart are read in one call; about
// 4 KB of records between them cost less to copy than a call of their own.
constexpr int NameReadGap = 48;

// Reads records first..first+count-1 of an open file into buffer (resized to
// fit); inside a step, as the step has them.
void ReadSpan(const RecordFile& file, int first, int count, std::vector<uint8_t>& buffer) {
  buffer.resize(static_cast<size_t>(count) * file.RecordSize);
  ReadRecords(file, first, count, buffer.data());
}

int RecordsPerChunk(size_t recordSize) { return static_cast<int>(ScanChunkBytes / recordSize); }

}  // namespace

GameFields GameFieldsOf(const uint8_t* record) {
  GameFields f;
  f.MoveNumber = GetInt16(record + OffMoveNumber);
  f.WhitePlayer = GetInt16(record + OffWhite);
  f.BlackPlayer = GetInt16(record + OffBlack);
  f.FinishedStamp = GetInt32(record + OffFinished);
  return f;
}

GameRecord GameWithoutMessagesOf(const uint8_t* record) {
  GameRecord g;
  std::memcpy(g.Board.data(), record, g.Board.size());
  g.MoveNumber = GetInt16(record + OffMoveNumber);
  g.Reserved = record[OffReserved];
  g.FinishedStamp = GetInt32(record + OffFinished);
  g.CreatedStamp = GetInt32(record + OffCreated);
  g.WhitePlayer = GetInt16(record + OffWhite);
  g.BlackPlayer = GetInt16(record + OffBlack);
  return g;
}

void MessagesOf(const uint8_t* record, std::string& line1, std::string& line2) {
  line1 = GetText(record + OffMessage1, MessageCapacity);
  line2 = GetText(record + OffMessage2, MessageCapacity);
}

void ScanOpenRecordFile(const RecordFile& file,
                        const std::function<void(int first, int count, const uint8_t* bytes)>& step) {
  const int count = RecordCount(file);
  const int per = RecordsPerChunk(file.RecordSize);
  std::vector<uint8_t> buffer;
  buffer.reserve(static_cast<size_t>(std::min(count, per)) * file.RecordSize);
  for (int first = 0; first < count; first += per) {
    int n = std::min(per, count - first);
    ReadSpan(file, first, n, buffer);
    step(first, n, buffer.data());
  }
}

void ScanRecordFile(const std::string& name, size_t recordSize,
                    const std::function<void(int first, int count, const uint8_t* bytes)>& step) {
  WithRecordFile(name, recordSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Shared);
    ScanOpenRecordFile(file, step);
  });
}


namespace {

// The scores read while the player file had the stamp ScoresKept holds.
KeptStamp ScoresKept;
std::vector<PlayerScore> KeptScores;

}  // namespace

// Kept while the player file is as it was: a caller who looks at the ranking
// again, or another caller's ranking, reads nothing.
bool ScanPlayerRanks(const RankStep& step) {
  bool fromKept = false;
  WithRecordFile(PlayerFileName, PlayerRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Shared);
    FileStamp stamp;
    fromKept = KeptStillHolds(ScoresKept, file, stamp);
    if (fromKept) return;
    const int records = AddressablePlayers(file);
    std::vector<PlayerScore> scores(static_cast<size_t>(records));
    ForEachWindow(file, [&](int first, int count, const uint8_t* bytes) {
      GuardedCopy([&] {
        PlayerScore* to = scores.data() + first;
        for (int k = 0; k < count; ++k) {
          const uint8_t* f = bytes + static_cast<size_t>(k) * PlayerRecordSize + OffGamesPlayed;
          to[k] = PlayerScore{GetInt16(f), GetInt16(f + 2)};
        }
        step(first, count, to, bytes);
      });
    }, records);
    if (KeepRead(ScoresKept, stamp)) KeptScores = std::move(scores);
    else KeptScores.clear();
  });
  if (fromKept) step(0, static_cast<int>(KeptScores.size()), KeptScores.data(), nullptr);
  return !fromKept;
}

std::string StoredNameShown(const uint8_t* name) { return ControlBytesShown(GetText(name, NameCapacity)); }

namespace {

bool Listed(int16_t white, int16_t black, int16_t player) {
  return white == player || black == player || white == -1 || black == -1;
}

// Window by window: the player numbers of every record first, then the whole
// records of the few the list shows.
void ScanListedRecords(const RecordFile& file, int16_t player, std::vector<int>& picked, std::vector<uint8_t>& records) {
  std::vector<uint8_t> players;
  ForEachWindow(file, [&](int first, int count, const uint8_t* bytes) {
    players.resize(static_cast<size_t>(count) * 4);
    GuardedCopy([&] {
      for (int k = 0; k < count; ++k) std::memcpy(players.data() + k * 4, bytes + static_cast<size_t>(k) * GameRecordSize + OffWhite, 4);
    });
    const size_t before = picked.size();
    for (int k = 0; k < count; ++k)
      if (Listed(GetInt16(players.data() + k * 4), GetInt16(players.data() + k * 4 + 2), player)) picked.push_back(first + k);
    records.resize(picked.size() * GameRecordSize);
    GuardedCopy([&] {
      for (size_t i = before; i < picked.size(); ++i)
        std::memcpy(records.data() + i * GameRecordSize, bytes + static_cast<size_t>(picked[i] - first) * GameRecordSize, GameRecordSize);
    });
  }, AddressableGames(file));
}

// The last list, for the player and the stamp it was read under.
KeptStamp ListKept;
int16_t ListKeptPlayer = 0;
std::vector<ListedGame> ListKeptGames;

}  // namespace

std::vector<ListedGame> ScanListedGames(int16_t player) {
  std::vector<uint8_t> records;
  std::vector<int> picked;
  FileStamp stamp;
  bool reuse = false;
  WithRecordFile(GameFileName, GameRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Shared);
    reuse = KeptStillHolds(ListKept, file, stamp) && ListKeptPlayer == player;
    if (!reuse) ScanListedRecords(file, player, picked, records);
  });
  if (reuse) {
    ++KeptListScans.Reuses;
    return ListKeptGames;
  }
  ++KeptListScans.Reads;
  std::vector<ListedGame> listed;
  for (size_t k = 0; k < picked.size(); ++k) {
    const uint8_t* r = records.data() + k * GameRecordSize;
    ListedGame g;
    g.GameNumber = static_cast<int16_t>(picked[k]);
    g.Fields = GameFieldsOf(r);
    g.Own = g.Fields.WhitePlayer == player || g.Fields.BlackPlayer == player;
    g.Open = (g.Fields.WhitePlayer == -1 || g.Fields.BlackPlayer == -1) && g.Fields.WhitePlayer != player;
    if (g.Own) MessagesOf(r, g.MessageLine1, g.MessageLine2);
    g.Record = DecodeGameRecord(r);
    listed.push_back(std::move(g));
  }
  if (KeepRead(ListKept, stamp)) {
    ListKeptPlayer = player;
    ListKeptGames = listed;
  } else {
    ListKeptGames.clear();
  }
  return listed;
}

std::vector<GameRecord> ReadGamesWithoutMessages(int first, int most) {
  std::vector<GameRecord> games;
  WithRecordFile(GameFileName, GameRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockRecords(file, LockKind::Shared, first, most);
    int n = std::min(most, AddressableGames(file) - first);
    if (n <= 0) return;
    std::vector<uint8_t> buffer;
    ReadSpan(file, first, n, buffer);
    games.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) games.push_back(GameWithoutMessagesOf(buffer.data() + static_cast<size_t>(k) * GameRecordSize));
  });
  return games;
}

void ReadGameMessages(int n, std::string& line1, std::string& line2) {
  WithRecordFile(GameFileName, GameRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockRecords(file, LockKind::Shared, n, 1);
    uint8_t raw[GameRecordSize];
    ReadRecords(file, n, 1, raw);
    MessagesOf(raw, line1, line2);
  });
}

namespace {

// The names read while the player file had the stamp NamesKept holds: those
// of one caller's screens, not of every player a long list pages through.
KeptStamp NamesKept;
std::unordered_map<int16_t, std::string> KeptNames;
constexpr size_t KeptNamesMost = 1024;

// Reads the names of the wanted records (ascending, each below the record
// count) in as few stretches as pays, each at most a chunk long and without
// long runs of unwanted records inside.
void ReadNamesInStretches(const RecordFile& file, const std::vector<int16_t>& wanted,
                          const std::function<void(int16_t n, std::string name)>& found) {
  const int per = RecordsPerChunk(PlayerRecordSize);
  std::vector<uint8_t> buffer;
  for (size_t i = 0; i < wanted.size();) {
    const int first = wanted[i];
    size_t j = i;
    while (j + 1 < wanted.size() && wanted[j + 1] - first < per && wanted[j + 1] - wanted[j] <= NameReadGap) ++j;
    ReadSpan(file, first, wanted[j] - first + 1, buffer);
    for (; i <= j; ++i)
      found(wanted[i], StoredNameShown(buffer.data() + static_cast<size_t>(wanted[i] - first) * PlayerRecordSize));
  }
}

}  // namespace

// A few names from a large file cost a few small reads and many names a few
// large ones; names read before are given again while the file is as it was.
PlayerNames ReadPlayerNames(std::vector<int16_t> numbers) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  numbers.erase(numbers.begin(), std::lower_bound(numbers.begin(), numbers.end(), int16_t{0}));
  PlayerNames names;
  names.Numbers = numbers;
  names.Names.assign(numbers.size(), "No One");
  if (numbers.empty()) return names;
  WithRecordFile(PlayerFileName, PlayerRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Shared);
    FileStamp stamp;
    const bool held = KeptStillHolds(NamesKept, file, stamp);
    if (!held) KeptNames.clear();
    const int count = AddressablePlayers(file);
    std::vector<int16_t> wanted;
    for (size_t i = 0; i < numbers.size() && numbers[i] < count; ++i) {
      if (auto at = KeptNames.find(numbers[i]); at != KeptNames.end()) names.Names[i] = at->second;
      else wanted.push_back(numbers[i]);
    }
    const bool keep = !wanted.empty() && (held || KeepRead(NamesKept, stamp));
    if (keep && KeptNames.size() + wanted.size() > KeptNamesMost) KeptNames.clear();
    ReadNamesInStretches(file, wanted, [&](int16_t n, std::string name) {
      if (keep) KeptNames[n] = name;
      names.Names[static_cast<size_t>(std::lower_bound(numbers.begin(), numbers.end(), n) - numbers.begin())] =
          std::move(name);
    });
  });
  return names;
}

std::string NameOf(const PlayerNames& names, int16_t n) {
  if (n < 0) return "No One";
  auto at = std::lower_bound(names.Numbers.begin(), names.Numbers.end(), n);
  if (at != names.Numbers.end() && *at == n) return names.Names[static_cast<size_t>(at - names.Numbers.begin())];
  return GetPlayerName(n);
}

GamePage ReadGamePage(int first, int most) {
  GamePage page;
  page.Games = ReadGamesWithoutMessages(first, most);
  std::vector<int16_t> players;
  for (const GameRecord& g : page.Games) players.insert(players.end(), {g.WhitePlayer, g.BlackPlayer});
  page.Names = ReadPlayerNames(players);
  return page;
}
