#include "door/bbs/dropfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/bbs/door32.h"
#include "door/bbs/session.h"
#include "door/bbs/settings.h"
#include "door/bbs/startup.h"
#include "door/term/output.h"
#include "door/term/status.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/stop.h"

namespace {

constexpr size_t DropFileLineCount = 12;
constexpr size_t MaxLineLength = 255;
// A real drop file is a few hundred bytes; reading stops here so that a
// misconfigured path (a device, a huge file) cannot exhaust memory.
constexpr size_t MaxDropFileBytes = 1 << 20;

// "First Last", or just "First" when the last name is empty.
std::string FullName(const std::string& first, const std::string& last) {
  std::string joined = last.empty() ? first : first + " " + last;
  return Cut(ProperName(joined), 35);
}

// Opens the drop file for reading; a failure is a run-time error.
int OpenDropFile(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseFileError(errno, PathForSysop(name));
  return fd;
}

// The whole file (up to the cap), closed afterwards; a failed read is a run-time error.
std::string ReadDropFileBytes(int fd, const std::string& name) {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < MaxDropFileBytes) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      RaiseFileError(err, PathForSysop(name));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return bytes;
}

// Spaces around a path removed; unlike the text helpers, never cut to 255.
std::string TrimPath(const std::string& path) {
  size_t first = path.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return path.substr(first, path.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<std::string> DropFileLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (lines.size() < DropFileLineCount && at < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, std::min(end - at, MaxLineLength)));
    at = end;
    if (at < bytes.size()) {
      if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') at += 2;
      else at += 1;
    }
  }
  lines.resize(DropFileLineCount);
  for (std::string& line : lines) line = DropFileText(line);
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

// The port line names COM0 to COM4 anywhere in it; the texts are tried in that
// order and the first one found decides, so "COM12" counts as COM1.
static void ApplyPortLine(const std::string& line) {
  for (int n = 0; n <= 4; ++n) {
    if (line.find("COM" + std::to_string(n)) == std::string::npos) continue;
    if (n == 0) {
      SessionInfo.LocalMode = true;
    } else {
      SessionInfo.LocalMode = false;
      SessionInfo.ComPort = static_cast<uint8_t>(n - 1);
    }
    return;
  }
}

void ApplyDropFile(const std::string& bytes) {
  std::vector<std::string> line = DropFileLines(bytes);
  SessionInfo.BbsName = UpperCase(line[0]);
  SessionInfo.SysopName = FullName(line[1], line[2]);
  ApplyPortLine(line[3]);
  SessionInfo.BaudText = Cut(line[4], 35);
  SessionInfo.UserName = FullName(line[6], line[7]);
  SessionInfo.UserLocation = line[8];
  SessionInfo.GraphicsMode = line[9] == "0" ? 0 : 1;
  SessionInfo.SecurityLevel = SecurityLevelInRange(DropFileNumber(line[10]));
  SessionInfo.TimeLeft = MinutesInRange(DropFileNumber(line[11]));
}

void ApplyBoardUserName(const std::string& name) {
  std::string trimmed = DropFileText(name);
  if (!trimmed.empty()) SessionInfo.UserName = FullName(trimmed, "");
}

void GetDorinfo(const std::string& directory) {
  std::string fileName = DoorSettings.DropFileName;
  std::string trimmed = TrimPath(directory);
  if (!trimmed.empty()) fileName = NormaliseDirectory(trimmed) + fileName;
  DebugLog("Searching For " + fileName);
  std::string found = FindFileAnyCase(fileName);
  if (!FileExists(found)) {
    int err = errno;
    DebugLog("Could not find " + fileName);
    TellSysop("cannot find the drop file " + PathForSysop(fileName) + ": " + std::strerror(err));
    StopProgram(4);
  }
  int fd = OpenDropFile(found);
  DebugLog("Reading Dorinfo");
  std::string bytes = ReadDropFileBytes(fd, found);
  if (IsDoor32Name(found))
    ReadDoor32(bytes);
  else
    ApplyDropFile(bytes);
  ApplyBoardUserName(DoorSettings.UserName);
  DebugLog("Assigning Online Message Name for RA 1.xx");
  DebugLog("Message name = ");
  DebugLog("GetDorinfo completed successfully!");
  BuildStatusPages();
}

// Why the last directory check failed, for the sysop's log line.
static int directoryError = 0;

// Proves the directory can be entered without changing the process's current
// directory, which must be the same afterwards anyway.
static bool CanEnterDirectory(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    directoryError = errno;
    return false;
  }
  directoryError = ENOTDIR;
  if (!S_ISDIR(info.st_mode)) return false;
  if (access(path.c_str(), X_OK) == 0) return true;
  directoryError = errno;
  return false;
}

std::string NormaliseDirectory(const std::string& directory) {
  std::string path = directory;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  path = TrimPath(path);
  if (!path.empty() && path.back() == '/') path.pop_back();
  // An empty text is what a lone "/" leaves: the root, accepted as it is.
  if (!path.empty() && !CanEnterDirectory(path)) DirectoryChangeError(path);
  return path + "/";
}

void DirectoryChangeError(const std::string& directory) {
  TellSysop("cannot enter the drop-file directory " + PathForSysop(directory) + ": " +
            std::strerror(directoryError ? directoryError : ENOENT));
  DoorWriteLn(0, 15, 0, "A Directory Change error has occured trying to locate");
  DoorWriteLn(0, 10, 0, directory);
  StopProgram(6);
}
