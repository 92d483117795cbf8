// Fuzzes the drop-file reader with arbitrary file bytes and checks the record it fills.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/bbs/dropfile.h"
#include "door/bbs/session.h"
#include "platform/cp437.h"
#include "session/start.h"

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = DropFileLines(bytes);
  const std::string cleaned = WithoutControlBytes(bytes);
  Check(lines.size() == 12);
  for (const std::string& line : lines) {
    // A cut, trimmed piece of one line of the input.
    Check(line.size() <= 255);
    Check(line.find_first_of("\r\n") == std::string::npos);
    Check(line.empty() || (line.front() != ' ' && line.back() != ' '));
    for (char c : line) Check(!IsControlByte(static_cast<uint8_t>(c)));
    Check(cleaned.find(line) != std::string::npos);
    int32_t number = DropFileNumber(line);
    Check(number == 0 || line.find_first_of("0123456789") != std::string::npos);
  }

  // The damage verdict: why the file is no drop file, only for what a board
  // never writes (NUL bytes, an over-long line, an end before the name line).
  for (size_t nameLine : {6u, 7u}) {
    std::string damage = DropFileDamage(bytes, nameLine);
    Check(damage.find_first_of("\r\n") == std::string::npos && damage.size() < 200);
    if (bytes.find('\0') != std::string::npos) Check(!damage.empty());
    if (!damage.empty() && bytes.find('\0') == std::string::npos && !bytes.empty()) {
      // Either a line is too long or the file ends before the name line.
      bool longLine = damage.find("longer than") != std::string::npos;
      Check(longLine || damage.find("before the caller's name") != std::string::npos);
      if (!longLine) Check(lines[nameLine - 1].empty());
    }
    Check(DropFileDamage(bytes, nameLine) == damage);
  }

  SessionInfo = SessionRecord{};
  SessionInfo.LocalMode = false;
  SessionInfo.ComPort = 3;
  ApplyDropFile(bytes);
  Check(SessionInfo.UserName.size() <= 35 && SessionInfo.SysopName.size() <= 35);
  Check(SessionInfo.BaudText.size() <= 35);
  Check(SessionInfo.BbsName.size() <= 255 && SessionInfo.UserLocation.size() <= 255);
  Check(SessionInfo.GraphicsMode == (lines[9] == "0" ? 0 : 1));
  Check(SessionInfo.ComPort <= 3);
  for (char c : SessionInfo.BbsName) Check(c < 'a' || c > 'z');
  // The port line: COM0 is looked for first, then COM1 to COM4.
  const std::string& port = lines[3];
  if (port.find("COM0") != std::string::npos) {
    Check(SessionInfo.LocalMode && SessionInfo.ComPort == 3);
  } else if (port.find("COM1") != std::string::npos) {
    Check(!SessionInfo.LocalMode && SessionInfo.ComPort == 0);
  } else if (port.find("COM") == std::string::npos) {
    Check(!SessionInfo.LocalMode && SessionInfo.ComPort == 3);
  }
  // Numbers are kept in range, never wrapped: a negative level is 0.
  int32_t level = DropFileNumber(lines[10]), minutes = DropFileNumber(lines[11]);
  Check(SessionInfo.SecurityLevel == (level < 0 ? 0 : level > 65535 ? 65535 : level));
  Check(SessionInfo.TimeLeft == (minutes < 0 ? 0 : minutes > 32767 ? 32767 : minutes));
  // The name check: a name is taken only with a letter or digit, and never
  // as the empty seat's "No One".
  NameVerdict verdict = JudgeCallerName(SessionInfo.UserName);
  if (SessionInfo.UserName.find_first_not_of(' ') == std::string::npos) Check(verdict == NameVerdict::Empty);
  if (verdict == NameVerdict::Taken) {
    Check(SessionInfo.UserName.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") !=
              std::string::npos ||
          SessionInfo.UserName.find_first_of("\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d"
                                             "\x8e\x8f\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a"
                                             "\xa0\xa1\xa2\xa3\xa4\xa5\xe1") != std::string::npos);
    Check(UpperCase(SessionInfo.UserName) != "NO ONE");
  }
  for (const std::string* text : {&SessionInfo.BbsName, &SessionInfo.SysopName, &SessionInfo.UserName,
                                  &SessionInfo.BaudText, &SessionInfo.UserLocation})
    for (char c : *text) Check(!IsControlByte(static_cast<uint8_t>(c)));
  return 0;
}
