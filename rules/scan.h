// Internal to the rules: whole-file square tests on the board's four-byte
// squares, so the hot searches need not test 64 squares one by one.
#pragma once
#include <cstdint>
#include <cstring>

#include "rules/board.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(sizeof(SquareCode) == 4, "the file scans read a square as one 32-bit word");

namespace rules_scan {

// A square as a little-endian word: text bytes 0-2, length in byte 3.
constexpr uint32_t Pack(char a, char b, char c, uint8_t length) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(length) << 24;
}

constexpr uint32_t kColourMask = 0x000000FFu;
constexpr uint32_t kColourPieceMask = 0x0000FFFFu;

inline const char* FileStart(const ChessBoard& board, int file) {
  return reinterpret_cast<const char*>(&board.Squares[file][1]);
}

// Bit r-1 is set when (square (file, r) & mask) == pattern.
inline unsigned FileMatches(const ChessBoard& board, int file, uint32_t mask, uint32_t pattern) {
  const char* p = FileStart(board, file);
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi32(int(mask)), want = _mm_set1_epi32(int(pattern));
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const int a = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(lo, m), want)));
  const int b = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(hi, m), want)));
  return unsigned(a | b << 4);
#else
  unsigned bits = 0;
  for (int r = 0; r < 8; ++r) {
    uint32_t w;
    std::memcpy(&w, p + 4 * r, 4);
    bits |= unsigned((w & mask) == pattern) << r;
  }
  return bits;
#endif
}

// Squares (file, 1-8) holding a piece of colour.
inline unsigned ColourMatches(const ChessBoard& board, int file, char colour) {
  return FileMatches(board, file, kColourMask, Pack(colour, 0, 0, 0));
}

// Squares (file, 1-8) holding a piece of colour and kind.
inline unsigned PieceMatches(const ChessBoard& board, int file, char colour, char piece) {
  return FileMatches(board, file, kColourPieceMask, Pack(colour, piece, 0, 0));
}

// Every occupied square whose state digit is "8" or "9" gets "2".
inline void SweepLastMoved(ChessBoard& board) {
  for (int file = 1; file <= 8; ++file) {
    char* p = reinterpret_cast<char*>(&board.Squares[file][1]);
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi32(int(0xFFFF0000u));
    const __m128i eight = _mm_set1_epi32(int(Pack(0, 0, '8', 3))), nine = _mm_set1_epi32(int(Pack(0, 0, '9', 3)));
    const __m128i stateByte = _mm_set1_epi32(int(Pack(0, 0, char(0xFF), 0)));
    const __m128i two = _mm_set1_epi32(int(Pack(0, 0, '2', 0)));
    for (int half = 0; half < 2; ++half) {
      __m128i* q = reinterpret_cast<__m128i*>(p + 16 * half);
      const __m128i w = _mm_loadu_si128(q);
      const __m128i t = _mm_and_si128(w, keep);
      const __m128i hit = _mm_or_si128(_mm_cmpeq_epi32(t, eight), _mm_cmpeq_epi32(t, nine));
      if (_mm_movemask_epi8(hit) == 0) continue;
      const __m128i cleared = _mm_andnot_si128(_mm_and_si128(hit, stateByte), w);
      _mm_storeu_si128(q, _mm_or_si128(cleared, _mm_and_si128(hit, two)));
    }
#else
    for (int r = 0; r < 8; ++r) {
      char* s = p + 4 * r;
      if (uint8_t(s[3]) == 3 && (s[2] == '8' || s[2] == '9')) s[2] = '2';
    }
#endif
  }
}

}  // namespace rules_scan
