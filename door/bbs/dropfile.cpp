#include "door/bbs/dropfile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "door/bbs/door32.h"
#include "door/bbs/session.h"
#include "door/bbs/settings.h"
#include "door/bbs/startup.h"
#include "door/term/output.h"
#include "door/term/status.h"
#include "platform/files.h"
#include "platform/stop.h"
#include "platform/sysoplog.h"

namespace {

// "First Last", or just "First" when the last name is empty.
std::string FullName(const std::string& first, const std::string& last) {
  std::string joined = last.empty() ? first : first + " " + last;
  return Cut(ProperName(joined), 35);
}

// Spaces around a path removed; unlike the text helpers, never cut to 255.
std::string TrimPath(const std::string& path) {
  size_t first = path.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return path.substr(first, path.find_last_not_of(' ') - first + 1);
}

// A DORINFO1.DEF whose name lines say nothing names no caller; when the file
// is damaged besides, it is refused as no drop file (an intact file with an
// empty name is the caller's poor name, refused by the name check).
void RefuseDamagedDorinfo(const std::string& path, const std::string& bytes) {
  std::vector<std::string> line = DropFileLines(bytes);
  if (!line[6].empty() || !line[7].empty()) return;
  std::string damage = DropFileDamage(bytes, 7);
  if (!damage.empty()) RefuseDropFile(path, "names no caller: " + damage);
}

// A drop file that puts the caller at the sysop's console when the door has
// no terminal (a board that gave its drop file a port line without a port,
// or comm type 0) leaves nobody to play: the run ends as soon as the empty
// keyboard is read. The sysop is told which line said so.
void WarnOfLocalCallerWithoutTerminal(const std::string& path, const std::string& bytes, bool door32) {
  if (isatty(0) || isatty(1)) return;
  std::vector<std::string> line = DropFileLines(bytes);
  std::string said = door32 ? "line 1, the comm type, is \"" + line[0] + "\"" : "line 4 is \"" + line[3] + "\"";
  TellSysop("the drop file " + PathForSysop(path) + " gives a caller at the sysop's console (" + said +
            "), but the door has no terminal: standard input and output are none");
}

}  // namespace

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
  struct stat target {};
  // A link to nothing is as good as no drop file at all.
  if (!FileExists(found) || (stat(found.c_str(), &target) != 0 && errno == ENOENT)) {
    int err = ENOENT;
    DebugLog("Could not find " + fileName);
    TellSysop("cannot find the drop file " + PathForSysop(fileName) + ": " + std::strerror(err));
    StopProgram(4);
  }
  DebugLog("Reading Dorinfo");
  std::string bytes = ReadDropFileBytes(found);
  const bool door32 = IsDoor32Name(found);
  if (door32) {
    ReadDoor32(bytes, found);
  } else {
    RefuseDamagedDorinfo(found, bytes);
    ApplyDropFile(bytes);
  }
  if (SessionInfo.LocalMode) WarnOfLocalCallerWithoutTerminal(found, bytes, door32);
  ApplyBoardUserName(DoorSettings.UserName);
  SysopLogTag = "node " + SessionInfo.NodeText;  // DOOR32.SYS may have named it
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
