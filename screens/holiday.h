// Holidays: with VacationDays set, a caller takes days off; while he is away
// the clocks of all his games stand still, his opponents' lists say until
// when, and a move of his ends the holiday early (store/callers.h).
#pragma once
#include <cstdint>
#include <string>

#include "store/callers.h"

// The menu action: the days left this year and a holiday taken, or, while
// he is away, the choice to come back at once.
void HolidayScreen(int16_t playerNumber);

// When the holiday of player now under way ends; 0 when he is not away.
int32_t AwayUntil(int16_t player);
// The same from a book read for a whole list.
int32_t AwayUntil(const HolidayBook& book, int16_t player);

// "01-15-27": the day of a stamp as the door writes dates.
std::string DateOfStamp(int32_t stamp);
