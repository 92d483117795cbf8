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

// The whole text (at most a megabyte: a settings file is a few lines, and a
// cap keeps a huge file from filling memory); a failed read is a run-time
// error. The file stays open.
std::string ReadAllBytes(int fd, const std::string& fileName) {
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
  return bytes;
}

// The shared settings file's bytes, or nothing when it is missing, is the
// settings file itself, or cannot be read (the sysop is told; the door runs on).
std::string SharedSettingsBytes(int settingsFd) {
  std::string name = FindFileAnyCase(SharedSettingsName);
  std::string refusal;
  int fd = OpenDataFile(name, DataOpen::Read, refusal);
  if (fd < 0) {
    if (errno != ENOENT)
      TellSysop("cannot read the shared settings file " + PathForSysop(name) + ": " +
                (refusal.empty() ? std::strerror(errno) : refusal) + "; its settings are not used");
    return std::string();
  }
  FileStamp shared, own;
  std::string bytes;
  if (!(StampOfFile(fd, shared) && StampOfFile(settingsFd, own) && shared.Device == own.Device &&
        shared.Inode == own.Inode))
    bytes = ReadAllBytes(fd, name);
  close(fd);
  return bytes;
}

// The named settings: the shared file's first, then the settings file's lines
// 6 and on, each line over what came before. Each complaint is one line for
// the sysop; the caller's game goes on with the setting as it was.
void ReadNamedSettings(const std::string& bytes, const std::string& fileName, int settingsFd) {
  ChessOptionsRecord options;
  std::vector<std::string> complaints;
  ApplyNamedSettings(SharedSettingsBytes(settingsFd), 1, options, complaints);
  for (const std::string& complaint : complaints) TellSysop(std::string(SharedSettingsName) + " " + complaint);
  complaints.clear();
  ApplyNamedSettings(bytes, 6, options, complaints);
  for (const std::string& complaint : complaints) TellSysop(fileName + " " + complaint);
  ChessOptions = options;
  // A league that cannot run says so once; the door runs without it.
  bool usable = false;
  const std::string league = LeagueUnusable(ChessOptions.League, usable);
  if (!league.empty()) TellSysop(fileName + " " + league);
  League = ChessOptions.League;
  LeagueActive = usable;
}

// What stands where the settings file should be, when it is not a file.
std::string KindOfEntry(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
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

// Opens the settings file for reading without waiting on whatever stands in
// its place. Links are followed: the file is only read, and boards' setups
// link one node's file to another's. Anything but a regular file, and a file
// that cannot be opened, ends the run with ExitSettingsFile.
static int OpenSettingsFile(const std::string& fileName) {
  int fd = open(FindFileAnyCase(fileName).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  std::string why = std::strerror(errno);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) != 0) why = std::strerror(errno);
  else if (fd >= 0 && !S_ISREG(st.st_mode)) why = KindOfEntry(st.st_mode) + ", not a file";
  else if (fd >= 0) return fd;
  if (fd >= 0) close(fd);
  TellSysop("cannot open the settings file " + PathForSysop(fileName) + ": " + why);
  StopProgram(ExitSettingsFile);
}

void ReadChessCfg(const std::string& fileName) {
  int fd = OpenSettingsFile(fileName);
  std::string bytes = ReadAllBytes(fd, fileName);
  ChessCfgValues values;
  bool ok = ParseChessCfg(bytes, values);
  if (!ok) {
    close(fd);
    RaiseRunTimeError(106, PathForSysop(fileName) + ": line 5, the sysop level, is not a number");
  }
  ChessConfig.BoardTitle = values.BoardTitle;
  ChessConfig.NodeChar = values.NodeChar;
  ChessConfig.DropFilePath = values.DropFilePath;
  ChessConfig.SysopLevel = values.SysopLevel;
  ChessConfig.SysopLevelSet = values.SysopLevelSet;
  SkipFossilRelease = values.SkipFossilRelease;
  ReadNamedSettings(bytes, fileName, fd);
  close(fd);
}
