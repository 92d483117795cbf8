// The door kit's settings from the environment (TK_IO, TK_TELNET, TK_CHARSET,
// TK_DROPFILE, TK_NODE, TK_PACE, TK_NAME, TK_USERNAME), read and checked once
// at start-up.
#pragma once
#include <string>

#include "platform/port.h"

struct DoorSettingsRecord {
  std::string DropFileName = "dorinfo1.def";  // TK_DROPFILE
  int Node = 1;                               // TK_NODE, 1-MaxNode
  int PacePercent = 100;                      // TK_PACE, 0-1000
  std::string NodeText = "1";                 // the node number as written
  std::string LineText = "01";                // the node number in two digits
  // Which settings were given: a drop file that names the channel or the node
  // (DOOR32.SYS) fills in only what the sysop left unset.
  bool IoSet = false;
  bool TelnetSet = false;
  bool NodeSet = false;
  bool RealName = false;   // TK_NAME=REAL: a DOOR32.SYS caller plays under his real name
  std::string UserName;    // TK_USERNAME: the board's own user name, replacing the drop file's
};

extern DoorSettingsRecord DoorSettings;

// The highest node number: boards that number every connection (ENiGMA½)
// pass 99 within a busy day.
constexpr int MaxNode = 65535;
// The node as NodeText shows it ("7", "100") and as LineText does, two
// digits at least ("07", "100").
std::string NodeNumberText(int node);
std::string LineNumberText(int node);

// The raw values of the settings, as the environment holds them (nullptr: not set).
struct DoorSettingValues {
  const char* Io = nullptr;
  const char* Telnet = nullptr;
  const char* Charset = nullptr;
  const char* DropFile = nullptr;
  const char* Node = nullptr;
  const char* Pace = nullptr;
  const char* Name = nullptr;
  const char* UserName = nullptr;
};

// Checks every value; on success fills out and channel, otherwise false with a
// one-line reason naming the variable.
bool ParseDoorSettings(const DoorSettingValues& values, DoorSettingsRecord& out,
                       ChannelSettings& channel, std::string& error);

// Reads the settings from the environment into DoorSettings and PortSettings and
// applies the pace; false with the reason for the sysop when a value is bad.
bool ReadDoorSettings(std::string& error);
