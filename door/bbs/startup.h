// Bringing the door kit up, and the debug log.
#pragma once
#include <string>

extern bool DesqViewPresent;
extern bool DebugLogEnabled;
extern bool AvoidSnow;

// Reads and checks the TK_* settings (a bad value: one line on stderr and
// exit 255), then the door defaults, the local console and the banner.
void InitDoorKit();
void SetDoorDefaults();
void DetectVideo();
bool DetectDesqView();
void ReadOutputBufferSetting();
void DebugLog(const std::string& text);

// One line on standard error: "zchess: " and the text. Boards log a door's
// standard error, so every end the sysop must act on says there why.
void TellSysop(const std::string& text);
// A path as the sysop's log shows it: a relative one joined to the current
// directory, since the log does not know where the door ran.
std::string PathForSysop(const std::string& path);
