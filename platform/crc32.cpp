/*
 * Computes CRC-32 a byte at a time through a 256-entry table built on first use; the running value
 * lets input arrive in pieces.
 */
#include "platform/crc32.h"

#include <array>

namespace {

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // The low bit leaves first, so the polynomial is bit-reflected.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

}  // namespace

uint32_t Crc32Update(uint32_t crc, const uint8_t* p, size_t n) {
  const std::array<uint32_t, 256>& t = CrcTable();
  for (size_t i = 0; i < n; ++i) crc = t[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Crc32(const uint8_t* p, size_t n) { return ~Crc32Update(0xFFFFFFFFu, p, n); }
