// Time per move: how long the player to move has had, measured in real minutes
// between two GameTimeStamps.
#pragma once
#include <cstdint>

// Real minutes from one GameTimeStamp to another (negative when to is earlier).
// A stamp counts every month as 31 days, so the plain difference would jump by
// up to three days at the end of a short month; both stamps are turned back
// into their calendar times first.
int64_t StampMinutesBetween(int32_t from, int32_t to);

// Minutes left at now for a move whose clock started at stamp, with daysPerMove
// for each move; negative once the limit has passed. At exactly the limit 0 is
// left and the move is still in time.
int64_t MinutesLeft(int32_t stamp, int32_t now, int daysPerMove);

// True when so little is left that the list of all games points the game out:
// a day, or a quarter of the limit when that is shorter.
bool CloseToLimit(int64_t minutesLeft, int daysPerMove);
