// The caller's record number and the two-character number texts of the lists.
#include "screens/gamelist.h"

int16_t PlayerNumber = 0;

std::string PadNumber(int32_t value) {
  std::string text = std::to_string(value);
  if (text.size() < 2) text.insert(0, 2 - text.size(), ' ');
  return text;
}

std::vector<int16_t> PlayersOf(const GameList& list) {
  std::vector<int16_t> players;
  players.reserve(list.size() * 2);
  for (const GameSummary& node : list) {
    players.push_back(node.WhitePlayer);
    players.push_back(node.BlackPlayer);
  }
  return players;
}
