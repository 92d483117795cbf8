#include "store/kept.h"

KeptCounts KeptListScans;

namespace {

// Bumped by ForgetKeptReads; a stamp kept under an older one holds nothing.
uint64_t generation = 1;

}  // namespace

bool KeptStillHolds(KeptStamp& kept, const RecordFile& file, FileStamp& now) {
  if (!StampOfFile(file.Fd, now)) now = FileStamp{};
  const bool holds = kept.Usable && kept.Generation == generation && now.Size >= 0 && kept.Stamp == now;
  if (!holds) kept.Usable = false;
  return holds;
}

bool KeepRead(KeptStamp& kept, const FileStamp& now) {
  kept.Usable = now.Size >= 0 && StampSettled(now, FileSettleMs);
  kept.Generation = generation;
  kept.Stamp = now;
  return kept.Usable;
}

void ForgetKeptReads() { ++generation; }
