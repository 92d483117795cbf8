// Reading CGAMES.DAT and CPLAYER.DAT a few fields at a time: the whole file in
// large reads into one small buffer, no record turned into strings unless the
// caller asks for it, under one shared lock so a scan sees every record as it
// was before or after each other node's write, never half of one.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "store/games.h"
#include "store/players.h"
#include "store/record_bytes.h"

// Bytes asked for per read: big enough that the calls cost nothing next to the
// copying, small enough to stay in the processor's cache and out of the
// door's peak memory.
constexpr size_t ScanChunkBytes = 64 * 1024;

// The game record fields that the lists, the choosers and the new-game choice
// look at (offsets as in the GameRecord layout).
struct GameFields {
  int16_t MoveNumber = 0;
  int16_t WhitePlayer = -1;
  int16_t BlackPlayer = -1;
  int32_t FinishedStamp = 0;
};
GameFields GameFieldsOf(const uint8_t* record);  // a 241-byte record

// A record the caller's menu lists: one of his games (Own, with its message
// lines) or one waiting for a second player that he did not open (Open), or both.
struct ListedGame {
  int16_t GameNumber = 0;
  GameFields Fields;
  bool Own = false, Open = false;
  std::string MessageLine1, MessageLine2;
  GameRecord Record;  // the whole record: the clocks and the end marks need it
};
// Every such record of CGAMES.DAT for player, in file order, all under one
// shared lock. Only the player numbers of the other records are read; no
// record past MaxGameRecord is listed. The list is kept (store/kept.h) and
// given again while the file is as it was.
std::vector<ListedGame> ScanListedGames(int16_t player);
// A record decoded whole except its message lines, which stay empty.
GameRecord GameWithoutMessagesOf(const uint8_t* record);
// The two message lines of a record, cut to their fields as DecodeGameRecord does.
void MessagesOf(const uint8_t* record, std::string& line1, std::string& line2);

// Hands step every whole record of an open file, in order, a chunk at a time:
// step(first, count, bytes) gets records first..first+count-1 back to back.
// The caller holds whatever lock the scan needs.
void ScanOpenRecordFile(const RecordFile& file,
                        const std::function<void(int first, int count, const uint8_t* bytes)>& step);

// Opens an existing record file, takes a shared lock on all of it and scans it.
void ScanRecordFile(const std::string& name, size_t recordSize,
                    const std::function<void(int first, int count, const uint8_t* bytes)>& step);

// visit(n, record) for every record of CGAMES.DAT, under the shared lock.
template <typename Visit>
void ScanGames(Visit visit) {
  ScanRecordFile("CGAMES.DAT", GameRecordSize, [&](int first, int count, const uint8_t* bytes) {
    for (int k = 0; k < count; ++k) visit(first + k, bytes + static_cast<size_t>(k) * GameRecordSize);
  });
}

// The ranking's one pass over CPLAYER.DAT, under a shared lock: step(first,
// count, scores, records) for consecutive runs of whole records, in order;
// scores holds their GamesPlayed and Score. records points at the records
// themselves in the mapped file (a name is the record's first 81 bytes), so
// step runs inside GuardedCopy and may only copy into storage made
// beforehand; it is null when the scores come from a kept read
// (store/kept.h), and then the answer is false: the names are for ReadPlayerNames.
struct PlayerScore {
  int16_t GamesPlayed = 0, Score = 0;
};
using RankStep = std::function<void(int first, int count, const PlayerScore* scores, const uint8_t* records)>;
bool ScanPlayerRanks(const RankStep& step);
// A stored name (length byte and 80 characters) as GetPlayerName shows it.
std::string StoredNameShown(const uint8_t* name);

// visit(n, gamesPlayed, score) for every record of CPLAYER.DAT.
template <typename Visit>
void ScanPlayerScores(Visit visit) {
  ScanPlayerRanks([&](int first, int count, const PlayerScore* scores, const uint8_t*) {
    for (int k = 0; k < count; ++k) visit(first + k, scores[k].GamesPlayed, scores[k].Score);
  });
}

// Records first.. of CGAMES.DAT (at most most of them, fewer at the end of
// the file) without their message lines, read in one call under a shared lock.
std::vector<GameRecord> ReadGamesWithoutMessages(int first, int most);

// Record n's two message lines.
void ReadGameMessages(int n, std::string& line1, std::string& line2);

// The names of a set of players, read from CPLAYER.DAT in one pass, as
// GetPlayerName gives them: a number that names no record (-1 included)
// reads "No One", control bytes show as '?'.
struct PlayerNames {
  std::vector<int16_t> Numbers;  // ascending, each once
  std::vector<std::string> Names;
};
PlayerNames ReadPlayerNames(std::vector<int16_t> numbers);
// The name of player n from the set; a number outside it is read on its own.
std::string NameOf(const PlayerNames& names, int16_t n);

// A page of the game listings: records first.. (at most most of them, fewer at
// the end of the file) without their message lines, and their players' names.
struct GamePage {
  std::vector<GameRecord> Games;
  PlayerNames Names;
};
GamePage ReadGamePage(int first, int most);
