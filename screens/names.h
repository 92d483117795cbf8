// Players' names fitted into the room a line has. A player of another board
// is named "Alice Jones @ Home Board" (league/records.h): there his own name
// gives way, never his board.
#pragma once
#include <string>

// name cut to at most room characters; elsewhere: a player of another board.
std::string FitName(const std::string& name, size_t room, bool elsewhere);

// Cuts the two names so that they take at most room characters together,
// the longer one giving way first.
void FitNames(std::string& white, bool whiteElsewhere, std::string& black, bool blackElsewhere, int room);

// Whether player n is one of another board (PlayerKeptElsewhere, store/players.h).
bool PlaysElsewhere(int n);
