// Code page 437, the PC's character set, and its Unicode glyphs: how bytes the
// door sends are shown on UTF-8 terminals, and how UTF-8 typed by a caller on
// such a terminal comes back as the bytes the door understands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The glyph of every code page 437 byte. 00h is U+0000; 01h-1Fh and 7Fh are the
// PC's picture glyphs (for drawing a screen), not control characters.
extern const char16_t Cp437ToUnicode[256];

// Appends the UTF-8 form of a byte the door sends: 00h-7Fh unchanged (control
// bytes stay control bytes), 80h-FFh as the UTF-8 form of their glyph.
void AppendCp437AsUtf8(uint8_t c, std::string& out);

// The code page 437 byte 80h-FFh showing code point cp; -1 when none does.
// Code points below 80h are not looked up (they are themselves).
int UnicodeToCp437(uint32_t cp);

// Incremental UTF-8 reader for the caller's keys. A character that code page
// 437 cannot show, and any malformed sequence, is dropped (never turned into a
// key the door might act on).
struct Utf8Decoder {
  uint32_t CodePoint = 0;
  uint32_t Minimum = 0;  // smallest code point the sequence may encode (no overlongs)
  int Remaining = 0;     // continuation bytes still expected
};

// Decodes n bytes, appending the code page 437 bytes to out.
void Utf8DecodeToCp437(Utf8Decoder& d, const uint8_t* in, size_t n, std::string& out);

// Bytes 00h-1Fh and 7Fh: on a caller's terminal they ring, move, clear or start
// escape sequences, so text that one person gives never carries them to another.
bool IsControlByte(uint8_t c);
// The text without its control bytes: what the door keeps of outside input.
std::string WithoutControlBytes(const std::string& text);
// The text with each control byte shown as '?': for text already stored.
std::string ControlBytesShown(const std::string& text);
