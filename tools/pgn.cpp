// zchess-pgn: prints the games of a data directory as PGN, finished or not,
// for sysops who publish their games. Reads the files and changes none.
//   zchess-pgn [--event TITLE] [--site NAME] [DIRECTORY] [GAME NUMBER...]
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/stop.h"
#include "platform/sysoplog.h"
#include "session/start.h"
#include "session/version.h"
#include "store/games.h"
#include "store/history.h"
#include "store/pgn.h"
#include "store/players.h"

namespace {

int Fail(const std::string& why, int code) {
  std::fprintf(stderr, "zchess-pgn: %s\n", why.c_str());
  return code;
}

const char kUsage[] =
    "Usage: zchess-pgn [OPTION...] [DIRECTORY] [GAME-NUMBER...]\n"
    "Prints the games of a Zephyr Chess data directory (the working directory\n"
    "when none is given) as PGN on standard output, every game or the numbered\n"
    "ones, with the same tags the door writes to GAMES.PGN. Changes no file.\n"
    "\n"
    "  --event TITLE  the Event tag (default: line 1 of Chess.Cfg in DIRECTORY)\n"
    "  --site NAME    the Site tag (default: ?); the door writes the board's name\n"
    "                 from the drop file there, in capitals\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

int Usage() {
  std::fprintf(stderr, "usage: zchess-pgn [--event TITLE] [--site NAME] [DIRECTORY] [GAME NUMBER...]\n");
  return 2;
}

// Help and version go to standard output; a failed write is an error.
int Answer(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return Fail("cannot write the output", 1);
  return 0;
}

bool IsNumber(const std::string& text, int& value) {
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The numbered records of a game or player file only: a file grown past the
// last number a record can hold (a 2 GiB sparse CGAMES.DAT, say) is read no
// further than the door reads it, and told once on standard error.
template <typename Record, typename Decode>
std::vector<Record> ReadRecordsOf(const char* name, size_t size, int (*addressable)(const RecordFile&),
                                  Decode decode) {
  std::vector<Record> out;
  TryWithRecordFile(name, size, RecordOpen::ReadOnly, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Shared);
    const int count = addressable(file);
    std::vector<uint8_t> raw(size * static_cast<size_t>(count));
    if (count > 0) ReadRecords(file, 0, count, raw.data());
    for (int n = 0; n < count; ++n) out.push_back(decode(raw.data() + size * static_cast<size_t>(n)));
  });
  return out;
}

// The board's title from line 1 of Chess.Cfg, when the directory has one.
std::string BoardTitle() {
  int fd = open(FindFileAnyCase("Chess.Cfg").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string bytes;
  char buf[4096];
  ssize_t n;
  while (bytes.size() < 65536 && (n = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
  close(fd);
  ChessCfgValues values;
  ParseChessCfg(bytes, values);
  return values.BoardTitle;
}

std::string NameOf(const std::vector<PlayerRecord>& players, int n) {
  if (n < 0 || n >= static_cast<int>(players.size())) return "?";
  return players[static_cast<size_t>(n)].PlayerName;
}

struct PgnArgs {
  bool EventGiven = false;
  std::string Event, Site;
  std::vector<std::string> Rest;  // the directory and the game numbers
};

// Options come before the directory and the game numbers; "--" ends them, so
// a directory whose name starts with "-" can still be given.
bool ReadArgs(const std::vector<std::string>& args, PgnArgs& out) {
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--event" || a == "--site") {
      if (i + 1 >= args.size()) return false;
      (a == "--event" ? out.Event : out.Site) = args[++i];
      out.EventGiven |= a == "--event";
    } else if (a.rfind("--event=", 0) == 0) {
      out.Event = a.substr(8);
      out.EventGiven = true;
    } else if (a.rfind("--site=", 0) == 0) out.Site = a.substr(7);
    else if (a.size() > 1 && a[0] == '-') return false;
    else break;
  }
  out.Rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return true;
}

int Run(int argc, char** argv) {
  const std::vector<std::string> all(argv + 1, argv + argc);
  for (const std::string& a : all) {
    if (a == "--") break;
    if (a == "-h" || a == "--help") return Answer(kUsage);
    if (a == "-V" || a == "--version") return Answer("zchess-pgn (Zephyr Chess) " + std::string(ProgramVersion) + "\n");
  }
  PgnArgs opts;
  if (!ReadArgs(all, opts)) return Usage();
  const std::vector<std::string>& args = opts.Rest;
  std::vector<int> wanted;
  size_t first = 0;
  int number = 0;
  if (!args.empty() && !IsNumber(args[0], number)) {
    if (chdir(args[0].c_str()) != 0) return Fail(args[0] + ": " + std::strerror(errno), 1);
    first = 1;
  }
  for (size_t i = first; i < args.size(); ++i) {
    if (!IsNumber(args[i], number)) return Usage();
    wanted.push_back(number);
  }
  if (FindFileAnyCase("CGAMES.DAT") == "CGAMES.DAT" && access("CGAMES.DAT", F_OK) != 0)
    return Fail("no CGAMES.DAT in this directory", 1);
  const std::vector<GameRecord> games =
      ReadRecordsOf<GameRecord>("CGAMES.DAT", GameRecordSize, AddressableGames, DecodeGameRecord);
  const std::vector<PlayerRecord> players =
      ReadRecordsOf<PlayerRecord>("CPLAYER.DAT", PlayerRecordSize, AddressablePlayers, DecodePlayerRecord);
  if (wanted.empty())
    for (size_t n = 0; n < games.size(); ++n) wanted.push_back(static_cast<int>(n));
  for (int n : wanted)
    if (n >= static_cast<int>(games.size())) return Fail("no game " + std::to_string(n), 1);
  const std::vector<GameHistory> histories = ReadHistories(wanted);
  const std::string title = opts.EventGiven ? opts.Event : BoardTitle();
  std::string out;
  for (size_t i = 0; i < wanted.size(); ++i) {
    const GameRecord& g = games[static_cast<size_t>(wanted[i])];
    PgnTags tags{title, opts.Site, NameOf(players, g.WhitePlayer), NameOf(players, g.BlackPlayer)};
    out += GamePgn(g, histories[i], tags);
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    return Fail("cannot write the output", 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // What the store tells the sysop (a file past its last numbered record) is
  // this tool's user's to read; the data directory's log is left as it is.
  SysopLineProgram = "zchess-pgn";
  SysopLogOn = false;
  try {
    return Run(argc, argv);
  } catch (const DoorStop& stop) {
    return Fail("cannot read the data files (error " + std::to_string(stop.Code) + ")", 1);
  }
}
