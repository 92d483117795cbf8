/*
 * A byte queue that pushes and the local view fill and LocalReadByte empties.
 */
#include "door/term/keyboard.h"

#include "platform/localview.h"

namespace {
std::string localKeys;  // queued local key bytes, oldest first
}  // namespace

void ResetLocalKeyboard() { localKeys.clear(); }

bool LocalKeysQueued() { return !localKeys.empty(); }

bool LocalKeyWaiting() {
  if (localKeys.empty() && LocalViewActive()) LocalViewReadKeys(localKeys);
  return !localKeys.empty();
}

// An empty queue also gives 0, a special key's first byte; LocalKeyWaiting tells them apart.
uint8_t LocalReadByte() {
  if (!LocalKeyWaiting()) return 0;
  uint8_t b = static_cast<uint8_t>(localKeys.front());
  localKeys.erase(0, 1);
  return b;
}

void LocalPushKeys(const std::string& bytes) { localKeys += bytes; }
