// The caller's keys as terminals send them: the escape sequences of cursor,
// editing and function keys (ESC [ ... final, ESC O x, ESC [ [ x) become one
// key each, and a line feed that no carriage return came before is Enter.
// An ESC with nothing after it within a short wait is the Escape key.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// PC scan codes of the keys the sequences stand for, as the local keyboard
// gives them after its 0 byte.
constexpr uint8_t ScanHome = 71, ScanUp = 72, ScanPageUp = 73, ScanLeft = 75, ScanRight = 77,
                  ScanEnd = 79, ScanDown = 80, ScanPageDown = 81, ScanInsert = 82, ScanDelete = 83;
constexpr uint8_t ScanF1 = 59;  // F1-F10 are 59-68
constexpr uint8_t ScanF11 = 133, ScanF12 = 134;
// A complete sequence that stands for no PC key (a mouse report, a focus event).
constexpr uint8_t ScanNone = 0;

struct CallerKey {
  uint8_t Code = 0;
  bool Special = false;  // Code is a scan code, not a character
  bool operator==(const CallerKey&) const = default;
};

struct KeyDecoder {
  std::string Held;  // the bytes of an unfinished sequence, ESC first
};

// Feeds one byte from the caller; the keys it completes are appended to out.
void KeyDecoderFeed(KeyDecoder& d, uint8_t byte, std::vector<CallerKey>& out);
// The wait for the rest of a sequence ran out: a lone ESC is Escape, and the
// start of a sequence that never finished is dropped as one unknown key.
void KeyDecoderTimeOut(KeyDecoder& d, std::vector<CallerKey>& out);
// A sequence has begun and is not finished.
inline bool KeyDecoderWaiting(const KeyDecoder& d) { return !d.Held.empty(); }

// How long to wait for the rest of a sequence after ESC, in milliseconds at
// the written pace (scaled by TK_PACE). Even TK_PACE=0 keeps a short wait: with
// none, a key whose bytes came in two packets would be taken for Escape.
constexpr int EscapeWaitMs = 75;
constexpr int MinEscapeWaitMs = 10;
