#include "door/bbs/droplines.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/bbs/session.h"
#include "door/bbs/startup.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/stop.h"

namespace {

constexpr size_t DropFileLineCount = 12;
constexpr size_t MaxLineLength = 255;
// A real drop file is a few hundred bytes; reading stops here so that a
// misconfigured path (a huge file) cannot exhaust memory.
constexpr size_t MaxDropFileBytes = 1 << 20;

// The raw lines (uncut, at most count of them), split at CR LF, LF or CR.
std::vector<std::string> RawLines(const std::string& bytes, size_t count) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (lines.size() < count && at < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    at = end;
    if (at < bytes.size()) {
      if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') at += 2;
      else at += 1;
    }
  }
  return lines;
}

// What stands where the drop file should be, in words.
std::string KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

std::vector<std::string> DropFileLines(const std::string& bytes) {
  std::vector<std::string> lines = RawLines(bytes, DropFileLineCount);
  lines.resize(DropFileLineCount);
  for (std::string& line : lines) line = DropFileText(line.substr(0, MaxLineLength));
  return lines;
}

std::string DropFileText(const std::string& line) {
  return TrimLeft(TrimRight(WithoutControlBytes(line)));
}

int32_t DropFileNumber(const std::string& line) {
  size_t at = line.find_first_not_of(' ');
  if (at == std::string::npos) return 0;
  bool negative = false;
  if (line[at] == '+' || line[at] == '-') {
    negative = line[at] == '-';
    ++at;
  }
  if (at >= line.size()) return 0;
  constexpr int64_t Limit = static_cast<int64_t>(INT32_MAX) + 1;
  int64_t value = 0;
  for (; at < line.size(); ++at) {
    char c = line[at];
    if (c < '0' || c > '9') return 0;
    value = std::min(value * 10 + (c - '0'), Limit);  // more digits cannot bring it back
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

uint16_t SecurityLevelInRange(int32_t level) {
  return static_cast<uint16_t>(std::clamp<int32_t>(level, 0, 65535));
}

int16_t MinutesInRange(int32_t minutes) {
  return static_cast<int16_t>(std::clamp<int32_t>(minutes, 0, 32767));
}

std::string ReadDropFileBytes(const std::string& path) {
  // O_NONBLOCK: opening a FIFO or a modem line must not wait for its other end.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) RaiseFileError(errno, PathForSysop(path));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    RaiseFileError(err, PathForSysop(path));
  }
  // As a data file in its place would be: access denied, naming what it is.
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    RaiseRunTimeError(DosErrorFromErrno(S_ISDIR(st.st_mode) ? EISDIR : ENODEV),
                      PathForSysop(path) + ": " + KindOfFile(st.st_mode) + ", not a regular file");
  }
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < MaxDropFileBytes) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      RaiseFileError(err, PathForSysop(path));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return bytes;
}

std::string DropFileDamage(const std::string& bytes, size_t nameLine) {
  if (bytes.empty()) return "it is empty";
  if (bytes.find('\0') != std::string::npos) return "it holds NUL bytes, so it is no text file";
  std::vector<std::string> lines = RawLines(bytes, DropFileLineCount);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].size() > MaxLineLength)
      return "its line " + std::to_string(i + 1) + " is longer than a drop-file line can be (" +
             std::to_string(MaxLineLength) + " characters)";
  if (lines.size() < nameLine)
    return "it ends after line " + std::to_string(lines.size()) + ", before the caller's name on line " +
           std::to_string(nameLine);
  return std::string();
}

void RefuseDropFile(const std::string& path, const std::string& why) {
  TellSysop("the drop file " + PathForSysop(path) + " " + why);
  StopProgram(ExitDropFileDamaged);
}
