/*
 * Lets a caller take days off or come back early, and tells until when a player is away.
 * HolidayScreen reads the caller's record and takes one of two paths: inside a holiday it offers
 * to end it, otherwise it offers a new one out of the days left. Both paths read the record again
 * after storing, so what the caller is told comes from the stored holiday. AwayUntil works from
 * the holiday book and stores nothing.
 */
#include "screens/holiday.h"

#include <cctype>
#include <cstdio>

#include "door/term/input.h"
#include "door/term/output.h"
#include "screens/busy.h"
#include "screens/options.h"
#include "store/callers.h"
#include "store/games.h"
#include "store/players.h"

namespace {

constexpr char kEscape = 27, kReturn = 13;

void Waiting() {
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
}

std::string Days(int n) { return std::to_string(n) + (n == 1 ? " day" : " days"); }

// Digits only, 1..most; 0 for anything else (an empty answer too).
int DaysAnswer(const std::string& text, int most) {
  // Three digits are enough for the largest allowance, 365, and keep n far from overflow. Leading
  // zeros pass: "007" is 7.
  if (text.empty() || text.size() > 3) return 0;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= most ? n : 0;
}

}  // namespace

std::string DateOfStamp(int32_t stamp) {
  const ClockTime t = StampTime(stamp);
  char text[16];
  // Each part is cut to its last two digits, so a year of 2027 prints as 27.
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", t.Month % 100, t.Day % 100, t.Year % 100);
  return text;
}

int32_t AwayUntil(const HolidayBook& book, int16_t player) {
  // An otherwise blank record carries the book's spans, so that HolidayAt decides here just as it
  // does for HolidayScreen.
  CallerRecord spans;
  spans.Holidays = HolidaysIn(book, {player});
  return HolidayAt(spans, GameTimeStamp()).To;
}

int32_t AwayUntil(int16_t player) { return AwayUntil(ReadHolidayBook({player}), player); }

void HolidayScreen(int16_t playerNumber) {
  const std::string name = GetPlayerName(playerNumber);
  const int32_t now = GameTimeStamp();
  const CallerRecord own = ReadCaller(playerNumber, name);
  ClearScreen();
  DoorWriteLn(0, 15, 0, "Holidays: while you are away the clocks of all your games stand still.");
  DoorWriteLn(0, 15, 0, "");
  const StampSpan away = HolidayAt(own, now);
  if (away.From != 0) {
    DoorWriteLn(0, 14, 0, "You are on holiday until " + DateOfStamp(away.To) + ".");
    DoorWrite(0, 15, 0, "Are you back already (Y/N) ? ");
    for (;;) {
      const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey())));
      // Return counts as no: only a typed Y ends the holiday, and other keys are ignored.
      if (key == 'N' || key == kEscape || key == kReturn) {
        DoorWriteLn(0, 15, 0, "");
        return;
      }
      if (key == 'Y') break;
    }
    DoorWriteLn(0, 15, 0, "");
    UnstoredWork unstored(kHolidayNotStored);
    EndHoliday(playerNumber, name);
    DoorWriteLn(0, 15, 0, "Welcome back: the clocks of your games run again.");
    DoorWriteLn(0, 7, 0, "You have " + Days(HolidayDaysLeft(ReadCaller(playerNumber, name), ChessOptions.VacationDays,
                                                                  GameTimeStamp())) +
                             " of holiday left this year.");
    Waiting();
    return;
  }
  const int left = HolidayDaysLeft(own, ChessOptions.VacationDays, now);
  if (left == 0) {
    DoorWriteLn(0, 7, 0, "You have no days of holiday left this year.");
    Waiting();
    return;
  }
  DoorWriteLn(0, 7, 0, "You have " + Days(left) + " of holiday left this year.");
  DoorWrite(0, 15, 0, "How many days off [1.." + std::to_string(left) + "] (return to quit) ? ");
  const std::string answer = InputLine(0, 3);
  const int days = DaysAnswer(answer, left);
  // 0 stands for an empty answer and for a bad one. Return leaves without a word, while "40" with
  // 12 days left is told the range.
  if (days == 0) {
    if (!answer.empty()) {
      DoorWriteLn(0, 7, 0, "That is not a number of days from 1 to " + std::to_string(left) + ".");
      Waiting();
    }
    return;
  }
  HolidayStart started;
  {
    // The inner block destroys unstored as soon as StartHoliday returns, before the result is
    // reported.
    UnstoredWork unstored(kHolidayNotStored);
    started = StartHoliday(playerNumber, name, days, ChessOptions.VacationDays);
  }
  // The days left were worked out before the prompt, which may have waited a long time, so only
  // StartHoliday's own answer counts.
  if (started != HolidayStart::Started) {
    DoorWriteLn(0, 7, 0, "Your holiday could not be taken: it changed on another line meanwhile.");
    Waiting();
    return;
  }
  const StampSpan taken = HolidayAt(ReadCaller(playerNumber, name), GameTimeStamp());
  DoorWriteLn(0, 14, 0, "Enjoy it: your games' clocks stand still until " + DateOfStamp(taken.To) + ".");
  DoorWriteLn(0, 7, 0, "A move of yours in any game ends the holiday at once.");
  Waiting();
}
