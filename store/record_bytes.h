// Field access inside a record buffer: little-endian integers and strings
// stored as a length byte followed by up to a field's worth of characters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

inline int16_t GetInt16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline void PutInt16(uint8_t* p, int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u & 0xFF);
  p[1] = static_cast<uint8_t>(u >> 8);
}

inline int32_t GetInt32(const uint8_t* p) {
  uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(u);
}

inline void PutInt32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// A damaged length byte larger than the field is cut to the field, so no byte
// outside the field (or the record) is ever read.
inline std::string GetText(const uint8_t* p, size_t capacity) {
  size_t length = p[0] > capacity ? capacity : p[0];
  return std::string(reinterpret_cast<const char*>(p + 1), length);
}

// Writes text cut to capacity; the unused characters of the field are zeroed.
inline void PutText(uint8_t* p, size_t capacity, const std::string& text) {
  size_t length = text.size() > capacity ? capacity : text.size();
  p[0] = static_cast<uint8_t>(length);
  std::memset(p + 1, 0, capacity);
  std::memcpy(p + 1, text.data(), length);
}
