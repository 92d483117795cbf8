// Files used in part: text files that several nodes add to at once, and the
// first bytes of a record of a file of large records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

// Appends text to the file name (found in any letter case, created when
// missing) in one write at its end, under an exclusive lock on the whole file.
// A failure is the run-time error of its errno.
void AppendTextLocked(const std::string& name, const std::string& text);

// Reads length bytes from offset within record n (offset + length within the
// record); a record outside the file is run-time error 100.
void ReadRecordPart(const RecordFile& file, int n, size_t offset, size_t length, uint8_t* out);
