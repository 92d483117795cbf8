// Looking at games without playing them.
#pragma once
#include <cstdint>

#include "screens/gamelist.h"

void ViewMyGame(GameList& list, int16_t playerNumber);
void ListAllGames();
