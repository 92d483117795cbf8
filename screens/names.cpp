/*
 * Cuts players' names to the room of a line. FitNames shares the room between two names and leaves
 * each cut to FitName.
 */
#include "screens/names.h"

#include "store/players.h"

std::string FitName(const std::string& name, size_t room, bool elsewhere) {
  if (name.size() <= room) return name;
  const size_t at = elsewhere ? name.rfind(" @ ") : std::string::npos;
  // His board, with at least one letter of his own name before it.
  if (at != std::string::npos && at > 0 && name.size() - at + 1 <= room) {
    // "Alice Jones @ Home Board" in 20 characters: the board part takes 13, leaving 7, which gives
    // "Alice J @ Home Board".
    std::string own = name.substr(0, room - (name.size() - at));
    while (own.size() > 1 && own.back() == ' ') own.pop_back();
    return own + name.substr(at);
  }
  return name.substr(0, room);
}

void FitNames(std::string& white, bool whiteElsewhere, std::string& black, bool blackElsewhere, int room) {
  const size_t total = room < 2 ? 2 : static_cast<size_t>(room);
  if (white.size() + black.size() <= total) return;
  // With room 30 and names of 10 and 25, the short one stays whole and the other gets 20.
  const size_t half = total / 2;
  if (white.size() <= half) black = FitName(black, total - white.size(), blackElsewhere);
  else if (black.size() <= total - half) white = FitName(white, total - black.size(), whiteElsewhere);
  else white = FitName(white, half, whiteElsewhere), black = FitName(black, total - half, blackElsewhere);
}

bool PlaysElsewhere(int n) { return n >= 0 && PlayerKeptElsewhere && PlayerKeptElsewhere(n); }
