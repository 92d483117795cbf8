// Fuzzes the field-only readers of CGAMES.DAT and CPLAYER.DAT against the
// whole-record readers on the same damaged bytes: the menu's selection, the
// names in one pass, the caller's record, the scores and the new-game choice
// must all say what decoding every record says. A run-time error is the
// door's designed answer to a file it cannot use, so it ends an input quietly.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/private_dir.h"
#include "platform/stop.h"
#include "store/games.h"
#include "store/players.h"
#include "store/scan.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

void CheckListed(const std::vector<GameRecord>& all, int16_t me) {
  const std::vector<ListedGame> listed = ScanListedGames(me);
  size_t k = 0;
  for (size_t n = 0; n < all.size(); ++n) {
    const GameRecord& g = all[n];
    const bool own = g.WhitePlayer == me || g.BlackPlayer == me;
    const bool open = (g.WhitePlayer == -1 || g.BlackPlayer == -1) && g.WhitePlayer != me;
    if (!own && !open) continue;
    Check(k < listed.size());
    const ListedGame& l = listed[k++];
    Check(l.GameNumber == static_cast<int16_t>(n) && l.Own == own && l.Open == open);
    Check(l.Fields.MoveNumber == g.MoveNumber && l.Fields.FinishedStamp == g.FinishedStamp);
    Check(l.Fields.WhitePlayer == g.WhitePlayer && l.Fields.BlackPlayer == g.BlackPlayer);
    Check(l.MessageLine1 == (own ? g.MessageLine1 : "") && l.MessageLine2 == (own ? g.MessageLine2 : ""));
  }
  Check(k == listed.size());
}

void CheckNames(const std::vector<GameRecord>& all) {
  std::vector<int16_t> numbers;
  for (const GameRecord& g : all) numbers.insert(numbers.end(), {g.WhitePlayer, g.BlackPlayer});
  const PlayerNames names = ReadPlayerNames(numbers);
  for (int16_t n : numbers) Check(NameOf(names, n) == GetPlayerName(n));
}

void CheckScoresAndCaller(const std::vector<PlayerRecord>& players) {
  size_t seen = 0;
  ScanPlayerScores([&](int n, int16_t played, int16_t score) {
    Check(static_cast<size_t>(n) == seen && seen < players.size());
    Check(played == players[seen].GamesPlayed && score == players[seen].Score);
    ++seen;
  });
  Check(seen == players.size());
  // The ranking's pass hands each record's stored name as GetPlayerName shows it.
  // The step may only copy, into storage made beforehand.
  constexpr size_t NameBytes = 81;
  std::vector<uint8_t> names(players.size() * NameBytes);
  size_t handed = 0;
  ScanPlayerRanks([&](int first, int count, const PlayerScore*, const uint8_t* records) {
    if (!records || static_cast<size_t>(first + count) > players.size()) return;
    for (int k = 0; k < count; ++k)
      std::memcpy(names.data() + static_cast<size_t>(first + k) * NameBytes,
                  records + static_cast<size_t>(k) * PlayerRecordSize, NameBytes);
    handed += static_cast<size_t>(count);
  });
  Check(handed == players.size());
  for (size_t n = 0; n < players.size(); ++n)
    Check(StoredNameShown(names.data() + n * NameBytes) == GetPlayerName(static_cast<int>(n)));
  // The first exact name match is the caller's record; nothing is appended for it.
  for (size_t n = 0; n < players.size() && n < 4; ++n) {
    size_t first = 0;
    while (players[first].PlayerName != players[n].PlayerName) ++first;
    Check(FindOrAddPlayer(players[n].PlayerName) == static_cast<int>(first));
  }
  Check(PlayerCount() == static_cast<int>(players.size()));
}

void CheckNewGameChoice(const std::vector<GameRecord>& all, int32_t now) {
  size_t want = all.size();
  for (size_t n = 0; n < all.size() && want == all.size(); ++n)
    if (all[n].FinishedStamp != 0 && int64_t{all[n].FinishedStamp} + GameReuseMinutes <= now) want = n;
  Check(ChooseNewGameRecord(now) == static_cast<int>(want));
}

}  // namespace

// Byte 0 says where the game file ends and the player file begins; bytes 1-2
// are the caller's player number, bytes 3-6 the stamp for the new-game choice.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InPrivateDirectory here("zc-fuzz-scan");
  if (size < 7) return 0;
  const int16_t me = static_cast<int16_t>((data[1] | data[2] << 8) % 16 - 2);
  const int32_t now = static_cast<int32_t>(static_cast<uint32_t>(data[3]) | data[4] << 8 | data[5] << 16 |
                                           static_cast<uint32_t>(data[6]) << 24);
  const uint8_t* rest = data + 7;
  const size_t restSize = size - 7;
  const size_t split = restSize * data[0] / 255;
  WriteWholeFile("CGAMES.DAT", rest, split);
  WriteWholeFile("CPLAYER.DAT", rest + split, restSize - split);
  try {
    const std::vector<GameRecord> all = ReadAllGames();
    CheckListed(all, me);
    CheckNames(all);
    CheckScoresAndCaller(ReadAllPlayers());
    CheckNewGameChoice(all, now);
  } catch (const DoorStop& stop) {
    Check(stop.RunTimeError);
  }
  return 0;
}
