// zchess-notice: what waits for the caller in the door, said at logon. The
// board runs it in its logon sequence in the door's data directory, with the
// drop file and the channel it gives the door; it prints one to three lines
// without waiting for a key, or nothing when nothing waits, and ends at once.
// It never creates or changes a file: every data file is opened for reading
// only (platform/files.h), and no step is ever begun.
//   zchess-notice [SETTINGS FILE]
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/bbs/door32.h"
#include "door/bbs/dropfile.h"
#include "door/bbs/session.h"
#include "door/bbs/settings.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/port.h"
#include "platform/stop.h"
#include "platform/sysoplog.h"
#include "platform/telnet.h"
#include "screens/timeleft.h"
#include "session/namedcfg.h"
#include "session/start.h"
#include "session/version.h"
#include "store/callers.h"
#include "store/gameclock.h"
#include "store/games.h"
#include "store/history.h"
#include "store/plans.h"
#include "store/players.h"
#include "store/scan.h"
#include "store/timelimit.h"

namespace {

const char kUsage[] =
    "Usage: zchess-notice [SETTINGS-FILE]\n"
    "Tells a caller at logon what waits for him in Zephyr Chess: the games on\n"
    "his move (with the time left under a time limit), his games waiting for an\n"
    "opponent, the replies he planned that were played. Run by the board in the\n"
    "door's data directory with the drop file and channel the door gets (the TK_*\n"
    "settings, and the settings file, default Chess.Cfg); prints nothing when\n"
    "nothing waits. Changes no file and always ends at once.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

constexpr size_t MaxTextBytes = 1 << 20;
constexpr int SendWaitMs = 10000;

void Tell(const std::string& text) { std::fprintf(stderr, "zchess-notice: %s\n", text.c_str()); }

int Answer(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return 1;
  return 0;
}

// A small text file read whole without waiting on what stands in its place;
// false when it is missing or not a file.
bool ReadTextFile(const std::string& path, std::string& bytes, std::string& why) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a file";
    close(fd);
    return false;
  }
  char buf[4096];
  ssize_t n;
  while (bytes.size() < MaxTextBytes && (n = read(fd, buf, sizeof buf)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      close(fd);
      return false;
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// The named settings as the door takes them: those of the shared ZCHESS.CFG
// first, then the settings file's lines 6 and on. The door tells the sysop
// of the lines it cannot take; here they keep their defaults quietly.
ChessOptionsRecord NamedOptions(const std::string& settingsName, const std::string& settings) {
  ChessOptionsRecord options;
  std::vector<std::string> complaints;
  const std::string shared = FindFileAnyCase(SharedSettingsName);
  struct stat a {}, b {};
  const bool same = stat(shared.c_str(), &a) == 0 && stat(FindFileAnyCase(settingsName).c_str(), &b) == 0 &&
                    a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  std::string bytes, why;
  if (!same && ReadTextFile(shared, bytes, why)) ApplyNamedSettings(bytes, 1, options, complaints);
  ApplyNamedSettings(settings, 6, options, complaints);
  return options;
}

// What waits for the caller.
struct Waiting {
  int OnMove = 0;                 // running games on his move
  bool Limit = false;             // under a time limit
  int64_t LeastLeft = INT64_MAX;  // the time left in the most pressing of them
  int Open = 0;                   // his games waiting for an opponent
  int Answered = 0;               // games in which replies he planned were played
  int32_t AwayUntil = 0;          // the end of his holiday under way
  bool Any() const { return OnMove > 0 || Open > 0 || Answered > 0; }
};

std::string Games(int n) { return std::to_string(n) + (n == 1 ? " game" : " games"); }

// "03-04-27", as the door writes dates.
std::string DateOf(int32_t stamp) {
  const ClockTime t = StampTime(stamp);
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", t.Month, t.Day, t.Year % 100);
  return text;
}

std::string NoticeText(const Waiting& w) {
  std::vector<std::string> parts;
  if (w.OnMove > 0) {
    std::string part = "it is your move in " + Games(w.OnMove);
    if (w.Limit && w.LeastLeft != INT64_MAX)
      part += " (" + std::string(w.OnMove == 1 ? "" : "one has ") + TimeLeftText(w.LeastLeft) + ")";
    parts.push_back(part);
  }
  if (w.Open > 0) parts.push_back(Games(w.Open) + (w.Open == 1 ? " waits" : " wait") + " for an opponent");
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
  if (!text.empty()) text += ".";
  if (w.Answered > 0) {
    const std::string played = (w.Answered == 1 ? "A reply you planned was played in " : "Replies you planned were played in ") +
                               Games(w.Answered) + ".";
    text += (text.empty() ? "" : " ") + played;
  }
  if (w.AwayUntil != 0) text += " You are on holiday until " + DateOf(w.AwayUntil) + ".";
  return "Zephyr Chess: " + text;
}

// The text in lines of at most width characters, broken at spaces.
std::vector<std::string> Wrapped(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The caller's games as the menu would list them, under its rules.
Waiting WhatWaits(int16_t me, const std::string& name, const ChessOptionsRecord& options) {
  Waiting w;
  w.Limit = options.DaysPerMove > 0;
  const int32_t now = GameTimeStamp();
  std::vector<ListedGame> listed = ScanListedGames(me);
  std::vector<int> mine;
  for (const ListedGame& g : listed)
    if (g.Record.WhitePlayer == me || g.Record.BlackPlayer == me) mine.push_back(g.GameNumber);
  const std::vector<HistoryHeader> headers = w.Limit ? ReadHistoryHeaders(mine) : std::vector<HistoryHeader>{};
  std::vector<const GameRecord*> records;
  for (const ListedGame& g : listed) records.push_back(&g.Record);
  const HolidayBook book = w.Limit ? HolidaysForGames(records) : HolidayBook{};
  size_t k = 0;
  for (const ListedGame& g : listed) {
    const GameRecord& r = g.Record;
    if (r.WhitePlayer != me && r.BlackPlayer != me) continue;
    const size_t at = k++;
    if (r.FinishedStamp != 0) continue;
    if (PlanOf(g.GameNumber, me).Played.size() > 0) ++w.Answered;
    ClockReading clock;
    if (w.Limit) {
      const int32_t stamp = ClockStamp(headers[at], r);
      clock = ReadClock(r, stamp, now, options.DaysPerMove, AwayMinutes(r, stamp, now, &book));
      // Past its limit the game is lost (or withdrawn) the moment the door sees it.
      if (clock.Verdict == ClockVerdict::LostOnTime || clock.Verdict == ClockVerdict::WithdrawnOnTime) continue;
    }
    const int16_t toMove = r.MoveNumber % 2 != 0 ? r.BlackPlayer : r.WhitePlayer;
    if (toMove == me) {
      ++w.OnMove;
      if (w.Limit && clock.MinutesLeft < w.LeastLeft) w.LeastLeft = clock.MinutesLeft;
    } else if (IsOpenGame(r)) {
      ++w.Open;
    }
  }
  if (options.VacationDays > 0) {
    const StampSpan away = HolidayAt(ReadCaller(me, name), now);
    w.AwayUntil = away.To;
  }
  return w;
}

// The bytes for the caller's channel: a telnet stream doubles 0xFF, a UTF-8
// terminal gets the glyphs of code page 437.
std::string ForChannel(const std::string& text, const ChannelSettings& channel) {
  std::string out;
  for (unsigned char c : text) {
    std::string one;
    if (channel.Utf8 && c >= 0x80) AppendCp437AsUtf8(c, one);
    else one.push_back(static_cast<char>(c));
    for (unsigned char b : one)
      if (channel.Telnet) TelnetEscape(b, out);
      else out.push_back(static_cast<char>(b));
  }
  return out;
}

// All of bytes to fd, waiting at most SendWaitMs for a caller who reads slowly.
bool SendAll(int fd, const std::string& bytes, bool socket) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = socket ? send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT)
                             : write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd p {fd, POLLOUT, 0};
      if (poll(&p, 1, SendWaitMs) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

int ConnectBack(const ChannelSettings& channel) {
  struct addrinfo hints {};
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* found = nullptr;
  if (getaddrinfo(channel.Host.c_str(), std::to_string(channel.TcpPort).c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (struct addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

// Sends the lines to the caller on the channel the door would use; the
// channel's modes are left as the board set them.
bool SendToCaller(const std::vector<std::string>& lines, bool ansi, const ChannelSettings& channel) {
  // The door's colours: white for the name, yellow for the news, grey after.
  const std::string white = "\x1b[0;1;37;40m", yellow = "\x1b[0;1;33;40m", grey = "\x1b[0;0;37;40m";
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (ansi && i == 0 && line.rfind("Zephyr Chess:", 0) == 0)
      line = white + "Zephyr Chess:" + yellow + line.substr(13);
    else if (ansi && i == 0)
      line = yellow + line;
    text += line + "\r\n";
  }
  if (ansi) text += grey;
  const std::string bytes = ForChannel(text, channel);
  switch (channel.Kind) {
    case ChannelKind::Stdio: return SendAll(STDOUT_FILENO, bytes, false);
    case ChannelKind::Socket: return SendAll(channel.SocketFd, bytes, true);
    case ChannelKind::Tcp: {
      const int fd = ConnectBack(channel);
      if (fd < 0) return false;
      const bool sent = SendAll(fd, bytes, true);
      close(fd);
      return sent;
    }
    case ChannelKind::Serial: {
      const int fd = open(channel.Device.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) return false;
      const bool sent = SendAll(fd, bytes, false);
      close(fd);
      return sent;
    }
    case ChannelKind::Memory: break;
  }
  return false;
}

int Run(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") return Answer(kUsage);
    if (a == "-V" || a == "--version") return Answer("zchess-notice (Zephyr Chess) " + std::string(ProgramVersion) + "\n");
  }
  if (args.size() > 1 || (!args.empty() && args[0].rfind("--", 0) == 0)) {
    std::fprintf(stderr, "usage: zchess-notice [SETTINGS FILE]\n");
    return 255;
  }
  DataFilesReadOnly = true;
  DoorSettingValues values{std::getenv("TK_IO"),   std::getenv("TK_TELNET"), std::getenv("TK_CHARSET"),
                           std::getenv("TK_DROPFILE"), std::getenv("TK_NODE"), std::getenv("TK_PACE"),
                           std::getenv("TK_NAME"), std::getenv("TK_USERNAME")};
  std::string error;
  if (!ParseDoorSettings(values, DoorSettings, PortSettings, error)) {
    Tell(error);
    return 255;
  }
  const std::string settingsName = args.empty() ? "Chess.Cfg" : TrimBlanks(args[0]);
  std::string settings, why;
  if (!ReadTextFile(FindFileAnyCase(settingsName), settings, why)) {
    Tell("cannot read the settings file " + settingsName + ": " + why);
    return 0;
  }
  ChessCfgValues cfg;
  ParseChessCfg(settings, cfg);
  const ChessOptionsRecord options = NamedOptions(settingsName, settings);
  const std::string dropName = FindFileAnyCase(cfg.DropFilePath + DoorSettings.DropFileName);
  std::string drop;
  if (!ReadTextFile(dropName, drop, why)) {
    Tell("cannot read the drop file " + dropName + ": " + why);
    return 0;
  }
  try {
    if (IsDoor32Name(dropName)) ReadDoor32(drop, dropName);
    else ApplyDropFile(drop);
  } catch (const DoorStop&) {
    return 0;  // a damaged drop file, or a channel it names that cannot be used: the sysop was told
  }
  ApplyBoardUserName(DoorSettings.UserName);
  if (SessionInfo.UserName.empty()) return 0;
  // The caller as the door would find him; a caller the door has never seen has nothing waiting.
  int16_t me = -1;
  TryWithRecordFile("CPLAYER.DAT", PlayerRecordSize, RecordOpen::ReadOnly, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Shared);
    int count = 0;
    me = static_cast<int16_t>(FindPlayerNamed(file, SessionInfo.UserName.substr(0, 80), count));
  });
  if (me < 0 || !TryWithRecordFile("CGAMES.DAT", GameRecordSize, RecordOpen::ReadOnly, [](RecordFile&) {})) return 0;
  const Waiting waiting = WhatWaits(me, GetPlayerName(me), options);
  if (!waiting.Any()) return 0;
  if (!SendToCaller(Wrapped(NoticeText(waiting), 79), SessionInfo.GraphicsMode == 1, PortSettings))
    Tell("cannot write to the caller's channel " + PortChannelName());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // What the store tells the sysop goes to the board's log through standard
  // error; the data directory's own log is a file like any other.
  SysopLineProgram = "zchess-notice";
  SysopLogOn = false;
  try {
    return Run(argc, argv);
  } catch (const DoorStop& stop) {
    // A damaged or unreadable file: the caller hears nothing, the board's log why.
    Tell("cannot read the data files (error " + std::to_string(stop.Code) + "); nothing said");
    return 0;
  }
}
