// Reading Chess.Cfg: the five-line settings file of the door.
#include "session/start.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/bbs/session.h"
#include "league/settings.h"
#include "door/bbs/startup.h"
#include "platform/files.h"
#include "platform/stop.h"
#include "session/config.h"
#include "session/exit.h"
#include "session/namedcfg.h"

namespace {

// A text file as the DOS reader saw it: lines end at CR LF, LF or CR, and a
// Ctrl-Z ends the text.
struct TextReader {
  const std::string& Bytes;
  size_t Pos = 0;
  size_t End = 0;
};

TextReader OpenText(const std::string& bytes) {
  size_t eof = bytes.find('\x1a');
  return TextReader{bytes, 0, eof == std::string::npos ? bytes.size() : eof};
}

bool AtEnd(const TextReader& r) { return r.Pos >= r.End; }

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Reads one line and keeps at most max characters of it; the rest of the line is
// skipped. False when the text has no more lines.
bool ReadLine(TextReader& r, size_t max, std::string& line) {
  line.clear();
  if (AtEnd(r)) return false;
  size_t start = r.Pos;
  while (r.Pos < r.End && !IsLineEnd(r.Bytes[r.Pos])) ++r.Pos;
  line = r.Bytes.substr(start, std::min(max, r.Pos - start));
  if (r.Pos < r.End && r.Bytes[r.Pos] == '\r') ++r.Pos;
  if (r.Pos < r.End && r.Bytes[r.Pos] == '\n') ++r.Pos;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads a decimal integer as the DOS reader did: blanks and line ends before it
// are skipped, the number ends at a blank or a line end (given one line, only
// blanks are skipped). present is false when
// the text ends first (the value is then 0); false on a bad number.
bool ReadInteger(TextReader& r, int16_t& value, bool& present) {
  value = 0;
  present = false;
  while (r.Pos < r.End && (IsBlank(r.Bytes[r.Pos]) || IsLineEnd(r.Bytes[r.Pos]))) ++r.Pos;
  if (AtEnd(r)) return true;
  size_t start = r.Pos;
  while (r.Pos < r.End && !IsBlank(r.Bytes[r.Pos]) && !IsLineEnd(r.Bytes[r.Pos])) ++r.Pos;
  std::string token = r.Bytes.substr(start, r.Pos - start);
  size_t i = 0;
  bool negative = false;
  if (token[0] == '+' || token[0] == '-') {
    negative = token[0] == '-';
    i = 1;
  }
  if (i == token.size()) return false;
  long n = 0;
  for (; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return false;
    n = n * 10 + (token[i] - '0');
    if (n > 32768) return false;
  }
  if (negative) n = -n;
  if (n > 32767) return false;
  value = static_cast<int16_t>(n);
  present = true;
  return true;
}

// Lines 6 and on: each complaint is one line on standard error, for the sysop's
// log; the caller's game goes on with the default.
void ReadNamedSettings(const std::string& bytes, const std::string& fileName) {
  std::vector<std::string> complaints;
  ChessOptions = ParseNamedSettings(bytes, complaints);
  bool usable = false;
  const std::string league = LeagueUnusable(ChessOptions.League, usable);
  if (!league.empty()) complaints.push_back(league);
  League = ChessOptions.League;
  LeagueActive = usable;
  for (const std::string& complaint : complaints) {
    std::string line = "zchess: " + fileName + " " + complaint + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
  }
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string RemoveSpaces(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// Linux paths have no DOS length limit, so nothing is cut.
std::string AppendBackslash(const std::string& path) {
  std::string out = path;
  if (out.empty() || (out.back() != '/' && out.back() != '\\')) out += '/';
  return out;
}

std::string CleanPath(const std::string& path) {
  std::string out = TrimBlanks(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool ParseChessCfg(const std::string& bytes, ChessCfgValues& out) {
  out = ChessCfgValues{};
  TextReader r = OpenText(bytes);
  std::string line;
  ReadLine(r, 255, out.BoardTitle);
  // An empty line 2 gives the end-of-file mark, as a missing one does.
  if (ReadLine(r, 255, line) && !line.empty()) out.NodeChar = line[0];
  ReadLine(r, std::string::npos, line);
  // Blanks inside a Linux path are part of it, so only those around it go. An
  // empty line means the current directory, not the root.
  line = CleanPath(line);
  out.DropFilePath = line.empty() ? line : AppendBackslash(line);
  ReadLine(r, 80, line);
  out.SkipFossilRelease = UpperCase(RemoveSpaces(line)) == "TRUE";
  // The sysop level comes from line 5 alone: an empty or missing line 5 gives
  // nobody the sysop keys, whatever later lines hold.
  ReadLine(r, std::string::npos, line);
  TextReader five = OpenText(line);
  return ReadInteger(five, out.SysopLevel, out.SysopLevelSet);
}

void ReadChessCfg(const std::string& fileName) {
  int fd = open(FindFileAnyCase(fileName).c_str(), O_RDONLY | O_CLOEXEC);
  int err = errno;
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    close(fd);
    fd = -1;
  }
  // A settings file that cannot be opened ends the run with code 0, as it
  // always did; only the board's log is told why.
  if (fd < 0) {
    TellSysop("cannot open the settings file " + PathForSysop(fileName) + ": " + std::strerror(err));
    StopProgram(0);
  }
  // Five short lines are all that is read; a cap keeps a device named as the
  // settings file (a stream without end) from holding the start-up forever.
  constexpr size_t MaxSettingsBytes = 1 << 20;
  std::string bytes;
  char buf[4096];
  while (bytes.size() < MaxSettingsBytes) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int readErr = errno;
      close(fd);
      RaiseFileError(readErr, PathForSysop(fileName));
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  ChessCfgValues values;
  bool ok = ParseChessCfg(bytes, values);
  if (!ok) RaiseRunTimeError(106, PathForSysop(fileName) + ": line 5, the sysop level, is not a number");
  ChessConfig.BoardTitle = values.BoardTitle;
  ChessConfig.NodeChar = values.NodeChar;
  ChessConfig.DropFilePath = values.DropFilePath;
  ChessConfig.SysopLevel = values.SysopLevel;
  ChessConfig.SysopLevelSet = values.SysopLevelSet;
  SkipFossilRelease = values.SkipFossilRelease;
  ReadNamedSettings(bytes, fileName);
}
