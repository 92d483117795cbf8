#include "door/term/keys.h"

namespace {

constexpr uint8_t Esc = 27;
// Longer than any key's sequence; what runs on past it is not kept.
constexpr size_t MaxSequence = 16;

CallerKey Char(uint8_t c) { return {c, false}; }
CallerKey Special(uint8_t scan) { return {scan, true}; }

uint8_t LetterScan(uint8_t final) {
  switch (final) {
    case 'A': return ScanUp;
    case 'B': return ScanDown;
    case 'C': return ScanRight;
    case 'D': return ScanLeft;
    case 'H': return ScanHome;
    case 'F': return ScanEnd;
    default: return ScanNone;
  }
}

// ESC O x: the cursor keys in application mode, and F1-F4.
uint8_t Ss3Scan(uint8_t final) {
  if (final >= 'P' && final <= 'S') return static_cast<uint8_t>(ScanF1 + (final - 'P'));
  return LetterScan(final);
}

// ESC [ n ~: the editing keys and the function keys of VT220-style terminals.
uint8_t TildeScan(int n) {
  switch (n) {
    case 1: case 7: return ScanHome;
    case 2: return ScanInsert;
    case 3: return ScanDelete;
    case 4: case 8: return ScanEnd;
    case 5: return ScanPageUp;
    case 6: return ScanPageDown;
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint8_t>(ScanF1 + (n - 11));
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint8_t>(ScanF1 + 5 + (n - 17));
    case 23: return ScanF11;
    case 24: return ScanF12;
    default: return ScanNone;
  }
}

// The first parameter of a control sequence (the held bytes after ESC [);
// modifiers after a semicolon (ESC [1;5A) do not change the key.
int FirstParameter(const std::string& held) {
  int n = 0;
  for (size_t i = 2; i < held.size() && held[i] >= '0' && held[i] <= '9'; ++i)
    if (n < 1000) n = n * 10 + (held[i] - '0');
  return n;
}

// The key of a finished ESC [ sequence whose last byte is final.
uint8_t CsiScan(const std::string& held, uint8_t final) {
  if (held.size() == 3 && held[2] == '[')
    return final >= 'A' && final <= 'E' ? static_cast<uint8_t>(ScanF1 + (final - 'A')) : ScanNone;
  if (final == '~') return TildeScan(FirstParameter(held));
  // ESC [P with no parameter is the Delete key of the AT386 and SCO-style
  // consoles; with one (ESC [1;2P) it is xterm's F1 with a modifier.
  if (final == 'P') return held.size() == 2 ? ScanDelete : ScanF1;
  return LetterScan(final);
}

void Finish(KeyDecoder& d, uint8_t scan, std::vector<CallerKey>& out) {
  d.Held.clear();
  out.push_back(Special(scan));
}

// A byte outside any sequence.
void FeedPlain(KeyDecoder& d, uint8_t byte, std::vector<CallerKey>& out) {
  if (byte == Esc) d.Held.assign(1, static_cast<char>(Esc));
  else if (byte == '\n') out.push_back(Char('\r'));  // the port already folded CR LF
  else out.push_back(Char(byte));
}

void FeedSequence(KeyDecoder& d, uint8_t byte, std::vector<CallerKey>& out) {
  const size_t n = d.Held.size();
  if (n == 1) {
    // ESC and anything but [ or O: the Escape key, then that byte on its own.
    if (byte == '[' || byte == 'O') {
      d.Held += static_cast<char>(byte);
      return;
    }
    d.Held.clear();
    out.push_back(Char(Esc));
    FeedPlain(d, byte, out);
    return;
  }
  if (d.Held[1] == 'O') {
    Finish(d, Ss3Scan(byte), out);
    return;
  }
  // ESC [ [ x: the Linux console's F1-F5.
  if (n == 2 && byte == '[') {
    d.Held += static_cast<char>(byte);
    return;
  }
  if (n == 3 && d.Held[2] == '[') {
    Finish(d, CsiScan(d.Held, byte), out);
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    Finish(d, n >= MaxSequence ? ScanNone : CsiScan(d.Held, byte), out);
    return;
  }
  if (byte < 0x20 || byte > 0x3F) {
    // Not a control sequence after all: it is dropped as one unknown key, and
    // the byte that cannot belong to one is read on its own.
    Finish(d, ScanNone, out);
    FeedPlain(d, byte, out);
    return;
  }
  // Parameters past any key's length are dropped; the final byte still ends them.
  if (n < MaxSequence) d.Held += static_cast<char>(byte);
}

}  // namespace

void KeyDecoderFeed(KeyDecoder& d, uint8_t byte, std::vector<CallerKey>& out) {
  if (d.Held.empty()) FeedPlain(d, byte, out);
  else FeedSequence(d, byte, out);
}

void KeyDecoderTimeOut(KeyDecoder& d, std::vector<CallerKey>& out) {
  if (d.Held.empty()) return;
  if (d.Held.size() == 1) {
    d.Held.clear();
    out.push_back(Char(Esc));
    return;
  }
  Finish(d, ScanNone, out);
}
