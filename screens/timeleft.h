// The texts of time per move: what a player has left, and what each move gets.
#pragma once
#include <cstdint>
#include <string>

// "3 days left", "1 day left", "5 hours left", "1 hour left", "12 minutes left",
// "under a minute left"; whole units, counted down (23 hours 59 minutes is
// "23 hours left"), so the text never promises more time than there is.
std::string TimeLeftText(int64_t minutesLeft);

// "7 days" or "1 day": the time each move gets.
std::string DaysText(int days);
