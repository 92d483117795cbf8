// CRC-32 (the polynomial of zip and PNG), for records that must tell a torn or
// damaged copy of themselves from a whole one.
#pragma once
#include <cstddef>
#include <cstdint>

// Continues a running CRC over n more bytes; start with 0xFFFFFFFF and
// complement the result.
uint32_t Crc32Update(uint32_t crc, const uint8_t* p, size_t n);
// The CRC-32 of n bytes.
uint32_t Crc32(const uint8_t* p, size_t n);
