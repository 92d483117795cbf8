// CCALLERS.DAT: the caller's own choices and his holidays, the time
// arithmetic of stamps they rest on, and the clocks that stand still while a
// player of the game is away.
#include "store/callers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/crc32.h"
#include "store/gameclock.h"
#include "store/games.h"
#include "store/history.h"
#include "store/kept.h"
#include "store/players.h"
#include "store/timelimit.h"
#include "store_fixture.h"
#include "tests/support/door_test.h"

namespace {

using CallersTest = StoreTest;

int32_t StampOf(int y, int m, int d, int h = 0, int min = 0) {
  return (y - 1980) * 535680 + (m * 31 + d) * 1440 + h * 60 + min;
}

TEST(StampTime, CalendarTimesAndMinutesOnFromThem) {
  struct Case {
    const char* What;
    int32_t From;
    int64_t Minutes;
    int32_t To;
  } cases[] = {
      {"within a day", StampOf(2026, 3, 5, 10, 30), 90, StampOf(2026, 3, 5, 12, 0)},
      {"into the next month", StampOf(2026, 1, 31, 23, 0), 120, StampOf(2026, 2, 1, 1, 0)},
      {"past a short month", StampOf(2026, 2, 27, 12, 0), 3 * 1440, StampOf(2026, 3, 2, 12, 0)},
      {"a leap day", StampOf(2028, 2, 28, 12, 0), 1440, StampOf(2028, 2, 29, 12, 0)},
      {"into the new year", StampOf(2026, 12, 30, 8, 0), 5 * 1440, StampOf(2027, 1, 4, 8, 0)},
      {"a whole year", StampOf(2026, 6, 1), 365 * 1440, StampOf(2027, 6, 1)},
      {"back a day", StampOf(2026, 3, 1, 0, 0), -1440, StampOf(2026, 2, 28, 0, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StampAfter(c.From, c.Minutes), c.To) << c.What;
    EXPECT_EQ(StampMinutesBetween(c.From, c.To), c.Minutes) << c.What;
  }
  const ClockTime t = StampTime(StampOf(2027, 1, 15, 9, 41));
  EXPECT_EQ(t.Year, 2027);
  EXPECT_EQ(t.Month, 1);
  EXPECT_EQ(t.Day, 15);
  EXPECT_EQ(t.Hour, 9);
  EXPECT_EQ(t.Minute, 41);
  // Every minute of a year and a half lands where it counts from.
  const int32_t from = StampOf(2027, 11, 20, 7, 3);
  for (int64_t m = 0; m < 550 * 1440; m += 1439) ASSERT_EQ(StampMinutesBetween(from, StampAfter(from, m)), m) << m;
}

TEST(StampTime, MinutesWithinSpansThatMayOverlap) {
  const int32_t day = 1440, t0 = StampOf(2026, 5, 1);
  auto at = [&](int days) { return StampAfter(t0, int64_t{days} * day); };
  struct Case {
    const char* What;
    std::vector<StampSpan> Spans;
    int32_t From, To;
    int64_t Minutes;
  } cases[] = {
      {"none", {}, at(0), at(10), 0},
      {"inside", {{at(2), at(5)}}, at(0), at(10), 3 * day},
      {"cut at both ends", {{at(-3), at(2)}, {at(8), at(20)}}, at(0), at(10), 4 * day},
      {"before and after", {{at(-5), at(-1)}, {at(11), at(12)}}, at(0), at(10), 0},
      {"overlapping count once", {{at(1), at(4)}, {at(3), at(6)}}, at(0), at(10), 5 * day},
      {"nested", {{at(1), at(9)}, {at(2), at(3)}}, at(0), at(10), 8 * day},
      {"unsorted", {{at(7), at(8)}, {at(1), at(2)}}, at(0), at(10), 2 * day},
      // Across the end of April, which a stamp counts as 31 days.
      {"across a short month", {{StampOf(2026, 4, 29), StampOf(2026, 5, 2)}}, StampOf(2026, 4, 1),
       StampOf(2026, 6, 1), 3 * day},
      // A damaged record's 31 November is 1 December, later than the end.
      {"a day no calendar has", {{StampOf(2026, 11, 31, 17), StampOf(2026, 12, 1, 10)}}, StampOf(2026, 11, 1),
       StampOf(2026, 12, 5), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MinutesWithin(c.Spans, c.From, c.To), c.Minutes) << c.What;
}

TEST(CallerRecordBytes, WritesAndReadsBackAndRefusesDamage) {
  CallerRecord r;
  r.Present = true;
  r.NameCheck = CallerNameCheck("Anna Smith");
  r.Coordinates = OwnChoice::Yes;
  r.MyMoveFirst = OwnChoice::No;
  r.ConfirmMoves = OwnChoice::Yes;
  r.HolidayYear = 2026;
  r.DaysUsed = 12;
  r.DaysTaken = 5;
  for (int i = 0; i < HolidaysKept + 2; ++i) r.Holidays.push_back({1000 * i, 1000 * i + 500});
  std::vector<uint8_t> raw(CallerRecordSize);
  EncodeCaller(r, raw.data());
  const CallerRecord back = DecodeCaller(raw.data());
  ASSERT_TRUE(back.Present);
  EXPECT_EQ(back.NameCheck, r.NameCheck);
  EXPECT_EQ(back.Coordinates, OwnChoice::Yes);
  EXPECT_EQ(back.MyMoveFirst, OwnChoice::No);
  EXPECT_EQ(back.ConfirmMoves, OwnChoice::Yes);
  EXPECT_EQ(back.DaysUsed, 12);
  EXPECT_EQ(back.DaysTaken, 5);
  // The newest holidays are the ones kept.
  ASSERT_EQ(back.Holidays.size(), static_cast<size_t>(HolidaysKept));
  EXPECT_EQ(back.Holidays.front(), (StampSpan{2000, 2500}));
  EXPECT_EQ(back.Holidays.back(), (StampSpan{17000, 17500}));
  struct Damage {
    const char* What;
    size_t Offset;
    uint8_t Value;
    bool Reseal;
  } damages[] = {{"mark", 1, 'X', false},     {"a holiday byte", 30, 0x77, false}, {"a choice", 8, 3, true},
                 {"the count", 11, 17, true}, {"an end before its start", 27, 0x80, true},
                 {"days used below zero", 15, 0xFE, true}};
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = raw;
    bad[d.Offset] = d.Value;
    if (d.Reseal) {
      const uint32_t crc = Crc32(bad.data(), 188);
      for (int i = 0; i < 4; ++i) bad[188 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    EXPECT_FALSE(DecodeCaller(bad.data()).Present) << d.What;
  }
}

TEST_F(CallersTest, OwnChoicesAreEachCallersOwn) {
  EXPECT_FALSE(ReadCaller(1, "Bob").Present);
  EXPECT_FALSE(std::filesystem::exists("CCALLERS.DAT")) << "reading makes no file";
  SaveOwnChoices(1, "Bob", OwnChoice::Yes, OwnChoice::Board, OwnChoice::No);
  SaveOwnChoices(4, "Dora", OwnChoice::No, OwnChoice::Yes, OwnChoice::Yes);
  EXPECT_EQ(std::filesystem::file_size("CCALLERS.DAT"), 5 * CallerRecordSize);
  const CallerRecord bob = ReadCaller(1, "Bob");
  ASSERT_TRUE(bob.Present);
  EXPECT_EQ(bob.Coordinates, OwnChoice::Yes);
  EXPECT_EQ(bob.MyMoveFirst, OwnChoice::Board);
  EXPECT_EQ(bob.ConfirmMoves, OwnChoice::No);
  EXPECT_EQ(ReadCaller(4, "Dora").ConfirmMoves, OwnChoice::Yes);
  EXPECT_FALSE(ReadCaller(0, "Anna").Present) << "the records between are empty";
  // Another player under Bob's number (a player file made anew) does not get his record.
  EXPECT_FALSE(ReadCaller(1, "Carl").Present);
  SaveOwnChoices(1, "Carl", OwnChoice::No, OwnChoice::No, OwnChoice::No);
  EXPECT_EQ(ReadCaller(1, "Carl").Coordinates, OwnChoice::No);
  EXPECT_FALSE(ReadCaller(1, "Bob").Present);
}

// 12-29-91 12:00 would be the door's test clock; these tests set their own.
void SetClock(int y, int m, int d, int h = 12, int min = 0) {
  ClockTime t{y, m, d, h, min, 0};
  SetTestClock(&t);
}

TEST_F(CallersTest, HolidaysTakenFromTheYearsDays) {
  SetClock(2026, 12, 20);
  EXPECT_EQ(HolidayDaysLeft(ReadCaller(0, "Anna"), 10, GameTimeStamp()), 10);
  EXPECT_EQ(StartHoliday(0, "Anna", 11, 10), HolidayStart::NotThatMany);
  EXPECT_EQ(StartHoliday(0, "Anna", 0, 10), HolidayStart::NotThatMany);
  EXPECT_EQ(StartHoliday(0, "Anna", 4, 10), HolidayStart::Started);
  CallerRecord anna = ReadCaller(0, "Anna");
  const StampSpan away = HolidayAt(anna, GameTimeStamp());
  EXPECT_EQ(away.From, GameTimeStamp());
  EXPECT_EQ(away.To, StampOf(2026, 12, 24, 12, 0));
  EXPECT_EQ(HolidayDaysLeft(anna, 10, GameTimeStamp()), 6);
  EXPECT_EQ(StartHoliday(0, "Anna", 1, 10), HolidayStart::AlreadyAway);
  // Back after a day and two hours: two days begun, two given back.
  SetClock(2026, 12, 21, 14);
  EXPECT_TRUE(EndHoliday(0, "Anna"));
  EXPECT_FALSE(EndHoliday(0, "Anna"));
  anna = ReadCaller(0, "Anna");
  EXPECT_EQ(HolidayAt(anna, GameTimeStamp()).From, 0);
  EXPECT_EQ(anna.Holidays.back().To, GameTimeStamp());
  EXPECT_EQ(HolidayDaysLeft(anna, 10, GameTimeStamp()), 8);
  // The rest of the year's days, then none.
  EXPECT_EQ(StartHoliday(0, "Anna", 8, 10), HolidayStart::Started);
  SetClock(2026, 12, 29, 15);
  EXPECT_EQ(HolidayDaysLeft(ReadCaller(0, "Anna"), 10, GameTimeStamp()), 0);
  EXPECT_EQ(StartHoliday(0, "Anna", 1, 10), HolidayStart::NotThatMany);
  // A new year brings the days again.
  SetClock(2027, 1, 1, 9);
  EXPECT_EQ(HolidayDaysLeft(ReadCaller(0, "Anna"), 10, GameTimeStamp()), 10);
  EXPECT_EQ(StartHoliday(0, "Anna", 10, 10), HolidayStart::Started);
  EXPECT_EQ(HolidayDaysLeft(ReadCaller(0, "Anna"), 10, GameTimeStamp()), 0);
}

TEST_F(CallersTest, EndingNoHolidayMakesNoFile) {
  EXPECT_FALSE(EndHoliday(3, "Dan"));
  EXPECT_FALSE(std::filesystem::exists("CCALLERS.DAT"));
}

TEST_F(CallersTest, OnlyTheLatestHolidaysAreKept) {
  SetClock(2026, 1, 1, 0);
  for (int i = 0; i < HolidaysKept + 3; ++i) {
    ASSERT_EQ(StartHoliday(2, "Cleo", 1, 365), HolidayStart::Started) << i;
    AdvanceTestClock(2 * 86400);
  }
  const CallerRecord cleo = ReadCaller(2, "Cleo");
  ASSERT_EQ(cleo.Holidays.size(), static_cast<size_t>(HolidaysKept));
  EXPECT_EQ(cleo.Holidays.front().From, StampOf(2026, 1, 7, 0, 0));
  EXPECT_EQ(cleo.DaysUsed, HolidaysKept + 3);
}

// Game 0 between Anna (white) and Bob (black), white to move since
// 3 January 2027 12:00; three days a move.
struct HolidayClock : CallersTest {
  void SetUp() override {
    CallersTest::SetUp();
    WritePlayerFile("CPLAYER.DAT", {{"Anna", 0, 100}, {"Bob", 0, 100}, {"Cleo", 0, 100}});
    SetClock(2027, 1, 3);
    GameRecord g;
    ChessBoard board;
    SetupBoard(board);
    g.Board = PackBoard(board);
    g.MoveNumber = 2;
    g.CreatedStamp = StampOf(2027, 1, 1);
    g.WhitePlayer = 0;
    g.BlackPlayer = 1;
    WriteGameFile("CGAMES.DAT", {g});
    UpdateHistory(0, [&](GameHistory& h) {
      h = HistoryFromRecord(g, GameTimeStamp());
      SetClockStart(h, GameTimeStamp());
      return true;
    });
  }
  // The look that finds the limit past ends the game, and reads the clock of
  // the game as it then stands: none.
  void ExpectLostOnTime() {
    EXPECT_EQ(Clock().Verdict, ClockVerdict::None);
    EXPECT_NE(ReadGameRecord(0).FinishedStamp, 0);
    EXPECT_EQ(ReadHistory(0).End, GameEnd::LostOnTime);
  }
  ClockReading Clock() {
    GameRecord record = ReadGameRecord(0);
    ForgetKeptReads();
    return SeeGameClock(0, record, 3);
  }
};

struct HolidayClockOf : HolidayClock, ::testing::WithParamInterface<int> {};

// The player to move (Anna), or the one who waits (Bob), is away.
TEST_P(HolidayClockOf, StandsStillWhileAPlayerIsAway) {
  const int player = GetParam();
  const char* name = player == 0 ? "Anna" : "Bob";
  // A day after the move, the player goes for four days.
  SetClock(2027, 1, 4);
  ASSERT_EQ(StartHoliday(player, name, 4, 20), HolidayStart::Started);
  EXPECT_EQ(Clock().MinutesLeft, 2 * 1440);
  SetClock(2027, 1, 7);  // away all the while: still two days
  ClockReading c = Clock();
  EXPECT_EQ(c.Verdict, ClockVerdict::Running);
  EXPECT_EQ(c.MinutesLeft, 2 * 1440);
  // Back on the 8th at noon, the clock runs again.
  SetClock(2027, 1, 9);
  EXPECT_EQ(Clock().MinutesLeft, 1440);
  SetClock(2027, 1, 10);
  EXPECT_EQ(Clock().MinutesLeft, 0);
  SetClock(2027, 1, 10, 12, 1);
  ExpectLostOnTime();
}

INSTANTIATE_TEST_SUITE_P(Players, HolidayClockOf, ::testing::Values(0, 1),
                         [](const auto& info) { return std::string(info.param == 0 ? "ToMove" : "Waiting"); });

TEST_F(HolidayClock, ResumesFromTheEarlyReturn) {
  SetClock(2027, 1, 4);
  ASSERT_EQ(StartHoliday(0, "Anna", 10, 20), HolidayStart::Started);
  SetClock(2027, 1, 5);
  ASSERT_TRUE(EndHoliday(0, "Anna"));
  // Away for one day of the four since the move.
  SetClock(2027, 1, 7);
  EXPECT_EQ(Clock().MinutesLeft, 0);
  SetClock(2027, 1, 7, 12, 1);
  ExpectLostOnTime();
}

TEST_F(HolidayClock, OthersHolidaysAndOtherNamesDoNotCount) {
  SetClock(2027, 1, 4);
  ASSERT_EQ(StartHoliday(2, "Cleo", 5, 20), HolidayStart::Started);  // not a player of the game
  // A record under Bob's number for another name: a player file made anew.
  ASSERT_EQ(StartHoliday(1, "Robert", 5, 20), HolidayStart::Started);
  SetClock(2027, 1, 5);
  EXPECT_EQ(Clock().MinutesLeft, 1440);
}

}  // namespace
