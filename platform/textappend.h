// Text files that several nodes add to at once.
#pragma once
#include <string>

// Appends text to the file name (found in any letter case, created when
// missing) in one write at its end, under an exclusive lock on the whole file.
// A failure is the run-time error of its errno.
void AppendTextLocked(const std::string& name, const std::string& text);
