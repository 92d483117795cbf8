// CCALLERS.DAT: what each caller keeps for himself, one record per player by
// his number in CPLAYER.DAT: how he wants the door's screens (each choice
// "the board's" until he makes it, so the sysop's settings are the
// defaults) and his holidays, during which the clocks of all his games stand
// still. A record belongs to a player only while it carries the check of his
// name, so a player file made anew never hands one caller another's record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/timelimit.h"

// A choice of the caller's own: as the board has it, or his answer.
enum class OwnChoice : uint8_t { Board = 0, No = 1, Yes = 2 };

constexpr int HolidaysKept = 16;
constexpr size_t CallerRecordSize = 192;

// Byte layout, integers little-endian:
//  offset size field
//     0    4  Magic         "ZCU1"; anything else is no record
//     4    4  NameCheck     CRC-32 of the player's name as the door shows it
//     8    1  Coordinates   OwnChoice: Yes Standard, No Mirrored
//     9    1  MyMoveFirst   OwnChoice
//    10    1  ConfirmMoves  OwnChoice: "Make this move (Y/N) ?" before a move is stored
//    11    1  HolidayCount  0..16
//    12    2  HolidayYear   the calendar year DaysUsed counts for
//    14    2  DaysUsed      days of holiday taken in that year
//    16    2  DaysTaken     days the latest holiday was taken for
//    18    2  Reserved      zero
//    20  128  Holidays      16 x {int32 start, int32 end} GameTimeStamps, oldest
//                           first; the end is the planned one, or when it ended early
//   148   40  Reserved      zero
//   188    4  Checksum      CRC-32 of bytes 0-187
struct CallerRecord {
  bool Present = false;
  uint32_t NameCheck = 0;
  OwnChoice Coordinates = OwnChoice::Board;
  OwnChoice MyMoveFirst = OwnChoice::Board;
  OwnChoice ConfirmMoves = OwnChoice::Board;
  int16_t HolidayYear = 0;
  int16_t DaysUsed = 0;
  int16_t DaysTaken = 0;
  std::vector<StampSpan> Holidays;
};

void EncodeCaller(const CallerRecord& record, uint8_t* out);  // CallerRecordSize bytes
// Present false for a record that is not one (mark, checksum, fields).
CallerRecord DecodeCaller(const uint8_t* in);                 // CallerRecordSize bytes

// The check of a name as GetPlayerName shows it.
uint32_t CallerNameCheck(const std::string& name);

// Player n's record, when there is one for the player of that name; else
// Present false (no file, no record, another player's, damaged).
CallerRecord ReadCaller(int n, const std::string& name);

// The caller's own choices, in one step; his holidays stay as they are. The
// file is made when missing.
void SaveOwnChoices(int n, const std::string& name, OwnChoice coordinates, OwnChoice myMoveFirst,
                    OwnChoice confirmMoves);

// The holiday under way at now, or none (From 0).
StampSpan HolidayAt(const CallerRecord& record, int32_t now);
// Days of holiday left in the year of now, with daysPerYear for each year.
int HolidayDaysLeft(const CallerRecord& record, int daysPerYear, int32_t now);

enum class HolidayStart { Started, AlreadyAway, NotThatMany };
// Starts a holiday of days days (at least 1) at once, in one step, when the
// year of now still has that many of daysPerYear left and none is under way.
HolidayStart StartHoliday(int n, const std::string& name, int days, int daysPerYear);
// Ends the holiday under way now, in one step (also inside the step of a
// move), giving back the whole days not begun; false when none is.
bool EndHoliday(int n, const std::string& name);

// The holidays of several players, by player, read in one look at the file
// for a whole list of games: what the clocks of their games stand still for.
// Numbers that name no player (-1) have none. Read under a shared lock, and
// kept while the file is as it was.
struct HolidayBook {
  std::vector<std::pair<int16_t, std::vector<StampSpan>>> ByPlayer;  // ascending by player
};
HolidayBook ReadHolidayBook(std::vector<int16_t> players);
// The holidays of players as the book has them (none for one it lacks).
std::vector<StampSpan> HolidaysIn(const HolidayBook& book, const std::vector<int16_t>& players);
// The same read for players alone.
std::vector<StampSpan> HolidaysOf(const std::vector<int16_t>& players);
