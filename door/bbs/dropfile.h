// Reading the board's drop file into SessionInfo.
#pragma once
#include <string>

void GetDorinfo(const std::string& directory);
std::string NormaliseDirectory(const std::string& directory);
[[noreturn]] void DirectoryChangeError(const std::string& directory);

#include <cstdint>
#include <vector>

// The first twelve lines of a drop file's bytes (missing ones empty): a line
// ends at CR LF, LF or CR, is cut to 255 characters, then trailing and leading
// spaces are removed. Anything after the twelfth line is never looked at.
std::vector<std::string> DropFileLines(const std::string& bytes);

// The number on a drop-file line: an optional sign and decimal digits taken as
// a 32-bit number whose low 16 bits are kept; anything else gives 0.
uint16_t DropFileNumber(const std::string& line);

// Fills the caller, line and board fields of SessionInfo from a drop file's bytes.
void ApplyDropFile(const std::string& bytes);

// The board's own user name for the caller (TK_USERNAME), when it holds more
// than blanks, replaces the name the drop file gave: some boards write a poor
// one (the first word of the user name on both name lines).
void ApplyBoardUserName(const std::string& name);
