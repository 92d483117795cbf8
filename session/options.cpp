/*
 * Answers help, version and unknown-option requests straight from the command line, before any
 * door work. ReadProgramOptions only classifies the first argument; HandleProgramOptions acts on
 * that, either returning so that the run goes on or ending the process. CommandLine must be filled
 * before it is called.
 */
#include "session/options.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "platform/stop.h"
#include "session/config.h"
#include "session/version.h"

namespace {

const char kUsage[] =
    "Usage: zchess [SETTINGS-FILE]\n"
    "  or:  zchess FIRST-NAME LAST-NAME [MINUTES]\n"
    "  or:  zchess L\n"
    "Zephyr Chess, a correspondence chess door for bulletin-board systems.\n"
    "\n"
    "Without arguments, or with the name of an existing settings file (default\n"
    "Chess.Cfg in the working directory), the caller comes from the board's drop\n"
    "file. With a name and minutes (default 180), or L to be asked for a name, the\n"
    "sysop plays a local game at the console.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "The caller's channel and drop file come from environment settings (TK_IO,\n"
    "TK_TELNET, TK_CHARSET, TK_DROPFILE, TK_NODE, ...); they, the data files and\n"
    "the exit codes are described in zchess(6).\n";

// All of text to fd; false when it could not be written (a closed or full output).
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    // A signal can interrupt write before any byte is taken; the same remainder is then tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// _Exit skips atexit handlers and static destructors, and 0 is returned only once the whole text
// is written.
[[noreturn]] void Answer(const std::string& text) {
  if (WriteAll(STDOUT_FILENO, text)) std::_Exit(0);
  WriteAll(STDERR_FILENO, "zchess: cannot write to standard output\n");
  std::_Exit(255);
}

}  // namespace

OptionChoice ReadProgramOptions(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  const std::string& arg = args[0];
  if (arg == "-h" || arg == "--help") return {OptionAction::Help, arg};
  if (arg == "-V" || arg == "--version") return {OptionAction::Version, arg};
  // Tests the prefix alone, so "--foo" and a bare "--" are unknown, while "-x" or "L" passes
  // through as an ordinary argument.
  if (arg.rfind("--", 0) == 0) return {OptionAction::Unknown, arg};
  return {};
}

void HandleProgramOptions() {
  OptionChoice choice = ReadProgramOptions(CommandLine);
  switch (choice.Action) {
    case OptionAction::RunDoor:
      return;
    case OptionAction::Help:
      // No break is needed here: Answer never returns, so control cannot fall into the next case.
      Answer(kUsage);
    case OptionAction::Version:
      Answer(VersionLine() + "\n");
    case OptionAction::Unknown:
      WriteAll(STDERR_FILENO, "zchess: unknown option " + choice.Option + " (zchess --help shows the usage)\n");
      std::_Exit(ExitBadSetting);
  }
}
