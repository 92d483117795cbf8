// Reading a DOOR32.SYS drop file, the one socket-era boards write for native
// doors: besides the caller it says how he is connected and which handle the
// door is to use, so the board need not spell the channel out.
#pragma once
#include <cstdint>
#include <string>

#include "platform/port.h"

// The name is DOOR32.SYS in any letter case (a directory before it is ignored).
bool IsDoor32Name(const std::string& path);

// Line 2 as the door reads it: a handle number, or one of these.
constexpr int Door32NoHandle = -1;   // "-1": the board hands over no handle
constexpr int Door32BadHandle = -2;  // anything else that is no handle number

// The lines of a DOOR32.SYS file as the door uses them. Line 5, the user's
// record number on the board, is not kept: the door knows players by name.
struct Door32Info {
  int CommType = -1;            // line 1: 0 local, 1 serial, 2 telnet; -1 anything else
  std::string CommTypeText;     // line 1 as written
  int Handle = Door32BadHandle; // line 2: the comm or socket handle
  std::string HandleText;       // line 2 as written
  std::string BaudText;         // line 3
  std::string BbsId;            // line 4: the board's name or software
  std::string RealName;         // line 6
  std::string Alias;            // line 7: the user name (handle)
  uint16_t SecurityLevel = 0;   // line 8
  int16_t TimeLeft = 0;         // line 9, minutes
  uint8_t GraphicsMode = 1;     // line 10: 0 ASCII is plain; ANSI, AVATAR, RIP, MaxGraphics are ANSI
  int Node = 0;                 // line 11: 1-65535, 0 when it is not such a number
};

// Reads the lines of a DOOR32.SYS file's bytes, split and trimmed as every
// drop file's are; missing or damaged lines give the values above.
Door32Info ParseDoor32(const std::string& bytes);

// Fills the caller, line and board fields of SessionInfo. The caller plays
// under his user name, or under his real name with realName; the node goes to
// the status bar unless nodeSet (TK_NODE was given). A channel the sysop named
// (ioSet) makes the caller remote whatever the comm type says: a board may
// write any type for a door it serves on that channel (Synchronet writes 0,
// local, for every program on standard input/output).
void ApplyDoor32(const Door32Info& info, bool realName, bool nodeSet, bool ioSet);

// The channel the file hands over when the sysop named none. Comm type 0 is
// the local console; type 2 with a stream socket this process holds is that
// socket (telnet decoding on unless telnetSet), with handle -1 (ENiGMA½) or one
// of the standard streams the caller is on standard input/output; type 1 with
// a terminal this process holds is that serial line. Anything else (a handle
// that is a file or a pipe, one the board never handed over, no handle number
// at all, a type the door does not know) cannot be the caller's channel:
// false, with what is wrong in refusal, and channel as it was.
bool Door32Channel(const Door32Info& info, bool telnetSet, ChannelSettings& channel, std::string& refusal);

// Everything for one DOOR32.SYS file at path: SessionInfo, and the channel
// unless TK_IO was given. A file that names no caller and is damaged besides
// is refused (ExitDropFileDamaged), as is a channel it names that the door
// cannot use (ExitChannelUnusable), each with a line for the sysop.
void ReadDoor32(const std::string& bytes, const std::string& path);
