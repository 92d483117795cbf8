// What an edited line keeps of each byte a caller can send: no control byte
// typed by one person is stored for another, and code page 437 letters are.
#include <gtest/gtest.h>

#include <string>

#include "door/bbs/session.h"
#include "door/term/input.h"
#include "platform/cp437.h"
#include "platform/port.h"
#include "tests/support/door_test.h"

namespace {

// The editing keys (8, 16, 127 erase; 13 ends the line) and line feed (the
// Enter question of key decoding) have tests of their own.
bool EditingOrEnter(int b) { return b == 8 || b == 10 || b == 13 || b == 16 || b == 127; }

// Every other byte between two letters: a control byte is neither stored nor
// echoed, any other byte is both, unchanged.
TEST(LineBytes, EachByteIsKeptOnlyWhenItIsNoControlByte) {
  for (int b = 0; b < 256; ++b) {
    if (EditingOrEnter(b)) continue;
    SCOPED_TRACE(b);
    std::string typed = std::string("a") + static_cast<char>(b) + "z";
    StartTestDoor(true, false, typed + "\r");
    bool control = b < 32;
    std::string kept = control ? "az" : typed;
    EXPECT_EQ(InputLine(0, 10), kept);
    EXPECT_EQ(CallerBytes(), kept + "\r\n");
  }
}

TEST(LineBytes, EscapeSequencesLoseTheirEscape) {
  struct {
    const char* Name;
    std::string Keys;
    std::string Kept;
  } cases[] = {
      {"window title", "\x1b]0;owned\x07!\r", "]0;owned!"},
      // A control sequence is read as one key (as a cursor key is) and dropped whole.
      {"clear screen", "hi\x1b[2J\r", "hi"},
      {"cursor key in a message", "a\x1b[Db\r", "ab"},
      {"bell, line feed, tab, form feed", "a\x07" "b\x0b" "c\x0c" "d\x09" "e\r", "abcde"},
      {"delete erases", "ab\x7f" "c\r", "ac"},
  };
  for (const auto& c : cases) {
    StartTestDoor(true, false, c.Keys);
    EXPECT_EQ(InputLine(0, 79), c.Kept) << c.Name;
    EXPECT_EQ(CallerBytes().find('\x1b'), std::string::npos) << c.Name;
  }
}

// A caller on a UTF-8 terminal types é ü £ ½; the line keeps their code page
// 437 bytes, and his own echo goes back to him in UTF-8.
TEST(LineBytes, Utf8LettersMapBackToCodePage437) {
  struct {
    const char* Name;
    std::string Typed;
    std::string Kept;
  } cases[] = {
      {"e acute", "caf\xc3\xa9", "caf\x82"},
      {"u umlaut", "M\xc3\xbcller", "M\x81ller"},
      {"pound", "\xc2\xa3" "5", "\x9c" "5"},
      {"half and a box corner", "\xc2\xbd\xe2\x94\x8c", "\xab\xda"},
      {"no code page 437 form", "a\xe2\x82\xac" "b", "ab"},  // the euro sign
      {"C1 control U+009B", "a\xc2\x9b" "b", "ab"},
  };
  for (const auto& c : cases) {
    PortSettings.Utf8 = true;
    StartTestDoor(true, false, c.Typed + "\r");
    EXPECT_EQ(InputLine(0, 35), c.Kept) << c.Name;
    std::string echo;
    for (char k : c.Kept) AppendCp437AsUtf8(static_cast<uint8_t>(k), echo);
    EXPECT_EQ(CallerBytes(), echo + "\r\n") << c.Name;
  }
  PortSettings.Utf8 = false;
}

}  // namespace
