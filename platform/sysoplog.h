// Lines for the sysop. Each goes to standard error, which boards keep in their
// logs, and to the door's own log file in the data directory, so the sysop
// finds it whatever the board keeps.
#pragma once
#include <string>

// The log's name in the data directory (the working directory), found in any
// letter case: "ZCHESS.LOG".
extern const char* const SysopLogName;
// Who writes the line, e.g. "node 3"; set once the node is known.
extern std::string SysopLogTag;
// The program standard error names before each line: "zchess", or a tool's
// own name.
extern std::string SysopLineProgram;
// Whether the lines go to the log too. A tool that only reads a data
// directory (zchess-pgn) turns it off, so that it leaves the directory as it
// found it and tells its own user alone.
extern bool SysopLogOn;

// Appends "2026-12-26 05:51:01 node 3: text" and CR LF to the log. Never
// stops the door: a log that cannot be written (a full disk, a link or a
// FIFO in its place) loses the line, and the line still reaches stderr.
void AppendSysopLog(const std::string& text);

// "zchess: text" (SysopLineProgram) on standard error, and text in the log.
void ReportToSysop(const std::string& text);
