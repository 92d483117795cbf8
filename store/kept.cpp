#include "store/kept.h"

#include "platform/step.h"

KeptCounts KeptListScans;

namespace {

// Bumped by ForgetKeptReads; a stamp kept under an older one holds nothing.
uint64_t generation = 1;

}  // namespace

// Inside a step the stamp does not show what the step itself wrote: nothing
// kept is given or kept there.
bool KeptStillHolds(KeptStamp& kept, const RecordFile& file, FileStamp& now) {
  if (!StampOfFile(file.Fd, now) || InStep()) now = FileStamp{};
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
