// Files used in part: text files that several nodes add to at once, and the
// first bytes of a record of a file of large records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

// Appends text to the file name (found in any letter case, created when
// missing) at its end, under an exclusive lock on the whole file, as a step
// (platform/step.h): as part of the step it is called in, or as a step of its
// own. A text that cannot be written whole leaves the file as it was, is
// reported, and is appended by a later step.
void AppendTextLocked(const std::string& name, const std::string& text);

// Writes text at byte at of the file, at once (not held back by a step).
void WriteFileBytes(const RecordFile& file, int64_t at, const std::string& text);

// The file's length in bytes, as it stands on the disk.
int64_t FileLength(const RecordFile& file);
// Cuts the file to length bytes at once (also inside a step): for a torn
// tail that an older run left, which no step will ever read.
void CutFile(const RecordFile& file, int64_t length);

// Reads length bytes from offset within record n (offset + length within the
// record); a record outside the file is run-time error 100.
void ReadRecordPart(const RecordFile& file, int n, size_t offset, size_t length, uint8_t* out);
