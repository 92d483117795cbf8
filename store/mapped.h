// Reading a few bytes of every record of a file from read-only mappings of a
// window of the file at a time, so that the bytes not asked for are never
// copied and the door's resident size grows by one window at most, whatever
// the size of the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/files.h"

// About this many bytes of the file are mapped at once.
constexpr size_t MapWindowBytes = 1 << 20;

// step(first, count, bytes) for consecutive windows of the first records
// whole records of an open file (all of them when records is -1), under the
// caller's lock; bytes points at record first. A caller that sized storage by
// the record count passes that count, so that records a program ignoring the
// locks appends meanwhile cannot overrun it. Where a window cannot be mapped
// it is read into a buffer instead. step reads bytes only inside GuardedCopy.
void ForEachWindow(const RecordFile& file, const std::function<void(int first, int count, const uint8_t* bytes)>& step,
                   int records = -1);

// Runs copy, which must do nothing but copy bytes of a window into storage
// made beforehand. A file cut short under the mapping by a program that
// ignores the locks raises SIGBUS there; it becomes run-time error 100, as a
// read past the end of a file is.
void GuardedCopy(const std::function<void()>& copy);

// Bytes offset..offset+length-1 of every record (of the first most, when
// most is not -1), length bytes a record, into out.
void GatherField(const RecordFile& file, size_t offset, size_t length, std::vector<uint8_t>& out, int most = -1);
