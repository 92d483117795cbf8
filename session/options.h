// The options a sysop types at a shell (--help, --version), answered before the
// door kit starts, so they work without a board, a terminal or valid TK_* settings.
#pragma once
#include <string>
#include <vector>

enum class OptionAction { RunDoor, Help, Version, Unknown };

struct OptionChoice {
  OptionAction Action = OptionAction::RunDoor;
  std::string Option;  // the unknown option as typed
};

// The first argument alone is looked at, as every argument of the written
// command line is: -h/--help or -V/--version asks for that, any other that
// starts with "--" is unknown. Every other argument, and every argument after
// the first, keeps its written meaning (after a settings file: none).
OptionChoice ReadProgramOptions(const std::vector<std::string>& args);

// Answers help, version or an unknown option from CommandLine and ends the
// process (0, or 255 like a bad setting); returns when the door is to run.
void HandleProgramOptions();
