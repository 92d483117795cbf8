// A text handed to the port in one call against the same bytes one call each:
// the caller must get the same bytes in the same writes, whatever conversion
// applies and wherever the output buffer fills, and a time-out must cut the
// text off at the same byte.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/port.h"
#include "tests/port/drain.h"

namespace {

struct Sent {
  uint64_t WriteCalls = 0;    // writes the sends themselves made (full buffer)
  uint64_t BytesWritten = 0;  // what those writes carried
  std::string All;            // everything, once flushed
  bool operator==(const Sent&) const = default;
};

void SendEachByte(const std::string& s) {
  for (char c : s) ASSERT_TRUE(PortSendByte(static_cast<uint8_t>(c)));
}

bool SendAtOnce(const std::string& s) {
  return PortSendBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// fill goes first, one byte at a time, to bring the buffer near its end.
Sent SendOnMemory(bool telnet, bool utf8, const std::string& fill, const std::string& text, bool atOnce) {
  PortSettings = ChannelSettings{};
  PortSettings.Kind = ChannelKind::Memory;
  PortSettings.Telnet = telnet;
  PortSettings.Utf8 = utf8;
  PortOpenMemory("");
  SendEachByte(fill);
  PortResetStats();
  if (atOnce) EXPECT_TRUE(SendAtOnce(text));
  else SendEachByte(text);
  Sent sent;
  sent.WriteCalls = PortStats().WriteCalls;
  sent.BytesWritten = PortStats().BytesWritten;
  sent.All = PortTakeOutput();
  PortClose();
  return sent;
}

std::string Repeat(const std::string& unit, size_t length) {
  std::string s;
  while (s.size() < length) s += unit;
  s.resize(length);
  return s;
}

TEST(PortSendBytes, SendsWhatOneCallPerByteSendsInTheSameWrites) {
  // Plain ASCII, telnet's IAC, picture glyphs that UTF-8 turns into two or
  // three bytes, and bytes that stand for themselves in either conversion.
  const std::string mixed = "ab\xff" "c\xb0\xc4\xfe\x1b[0;1;37;40m\xff\xff" "d\x80\x7f\x01\xdb";
  const struct {
    const char* Name;
    std::string Text;
  } texts[] = {
      {"plain", Repeat("The quick brown fox. ", 300)},
      {"mixed", Repeat(mixed, 300)},
      {"only IAC", std::string(300, '\xff')},
      {"only high bytes", Repeat("\xb0\xc9\xcd\xbb\xfb", 300)},
      {"longer than the buffer", Repeat(mixed + "plain text run ", 3 * PortOutCapacity)},
      {"one byte", "\xff"},
      {"empty", ""},
  };
  const size_t fills[] = {0, PortOutCapacity - 300, PortOutCapacity - 7, PortOutCapacity - 2,
                          PortOutCapacity - 1};
  int crossed = 0;
  for (bool telnet : {false, true})
    for (bool utf8 : {false, true})
      for (const auto& t : texts)
        for (size_t fill : fills) {
          SCOPED_TRACE(std::string(t.Name) + (telnet ? " telnet" : "") + (utf8 ? " utf8" : "") +
                       " after " + std::to_string(fill));
          const std::string before(fill, 'f');
          Sent each = SendOnMemory(telnet, utf8, before, t.Text, false);
          Sent once = SendOnMemory(telnet, utf8, before, t.Text, true);
          EXPECT_EQ(once.WriteCalls, each.WriteCalls);
          EXPECT_EQ(once.BytesWritten, each.BytesWritten);
          EXPECT_TRUE(once.All == each.All);
          if (each.WriteCalls > 0) ++crossed;
        }
  EXPECT_GT(crossed, 0) << "no case filled the buffer";
}

// Writes to the peer's end of a socketpair until the kernel takes no more.
void FillSocket(int fd) {
  std::string block(4096, 'k');
  while (send(fd, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
  }
}

class SocketSend : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    PortSettings = ChannelSettings{};
    PortSettings.Kind = ChannelKind::Socket;
    PortSettings.SocketFd = sv[1];
    PortSettings.TransmitTimeoutMs = 50;
    ASSERT_TRUE(PortOpen());
    PortResetStats();
  }
  void TearDown() override {
    PortClose();
    PortSettings = ChannelSettings{};
    close(sv[0]);
    close(sv[1]);
  }
  int sv[2] = {-1, -1};
};

// The buffer is one byte short of full when the digit 9 comes, so the flush
// it starts times out and nothing after it may ever reach the caller.
TEST_F(SocketSend, ATimeOutInTheMiddleOfATextCutsItAfterTheByteThatFilledTheBuffer) {
  for (bool atOnce : {false, true}) {
    SCOPED_TRACE(atOnce ? "at once" : "one byte a call");
    FillSocket(sv[1]);
    std::string text = "0123456789" + std::string(200, 'Z');
    SendEachByte(std::string(PortOutCapacity - 10, 'a'));
    size_t accepted = 0;
    if (atOnce) {
      EXPECT_FALSE(SendAtOnce(text));
    } else {
      while (accepted < text.size() && PortSendByte(static_cast<uint8_t>(text[accepted]))) ++accepted;
      EXPECT_EQ(accepted, 9u) << "the per-byte reference stops at the digit 9";
    }
    EXPECT_TRUE(PortTransmitTimedOut());
    EXPECT_TRUE(PortCarrier());
    std::string got = Drain(sv[0]);
    EXPECT_TRUE(PortFlush()) << "the caller reads again";
    got += Drain(sv[0]);
    EXPECT_EQ(got.find('Z'), std::string::npos) << "bytes after the time-out reached the caller";
    // Output flows again from the next byte on.
    EXPECT_TRUE(SendAtOnce("back"));
    EXPECT_TRUE(PortFlush());
    EXPECT_EQ(Drain(sv[0]), "back");
    EXPECT_FALSE(PortTransmitTimedOut());
  }
}

// After the release the exit sequence's bytes leave one write each, doubled
// IAC included, as PortSendByte sends them.
TEST_F(SocketSend, AfterTheReleaseEveryByteIsItsOwnWrite) {
  PortClose();
  PortSettings.Telnet = true;
  const std::string text = "Bye\xff!";
  for (bool atOnce : {false, true}) {
    SCOPED_TRACE(atOnce ? "at once" : "one byte a call");
    PortResetStats();
    if (atOnce) EXPECT_TRUE(SendAtOnce(text));
    else SendEachByte(text);
    EXPECT_EQ(PortStats().WriteCalls, text.size());
    EXPECT_EQ(PortStats().BytesWritten, text.size() + 1);
    EXPECT_EQ(Drain(sv[0]), "Bye\xff\xff!");
  }
}

}  // namespace
