/*
 * Turns the TK_* environment values into DoorSettings and PortSettings. ReadDoorSettings collects
 * the raw pointers, ParseDoorSettings checks them, and the pace is applied once all have passed.
 * Parsing fills local copies and stops at the first bad value, so a failure leaves both records as
 * they were.
 */
#include "door/bbs/settings.h"

#include <cstdlib>

#include "door/bbs/session.h"
#include "platform/clock.h"

DoorSettingsRecord DoorSettings;

// A whole number written with digits only, within low..high; a sysop's typo
// must not turn into some other number, so nothing else is accepted.
static bool ParseRange(const std::string& text, int low, int high, int& out) {
  // Six digits keep value at 999999 or below, so the sum cannot overflow a 32-bit int. Leading
  // zeros count towards the six: "0000001" is refused.
  if (text.empty() || text.size() > 6) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return false;
  out = value;
  return true;
}

// An unset variable and an empty one both mean the default.
static bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

// The drop file's name is a name inside the configured directory, never a path.
static bool ValidDropFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

bool ParseDoorSettings(const DoorSettingValues& values, DoorSettingsRecord& out,
                       ChannelSettings& channel, std::string& error) {
  DoorSettingsRecord result;
  // Starts from the channel's current settings, so whatever the channel parser leaves alone keeps
  // its value.
  ChannelSettings parsedChannel = channel;
  std::string channelError;
  if (!ParseChannelSettings(values.Io, values.Telnet, values.Charset, parsedChannel, channelError)) {
    error = channelError.empty() ? "bad TK_IO, TK_TELNET or TK_CHARSET value" : channelError;
    return false;
  }
  if (IsSet(values.DropFile)) {
    if (!ValidDropFileName(values.DropFile)) {
      error = std::string("TK_DROPFILE must be a file name without a directory, not \"") +
              values.DropFile + "\"";
      return false;
    }
    result.DropFileName = values.DropFile;
  }
  if (IsSet(values.Node)) {
    if (!ParseRange(values.Node, 1, MaxNode, result.Node)) {
      error = std::string("TK_NODE must be a node number from 1 to ") + std::to_string(MaxNode) + ", not \"" +
              values.Node + "\"";
      return false;
    }
  }
  if (IsSet(values.Pace)) {
    if (!ParseRange(values.Pace, 0, 1000, result.PacePercent)) {
      error = std::string("TK_PACE must be a percentage from 0 to 1000, not \"") + values.Pace + "\"";
      return false;
    }
  }
  if (IsSet(values.Name)) {
    // Folding the case first accepts "real" as well as "REAL", while the error quotes the value as
    // it was typed.
    std::string name = UpperCase(values.Name);
    if (name != "HANDLE" && name != "REAL") {
      error = std::string("TK_NAME must be HANDLE or REAL, not \"") + values.Name + "\"";
      return false;
    }
    result.RealName = name == "REAL";
  }
  if (IsSet(values.UserName)) result.UserName = values.UserName;
  // These record that a value was given, not that it differs from the default: TK_NODE=1 sets
  // NodeSet, an empty TK_NODE does not.
  result.IoSet = IsSet(values.Io);
  result.TelnetSet = IsSet(values.Telnet);
  result.NodeSet = IsSet(values.Node);
  // Derived once the node is settled, so the texts match it even when the default stands: node 7
  // gives "7" and "07", node 100 gives "100" for both.
  result.NodeText = NodeNumberText(result.Node);
  result.LineText = LineNumberText(result.Node);
  out = result;
  channel = parsedChannel;
  return true;
}

std::string NodeNumberText(int node) { return std::to_string(node); }

std::string LineNumberText(int node) { return (node < 10 ? "0" : "") + std::to_string(node); }

bool ReadDoorSettings(std::string& error) {
  DoorSettingValues values;
  // getenv's pointers can be invalidated by a later change to the environment, so they are parsed
  // within this call and not kept.
  values.Io = std::getenv("TK_IO");
  values.Telnet = std::getenv("TK_TELNET");
  values.Charset = std::getenv("TK_CHARSET");
  values.DropFile = std::getenv("TK_DROPFILE");
  values.Node = std::getenv("TK_NODE");
  values.Pace = std::getenv("TK_PACE");
  values.Name = std::getenv("TK_NAME");
  values.UserName = std::getenv("TK_USERNAME");
  if (!ParseDoorSettings(values, DoorSettings, PortSettings, error)) return false;
  SetPacePercent(DoorSettings.PacePercent);
  return true;
}
