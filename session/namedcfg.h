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
