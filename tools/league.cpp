// zchess-league: the league's step for a data directory, for the mailer's
// exec hook or cron: applies what arrived in the secure inbound and hands
// what waits to the mailer. The door runs the same step itself.
//   zchess-league [-v] [SETTINGS FILE]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "league/outgoing.h"
#include "league/settings.h"
#include "league/sync.h"
#include "platform/files.h"
#include "platform/stop.h"
#include "platform/sysoplog.h"
#include "screens/options.h"
#include "session/namedcfg.h"
#include "session/start.h"
#include "session/version.h"
#include "store/pgn.h"

namespace {

const char kHelp[] =
    "Usage: zchess-league [-v] [SETTINGS FILE]\n"
    "Runs a Zephyr Chess board's league step: applies the league files in the\n"
    "mailer's secure inbound and hands what waits for the other boards to the\n"
    "mailer. SETTINGS FILE is the door's Chess.Cfg (Chess.Cfg in the working\n"
    "directory when left out); the data files are the ones beside it.\n"
    "\n"
    "  -v             say what the run did\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

int Usage() {
  std::fprintf(stderr, "usage: zchess-league [-v] [SETTINGS FILE] (zchess-league --help shows more)\n");
  return 2;
}

// Help and version go to standard output; a failed write is an error.
int Answer(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "zchess-league: cannot write the output\n");
    return 2;
  }
  return 0;
}

bool ReadSettings(const std::string& path, std::string& bytes) {
  int fd = open(FindFileAnyCase(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || bytes.size() > (1 << 20)) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// The named settings as the door takes them: the data directory's shared
// ZCHESS.CFG from its first line, then the settings file's lines 6 and on.
ChessOptionsRecord NamedSettings(const std::string& settings, const std::string& bytes,
                                 std::vector<std::string>& complaints) {
  ChessOptionsRecord options;
  const std::string shared = FindFileAnyCase(SharedSettingsName);
  struct stat own {}, other {};
  std::string sharedBytes;
  const bool same = stat(FindFileAnyCase(settings).c_str(), &own) == 0 && stat(shared.c_str(), &other) == 0 &&
                    own.st_dev == other.st_dev && own.st_ino == other.st_ino;
  if (!same && ReadSettings(shared, sharedBytes)) {
    std::vector<std::string> said;
    ApplyNamedSettings(sharedBytes, 1, options, said);
    for (const std::string& c : said) complaints.push_back(std::string(SharedSettingsName) + " " + c);
  }
  std::vector<std::string> said;
  ApplyNamedSettings(bytes, 6, options, said);
  for (const std::string& c : said) complaints.push_back(settings + " " + c);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  std::string settings = "Chess.Cfg";
  int given = 0;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "-v") verbose = true;
    else if (arg == "-h" || arg == "--help") return Answer(kHelp);
    else if (arg == "-V" || arg == "--version")
      return Answer("zchess-league (Zephyr Chess) " + std::string(ProgramVersion) + "\n");
    else if (!arg.empty() && arg[0] == '-') return Usage();
    else if (++given > 1) return Usage();
    else settings = arg;
  }
  // The data files lie beside the settings file, as the door's lie in its directory.
  const size_t slash = settings.rfind('/');
  if (slash != std::string::npos) {
    const std::string dir = slash == 0 ? "/" : settings.substr(0, slash);
    if (chdir(dir.c_str()) != 0) {
      std::fprintf(stderr, "zchess-league: cannot enter %s: %s\n", dir.c_str(), std::strerror(errno));
      return 255;
    }
    settings = settings.substr(slash + 1);
  }
  std::string bytes;
  if (!ReadSettings(settings, bytes)) {
    std::fprintf(stderr, "zchess-league: cannot open the settings file %s: %s\n", settings.c_str(), std::strerror(errno));
    return 255;
  }
  std::vector<std::string> complaints;
  ChessOptions = NamedSettings(settings, bytes, complaints);
  bool usable = false;
  const std::string league = LeagueUnusable(ChessOptions.League, usable);
  for (const std::string& c : complaints) std::fprintf(stderr, "zchess-league: %s\n", c.c_str());
  if (!usable) {
    std::fprintf(stderr, "zchess-league: %s %s\n", settings.c_str(),
                 league.empty() ? "sets no league (no LeagueAddress)" : league.c_str());
    return 1;
  }
  League = ChessOptions.League;
  LeagueActive = true;
  SysopLogTag = "zchess-league";
  SysopLineProgram = "zchess-league";
  // A game that ends here goes to GAMES.PGN with the tags the door gives it
  // (no caller's drop file names the board's site here).
  ChessCfgValues values;
  ParseChessCfg(bytes, values);
  PgnEventText = values.BoardTitle;
  InstallLeague();
  try {
    const SyncReport report = LeagueSync(LeagueToolWaitMs);
    if (verbose) {
      if (!report.Ran) std::printf("another run is at it; nothing done\n");
      else
        std::printf("%d files read, %d moved to %s, %d events applied, %d acknowledgements, "
                    "%d files handed to the mailer\n",
                    report.FilesRead, report.FilesBad, LeagueBadDir, report.Applied, report.Acks, report.FilesMade);
    }
  } catch (const DoorStop& stop) {
    std::fprintf(stderr, "zchess-league: run-time error %u%s%s\n", stop.Code, RunTimeErrorDetail.empty() ? "" : ": ",
                 RunTimeErrorDetail.c_str());
    return stop.Code != 0 ? stop.Code : 1;
  }
  return 0;
}
