// What the door knows of the caller, the line and the board: one record per run,
// defaulted by the door start-up, filled from the drop file or a local start.
#pragma once
#include <cstdint>
#include <string>

struct SessionRecord {
  std::string LineText;      // two digits below node 10 ("01"), else the node ("100")
  std::string NodeText;      // the node as written: "1", "65535"
  uint8_t ComPort = 0;       // 0 = COM1 ... 3 = COM4
  bool LocalMode = true;
  uint8_t GraphicsMode = 0;  // 0 plain, 1 ANSI
  int16_t TimeLeft = 5;      // minutes
  std::string BbsName;       // at most 255, upper case
  std::string SysopName;     // at most 35
  std::string UserName;      // at most 35
  std::string BaudText;      // at most 35
  std::string UserLocation;  // at most 255
  uint16_t SecurityLevel = 0;
  std::string StartDate;     // at most 20
  std::string StartTime;     // at most 10
};

extern SessionRecord SessionInfo;
// The screens' graphics choice: true when GraphicsMode is 1, taken once before
// the main menu.
extern bool AnsiMode;

// Text helpers shared by the whole door.
bool FileExists(const std::string& name);  // any entry, directories included; any letter case
std::string ProperName(const std::string& text);
std::string UpperCase(const std::string& text);
std::string TrimLeft(const std::string& text);
std::string TrimRight(const std::string& text);
std::string TimeText();  // 09:05:33
std::string DateText();  // 12-29-91
// Cuts a text to at most n characters (the length-prefixed strings of the door).
std::string Cut(const std::string& text, size_t n);
