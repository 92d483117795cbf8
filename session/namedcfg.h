// Chess.Cfg lines 6 and on: optional named settings, one a line, Name=Value.
#pragma once
#include <string>
#include <vector>

#include "screens/options.h"

// Reads the named settings from the settings file's bytes; the first five lines
// are the written settings and are skipped whatever they hold. Names are taken
// in any letter case, blanks around the name and the value are dropped, and
// blank lines and lines starting with ";" or "#" say nothing. A line that cannot
// be taken is ignored and adds one complaint naming the line and its value, so
// that setting keeps its default and the door still runs.
ChessOptionsRecord ParseNamedSettings(const std::string& bytes, std::vector<std::string>& complaints);

// The same reading from line firstLine on, over what options already holds:
// a setting a line gives replaces the one before, the others stay.
void ApplyNamedSettings(const std::string& bytes, int firstLine, ChessOptionsRecord& options,
                        std::vector<std::string>& complaints);

// The named settings of every node: this file in the data directory (any
// letter case), named lines from its first line on. Each node's settings file
// overrides them with its own lines 6 and on.
constexpr const char* SharedSettingsName = "ZCHESS.CFG";
