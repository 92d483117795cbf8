#include "door/bbs/door32.h"

#include <climits>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "door/bbs/dropfile.h"
#include "door/bbs/session.h"
#include "door/bbs/settings.h"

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

}  // namespace

bool IsDoor32Name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return UpperCase(name) == "DOOR32.SYS";
}

Door32Info ParseDoor32(const std::string& bytes) {
  std::vector<std::string> line = DropFileLines(bytes);
  Door32Info info;
  info.CommType = WholeNumber(line[0], 2);
  info.Handle = WholeNumber(line[1], INT_MAX);
  info.BaudText = Cut(line[2], 35);
  info.BbsId = line[3];
  info.RealName = line[5];
  info.Alias = line[6];
  info.SecurityLevel = SecurityLevel(line[7]);
  info.TimeLeft = Minutes(line[8]);
  info.GraphicsMode = line[9] == "0" ? 0 : 1;
  int node = WholeNumber(line[10], 99);
  info.Node = node > 0 ? node : 0;
  return info;
}

void ApplyDoor32(const Door32Info& info, bool realName, bool nodeSet) {
  SessionInfo.BbsName = UpperCase(info.BbsId);
  // A damaged comm type leaves the line as the door start-up set it, as a
  // DORINFO1.DEF port line without a port does.
  if (info.CommType == 0) {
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
    SessionInfo.NodeText = std::to_string(info.Node);
    SessionInfo.LineText = (info.Node < 10 ? "0" : "") + SessionInfo.NodeText;
  }
}

bool Door32Channel(const Door32Info& info, bool telnetSet, ChannelSettings& channel) {
  if (info.Handle < 0) return false;
  if (info.CommType == 2 && HoldsStreamSocket(info.Handle)) {
    channel.Kind = ChannelKind::Socket;
    channel.SocketFd = info.Handle;
    // Comm type 2 is a telnet connection: the board hands over the caller's
    // raw stream, so its commands must be taken out unless the sysop says otherwise.
    if (!telnetSet) channel.Telnet = true;
    return true;
  }
  if (info.CommType == 1 && isatty(info.Handle)) {
    // The serial layer opens a device by name; the inherited line is this one.
    channel.Kind = ChannelKind::Serial;
    channel.Device = "/dev/fd/" + std::to_string(info.Handle);
    return true;
  }
  return false;
}

void ReadDoor32(const std::string& bytes) {
  Door32Info info = ParseDoor32(bytes);
  ApplyDoor32(info, DoorSettings.RealName, DoorSettings.NodeSet);
  if (!DoorSettings.IoSet) Door32Channel(info, DoorSettings.TelnetSet, PortSettings);
}
