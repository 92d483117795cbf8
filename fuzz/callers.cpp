// Fuzzes the CCALLERS.DAT reader with damaged records, sealed so that the
// checks behind the checksum are reached too: whatever reads as a record
// writes back to the same record, its holidays give the clocks sensible
// minutes, and the file read whole the way the clocks read it never gives
// more away time than there was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/private_dir.h"
#include "platform/crc32.h"
#include "platform/stop.h"
#include "store/callers.h"
#include "store/kept.h"
#include "store/players.h"
#include "store/timelimit.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

int32_t Int32At(const uint8_t* data, size_t size, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at + i < size ? data[at + i] : 0) << (8 * i);
  return static_cast<int32_t>(v);
}

// The away minutes between two stamps are never negative, and never more
// than the time between them when both are stamps of real calendar times
// (a stamp counts every month as 31 days, so some stamps name no day).
void CheckAway(const std::vector<StampSpan>& spans, int32_t from, int32_t to) {
  if (to < from) std::swap(from, to);
  if (from < 0 || to > 100 * 535680) return;  // far outside the years a board can reach
  const int64_t away = MinutesWithin(spans, from, to);
  Check(away >= 0);
  if (StampAfter(from, 0) == from && StampAfter(to, 0) == to) Check(away <= StampMinutesBetween(from, to));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InPrivateDirectory here("zc-fuzz-callers");
  std::vector<uint8_t> record(CallerRecordSize, 0);
  std::memcpy(record.data(), data, size < CallerRecordSize ? size : CallerRecordSize);
  const uint32_t crc = Crc32(record.data(), CallerRecordSize - 4);
  for (int i = 0; i < 4; ++i) record[CallerRecordSize - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  const CallerRecord sealed = DecodeCaller(record.data());
  if (sealed.Present) {
    Check(sealed.Holidays.size() <= static_cast<size_t>(HolidaysKept));
    for (const StampSpan& h : sealed.Holidays) Check(h.From <= h.To);
    std::vector<uint8_t> again(CallerRecordSize);
    EncodeCaller(sealed, again.data());
    const CallerRecord back = DecodeCaller(again.data());
    Check(back.Present && back.Holidays == sealed.Holidays && back.NameCheck == sealed.NameCheck);
    Check(back.DaysUsed == sealed.DaysUsed && back.Coordinates == sealed.Coordinates);
    const int32_t now = Int32At(data, size, CallerRecordSize);
    const StampSpan at = HolidayAt(sealed, now);
    Check(at.From == 0 || (at.From <= now && now < at.To));
    const int left = HolidayDaysLeft(sealed, 30, now);
    Check(left >= 0 && left <= 30);
    CheckAway(sealed.Holidays, now, Int32At(data, size, CallerRecordSize + 4));
  }
  // The whole input as the file, with a player for each record.
  try {
    WriteWholeFile("CCALLERS.DAT", data, size);
    std::vector<uint8_t> players(PlayerRecordSize * 4, 0);
    std::vector<int16_t> numbers;
    for (int16_t n = 0; n < 4; ++n) {
      PlayerRecord p;
      p.PlayerName = "Player " + std::to_string(n);
      EncodePlayerRecord(p, players.data() + PlayerRecordSize * static_cast<size_t>(n));
      numbers.push_back(n);
      (void)ReadCaller(n, p.PlayerName);
    }
    WriteWholeFile("CPLAYER.DAT", players.data(), players.size());
    numbers.push_back(-1);
    numbers.push_back(9);
    ForgetKeptReads();
    const std::vector<StampSpan> spans = HolidaysOf(numbers);
    for (const StampSpan& h : spans) Check(h.From <= h.To);
    CheckAway(spans, Int32At(data, size, 0), Int32At(data, size, 8));
  } catch (const DoorStop&) {
  }
  return 0;
}
