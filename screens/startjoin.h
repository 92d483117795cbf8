// Opening a game as white, and joining one as black.
#pragma once
#include <cstdint>

#include "screens/gamelist.h"

constexpr int MaxGamesPerCaller = 20;
constexpr int MaxOpenGames = 5;

void StartNewGame(GameList& list, int16_t playerNumber);
void JoinGame(GameList& list, int16_t playerNumber);
