#include "door/bbs/door32.h"

#include <climits>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "door/bbs/droplines.h"
#include "door/bbs/session.h"
#include "door/bbs/settings.h"
#include "door/bbs/startup.h"
#include "platform/stop.h"

namespace {

// Digits only, within 0..high; -1 for anything else (a sign, a blank, text).
int WholeNumber(const std::string& text, int high) {
  if (text.empty() || text.size() > 10) return -1;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value > high ? -1 : static_cast<int>(value);
}

int HandleNumber(const std::string& text) {
  if (text == "-1") return Door32NoHandle;
  int n = WholeNumber(text, INT_MAX);
  return n < 0 ? Door32BadHandle : n;
}

// The caller's name as the door keeps it: capitalised and cut as the names
// of DORINFO1.DEF are, so that one caller is one player whichever file a
// board writes.
std::string CallerName(const std::string& line) { return Cut(ProperName(line), 35); }

// The numbers are those of DORINFO1.DEF: the same reading, the same ranges.
uint16_t SecurityLevel(const std::string& line) { return SecurityLevelInRange(DropFileNumber(line)); }
int16_t Minutes(const std::string& line) { return MinutesInRange(DropFileNumber(line)); }

// The fd is open in this process and is a stream socket.
bool HoldsStreamSocket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

// What the handle of line 2 is in this process, in words, for the sysop.
std::string WhatTheHandleIs(const Door32Info& info) {
  if (info.Handle == Door32NoHandle) return "is -1, no handle at all";
  if (info.Handle == Door32BadHandle) {
    if (info.HandleText.empty()) return "is missing";
    return "is \"" + info.HandleText + "\", which is no handle number";
  }
  struct stat st {};
  if (fcntl(info.Handle, F_GETFD) < 0 || fstat(info.Handle, &st) != 0)
    return "is not open in this process: the board did not hand it over";
  if (S_ISREG(st.st_mode)) return "is a file";
  if (S_ISFIFO(st.st_mode)) return "is a pipe";
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (S_ISSOCK(st.st_mode)) return HoldsStreamSocket(info.Handle) ? "is a socket" : "is not a stream socket";
  if (isatty(info.Handle)) return "is a terminal";
  return "is a device";
}

std::string HandleRefusal(const Door32Info& info, const char* wanted) {
  std::string named = info.Handle >= 0 ? "comm handle " + std::to_string(info.Handle) : "the comm handle";
  return "line 2, " + named + ", " + WhatTheHandleIs(info) + ", not " + wanted +
         " (set TK_IO when the board serves the door on standard input and output)";
}

}  // namespace

bool IsDoor32Name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return UpperCase(name) == "DOOR32.SYS";
}

Door32Info ParseDoor32(const std::string& bytes) {
  std::vector<std::string> line = DropFileLines(bytes);
  Door32Info info;
  info.CommTypeText = line[0];
  info.CommType = WholeNumber(line[0], 2);
  info.HandleText = line[1];
  info.Handle = HandleNumber(line[1]);
  info.BaudText = Cut(line[2], 35);
  info.BbsId = line[3];
  info.RealName = line[5];
  info.Alias = line[6];
  info.SecurityLevel = SecurityLevel(line[7]);
  info.TimeLeft = Minutes(line[8]);
  info.GraphicsMode = line[9] == "0" ? 0 : 1;
  int node = WholeNumber(line[10], 65535);
  info.Node = node > 0 ? node : 0;
  return info;
}

void ApplyDoor32(const Door32Info& info, bool realName, bool nodeSet, bool ioSet) {
  SessionInfo.BbsName = UpperCase(info.BbsId);
  if (ioSet) {
    SessionInfo.LocalMode = false;
    SessionInfo.ComPort = 0;
  } else if (info.CommType == 0) {
    SessionInfo.LocalMode = true;
  } else if (info.CommType > 0) {
    SessionInfo.LocalMode = false;
    SessionInfo.ComPort = 0;
  }
  SessionInfo.BaudText = info.BaudText;
  SessionInfo.UserName = CallerName(realName ? info.RealName : info.Alias);
  SessionInfo.GraphicsMode = info.GraphicsMode;
  SessionInfo.SecurityLevel = info.SecurityLevel;
  SessionInfo.TimeLeft = info.TimeLeft;
  if (!nodeSet && info.Node > 0) {
    SessionInfo.NodeText = NodeNumberText(info.Node);
    SessionInfo.LineText = LineNumberText(info.Node);
  }
}

bool Door32Channel(const Door32Info& info, bool telnetSet, ChannelSettings& channel, std::string& refusal) {
  refusal.clear();
  if (info.CommType == 0) return true;
  if (info.CommType == 2) {
    if (info.Handle >= 0 && HoldsStreamSocket(info.Handle)) {
      channel.Kind = ChannelKind::Socket;
      channel.SocketFd = info.Handle;
      // Comm type 2 is a telnet connection: the board hands over the caller's
      // raw stream, so its commands must be taken out unless the sysop says otherwise.
      if (!telnetSet) channel.Telnet = true;
      return true;
    }
    // No handle, or the board's own standard streams: the caller is there.
    if (info.Handle == Door32NoHandle || (info.Handle >= 0 && info.Handle <= 2)) return true;
    refusal = HandleRefusal(info, "the caller's socket");
    return false;
  }
  if (info.CommType == 1) {
    if (info.Handle >= 0 && isatty(info.Handle)) {
      // The serial layer opens a device by name; the inherited line is this one.
      channel.Kind = ChannelKind::Serial;
      channel.Device = "/dev/fd/" + std::to_string(info.Handle);
      return true;
    }
    refusal = HandleRefusal(info, "the caller's serial line");
    return false;
  }
  refusal = "line 1, the comm type, is \"" + info.CommTypeText +
            "\", none of 0 (local), 1 (serial) and 2 (telnet)";
  return false;
}

void ReadDoor32(const std::string& bytes, const std::string& path) {
  Door32Info info = ParseDoor32(bytes);
  const bool realName = DoorSettings.RealName;
  if ((realName ? info.RealName : info.Alias).empty()) {
    std::string damage = DropFileDamage(bytes, realName ? 6 : 7);
    if (!damage.empty()) RefuseDropFile(path, "names no caller: " + damage);
  }
  ApplyDoor32(info, realName, DoorSettings.NodeSet, DoorSettings.IoSet);
  if (DoorSettings.IoSet) return;
  std::string refusal;
  if (!Door32Channel(info, DoorSettings.TelnetSet, PortSettings, refusal)) {
    TellSysop("the drop file " + PathForSysop(path) + " names no channel the door can use: " + refusal);
    StopProgram(ExitChannelUnusable);
  }
}
