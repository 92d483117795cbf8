// Keys, edited lines and the session limits, with a scripted caller and a test clock.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "door/bbs/session.h"
#include "door/term/fossil.h"
#include "door/term/input.h"
#include "door/term/output.h"
#include "door/term/status.h"
#include "platform/clock.h"
#include "platform/grid.h"
#include "platform/port.h"
#include "platform/stop.h"
#include "tests/support/door_test.h"

namespace {

// Runs step and returns the exit code it stopped with (-1: it did not stop).
template <typename Step>
int StopCode(Step step) {
  try {
    step();
  } catch (const DoorStop& stop) {
    EXPECT_FALSE(stop.RunTimeError);
    return stop.Code;
  }
  return -1;
}

struct LineCase {
  const char* Name;
  int UpperCase;
  int MaxLength;
  std::string Keys;
  std::string Result;
};

TEST(InputLine, EditsTheLineAsWritten) {
  const LineCase cases[] = {
      {"backspace removes", 0, 10, "ab\bc\r", "ac"},
      {"delete keys remove", 0, 10, "abc\x7f\x10x\r", "ax"},
      {"the Delete key's sequences remove", 0, 10, "abcd\x1b[3~\x1b[P\x1b[3;2~x\r", "ax"},
      {"backspace on empty", 0, 10, "\b\bq\r", "q"},
      {"full line keeps five", 0, 5, "abcdefg\r", "abcde"},
      {"upper-cased", 1, 10, "e2e4\r", "E2E4"},
      {"left alone", 0, 10, "e2E4\r", "e2E4"},
      {"a bare LF is Enter", 0, 10, "ab\ncd\r", "ab"},
      {"ignored controls", 0, 10, std::string("\x01\x06\x09\x0e\x0f\x11\x1b\x1c", 8) + "z\r", "z"},
      {"CR LF is one Enter", 0, 10, "ab\r\ncd\r", "ab"},
      {"a caller's 0 byte is no key", 0, 10, std::string("a\0b\0\0\r", 6), "ab"},
  };
  for (const auto& c : cases) {
    StartTestDoor(true, false, c.Keys);
    EXPECT_EQ(InputLine(c.UpperCase, c.MaxLength), c.Result) << c.Name;
  }
}

// The sysop's own Delete key (0 and scan 83, from his terminal's key pad) is
// the caller's: a delete at a line prompt, not a key the line drops.
TEST(InputLine, TheLocalDeleteKeyRemovesAsTheCallersDoes) {
  StartTestDoor(false, false, std::string("abc\0S\0Sd\r", 9));
  EXPECT_EQ(InputLine(0, 10), "ad");
  StartTestDoor(false, false, std::string("\0Sz", 3));
  EXPECT_EQ(GetKey(), '\x7f');
  EXPECT_FALSE(ExtendedKey);
}

TEST(InputLine, TheSixthCharacterOfAFiveCharacterLineRingsTheBell) {
  StartTestDoor(true, false, "abcdef\b\bxy\r");
  // f rings the bell and is not stored; after two backspaces x and y fit again.
  EXPECT_EQ(InputLine(0, 5), "abcxy");
  EXPECT_EQ(CallerBytes(), "abcde\a\b \b\b \bxy\r\n");
}

TEST(InputLine, EchoesLocallyAndEndsWithALineEnd) {
  StartTestDoor(false, false, "Bob\r");
  EXPECT_EQ(InputLine(0, 35), "Bob");
  EXPECT_EQ(LocalRows()[0], "Bob");
  EXPECT_EQ(LocalScreen.CursorRow, 2);
}

TEST(InputLine, CrNulAndCrLfFromTheCallerCountOnce) {
  StartTestDoor(true, false, std::string("one\r\0two\r\nthree\r", 16));
  EXPECT_EQ(InputLine(0, 10), "one");
  EXPECT_EQ(InputLine(0, 10), "two");
  EXPECT_EQ(InputLine(0, 10), "three");
}

TEST(GetKey, ACallersZeroByteIsNeverReturned) {
  StartTestDoor(true, false, std::string("\0\0x", 3));
  EXPECT_EQ(GetKey(), 'x');
}

TEST(GetKey, SysopKeysAreConsumedAndTheCallersNextKeyIsTaken) {
  StartTestDoor(true, false, "");
  LocalPushKeys(std::string("\0=", 2));  // F3
  TypeKeys("k");
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_EQ(StatusPage, 3);
  EXPECT_TRUE(StatusLineOn);
  EXPECT_FALSE(ExtendedKey);
  EXPECT_EQ(LocalRows()[23].substr(0, 20), " Program started on:");
}

TEST(InputLine, F3DuringInputChangesThePageAndTheLineGoesOn) {
  StartTestDoor(true, false, "ab");
  EXPECT_EQ(StopCode([] {
              LocalPushKeys(std::string("\0=", 2));
              TypeKeys("c\r");
              EXPECT_EQ(InputLine(0, 10), "abc");
            }),
            -1);
  EXPECT_EQ(StatusPage, 3);
}

TEST(GetKey, FunctionKeysSelectTheirPagesAndF10RemovesTheBar) {
  StartTestDoor(false, false, "");
  for (int f = 1; f <= 9; ++f) {
    LocalPushKeys(std::string(1, '\0') + static_cast<char>(58 + f) + "x");
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_EQ(StatusPage, f);
    EXPECT_TRUE(StatusLineOn);
  }
  LocalPushKeys(std::string("\0Dx", 3));
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_FALSE(StatusLineOn);
  EXPECT_EQ(LocalRows()[23], "");
  EXPECT_EQ(LocalRows()[24], "");
}

TEST(GetKey, AltDTogglesSnoopForACallerAndForcesItOnLocally) {
  StartTestDoor(true, false, "");
  LocalPushKeys(std::string("\0 \0 \0 ", 6));
  TypeKeys("k");
  EXPECT_EQ(GetKey(), 'k');
  EXPECT_FALSE(Snoop);  // toggled three times
  // The bar is painted even though it is off.
  EXPECT_FALSE(StatusLineOn);
  EXPECT_EQ(LocalScreen.Cells[23][0].Attr, 0x70);
  EXPECT_EQ(LocalScreen.Cells[24][79].Attr, 0x70);

  StartTestDoor(false, false, "");
  Snoop = false;
  LocalPushKeys(std::string("\0 x", 3));
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_TRUE(Snoop);
}

TEST(ReadRawKey, ALocalSpecialKeyComesBackAsItsScanCode) {
  StartTestDoor(false, false, std::string("\0;", 2));
  EXPECT_EQ(ReadRawKey(), 59);
  EXPECT_TRUE(ExtendedKey);
}

TEST(InputLine, ALocalSpecialKeyIsDroppedFromTheLine) {
  StartTestDoor(false, false, std::string("a\0Hb\r", 5));
  EXPECT_EQ(InputLine(0, 10), "ab");
}

TEST(Limits, TheIdleCallerHearsABellAtTheFourthMinuteAndLeavesAtTheFifth) {
  StartTestDoor(true, false, "");
  SessionInfo.TimeLeft = 60;
  EXPECT_EQ(StopCode([] { GetKey(); }), 3);
  EXPECT_EQ(CallerBytes(), "\a\a\a\a");
  EXPECT_EQ(SessionInfo.TimeLeft, 55);
  EXPECT_EQ(InactivityCountdown, 0);
}

TEST(Limits, TheWarningBellComesOnlyAfterFourMinuteChanges) {
  StartTestDoor(true, false, "");
  SessionInfo.TimeLeft = 60;
  TestIdleWaitSeconds = 0;  // the clock now moves only when the test says so
  InactivityCountdown = InactivityLimit;
  WaitingForKey = true;
  for (int minute = 1; minute <= 3; ++minute) {
    AdvanceTestClock(60);
    CheckSession();
  }
  EXPECT_EQ(CallerBytes(), "");
  AdvanceTestClock(60);
  CheckSession();
  EXPECT_EQ(CallerBytes(), "\a");
  AdvanceTestClock(20);  // 12:04:50, the same minute: nothing
  CheckSession();
  EXPECT_EQ(InactivityCountdown, 1);
  AdvanceTestClock(10);
  EXPECT_EQ(StopCode([] { CheckSession(); }), 3);
  EXPECT_EQ(CallerBytes(), "\a\a\a");
  TestIdleWaitSeconds = 60;  // later tests in this process rely on idle waits moving the clock
}

TEST(Limits, TheLocalSysopGetsNoBells) {
  StartTestDoor(false, false, "");
  SessionInfo.TimeLeft = 60;
  EXPECT_EQ(StopCode([] { GetKey(); }), 3);
  EXPECT_EQ(LocalRows()[0], "");
  EXPECT_EQ(CallerBytes(), "");
}

TEST(Limits, MinutesSpentWritingUseTimeButNotInactivity) {
  StartTestDoor(true, false, "");
  SessionInfo.TimeLeft = 10;
  for (int i = 0; i < 6; ++i) {
    AdvanceTestClock(60);
    DoorWrite(0, 15, 0, ".");
  }
  EXPECT_EQ(SessionInfo.TimeLeft, 4);
  EXPECT_EQ(InactivityCountdown, 5);
  EXPECT_EQ(CallerBytes(), "......");
}

TEST(Limits, TheLastMinuteEndsTheRunWithCodeTwo) {
  StartTestDoor(true, false, "");
  SessionInfo.TimeLeft = 1;
  DoorWrite(0, 15, 0, "still here");
  AdvanceTestClock(60);
  EXPECT_EQ(StopCode([] { DoorWrite(0, 15, 0, "x"); }), 2);
  EXPECT_EQ(SessionInfo.TimeLeft, 0);
}

TEST(Limits, ACallerOutOfKeysRunsOutOfTimeWithTheDefaultMinutes) {
  StartTestDoor(true, false, "ab");
  EXPECT_EQ(StopCode([] { InputLine(0, 10); }), 2);
}

TEST(Limits, AClosedChannelEndsTheRunWithCodeOne) {
  StartTestDoor(true, false, "");
  PortDropMemoryCarrier();
  EXPECT_EQ(StopCode([] { GetKey(); }), 1);
}

TEST(Limits, ACallerWhoHangsUpOnASocketEndsTheRunWithCodeOne) {
  int doorEnd = -1;
  int caller = OpenSocketCaller(doorEnd);
  ASSERT_EQ(write(caller, "y", 1), 1);
  EXPECT_EQ(GetKey(), 'y');
  close(caller);
  EXPECT_EQ(StopCode([] { GetKey(); }), 1);
  EXPECT_EQ(SessionInfo.TimeLeft, 5) << "seen at once, not at a time limit";
  FossilDeinit(0);
  close(doorEnd);
}

// Output looks at the channel only now and then, not for every text; a caller
// who hangs up in the middle of a long screen must still end it with code 1,
// and the screen must not have cost a read for every text written.
TEST(Limits, AHangUpDuringOutputIsSeenWithoutAReadPerText) {
  int doorEnd = -1;
  int caller = OpenSocketCaller(doorEnd);
  PortResetStats();
  for (int i = 0; i < 500; ++i) DoorWrite(0, 15, 0, "x");
  EXPECT_LT(PortStats().ReadCalls, 500u) << "a read of the channel for every text";
  close(caller);
  EXPECT_EQ(StopCode([] {
              for (;;) DoorWrite(0, 15, 0, "x");
            }),
            1);
  FossilDeinit(0);
  close(doorEnd);
}

TEST(Limits, AHangUpSignalEndsTheRunWithCodeOne) {
  StartTestDoor(true, false, "abc");
  PortHangupSignal = 1;
  EXPECT_EQ(StopCode([] { GetKey(); }), 1);
  PortHangupSignal = 0;
}

TEST(Limits, LocalModeDoesNotWatchTheCarrier) {
  StartTestDoor(false, false, "q");
  EXPECT_EQ(GetKey(), 'q');
  EXPECT_FALSE(CarrierPresent());
  EXPECT_FALSE(CharWaiting());
}

TEST(Fossil, LocalModeNeverTouchesThePort) {
  StartTestDoor(false, false, "");
  FossilSendChar('x');
  EXPECT_TRUE(FossilDetect());
  EXPECT_TRUE(FossilPresent);
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(FossilStatus(0), 0);
}

TEST(Fossil, StatusPacksWaitingAndCarrier) {
  StartTestDoor(true, false, "k");
  EXPECT_EQ(FossilStatus(0), 0x0180);
  EXPECT_EQ(FossilReadChar(0), 'k');
  EXPECT_EQ(FossilStatus(0), 0x0080);
  PortDropMemoryCarrier();
  EXPECT_EQ(FossilStatus(0), 0x0000);
  EXPECT_TRUE(FossilDetect());
  FossilDeinit(0);
  EXPECT_FALSE(FossilPresent);
}

// A caller who stops reading: the socket's buffers fill, the transmit cannot
// finish within the time-out, and the door ends with code 7.
TEST(Limits, ACallerWhoStopsReadingEndsTheRunWithCodeSeven) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  StartTestDoor(true, false, "");
  PortClose();
  PortSettings = ChannelSettings{};
  PortSettings.Kind = ChannelKind::Socket;
  PortSettings.SocketFd = fds[0];
  PortSettings.TransmitTimeoutMs = 200;
  ASSERT_TRUE(FossilDetect());
  std::string screen(4096, 'x');
  EXPECT_EQ(StopCode([&] {
              for (int i = 0; i < 4096; ++i) DoorWrite(0, 15, 0, screen);
            }),
            7);
  close(fds[1]);
}

// Everything the caller's end can read now (stops at the first quiet spell).
std::string ReadAll(int fd) {
  std::string got;
  char buf[65536];
  struct pollfd pfd {fd, POLLIN, 0};
  while (poll(&pfd, 1, 100) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// The output buffer fills at the digit 9 of a text, and the flush that starts
// cannot finish: the text must stop there with code 7, none of it may reach
// the sysop's screen, and nothing after the 9 may reach the caller.
TEST(Limits, ATimeOutInTheMiddleOfATextCutsItThere) {
  int doorEnd = -1;
  int caller = OpenSocketCaller(doorEnd);
  PortSettings.TransmitTimeoutMs = 50;
  std::string block(4096, 'k');
  while (send(doorEnd, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
  }
  size_t queued = 0;
  for (; queued + 250 <= PortOutCapacity - 10; queued += 250) DoorWrite(0, 15, 0, std::string(250, 'a'));
  DoorWrite(0, 15, 0, std::string(PortOutCapacity - 10 - queued, 'a'));
  GridClear(LocalScreen, 0x07);
  EXPECT_EQ(StopCode([] { DoorWrite(0, 15, 0, "0123456789ZZZZ"); }), 7);
  EXPECT_EQ(LocalRows()[0], "");
  EXPECT_EQ(StopCode([] { DoorWrite(0, 15, 0, "more"); }), 7) << "the line stays timed out";
  std::string got = ReadAll(caller);
  EXPECT_TRUE(PortFlush());
  got += ReadAll(caller);
  EXPECT_EQ(got.find('Z'), std::string::npos);
  EXPECT_EQ(got.find("more"), std::string::npos);
  FossilDeinit(0);
  close(doorEnd);
  close(caller);
}

}  // namespace
