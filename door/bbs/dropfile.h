// Reading the board's drop file into SessionInfo.
#pragma once
#include <string>

void GetDorinfo(const std::string& directory);
std::string NormaliseDirectory(const std::string& directory);
[[noreturn]] void DirectoryChangeError(const std::string& directory);

#include <cstdint>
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

// Fills the caller, line and board fields of SessionInfo from a drop file's bytes.
void ApplyDropFile(const std::string& bytes);

// The board's own user name for the caller (TK_USERNAME), when it holds more
// than blanks, replaces the name the drop file gave: some boards write a poor
// one (the first word of the user name on both name lines).
void ApplyBoardUserName(const std::string& name);
