// Fuzzes the decoding of a caller's key stream into keys: escape sequences,
// lone Escapes and bare line feeds. The first byte marks where the wait for
// the rest of a sequence runs out (every byte equal to it is a time-out, not a
// key); the rest is the stream.
#include <cstdint>
#include <vector>

#include "door/term/keys.h"

static void Check(bool ok) {
  if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pause = data[0];
  KeyDecoder d;
  std::vector<CallerKey> keys;
  size_t fed = 0;
  for (size_t i = 1; i < size; ++i) {
    size_t before = keys.size();
    if (data[i] == pause) {
      KeyDecoderTimeOut(d, keys);
      Check(!KeyDecoderWaiting(d));
      Check(keys.size() - before <= 1);
      continue;
    }
    KeyDecoderFeed(d, data[i], keys);
    ++fed;
    // A byte completes at most the sequence before it and itself.
    Check(keys.size() - before <= 2);
    Check(d.Held.size() <= 16);
    Check(d.Held.empty() || d.Held[0] == 27);
  }
  KeyDecoderTimeOut(d, keys);
  Check(!KeyDecoderWaiting(d));
  Check(keys.size() <= fed);
  for (const CallerKey& k : keys) {
    if (k.Special) continue;
    Check(k.Code != '\n');  // a line feed is always Enter
  }
  return 0;
}
