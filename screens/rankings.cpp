// The ranking of the twenty best chess players, and the sysop's score change,
// which works on the board's own PLAYER.DAT rather than on the chess players.
#include "screens/rankings.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "door/term/input.h"
#include "door/term/output.h"
#include "screens/gamelist.h"
#include "screens/names.h"
#include "store/players.h"
#include "store/scan.h"

namespace {

constexpr int RankPlaces = 20;

// Places 1-20 (index 0 unused); a free place holds -1 in both fields. When
// the scan hands names over, place k's stored name is Name[Slot[k]]: a place
// taken moves the slot numbers down, not the names.
constexpr size_t StoredNameBytes = 81;
struct RankTable {
  int16_t Score[RankPlaces + 1];
  int16_t Player[RankPlaces + 1];
  uint8_t Slot[RankPlaces + 1];
  uint8_t Name[RankPlaces + 1][StoredNameBytes];
};

void ClearTable(RankTable& table) {
  for (int k = 0; k <= RankPlaces; ++k) {
    table.Score[k] = -1;
    table.Player[k] = -1;
    table.Slot[k] = static_cast<uint8_t>(k);
  }
}

bool PlaceTaken(const RankTable& table, int k) { return table.Player[k] != -1; }

// Only a strictly higher score passes a taken place, so equal scores keep file
// order; a score of -1 or less never passes a free place and stays out. It
// runs inside the scan's guarded copy, so it copies and allocates nothing.
void EnterScore(RankTable& table, int16_t score, int16_t player, const uint8_t* name) {
  int k = RankPlaces;
  while (k > 0 && table.Score[k] < score) --k;
  if (k == RankPlaces) return;
  int place = k + 1;
  uint8_t slot = table.Slot[place];
  if (PlaceTaken(table, place)) {
    slot = table.Slot[RankPlaces];  // the last place's name falls off
    for (int m = RankPlaces; m > place; --m) {
      table.Score[m] = table.Score[m - 1];
      table.Player[m] = table.Player[m - 1];
      table.Slot[m] = table.Slot[m - 1];
    }
  }
  table.Score[place] = score;
  table.Player[place] = player;
  table.Slot[place] = slot;
  if (name) std::memcpy(table.Name[slot], name, StoredNameBytes);
}

// The places' names: from the table when the scan handed them over, else
// read in one pass.
PlayerNames PlaceNames(const RankTable& table, bool named) {
  if (!named) return ReadPlayerNames(std::vector<int16_t>(table.Player + 1, table.Player + RankPlaces + 1));
  std::vector<std::pair<int16_t, std::string>> byNumber;  // NameOf looks numbers up in order
  for (int k = 1; k <= RankPlaces; ++k)
    if (PlaceTaken(table, k)) byNumber.emplace_back(table.Player[k], StoredNameShown(table.Name[table.Slot[k]]));
  std::sort(byNumber.begin(), byNumber.end());
  PlayerNames names;
  for (auto& [n, name] : byNumber) {
    names.Numbers.push_back(n);
    names.Names.push_back(std::move(name));
  }
  return names;
}

// A whole signed decimal number (leading blanks allowed) kept to 16 bits;
// anything else counts as 0, the way the score change has always read it.
int16_t SignedNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size()) return 0;
  long value = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    if (value < 1000000) value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

// The menu clears the screen as soon as an action returns: what the sysop has
// just been told stays until he presses a key.
void WaitForKey() {
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
}

}  // namespace

void ShowTopScorers(int16_t playerNumber) {
  RankTable table;
  ClearTable(table);
  // One pass over the scores, taking each place's name as it is entered.
  PlayerRecord own;
  bool ownSeen = false;
  const bool named = ScanPlayerRanks([&](int first, int count, const PlayerScore* scores, const uint8_t* records) {
    for (int k = 0; k < count; ++k) {
      const int r = first + k;
      EnterScore(table, scores[k].Score, static_cast<int16_t>(r),
                 records ? records + static_cast<size_t>(k) * PlayerRecordSize : nullptr);
      if (r != playerNumber) continue;
      own.GamesPlayed = scores[k].GamesPlayed;
      own.Score = scores[k].Score;
      ownSeen = true;
    }
  });
  if (!ownSeen) own = ReadPlayer(playerNumber);  // fails as reading a missing record does
  const PlayerNames names = PlaceNames(table, named);

  ClearScreen();
  DoorWriteLn(0, 4, 0, "Top Scorers to date ");
  for (int k = 1; k <= RankPlaces; ++k) {
    if (!PlaceTaken(table, k)) continue;
    const std::string place = PadNumber(k) + ":";
    std::string name = NameOf(names, table.Player[k]);
    // A player of another board keeps his board in sight of his score, at column 40.
    if (PlaysElsewhere(table.Player[k])) name = FitName(name, 39 - place.size() - 1, true);
    DoorWrite(0, 14, 0, place + name);
    // The title is row 1 and each place is a row of its own below it.
    GotoXY(static_cast<uint8_t>(k + 1), 40);
    DoorWrite(0, 7, 0, PadNumber(table.Score[k]));
    DoorWriteLn(0, 15, 0, "");
  }
  DoorWriteLn(0, 15, 0, "");
  DoorWrite(0, 15, 0, "Your Score is ");
  DoorWrite(0, 4, 0, PadNumber(own.Score));
  DoorWrite(0, 15, 0, " and you have played ");
  DoorWrite(0, 3, 0, PadNumber(own.GamesPlayed));
  DoorWriteLn(0, 15, 0, " games.");
  DoorWrite(0, 7, 0, "Press any key to continue");
  GetKey();
}

void ChangeScore() {
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 15, 0, "Score changeing operation");
  DoorWriteLn(0, 15, 0, "");
  DoorWrite(0, 14, 0, "Name of person whose points you wish to modify ? ");
  std::string name = InputLine(1, 50);
  int r = FindScoreRecord(name);
  if (r == -1) {
    DoorWriteLn(0, 15, 0, "Could not find that player... Sorry...");
    WaitForKey();
    return;
  }
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 15, 0, "");
  int16_t points = ReadScore(r);
  DoorWrite(0, 15, 0, "He has ");
  DoorWrite(0, 7, 0, PadNumber(points));
  DoorWriteLn(0, 15, 0, " points.");
  DoorWrite(0, 4, 0, "Number of points to modify it by ?");
  int16_t delta = SignedNumber(InputLine(0, 5));
  AddToScore(r, delta);
  WaitForKey();
}
