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
