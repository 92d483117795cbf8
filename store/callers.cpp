/*
 * Stores one fixed-size, checksummed record per player, placed by player number. Writers go
 * through ChangeCaller, which locks, reads, edits and writes back within one step; readers decode
 * under a shared lock. A record that fails decoding or carries another name's check counts as
 * absent, so readers see defaults and writers begin afresh. ReadHolidayBook gathers the holidays
 * of many players at once, through a cache that holds while the file's stamp does.
 */
#include "store/callers.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "platform/crc32.h"
#include "platform/files.h"
#include "platform/step.h"
#include "store/games.h"
#include "store/kept.h"
#include "store/record_bytes.h"
#include "store/scan.h"

namespace {

const char* const CallerFileName = "CCALLERS.DAT";
constexpr char Magic[4] = {'Z', 'C', 'U', '1'};

constexpr size_t OffMagic = 0;
constexpr size_t OffNameCheck = 4;
constexpr size_t OffCoordinates = 8;
constexpr size_t OffMyMoveFirst = 9;
constexpr size_t OffConfirmMoves = 10;
constexpr size_t OffHolidayCount = 11;
constexpr size_t OffHolidayYear = 12;
constexpr size_t OffDaysUsed = 14;
constexpr size_t OffDaysTaken = 16;
constexpr size_t OffHolidays = 20;
constexpr size_t OffChecksum = 188;
// 20 + 8 * 16 = 148, where the reserved bytes begin: a larger HolidaysKept stops the build here
// instead of silently changing the layout.
static_assert(OffHolidays + 8 * HolidaysKept == 148);
static_assert(OffChecksum + 4 == CallerRecordSize);

using RawCaller = uint8_t[CallerRecordSize];

constexpr int64_t MinutesPerDay = 1440;

// Covers all bytes before the checksum field itself, so an encoder must fill in everything else
// first.
uint32_t Checksum(const uint8_t* raw) { return Crc32(raw, OffChecksum); }

bool IsChoice(uint8_t v) { return v <= static_cast<uint8_t>(OwnChoice::Yes); }

// Player n's record for name, or a fresh one for him.
CallerRecord OwnRecord(const uint8_t* raw, const std::string& name) {
  CallerRecord record = DecodeCaller(raw);
  const uint32_t check = CallerNameCheck(name);
  // Another name's record is not reused: its choices and holidays vanish with the next write under
  // this name.
  if (record.Present && record.NameCheck == check) return record;
  CallerRecord fresh;
  fresh.Present = true;
  fresh.NameCheck = check;
  return fresh;
}

// Read-modify-write of player n's record in one step; change says whether
// to write it back. Without create a missing file is left missing (change
// then never runs).
bool ChangeCaller(int n, const std::string& name, bool create, const std::function<bool(CallerRecord&)>& change) {
  if (n < 0) return false;
  bool changed = false;
  RunStep([&] {
    NoteStep("the caller's record " + std::to_string(n));
    TryWithRecordFile(CallerFileName, CallerRecordSize, create ? RecordOpen::CreateIfMissing : RecordOpen::Existing,
                      [&](RecordFile& file) {
                        // Beyond the end, the lock starts at the first missing record, so the gap
                        // ExtendRecords fills is covered too: with 3 records and n = 5 it takes 3,
                        // 4 and 5; with n = 1, just 1.
                        const int first = std::min(n, RecordCount(file));
                        LockRecords(file, LockKind::Exclusive, first, n - first + 1);
                        // Stays zero when n is past the end; zeros lack the magic, so OwnRecord
                        // then gives a fresh record.
                        RawCaller raw{};
                        if (n < RecordCount(file)) ReadRecords(file, n, 1, raw);
                        CallerRecord record = OwnRecord(raw, name);
                        // Leaving before ExtendRecords means a refused change does not lengthen
                        // the file either.
                        if (!change(record)) return;
                        EncodeCaller(record, raw);
                        ExtendRecords(file, n);
                        WriteRecord(file, n, raw);
                        changed = true;
                      });
  });
  return changed;
}

int YearOf(int32_t stamp) { return StampTime(stamp).Year; }

// The records read while the file had the stamp CallersKept holds.
KeptStamp CallersKept;
// Keyed by player number and held as decoded, damaged ones included. Names are checked at each use
// instead, since the player file can change while this one does not.
std::unordered_map<int, CallerRecord> KeptCallers;
constexpr size_t KeptCallersMost = 1024;

}  // namespace

void EncodeCaller(const CallerRecord& r, uint8_t* out) {
  // Reserved bytes and unused holiday slots must be zero, not leftovers of the caller's buffer.
  std::memset(out, 0, CallerRecordSize);
  std::memcpy(out + OffMagic, Magic, sizeof Magic);
  PutInt32(out + OffNameCheck, static_cast<int32_t>(r.NameCheck));
  out[OffCoordinates] = static_cast<uint8_t>(r.Coordinates);
  out[OffMyMoveFirst] = static_cast<uint8_t>(r.MyMoveFirst);
  out[OffConfirmMoves] = static_cast<uint8_t>(r.ConfirmMoves);
  const size_t kept = std::min(r.Holidays.size(), static_cast<size_t>(HolidaysKept));
  // With 18 holidays, kept is 16 and skip 2, so entries 2 to 17 fill slots 0 to 15.
  const size_t skip = r.Holidays.size() - kept;  // the newest are kept
  out[OffHolidayCount] = static_cast<uint8_t>(kept);
  PutInt16(out + OffHolidayYear, r.HolidayYear);
  PutInt16(out + OffDaysUsed, r.DaysUsed);
  PutInt16(out + OffDaysTaken, r.DaysTaken);
  for (size_t i = 0; i < kept; ++i) {
    PutInt32(out + OffHolidays + 8 * i, r.Holidays[skip + i].From);
    PutInt32(out + OffHolidays + 8 * i + 4, r.Holidays[skip + i].To);
  }
  PutInt32(out + OffChecksum, static_cast<int32_t>(Checksum(out)));
}

CallerRecord DecodeCaller(const uint8_t* in) {
  CallerRecord r;
  // Up to the field checks r is untouched, so returning it means Present false and defaults
  // throughout; later failures return a new record because r is half filled by then.
  if (std::memcmp(in + OffMagic, Magic, sizeof Magic) != 0) return r;
  if (static_cast<uint32_t>(GetInt32(in + OffChecksum)) != Checksum(in)) return r;
  const int count = in[OffHolidayCount];
  if (!IsChoice(in[OffCoordinates]) || !IsChoice(in[OffMyMoveFirst]) || !IsChoice(in[OffConfirmMoves]) ||
      count > HolidaysKept)
    return r;
  r.NameCheck = static_cast<uint32_t>(GetInt32(in + OffNameCheck));
  r.Coordinates = static_cast<OwnChoice>(in[OffCoordinates]);
  r.MyMoveFirst = static_cast<OwnChoice>(in[OffMyMoveFirst]);
  r.ConfirmMoves = static_cast<OwnChoice>(in[OffConfirmMoves]);
  r.HolidayYear = GetInt16(in + OffHolidayYear);
  r.DaysUsed = GetInt16(in + OffDaysUsed);
  r.DaysTaken = GetInt16(in + OffDaysTaken);
  // No count of days is below zero: a record that says so is damaged.
  if (r.DaysUsed < 0 || r.DaysTaken < 0) return CallerRecord{};
  for (int i = 0; i < count; ++i) {
    const StampSpan span{GetInt32(in + OffHolidays + 8 * i), GetInt32(in + OffHolidays + 8 * i + 4)};
    // An end equal to the start is valid: EndHoliday leaves such a span when a holiday ends at the
    // stamp it began.
    if (span.To < span.From) return CallerRecord{};
    r.Holidays.push_back(span);
  }
  r.Present = true;
  return r;
}

uint32_t CallerNameCheck(const std::string& name) {
  return Crc32(reinterpret_cast<const uint8_t*>(name.data()), name.size());
}

CallerRecord ReadCaller(int n, const std::string& name) {
  CallerRecord record;
  if (n < 0) return record;
  TryWithRecordFile(CallerFileName, CallerRecordSize, RecordOpen::ReadOnly, [&](RecordFile& file) {
    if (n >= RecordCount(file)) return;
    LockRecords(file, LockKind::Shared, n, 1);
    RawCaller raw;
    ReadRecords(file, n, 1, raw);
    record = DecodeCaller(raw);
  });
  if (record.Present && record.NameCheck != CallerNameCheck(name)) return CallerRecord{};
  return record;
}

void SaveOwnChoices(int n, const std::string& name, OwnChoice coordinates, OwnChoice myMoveFirst,
                    OwnChoice confirmMoves) {
  ChangeCaller(n, name, true, [&](CallerRecord& r) {
    r.Coordinates = coordinates;
    r.MyMoveFirst = myMoveFirst;
    r.ConfirmMoves = confirmMoves;
    return true;
  });
}

// The start belongs to the holiday and the end does not, so one ended at now is already over.
StampSpan HolidayAt(const CallerRecord& record, int32_t now) {
  for (auto it = record.Holidays.rbegin(); it != record.Holidays.rend(); ++it)
    if (it->From <= now && now < it->To) return *it;
  return StampSpan{};
}

int HolidayDaysLeft(const CallerRecord& record, int daysPerYear, int32_t now) {
  // A count from another year is taken as 0, which renews the allowance at New Year without any
  // write.
  const int used = record.Present && record.HolidayYear == YearOf(now) ? std::max<int>(0, record.DaysUsed) : 0;
  // With 14 days a year and 5 used, 9 are left; if the sysop lowers the 14 to 3, the -2 becomes 0.
  // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
  return std::clamp(daysPerYear - used, 0, std::max(0, daysPerYear));
}

HolidayStart StartHoliday(int n, const std::string& name, int days, int daysPerYear) {
  const int32_t now = GameTimeStamp();
  // Also the answer when the change never runs, as for a negative n.
  HolidayStart result = HolidayStart::NotThatMany;
  ChangeCaller(n, name, true, [&](CallerRecord& r) {
    if (HolidayAt(r, now).From != 0) {
      result = HolidayStart::AlreadyAway;
      return false;
    }
    if (days < 1 || days > HolidayDaysLeft(r, daysPerYear, now)) return false;
    // HolidayDaysLeft has already treated the new year as unused, so the old count must go before
    // days is added. A holiday that crosses New Year counts wholly in the year it starts.
    if (r.HolidayYear != YearOf(now)) {
      r.HolidayYear = static_cast<int16_t>(YearOf(now));
      r.DaysUsed = 0;
    }
    r.DaysUsed = static_cast<int16_t>(r.DaysUsed + days);
    r.DaysTaken = static_cast<int16_t>(days);
    r.Holidays.push_back(StampSpan{now, StampAfter(now, days * MinutesPerDay)});
    // Decoding admits at most 16 spans, so one push exceeds the limit by one at most, and dropping
    // the oldest is enough.
    if (r.Holidays.size() > static_cast<size_t>(HolidaysKept)) r.Holidays.erase(r.Holidays.begin());
    result = HolidayStart::Started;
    return true;
  });
  return result;
}

bool EndHoliday(int n, const std::string& name) {
  const int32_t now = GameTimeStamp();
  return ChangeCaller(n, name, false, [&](CallerRecord& r) {
    for (auto it = r.Holidays.rbegin(); it != r.Holidays.rend(); ++it) {
      if (!(it->From <= now && now < it->To)) continue;
      // Every day begun counts; the days not begun are given back to the
      // year the holiday was taken in.
      const int64_t minutes = StampMinutesBetween(it->From, now);
      // A 3-day holiday ended after 1500 minutes gives (1500 + 1439) / 1440 = 2 days used, so one
      // goes back and a DaysUsed of 7 becomes 6. Ended at once, it still costs one day.
      const int used = std::max<int>(1, static_cast<int>((minutes + MinutesPerDay - 1) / MinutesPerDay));
      if (used < r.DaysTaken && r.HolidayYear == YearOf(it->From))
        r.DaysUsed = static_cast<int16_t>(std::max(0, r.DaysUsed - (r.DaysTaken - used)));
      r.DaysTaken = static_cast<int16_t>(std::min<int>(used, r.DaysTaken));
      // The span is shortened, not removed: the games' clocks must still leave out the time he was
      // away.
      it->To = now;
      return true;
    }
    return false;
  });
}

HolidayBook ReadHolidayBook(std::vector<int16_t> players) {
  HolidayBook book;
  // Sorting lets unique find all duplicates and gives the book its ascending order.
  std::sort(players.begin(), players.end());
  players.erase(std::unique(players.begin(), players.end()), players.end());
  players.erase(std::remove_if(players.begin(), players.end(), [](int16_t p) { return p < 0; }), players.end());
  if (players.empty()) return book;
  std::vector<std::pair<int, CallerRecord>> records;
  const bool any = TryWithRecordFile(CallerFileName, CallerRecordSize, RecordOpen::ReadOnly, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Shared);
    FileStamp stamp;
    const bool held = KeptStillHolds(CallersKept, file, stamp);
    // Must happen before the lookups below, or records of an older file state would be served.
    if (!held) KeptCallers.clear();
    const int count = RecordCount(file);
    std::vector<std::pair<int, CallerRecord>> fresh;
    for (int16_t p : players) {
      if (p >= count) continue;
      if (auto at = KeptCallers.find(p); at != KeptCallers.end()) {
        records.emplace_back(p, at->second);
        continue;
      }
      RawCaller raw;
      ReadRecords(file, p, 1, raw);
      records.emplace_back(p, DecodeCaller(raw));
      fresh.push_back(records.back());
    }
    // Without a stamp to vouch for them the fresh records are not cached, but this call still uses
    // them.
    if (!held && !KeepRead(CallersKept, stamp)) return;
    // The cache is emptied whole, not trimmed: with 1000 held and 30 fresh, only those 30 remain.
    // Nothing is lost to this call, as records has its own copies.
    if (KeptCallers.size() + fresh.size() > KeptCallersMost) KeptCallers.clear();
    for (const auto& [p, r] : fresh) KeptCallers[p] = r;
  });
  if (!any) return book;
  std::vector<int16_t> named;
  // Names are looked up just for players with holidays, so the player file is left alone when
  // there are none.
  for (const auto& [p, r] : records)
    if (r.Present && !r.Holidays.empty()) named.push_back(static_cast<int16_t>(p));
  if (named.empty()) return book;
  // A record is a player's only while it carries the check of his name.
  const PlayerNames names = ReadPlayerNames(named);
  for (const auto& [p, r] : records)
    if (r.Present && !r.Holidays.empty() && r.NameCheck == CallerNameCheck(NameOf(names, static_cast<int16_t>(p))))
      book.ByPlayer.emplace_back(static_cast<int16_t>(p), r.Holidays);
  return book;
}

std::vector<StampSpan> HolidaysIn(const HolidayBook& book, const std::vector<int16_t>& players) {
  // Spans follow the order of players and may overlap; a player listed twice contributes his
  // twice.
  std::vector<StampSpan> out;
  for (int16_t p : players)
    for (const auto& [player, spans] : book.ByPlayer)
      if (player == p) out.insert(out.end(), spans.begin(), spans.end());
  return out;
}

std::vector<StampSpan> HolidaysOf(const std::vector<int16_t>& players) {
  return HolidaysIn(ReadHolidayBook(players), players);
}
