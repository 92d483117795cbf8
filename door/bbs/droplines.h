// What every drop file has in common, whichever board wrote it: reading its
// bytes without hanging on whatever stands in its place, splitting them into
// the lines the door reads, the numbers on them, and telling a damaged file
// from a caller's poor name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The first twelve lines of a drop file's bytes (missing ones empty): a line
// ends at CR LF, LF or CR, is cut to 255 characters, loses its control bytes
// (what the board copied from a caller must not reach another caller's
// screen), then trailing and leading spaces are removed. Anything after the
// twelfth line is never looked at.
std::vector<std::string> DropFileLines(const std::string& bytes);

// A line of any drop file as the door keeps it: control bytes removed, then
// the spaces around it. Shared by every drop-file reader.
std::string DropFileText(const std::string& line);

// The number on a drop-file line: leading spaces, an optional sign and decimal
// digits, read as a number (one too large for 32 bits counts as the largest
// 32-bit value of its sign); anything else gives 0.
int32_t DropFileNumber(const std::string& line);

// A board's number kept in range instead of wrapped: a security level within
// 0-65535, minutes within 0-32767.
uint16_t SecurityLevelInRange(int32_t level);
int16_t MinutesInRange(int32_t minutes);

// The drop file's bytes (at most a megabyte: no drop file comes near it).
// Symbolic links are followed, since the file is only read and a sysop may
// well link a board's drop file into place; but whatever is not a regular
// file (a FIFO, a device, a directory) is refused at once, never waited on,
// with run-time error 5 as a data file in its place is. A file that cannot
// be opened or read is a run-time error, as written.
std::string ReadDropFileBytes(const std::string& path);

// Why a drop file whose name lines are empty is no drop file at all: it holds
// NUL bytes, one of its first twelve lines is longer than a line can be, or it
// ends before the caller's name (nameLine, 1-based). Empty when none of these
// holds: the board then wrote the file whole, with an empty name.
std::string DropFileDamage(const std::string& bytes, size_t nameLine);

// Ends the run with ExitDropFileDamaged after telling the sysop that the drop
// file at path is no drop file, and why.
[[noreturn]] void RefuseDropFile(const std::string& path, const std::string& why);
