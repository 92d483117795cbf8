/*
 * Parses an address by moving one position through the text; each number stops on its separator,
 * which the parser then steps over.
 */
#include "league/address.h"

namespace {

// Digits up to the next separator (or the end); false when there are none, or
// too many for the field.
bool TakeNumber(const std::string& text, size_t& pos, char until, uint32_t most, uint16_t& out) {
  size_t start = pos;
  uint32_t n = 0;
  while (pos < text.size() && text[pos] != until) {
    char c = text[pos];
    // At most five digits, leading zeros included, keep n within 99999, so it cannot overflow
    // before the range test.
    if (c < '0' || c > '9' || pos - start >= 5) return false;
    n = n * 10 + static_cast<uint32_t>(c - '0');
    ++pos;
  }
  if (pos == start || n > most) return false;
  out = static_cast<uint16_t>(n);
  return true;
}

}  // namespace

bool ParseFtnAddress(const std::string& text, FtnAddress& out) {
  FtnAddress a;
  size_t pos = 0;
  if (!TakeNumber(text, pos, ':', 32767, a.Zone) || a.Zone == 0 || pos == text.size()) return false;
  ++pos;
  if (!TakeNumber(text, pos, '/', 32767, a.Net) || pos == text.size()) return false;
  ++pos;
  if (!TakeNumber(text, pos, '.', 32767, a.Node)) return false;
  if (pos < text.size()) {
    ++pos;
    // A NUL inside the text would also stop the number, hence the second test for the end.
    if (!TakeNumber(text, pos, '\0', 32767, a.Point) || pos != text.size()) return false;
  }
  // Reached only on success: a failed parse leaves the caller's address as it was.
  out = a;
  return true;
}

std::string FtnAddressText(const FtnAddress& a) {
  std::string text = std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node);
  if (a.Point != 0) text += "." + std::to_string(a.Point);
  return text;
}
