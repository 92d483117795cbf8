// Reading a few bytes of every record of a file from a read-only mapping, so
// that the bytes not asked for are never copied. The pages behind the reader
// are dropped from the mapping as it goes, so the door's resident size does
// not grow with the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/files.h"

// A mapping of the whole records of an open file, made and used under the
// caller's lock. Bytes is null when the file is empty or cannot be mapped;
// the gathers then read the same bytes with ordinary reads.
struct RecordMap {
  const RecordFile* File = nullptr;
  const uint8_t* Bytes = nullptr;
  size_t Length = 0;
  int Count = 0;
};
RecordMap MapRecords(const RecordFile& file);
void UnmapRecords(RecordMap& map);

// Bytes offset..offset+length-1 of every record, length bytes a record, into
// out. A file cut short under the mapping by a program that ignores the locks
// is run-time error 100, as a read past the end is.
void GatherField(const RecordMap& map, size_t offset, size_t length, std::vector<uint8_t>& out);

// The whole records numbers (each below Count), back to back, into out.
void GatherRecords(const RecordMap& map, const std::vector<int>& numbers, std::vector<uint8_t>& out);
