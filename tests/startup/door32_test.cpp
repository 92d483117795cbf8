// Reading DOOR32.SYS: every line into the session, the channel it hands over,
// the name settings, and the board's own user name replacing a poor one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "door/bbs/door32.h"
#include "door/bbs/dropfile.h"
#include "door/bbs/session.h"
#include "door/bbs/settings.h"
#include "door/bbs/startup.h"
#include "tests/support/door_test.h"

namespace {

// Eleven lines joined by the given line end.
std::string Door32Text(const std::vector<std::string>& lines, const std::string& eol = "\r\n") {
  // The line end follows the last line as well, so an empty last entry still makes a line of its
  // own: {"2", ""} becomes "2\r\n\r\n". Passing "\n" or "\r" gives the same lines in another
  // board's style.
  std::string text;
  for (const std::string& line : lines) text += line + eol;
  return text;
}

std::vector<std::string> Door32Lines(const std::string& comm, const std::string& handle,
                                     const std::string& emulation = "1",
                                     const std::string& real = "Bob Stone",
                                     const std::string& alias = "bstone") {
  return {comm, handle, "115200", "Vertrauen BBS", "12", real, alias, "100", "546", emulation, "3"};
}

// A pair of connected stream sockets, closed when the test ends.
struct SocketPair {
  // Both start at -1 so that the destructor has nothing to close if socketpair fails.
  int Fd[2] = {-1, -1};
  // This is EXPECT and not ASSERT because a fatal assertion returns from its function, which a
  // constructor does not allow.
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, Fd), 0); }
  ~SocketPair() {
    for (int fd : Fd)
      if (fd >= 0) close(fd);
  }
};

// The door start-up's defaults for the fields the reader fills.
void ResetSession() {
  // The whole record is replaced first, so texts the file lacks, such as the sysop name and
  // location, are empty. The values set after it are ones a test can tell from what a file gives:
  // a file without minutes must turn the 5 into 0, and a file without a usable node must leave "1"
  // and "01" standing.
  SessionInfo = SessionRecord{};
  SessionInfo.LocalMode = true;
  SessionInfo.ComPort = 0;
  SessionInfo.TimeLeft = 5;
  SessionInfo.NodeText = "1";
  SessionInfo.LineText = "01";
}

}  // namespace

// What counts is the part after the last slash, compared whole. "/bbs/door32.sys/x" therefore
// fails because its last part is "x", and a prefix or a further extension fails as well.
TEST(IsDoor32Name, OnlyTheFileNameInAnyLetterCase) {
  struct {
    const char* Path;
    bool Is;
  } cases[] = {
      {"door32.sys", true},          {"DOOR32.SYS", true},     {"/bbs/node1/Door32.Sys", true},
      {"./DOOR32.SYS", true},        {"door32.sys.bak", false}, {"dorinfo1.def", false},
      {"/bbs/door32.sys/x", false},  {"xdoor32.sys", false},    {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDoor32Name(c.Path), c.Is) << c.Path;
}

// Checks the parser alone, from bytes to record, with no session or channel involved. The rows
// cover the three line ends, each emulation number, blanks, missing lines, and numbers that are
// damaged or too large.
TEST(ParseDoor32, ReadsEachLineOfTheFormat) {
  struct {
    const char* Name;
    std::string Bytes;
    // Comm is -1 for a type other than 0, 1 or 2, trailing text included ("2 telnet"). Handle has
    // two failing values that must stay apart: -1 is what a board writes when it has no handle,
    // while Door32BadHandle marks text that is missing, signed like "+5", or out of range.
    int Comm, Handle;
    const char* Baud;
    const char* Bbs;
    const char* Real;
    const char* Alias;
    // Security and minutes stop at the ends of their types and do not wrap: "65537" gives 65535
    // here, not 1, and "65535" minutes gives 32767, not -1. Text that is no number gives 0.
    uint16_t Security;
    int16_t Minutes;
    // Graphics is 0 for exactly "0" after trimming. Anything else gives 1, including "00", a
    // missing line and the higher emulations 2 to 4.
    uint8_t Graphics;
    // Node 0 stands for no usable number: the line is missing, holds "0", or is past the limit, as
    // "65536" is.
    int Node;
  } cases[] = {
      {"telnet", Door32Text(Door32Lines("2", "5")), 2, 5, "115200", "Vertrauen BBS", "Bob Stone",
       "bstone", 100, 546, 1, 3},
      {"serial, LF ends", Door32Text(Door32Lines("1", "4"), "\n"), 1, 4, "115200", "Vertrauen BBS",
       "Bob Stone", "bstone", 100, 546, 1, 3},
      {"local, CR ends", Door32Text(Door32Lines("0", "0"), "\r"), 0, 0, "115200", "Vertrauen BBS",
       "Bob Stone", "bstone", 100, 546, 1, 3},
      {"ascii", Door32Text(Door32Lines("2", "5", "0")), 2, 5, "115200", "Vertrauen BBS", "Bob Stone",
       "bstone", 100, 546, 0, 3},
      {"avatar", Door32Text(Door32Lines("2", "5", "2")), 2, 5, "115200", "Vertrauen BBS",
       "Bob Stone", "bstone", 100, 546, 1, 3},
      {"rip", Door32Text(Door32Lines("2", "5", "3")), 2, 5, "115200", "Vertrauen BBS", "Bob Stone",
       "bstone", 100, 546, 1, 3},
      {"maxgraphics", Door32Text(Door32Lines("2", "5", "4")), 2, 5, "115200", "Vertrauen BBS",
       "Bob Stone", "bstone", 100, 546, 1, 3},
      // ENiGMA's: a telnet caller with no handle to inherit.
      {"no handle", Door32Text(Door32Lines("2", "-1")), 2, -1, "115200", "Vertrauen BBS",
       "Bob Stone", "bstone", 100, 546, 1, 3},
      {"blanks around", "  2  \r\n 7 \r\n 9600 \r\n  A  \r\n1\r\n  Ann  \r\n  ann  \r\n 20 \r\n 30 \r\n 0 \r\n 9 \r\n",
       2, 7, "9600", "A", "Ann", "ann", 20, 30, 0, 9},
      {"short", "2\r\n5\r\n", 2, 5, "", "", "", "", 0, 0, 1, 0},
      {"empty", "", -1, Door32BadHandle, "", "", "", "", 0, 0, 1, 0},
      // Numbers are kept in range as DORINFO1.DEF's are: no minutes below 0.
      // Nodes run to 65535 (boards that number every connection pass 99).
      {"damaged", Door32Text({"3", "+5", "x", "B", "r", "R", "A", "abc", "-1", "00", "100"}), -1,
       Door32BadHandle, "x", "B", "R", "A", 0, 0, 1, 100},
      {"comm type with text", Door32Text({"2 telnet", "5 6", "", "", "", "", "", "65537", "65535",
                                          "1", "0"}),
       -1, Door32BadHandle, "", "", "", "", 65535, 32767, 1, 0},
      {"the last node", Door32Text({"2", "99999999999", "", "", "", "", "", "", "", "", "65535"}), 2,
       Door32BadHandle, "", "", "", "", 0, 0, 1, 65535},
      {"past the last node", Door32Text({"2", "-5", "", "", "", "", "", "", "", "", "65536"}), 2,
       Door32BadHandle, "", "", "", "", 0, 0, 1, 0},
      // What a board copied from a caller loses its control bytes.
      {"control bytes", Door32Text({"2", "5", "96\x1b[2J00", "Night\aOwl", "1", "Eve\x1b[31m",
                                    "e\x08ve", "20", "30", "1", "2"}),
       2, 5, "96[2J00", "NightOwl", "Eve[31m", "eve", 20, 30, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Door32Info info = ParseDoor32(c.Bytes);
    EXPECT_EQ(info.CommType, c.Comm);
    EXPECT_EQ(info.Handle, c.Handle);
    EXPECT_EQ(info.BaudText, c.Baud);
    EXPECT_EQ(info.BbsId, c.Bbs);
    EXPECT_EQ(info.RealName, c.Real);
    EXPECT_EQ(info.Alias, c.Alias);
    EXPECT_EQ(info.SecurityLevel, c.Security);
    EXPECT_EQ(info.TimeLeft, c.Minutes);
    EXPECT_EQ(info.GraphicsMode, c.Graphics);
    EXPECT_EQ(info.Node, c.Node);
  }
}

// Takes a parsed file on into SessionInfo. The three flags carry what the sysop has set, and each
// decides whether the file or the setting wins.
TEST(ApplyDoor32, FillsTheSessionAsADorinfoFileWould) {
  struct {
    const char* Name;
    std::string Bytes;
    bool RealName;
    // With the node given by the sysop, the file's node 3 is passed over and the values from
    // ResetSession, "1" and "01", remain.
    bool NodeSet;
    // A channel named by the sysop means there is a caller on it, so the session is not local even
    // when the comm type is 0 or unknown.
    bool IoSet;
    // Names are cut at 35 characters: an alias of forty q's ends as "Q" and 34 more.
    std::string User;
    bool Local;
    const char* NodeText;
    // The line text is the node padded to two digits, so 3 gives "03", 42 stays "42" and 100 stays
    // "100".
    const char* LineText;
  } cases[] = {
      {"handle", Door32Text(Door32Lines("2", "5")), false, false, false, "Bstone", false, "3", "03"},
      {"real name", Door32Text(Door32Lines("2", "5")), true, false, false, "Bob Stone", false, "3", "03"},
      {"serial", Door32Text(Door32Lines("1", "5", "1", "ada LOVELACE", "ADA")), true, false, false,
       "Ada Lovelace", false, "3", "03"},
      {"local", Door32Text(Door32Lines("0", "0")), false, false, false, "Bstone", true, "3", "03"},
      // Synchronet writes comm type 0 for every program it runs on standard
      // input/output: the channel the sysop names wins.
      {"local but TK_IO given", Door32Text(Door32Lines("0", "0")), false, false, true, "Bstone", false,
       "3", "03"},
      {"TK_NODE given", Door32Text(Door32Lines("2", "5")), false, true, false, "Bstone", false, "1", "01"},
      {"long name cut", Door32Text(Door32Lines("2", "5", "1", "x", std::string(40, 'q'))), false,
       false, false, "Q" + std::string(34, 'q'), false, "3", "03"},
      // Short and damaged files: what a damaged DORINFO1.DEF gives (the line
      // stays local, names empty, numbers 0).
      {"short", "2\r\n", false, false, false, "", false, "1", "01"},
      {"bad comm type", Door32Text({"9", "5", "", "", "", "R", "A", "", "", "", "x"}), false, false,
       false, "A", true, "1", "01"},
      {"bad comm type but TK_IO given", Door32Text({"9", "5", "", "", "", "R", "A", "", "", "", "x"}),
       false, false, true, "A", false, "1", "01"},
      // Nodes of three digits and more are shown whole.
      {"node 100", Door32Text({"2", "5", "", "", "", "", "A", "", "", "", "100"}), false, false, false,
       "A", false, "100", "100"},
      {"node 65535", Door32Text({"2", "5", "", "", "", "", "A", "", "", "", "65535"}), false, false,
       false, "A", false, "65535", "65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // ApplyDoor32 leaves some fields as they were, so each row needs fresh defaults. Without this
    // the node "3" of an earlier row would still stand in the row where TK_NODE is given, which
    // expects "1".
    ResetSession();
    Door32Info info = ParseDoor32(c.Bytes);
    ApplyDoor32(info, c.RealName, c.NodeSet, c.IoSet);
    EXPECT_EQ(SessionInfo.UserName, c.User);
    EXPECT_EQ(SessionInfo.LocalMode, c.Local);
    // DOOR32.SYS names a handle, not a COM number, so the port keeps its default in the serial
    // rows too.
    EXPECT_EQ(SessionInfo.ComPort, 0);
    EXPECT_EQ(SessionInfo.NodeText, c.NodeText);
    EXPECT_EQ(SessionInfo.LineText, c.LineText);
    EXPECT_EQ(SessionInfo.BaudText, info.BaudText);
    EXPECT_EQ(SessionInfo.BbsName, UpperCase(info.BbsId));
    EXPECT_EQ(SessionInfo.SecurityLevel, info.SecurityLevel);
    // For the row holding just "2" this is 0, not the 5 from ResetSession: a missing minutes line
    // overwrites the default.
    EXPECT_EQ(SessionInfo.TimeLeft, info.TimeLeft);
    EXPECT_EQ(SessionInfo.GraphicsMode, info.GraphicsMode);
    EXPECT_EQ(SessionInfo.SysopName, "");       // not in the file
    EXPECT_EQ(SessionInfo.UserLocation, "");
  }
  // A node of two digits is its own line text.
  ResetSession();
  ApplyDoor32(ParseDoor32(Door32Text({"2", "5", "", "", "", "", "", "", "", "", "42"})), false, false, false);
  EXPECT_EQ(SessionInfo.LineText, "42");
}

// The descriptor has to be a real open stream socket, because Door32Channel looks at what the
// handle refers to before it accepts it. Its number differs from run to run, so the file text is
// built from it.
TEST(Door32Channel, TelnetWithAnInheritedSocketIsThatSocket) {
  SocketPair pair;
  int fd = pair.Fd[0];
  ChannelSettings channel;
  std::string refusal;
  // The false says that TK_TELNET was not given, which lets the comm type decide about telnet.
  EXPECT_TRUE(Door32Channel(ParseDoor32(Door32Text(Door32Lines("2", std::to_string(fd)))), false,
                            channel, refusal));
  EXPECT_EQ(channel.Kind, ChannelKind::Socket);
  EXPECT_EQ(channel.SocketFd, fd);
  EXPECT_TRUE(channel.Telnet);  // comm type 2 is a raw telnet stream
  // A TK_TELNET that is set (here: off) is kept.
  ChannelSettings decoded;
  EXPECT_TRUE(Door32Channel(ParseDoor32(Door32Text(Door32Lines("2", std::to_string(fd)))), true,
                            decoded, refusal));
  EXPECT_EQ(decoded.Kind, ChannelKind::Socket);
  EXPECT_FALSE(decoded.Telnet);
}

// What a board may write for a caller it serves on the door's standard
// input/output, or at the console, keeps the channel as it is.
TEST(Door32Channel, NoHandleAStandardStreamOrALocalCallerKeepTheChannel) {
  // The socket serves the local row: its handle would be accepted for comm type 2, so the row
  // shows that comm type 0 leaves the handle unused.
  SocketPair pair;
  // Standard input as a board serving the door on it leaves it: no socket.
  int savedIn = dup(0);
  int null = open("/dev/null", O_RDONLY);
  ASSERT_EQ(dup2(null, 0), 0);
  // Descriptor 0 now refers to /dev/null by itself, so the extra number can go.
  close(null);
  struct {
    const char* Name;
    std::string Comm, Handle;
  } cases[] = {
      {"no handle (ENiGMA)", "2", "-1"},
      {"standard input", "2", "0"},
      {"local, whatever the handle", "0", std::to_string(pair.Fd[0])},
      {"local, no handle", "0", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ChannelSettings channel;
    // Starts with text in it so that the check for "" below proves a successful call clears the
    // reason. Starting empty would prove nothing.
    std::string refusal = "stale";
    EXPECT_TRUE(Door32Channel(ParseDoor32(Door32Text(Door32Lines(c.Comm, c.Handle))), false, channel, refusal));
    EXPECT_EQ(channel.Kind, ChannelKind::Stdio);
    EXPECT_FALSE(channel.Telnet);
    EXPECT_EQ(refusal, "");
  }
  // Gives the process its own standard input back, since the tests that follow run in the same
  // process.
  dup2(savedIn, 0);
  close(savedIn);
}

// A handle that cannot be the caller's channel, or a comm type the door does
// not know, is refused with what is wrong, and the channel is left alone.
TEST(Door32Channel, WhatCannotBeTheCallersChannelIsRefusedWithTheReason) {
  // A good stream socket for the rows where the handle is not at fault: a serial comm type on a
  // socket, and comm types that are unknown. Only the type can then cause the refusal.
  SocketPair pair;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Comes before the file is written, so that the relative name "plain" lands in the private
  // directory.
  TempDataDir temp;
  WriteWholeFile("plain", "x");
  int file = open("plain", O_RDONLY);
  ASSERT_GE(file, 0);
  // This is a socket, but one that keeps message bounds and gives no byte stream, so testing for a
  // socket alone would let it through.
  int datagram = socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(datagram, 0);
  int closed = dup(pipeFds[0]);  // the lowest number nothing holds
  // Done after the other descriptors are open. Any opened later would take this lowest free
  // number, and the row meant to have no open handle would name a live one.
  close(closed);
  struct {
    const char* Name;
    std::string Comm, Handle;
    // A part of the message that must appear. The rows that quote the text, such as "99999999999"
    // and "fd5", need the parser to pass on the line as written, because both give the same
    // Door32BadHandle.
    const char* Said;
  } cases[] = {
      {"a handle not held", "2", std::to_string(closed), "is not open in this process"},
      {"a pipe", "2", std::to_string(pipeFds[0]), "is a pipe, not the caller's socket"},
      {"a file", "2", std::to_string(file), "is a file, not the caller's socket"},
      {"a datagram socket", "2", std::to_string(datagram), "is not a stream socket"},
      {"out of range", "2", "99999999999", "\"99999999999\", which is no handle number"},
      {"damaged handle", "2", "fd5", "\"fd5\", which is no handle number"},
      {"no handle line", "2", "", "the comm handle, is missing"},
      {"serial on a socket", "1", std::to_string(pair.Fd[0]), "is a socket, not the caller's serial line"},
      {"serial on a pipe", "1", std::to_string(pipeFds[0]), "is a pipe, not the caller's serial line"},
      {"serial without a handle", "1", "-1", "the comm handle, is -1, no handle at all"},
      {"comm type 9", "9", std::to_string(pair.Fd[0]), "line 1, the comm type, is \"9\""},
      {"damaged comm type", "x", std::to_string(pair.Fd[0]), "the comm type, is \"x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ChannelSettings channel;
    // Set to something other than the default Stdio, with a host, so that a refusal that reset or
    // partly filled the channel would show in the checks below.
    channel.Kind = ChannelKind::Tcp;
    channel.Host = "127.0.0.1";
    std::string refusal;
    EXPECT_FALSE(Door32Channel(ParseDoor32(Door32Text(Door32Lines(c.Comm, c.Handle))), false, channel, refusal));
    EXPECT_NE(refusal.find(c.Said), std::string::npos) << refusal;
    EXPECT_EQ(channel.Kind, ChannelKind::Tcp);
    EXPECT_EQ(channel.Host, "127.0.0.1");
    // Still false for the rows of comm type 2, so telnet is not switched on ahead of a refusal.
    EXPECT_FALSE(channel.Telnet);
  }
  close(datagram);
  close(file);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

// A pty's slave side stands in for the serial line, being a terminal that needs no hardware.
// O_NOCTTY keeps it from becoming the test's controlling terminal.
TEST(Door32Channel, SerialWithAnInheritedTerminalIsThatLine) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  // The slave side cannot be opened until it is unlocked, so this comes before the open below.
  ASSERT_EQ(unlockpt(master), 0);
  int line = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(line, 0);
  ChannelSettings channel;
  std::string refusal;
  EXPECT_TRUE(Door32Channel(ParseDoor32(Door32Text(Door32Lines("1", std::to_string(line)))), false,
                            channel, refusal));
  EXPECT_EQ(channel.Kind, ChannelKind::Serial);
  // The serial channel is given as a device path, not a number: descriptor 7 becomes "/dev/fd/7".
  // The path works only while that descriptor stays open in the process.
  EXPECT_EQ(channel.Device, "/dev/fd/" + std::to_string(line));
  EXPECT_FALSE(channel.Telnet);
  close(line);
  close(master);
}

// The whole read through GetDorinfo: found by name in any letter case, the
// channel taken unless TK_IO was given, TK_USERNAME over the file's name.
TEST(GetDorinfo, ReadsDoor32ByItsNameAndTakesItsChannel) {
  SocketPair pair;
  std::string fd = std::to_string(pair.Fd[0]);
  struct {
    const char* Name;
    // The search below is for "door32.sys" in each row, so the other spellings show that the
    // directory is matched without regard to letter case.
    const char* FileName;  // as the board wrote it
    bool IoSet;
    const char* BoardUser;
    ChannelKind Kind;
    const char* User;
  } cases[] = {
      {"lower case", "door32.sys", false, "", ChannelKind::Socket, "Bstone"},
      {"upper case", "DOOR32.SYS", false, "", ChannelKind::Socket, "Bstone"},
      {"TK_IO wins", "door32.sys", true, "", ChannelKind::Stdio, "Bstone"},
      {"TK_USERNAME", "Door32.Sys", false, "  bob STONE ", ChannelKind::Socket, "Bob Stone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new directory for each row. In a shared one, the file from an earlier row could be found
    // in place of the one under test.
    TempDataDir temp;
    WriteWholeFile(c.FileName, Door32Text(Door32Lines("2", fd)));
    StartTestDoor(false, false, "");
    DoorSettings = DoorSettingsRecord{};
    DoorSettings.DropFileName = "door32.sys";
    DoorSettings.IoSet = c.IoSet;
    DoorSettings.UserName = c.BoardUser;
    // Back to Stdio before each read, so that a Socket seen afterwards comes from this row's file,
    // and the TK_IO row can show that the channel was left alone.
    PortSettings = ChannelSettings{};
    GetDorinfo("");
    EXPECT_EQ(SessionInfo.UserName, c.User);
    EXPECT_FALSE(SessionInfo.LocalMode);
    EXPECT_EQ(SessionInfo.SecurityLevel, 100);
    EXPECT_EQ(PortSettings.Kind, c.Kind);
    if (c.Kind == ChannelKind::Socket) {
      EXPECT_EQ(PortSettings.SocketFd, pair.Fd[0]);
    }
  }
  // Both records are global. Left as they are, later tests would look for door32.sys and hold the
  // number of a socket that the pair closes on return.
  DoorSettings = DoorSettingsRecord{};
  PortSettings = ChannelSettings{};
}

// The layout is chosen by the file's name, not by its contents. With default settings the name
// looked for is dorinfo1.def.
TEST(GetDorinfo, DorinfoNamedFileIsNeverReadAsDoor32) {
  TempDataDir temp;
  // DOOR32.SYS lines in a file of the DORINFO1.DEF name: read by that layout.
  WriteWholeFile("dorinfo1.def", Door32Text(Door32Lines("2", "5")));
  StartTestDoor(false, false, "");
  DoorSettings = DoorSettingsRecord{};
  PortSettings = ChannelSettings{};
  GetDorinfo("");
  EXPECT_EQ(SessionInfo.BbsName, "2");
  EXPECT_EQ(SessionInfo.UserName, "Bstone 100");
  EXPECT_EQ(PortSettings.Kind, ChannelKind::Stdio);
}

// ENiGMA writes the first word of the user name on both name lines, so the
// board's own user name (TK_USERNAME) is what tells two Bobs apart.
TEST(ApplyBoardUserName, ReplacesTheNameLinesWhenItHoldsMoreThanBlanks) {
  struct {
    // The name is trimmed, loses its control bytes, is capitalised and cut at 35 characters.
    // Blanks inside it stay, so "  spaced  out  " keeps its two in the middle.
    const char* Board;
    const char* User;
  } cases[] = {
      {"Bob Stone", "Bob Stone"},
      {"bob jones", "Bob Jones"},
      {"  spaced  out  ", "Spaced  Out"},
      {"", "Bob Bob"},
      {"   ", "Bob Bob"},
      {"a name much longer than thirty-five characters", "A Name Much Longer Than Thirty-Five"},
      {"Bob\x1b[2J Stone", "Bob[2j Stone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Board);
    ResetSession();
    ApplyDropFile("Board\r\nSam\r\nSam\r\nCOM1\r\n57600\r\n0\r\nBob\r\nBob\r\n\r\n1\r\n30\r\n546\r\n");
    ApplyBoardUserName(c.Board);
    EXPECT_EQ(SessionInfo.UserName, c.User);
  }
}

// A null pointer is a setting that was not given, and an empty text counts the same. TK_NAME takes
// "HANDLE" or "REAL" in any letter case, but is not trimmed: "REAL " is refused.
TEST(DoorSettings, NameSettingsAndWhatWasGiven) {
  struct {
    const char* Name;
    const char* UserName;
    const char* Io;
    const char* Telnet;
    const char* Node;
    bool Ok, Real, IoSet, TelnetSet, NodeSet;
    const char* BoardUser;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, nullptr, true, false, false, false, false, ""},
      {"", "", "", "", "", true, false, false, false, false, ""},
      {"HANDLE", "Bob Stone", "stdio", "OFF", "4", true, false, true, true, true, "Bob Stone"},
      {"real", nullptr, nullptr, "ON", nullptr, true, true, false, true, false, ""},
      {"Real", nullptr, "socket:5", nullptr, nullptr, true, true, true, false, false, ""},
      {"ALIAS", nullptr, nullptr, nullptr, nullptr, false, false, false, false, false, ""},
      {"REAL ", nullptr, nullptr, nullptr, nullptr, false, false, false, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name ? c.Name : "-");
    // The settings go in as plain values, so the rows need no change to the environment.
    DoorSettingValues values;
    values.Name = c.Name;
    values.UserName = c.UserName;
    values.Io = c.Io;
    values.Telnet = c.Telnet;
    values.Node = c.Node;
    DoorSettingsRecord out;
    ChannelSettings channel;
    std::string error;
    EXPECT_EQ(ParseDoorSettings(values, out, channel, error), c.Ok) << error;
    if (!c.Ok) {
      EXPECT_NE(error.find("TK_NAME"), std::string::npos) << error;
      // After a refusal the error text is what counts, and the records are not looked at.
      continue;
    }
    EXPECT_EQ(out.RealName, c.Real);
    // These flags say that a setting was given, not what it says: "OFF" for telnet still makes
    // TelnetSet true. ApplyDoor32 and Door32Channel need that to tell a sysop's choice from a
    // default.
    EXPECT_EQ(out.IoSet, c.IoSet);
    EXPECT_EQ(out.TelnetSet, c.TelnetSet);
    EXPECT_EQ(out.NodeSet, c.NodeSet);
    EXPECT_EQ(out.UserName, c.BoardUser);
  }
}

// The debug log says for a DOOR32.SYS caller what it says for a DORINFO1.DEF one.
TEST(GetDorinfo, LogsTheSameStepsForDoor32) {
  TempDataDir temp;
  // Written in capitals while the setting is in small letters: the log's first line shows the name
  // that was searched for, not the one found on disk.
  WriteWholeFile("DOOR32.SYS", Door32Text(Door32Lines("2", "-1")));
  StartTestDoor(false, false, "");
  DoorSettings = DoorSettingsRecord{};
  DoorSettings.DropFileName = "door32.sys";
  PortSettings = ChannelSettings{};
  DebugLogEnabled = true;
  GetDorinfo("");
  // The whole log is compared, so an extra, missing or reordered step fails the test. Apart from
  // the file name, the text is the one expected for DORINFO1.DEF.
  EXPECT_EQ(ReadWholeFile("TK_Debug.Log"),
            "Searching For door32.sys\r\n"
            "Reading Dorinfo\r\n"
            "Assigning Online Message Name for RA 1.xx\r\n"
            "Message name = \r\n"
            "GetDorinfo completed successfully!\r\n");
  EXPECT_EQ(SessionInfo.UserName, "Bstone");
  EXPECT_EQ(PortSettings.Kind, ChannelKind::Stdio);  // -1 is no handle
  DoorSettings = DoorSettingsRecord{};
}
