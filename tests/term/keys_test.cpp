// The caller's key stream as terminals send it: escape sequences read as one
// key, a lone Escape after the wait, a bare line feed as Enter; and the same
// through GetKey over a real socket, with the wait in real time.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "door/bbs/session.h"
#include "door/term/fossil.h"
#include "door/term/input.h"
#include "door/term/keys.h"
#include "platform/clock.h"
#include "platform/port.h"
#include "tests/support/door_test.h"

namespace {

CallerKey C(char c) { return {static_cast<uint8_t>(c), false}; }
CallerKey S(uint8_t scan) { return {scan, true}; }

struct StreamCase {
  const char* Name;
  // Fed one after another; the wait for more runs out after each piece.
  std::vector<std::string> Pieces;
  std::vector<CallerKey> Keys;
};

std::vector<CallerKey> Decode(const std::vector<std::string>& pieces) {
  KeyDecoder d;
  std::vector<CallerKey> out;
  for (const std::string& piece : pieces) {
    for (char c : piece) KeyDecoderFeed(d, static_cast<uint8_t>(c), out);
    KeyDecoderTimeOut(d, out);
  }
  return out;
}

TEST(KeyDecoder, ReadsEachTerminalSequenceAsOneKey) {
  const StreamCase cases[] = {
      {"cursor keys", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {S(ScanUp), S(ScanDown), S(ScanRight), S(ScanLeft)}},
      {"application cursor keys", {"\x1bOA\x1bOD"}, {S(ScanUp), S(ScanLeft)}},
      {"home and end, both forms", {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~"},
       {S(ScanHome), S(ScanEnd), S(ScanHome), S(ScanEnd), S(ScanHome), S(ScanEnd), S(ScanHome), S(ScanEnd)}},
      {"editing keys", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
       {S(ScanInsert), S(ScanDelete), S(ScanPageUp), S(ScanPageDown)}},
      {"F1-F4 as ESC O", {"\x1bOP\x1bOS"}, {S(ScanF1), S(ScanF1 + 3)}},
      {"F1, F5, F6, F10, F12 as ESC [ n ~", {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[24~"},
       {S(ScanF1), S(ScanF1 + 4), S(ScanF1 + 5), S(ScanF1 + 9), S(ScanF12)}},
      {"Linux console F1 and F5", {"\x1b[[A\x1b[[E"}, {S(ScanF1), S(ScanF1 + 4)}},
      {"modifiers do not change the key", {"\x1b[1;5A\x1b[3;2~"}, {S(ScanUp), S(ScanDelete)}},
      {"an unknown sequence is one ignored key", {"\x1b[200~x"}, {S(ScanNone), C('x')}},
      {"keys around a sequence", {"a\x1b[Cb"}, {C('a'), S(ScanRight), C('b')}},
      {"lone Escape followed by nothing", {"\x1b"}, {C(27)}},
      {"lone Escape, a letter after the wait", {"\x1b", "q"}, {C(27), C('q')}},
      {"Escape with a letter at once is Escape then the letter", {"\x1bq"}, {C(27), C('q')}},
      {"two Escapes", {"\x1b\x1b"}, {C(27), C(27)}},
      {"an unfinished sequence is dropped at the wait", {"\x1b[1;", "z"}, {S(ScanNone), C('z')}},
      {"a control byte ends a broken sequence and counts", {"\x1b[1\r"}, {S(ScanNone), C('\r')}},
      {"a sequence that runs on is one unknown key", {"\x1b[" + std::string(300, '1') + "Ax"},
       {S(ScanNone), C('x')}},
      {"bare line feed is Enter", {"ab\ncd"}, {C('a'), C('b'), C('\r'), C('c'), C('d')}},
      {"DEL and backspace pass as they are", {"\x7f\b"}, {C(127), C(8)}},
      // ESC [P: the Delete key of AT386 and SCO-style consoles; with a
      // parameter, xterm's F1 with a modifier.
      {"ESC [P alone is Delete", {"\x1b[P\x1b[1;2P"}, {S(ScanDelete), S(ScanF1)}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.Pieces), c.Keys) << c.Name;
}

// A whole stream, byte by byte, with no wait running out: nothing is held back
// at its end except an unfinished sequence.
TEST(KeyDecoder, HoldsOnlyAnUnfinishedSequence) {
  KeyDecoder d;
  std::vector<CallerKey> out;
  for (char c : std::string("x\x1b[")) KeyDecoderFeed(d, static_cast<uint8_t>(c), out);
  EXPECT_EQ(out, std::vector<CallerKey>{C('x')});
  EXPECT_TRUE(KeyDecoderWaiting(d));
  KeyDecoderFeed(d, 'B', out);
  EXPECT_FALSE(KeyDecoderWaiting(d));
  EXPECT_EQ(out, (std::vector<CallerKey>{C('x'), S(ScanDown)}));
}

// What the screens receive from GetKey for a caller's stream on the memory channel.
TEST(GetKey, IgnoresSequencesAndKeepsEscapeAndEnter) {
  struct Case {
    const char* Name;
    std::string Keys;
    std::string Got;  // the GetKey results, in order
  } cases[] = {
      {"arrow at the menu is no Escape", "\x1b[Aq", "q"},
      {"function keys ignored", "\x1bOP\x1b[15~\x1b[[Bx", "x"},
      {"lone Escape at the end", "\x1b", "\x1b"},
      {"Escape then a letter", "\x1bq", "\x1bq"},
      {"bare LF is Enter, CR LF one Enter", "\n\r\ny", "\r\ry"},
      // Every client's Delete key is DEL, what the line prompts delete with.
      {"the Delete key of each client is DEL", "\x1b[3~\x1b[3;5~\x1b[P\x7f", "\x7f\x7f\x7f\x7f"},
  };
  for (const auto& c : cases) {
    StartTestDoor(true, false, c.Keys);
    std::string got;
    for (size_t i = 0; i < c.Got.size(); ++i) got += GetKey();
    EXPECT_EQ(got, c.Got) << c.Name;
    EXPECT_FALSE(ExtendedKey) << c.Name;
  }
}

TEST(GetKeyOrCursor, GivesTheCursorKeysOfBothKeyboardsAsScanCodes) {
  StartTestDoor(true, false, "\x1b[D\x1bOCk\x1b[6~\x1b[B");
  LocalPushKeys(std::string("\0H", 2));  // the sysop's own up key comes first
  const uint8_t scans[] = {ScanUp, ScanLeft, ScanRight};
  for (uint8_t scan : scans) {
    EXPECT_EQ(static_cast<uint8_t>(GetKeyOrCursor()), scan);
    EXPECT_TRUE(ExtendedKey);
  }
  EXPECT_EQ(GetKeyOrCursor(), 'k');
  EXPECT_FALSE(ExtendedKey);
  // Page Down means nothing here and is skipped.
  EXPECT_EQ(static_cast<uint8_t>(GetKeyOrCursor()), ScanDown);
  EXPECT_TRUE(ExtendedKey);
}

// Over a socket with the real wait: a sequence split across two writes inside
// the wait is still one key; an Escape with nothing after it within the wait is
// Escape, and the letter typed later is a key of its own.

TEST(GetKey, ASequenceSplitAcrossWritesWithinTheWaitIsOneKey) {
  int doorEnd = -1;
  int caller = OpenSocketCaller(doorEnd);
  SetPacePercent(1000);  // a wait of 750 ms: the 30 ms gap is well inside it
  // The first byte is there before the key wait, which would otherwise move the
  // test clock on; the rest comes during the escape wait, with the key after it
  // in the same write (a key wait that found nothing would move the clock too).
  ASSERT_EQ(write(caller, "\x1b", 1), 1);
  std::thread typist([caller] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(write(caller, "[Az", 3), 3);
  });
  EXPECT_EQ(GetKey(), 'z');
  typist.join();
  SetPacePercent(0);
  FossilDeinit(0);
  close(caller);
}

TEST(GetKey, AnEscapeAloneForTheWholeWaitIsEscape) {
  int doorEnd = -1;
  int caller = OpenSocketCaller(doorEnd);
  SetPacePercent(10);  // a wait of 10 ms (the least there is), far shorter than the 300 ms gap
  ASSERT_EQ(write(caller, "\x1b", 1), 1);
  EXPECT_EQ(GetKey(), 27);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(write(caller, "[A", 2), 2);
  EXPECT_EQ(GetKey(), '[');
  EXPECT_EQ(GetKey(), 'A');
  SetPacePercent(0);
  FossilDeinit(0);
  close(caller);
}

}  // namespace
