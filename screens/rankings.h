// The top twenty players, and the sysop's score change on PLAYER.DAT.
#pragma once
#include <cstdint>

void ShowTopScorers(int16_t playerNumber);
void ChangeScore();
