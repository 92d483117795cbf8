// Ending the run. Every way out of the door is a stop with an exit code; the
// exit sequence (installed by the door start-up) turns it into a goodbye or an
// error report. Until the top level catches it, a stop travels as an exception,
// so tests can run any screen and see how it ended.
#pragma once
#include <cstdint>
#include <string>

// A stop requested somewhere in the door. RunTimeError marks a failed file or
// console operation whose Code is the DOS error number.
struct DoorStop {
  uint16_t Code;
  bool RunTimeError;
};

// Stops the program with a termination code (0-7, turned into a reason by the exit sequence).
[[noreturn]] void StopProgram(uint16_t code);

// Stops the program with a run-time error number (2, 3, 4, 5, 6, 100, 101, 150 ...).
[[noreturn]] void RaiseRunTimeError(uint16_t code);
// The same with what the system said (the file, when known, and its reason),
// kept in RunTimeErrorDetail for the line the sysop's log gets.
[[noreturn]] void RaiseRunTimeError(uint16_t code, const std::string& detail);
extern std::string RunTimeErrorDetail;

// Maps an errno value to the DOS error number a failed file operation reports.
uint16_t DosErrorFromErrno(int err);

// Set by the exit sequence while it runs: a stop requested then ends the process
// at once with the new code, without running any part of the sequence again.
extern bool ExitSequenceRunning;

// Called by a stop during the exit sequence; the door start-up installs one that
// restores the channel and the terminal and ends the process. Default: _exit.
extern void (*ImmediateExit)(int code);

// The exit codes of the set-up failures that are neither a termination code
// (0-7) nor a run-time error (DOS numbers, none above 217): each ends the run
// before the caller reaches the menu, with a line for the sysop saying why.
constexpr uint16_t ExitSettingsFile = 251;    // the settings file is missing or cannot be read
constexpr uint16_t ExitDropFileDamaged = 252; // the drop file is no drop file, or names no caller
constexpr uint16_t ExitChannelUnusable = 253; // the caller's channel cannot be opened or used
constexpr uint16_t ExitNameRefused = 254;     // the caller's name cannot be a player's name
constexpr uint16_t ExitBadSetting = 255;      // a bad TK_* setting, option or settings-file argument
