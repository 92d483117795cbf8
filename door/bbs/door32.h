// Reading a DOOR32.SYS drop file, the one socket-era boards write for native
// doors: besides the caller it says how he is connected and which handle the
// door is to use, so the board need not spell the channel out.
#pragma once
#include <cstdint>
#include <string>

#include "platform/port.h"

// The name is DOOR32.SYS in any letter case (a directory before it is ignored).
bool IsDoor32Name(const std::string& path);

// The lines of a DOOR32.SYS file as the door uses them. Line 5, the user's
// record number on the board, is not kept: the door knows players by name.
struct Door32Info {
  int CommType = -1;            // line 1: 0 local, 1 serial, 2 telnet; -1 anything else
  int Handle = -1;              // line 2: the comm or socket handle; -1 when not a handle
  std::string BaudText;         // line 3
  std::string BbsId;            // line 4: the board's name or software
  std::string RealName;         // line 6
  std::string Alias;            // line 7: the user name (handle)
  uint16_t SecurityLevel = 0;   // line 8
  int16_t TimeLeft = 0;         // line 9, minutes
  uint8_t GraphicsMode = 1;     // line 10: 0 ASCII is plain; ANSI, AVATAR, RIP, MaxGraphics are ANSI
  int Node = 0;                 // line 11: 1-99, 0 when it is not such a number
};

// Reads the lines of a DOOR32.SYS file's bytes, split and trimmed as every
// drop file's are; missing or damaged lines give the values above.
Door32Info ParseDoor32(const std::string& bytes);

// Fills the caller, line and board fields of SessionInfo. The caller plays
// under his user name, or under his real name with realName; the node goes to
// the status bar unless nodeSet (TK_NODE was given).
void ApplyDoor32(const Door32Info& info, bool realName, bool nodeSet);

// The channel the file hands over: comm type 2 with a stream socket this
// process holds is that socket (telnet decoding on unless telnetSet), comm
// type 1 with a terminal it holds is that serial line. Anything else, a local
// caller and a handle the process does not hold included (a board that runs
// its doors on standard input/output writes its own socket's number, or -1),
// leaves channel as it is. True when the channel was changed.
bool Door32Channel(const Door32Info& info, bool telnetSet, ChannelSettings& channel);

// Everything for one DOOR32.SYS file: SessionInfo, and the channel unless
// TK_IO was given, from the door kit's settings.
void ReadDoor32(const std::string& bytes);
