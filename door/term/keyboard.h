// The local keyboard: the sysop's keys, queued until the door reads them.
#pragma once
#include <cstdint>
#include <string>

// A special key is a 0 byte followed by its scan code.
bool LocalKeyWaiting();
uint8_t LocalReadByte();
// Tests and the local view: queue local key bytes (a special key as 0, scan).
void LocalPushKeys(const std::string& bytes);
// True when keys are queued already, without looking for new ones.
bool LocalKeysQueued();
// Drops every queued key (the door's start-up state).
void ResetLocalKeyboard();
