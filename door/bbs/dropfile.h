// Reading the board's drop file into SessionInfo.
#pragma once
#include <string>

#include "door/bbs/droplines.h"

// Finds the drop file (TK_DROPFILE, any letter case) in directory, reads it as
// DOOR32.SYS or DORINFO1.DEF by its name and fills SessionInfo. Ends the run
// with code 4 when it is missing, 6 when the directory cannot be entered, and
// ExitDropFileDamaged when it is no drop file.
void GetDorinfo(const std::string& directory);
std::string NormaliseDirectory(const std::string& directory);
[[noreturn]] void DirectoryChangeError(const std::string& directory);

// Fills the caller, line and board fields of SessionInfo from a DORINFO1.DEF's bytes.
void ApplyDropFile(const std::string& bytes);

// The board's own user name for the caller (TK_USERNAME), when it holds more
// than blanks, replaces the name the drop file gave: some boards write a poor
// one (the first word of the user name on both name lines).
void ApplyBoardUserName(const std::string& name);
