// Reads of a shared record file kept within one run of the door and given
// again while the file is as it was: the menu comes back after every action,
// and most actions come and go without any node writing the files. What was
// read is given again only while the file's stamp, taken under the read's
// lock, is the stamp it had then, and only if the file had settled by then
// (see StampSettled and FileSettleMs): another node's write always changes the stamp.
#pragma once
#include <cstdint>

#include "platform/files.h"

// The stamp that what is kept beside it was read under.
struct KeptStamp {
  bool Usable = false;
  uint64_t Generation = 0;
  FileStamp Stamp;
};

// Under the read's lock: takes the file's stamp into now and says whether
// what was kept with kept still holds. When it does not, kept is dropped, and
// the caller reads afresh and forgets what it kept.
bool KeptStillHolds(KeptStamp& kept, const RecordFile& file, FileStamp& now);

// After a fresh read under the stamp now (from KeptStillHolds): keeps it if the
// file had settled. Answers whether it did, that is whether to keep the read.
bool KeepRead(KeptStamp& kept, const FileStamp& now);

// Forgets everything kept (tests that rewrite files behind the door's back).
void ForgetKeptReads();

// How often the menu's reads went to the files and how often they were kept.
struct KeptCounts {
  long Reads = 0, Reuses = 0;
};
extern KeptCounts KeptListScans;
