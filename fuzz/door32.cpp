// Fuzzes the DOOR32.SYS reader with arbitrary file bytes: the values read, the
// record it fills and the channel it chooses.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/bbs/door32.h"
#include "door/bbs/droplines.h"
#include "door/bbs/session.h"

static void Check(bool ok) {
  if (!ok) abort();
}

// The line is at most ten digits and reads as value (leading zeros allowed).
static bool ReadsAs(const std::string& line, int value) {
  if (line.empty() || line.size() > 10) return false;
  if (line.find_first_not_of("0123456789") != std::string::npos) return false;
  size_t first = line.find_first_not_of('0');
  std::string digits = first == std::string::npos ? "0" : line.substr(first);
  return digits == std::to_string(value);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = DropFileLines(bytes);
  Door32Info info = ParseDoor32(bytes);
  Check(info.CommType >= -1 && info.CommType <= 2);
  Check(info.CommType == -1 || ReadsAs(lines[0], info.CommType));
  Check((info.CommType == -1) == !(ReadsAs(lines[0], 0) || ReadsAs(lines[0], 1) || ReadsAs(lines[0], 2)));
  // Line 2: "-1" is no handle, digits a handle, anything else no handle number.
  Check(info.HandleText == lines[1] && info.CommTypeText == lines[0]);
  Check((info.Handle == Door32NoHandle) == (lines[1] == "-1"));
  Check(info.Handle < 0 || ReadsAs(lines[1], info.Handle));
  Check(info.Handle >= Door32BadHandle);
  Check(info.Node == 0 || (info.Node <= 65535 && ReadsAs(lines[10], info.Node)));
  Check(info.GraphicsMode == (lines[9] == "0" ? 0 : 1));
  Check(info.BaudText.size() <= 35 && info.RealName == lines[5] && info.Alias == lines[6]);

  for (bool realName : {false, true})
    for (bool ioSet : {false, true}) {
      SessionInfo = SessionRecord{};
      SessionInfo.LocalMode = true;
      SessionInfo.ComPort = 3;
      SessionInfo.NodeText = "7";
      ApplyDoor32(info, realName, false, ioSet);
      const std::string& name = SessionInfo.UserName;
      Check(name.size() <= 35 && ProperName(name) == name);
      Check(name.empty() == (realName ? info.RealName : info.Alias).empty());
      for (char c : SessionInfo.BbsName) Check(c < 'a' || c > 'z');
      // A channel the sysop named makes the caller remote whatever the type.
      Check(SessionInfo.LocalMode == (!ioSet && info.CommType <= 0));
      Check(SessionInfo.ComPort == (ioSet || info.CommType > 0 ? 0 : 3));
      Check(SessionInfo.NodeText == (info.Node > 0 ? std::to_string(info.Node) : "7"));
      Check(SessionInfo.TimeLeft == info.TimeLeft && SessionInfo.SecurityLevel == info.SecurityLevel);
    }

  // The fuzzer holds no socket or terminal at the handles it may name beyond
  // its standard streams, so a channel is only kept or refused, never taken
  // from a handle above 2; a refusal always says why, on one line.
  ChannelSettings channel;
  std::string refusal;
  bool usable = Door32Channel(info, false, channel, refusal);
  Check(usable == refusal.empty());
  Check(refusal.find_first_of("\r\n") == std::string::npos);
  Check(!usable || info.CommType == 0 || info.Handle <= 2);
  Check(usable || info.CommType != 0);
  if (info.Handle > 2 || info.Handle == Door32NoHandle) Check(channel.Kind == ChannelKind::Stdio && !channel.Telnet);
  if (info.CommType < 0) Check(!usable);
  return 0;
}
