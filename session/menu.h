// The caller's home screen.
#pragma once
#include "screens/gamelist.h"

void MainMenu();
// Finds or adds the caller's player record (PlayerNumber), writes both game lists.
GameList BuildGameList();
void FreeGameList(GameList& list);
