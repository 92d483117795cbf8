// The pure decoders (telnet, UTF-8, code page 437) and how the memory channel
// turns a caller's bytes into keys and the door's bytes into output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/port.h"
#include "platform/telnet.h"

namespace {

// Takes ints so that zero bytes and values above 127 can be written plainly. A string literal
// turned into a std::string would end at its first zero, which the subnegotiation and CR NUL cases
// need to keep.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// In goes to a new decoder. Data is what must be left for the door, and Reply is what must go back
// to the client.
struct TelnetCase {
  const char* Name;
  std::string In;
  std::string Data;
  std::string Reply;
};

TEST(TelnetDecode, StripsCommandsAndRefusesOptionsOnce) {
  // A DO is answered with WILL or WONT and a WILL with DO or DONT, so the replies in the table use
  // the opposite pair of commands.
  const int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
  const std::vector<TelnetCase> cases = {
      {"plain data", "abc\r\n", "abc\r\n", ""},
      {"IAC IAC is a data 0xFF", "a" + Bytes({IAC, IAC}) + "b", "a\xff" "b", ""},
      {"DO answered WONT", Bytes({IAC, DO, 24}) + "x", "x", Bytes({IAC, WONT, 24})},
      {"WILL answered DONT", Bytes({IAC, WILL, 24}), "", Bytes({IAC, DONT, 24})},
      // Go-ahead suppressed both ways is what the door wants.
      {"WILL SGA answered DO", Bytes({IAC, WILL, 3, IAC, WILL, 3}), "", Bytes({IAC, DO, 3})},
      {"repeated DO answered once", Bytes({IAC, DO, 24, IAC, DO, 24, IAC, DO, 24}), "",
       Bytes({IAC, WONT, 24})},
      // The door echoes and never sends go-ahead: a client that asks for
      // both (after a board offered them) keeps sending single keys.
      {"DO ECHO and DO SGA agreed", Bytes({IAC, DO, 1}) + "x" + Bytes({IAC, DO, 3}), "x",
       Bytes({IAC, WILL, 1, IAC, WILL, 3})},
      {"repeated DO ECHO agreed once", Bytes({IAC, DO, 1, IAC, DO, 1}), "", Bytes({IAC, WILL, 1})},
      {"DO and WILL of one option each answered", Bytes({IAC, DO, 31, IAC, WILL, 31}), "",
       Bytes({IAC, WONT, 31, IAC, DONT, 31})},
      {"WONT and DONT never answered", Bytes({IAC, WONT, 1, IAC, DONT, 3}) + "k", "k", ""},
      {"subnegotiation removed", "a" + Bytes({IAC, SB, 24, 0}) + "xterm" + Bytes({IAC, SE}) + "b",
       "ab", ""},
      {"IAC IAC inside a subnegotiation stays in it",
       Bytes({IAC, SB, 31, IAC, IAC, 0, 80, IAC, SE}) + "z", "z", ""},
      {"two-byte commands removed", Bytes({IAC, 241, 'a', IAC, 249, IAC, 246, 'b'}), "ab", ""},
      {"unclosed subnegotiation ended by the next command",
       Bytes({IAC, SB, 24, 'v', 't', IAC, WILL, 1}) + "q", "q", Bytes({IAC, DONT, 1})},
      {"option byte 0xFF is an option, not data", Bytes({IAC, DO, IAC}) + "r", "r",
       Bytes({IAC, WONT, IAC})},
      {"CR NUL passes (folded later)", Bytes({'\r', 0}), Bytes({'\r', 0}), ""},
  };
  for (const TelnetCase& c : cases) {
    // Each case needs its own decoder, because a decoder remembers which options it has answered.
    // DO 24 is in several rows, and with a shared decoder the later ones would get no reply.
    TelnetDecoder t;
    std::string data, reply;
    TelnetDecode(t, reinterpret_cast<const uint8_t*>(c.In.data()), c.In.size(), data, reply);
    EXPECT_EQ(data, c.Data) << c.Name;
    EXPECT_EQ(reply, c.Reply) << c.Name;

    // Bytes arriving one read at a time decode the same way.
    TelnetDecoder t2;
    // Declared outside the loop because TelnetDecode appends: the results of all the one-byte
    // calls add up here.
    std::string data2, reply2;
    // Splits the input at every possible place. The three bytes of IAC DO 24 come in three calls,
    // so a half-read command has to survive in t2 between them.
    for (char b : c.In) {
      uint8_t u = static_cast<uint8_t>(b);
      TelnetDecode(t2, &u, 1, data2, reply2);
    }
    EXPECT_EQ(data2, c.Data) << c.Name << " (byte by byte)";
    EXPECT_EQ(reply2, c.Reply) << c.Name << " (byte by byte)";
  }
}

// The door's opening offer, and a client's agreement to it: nothing said twice,
// so the two sides do not answer each other forever; what the door never
// offered is still refused.
TEST(TelnetOffer, OffersEchoAndSuppressGoAheadAndTakesTheAgreementAsIs) {
  const int IAC = 255, DONT = 254, DO = 253, WILL = 251;
  // The same decoder makes the offer and reads the answer. That is how it can tell an agreement to
  // its own offer from a new request.
  TelnetDecoder t;
  std::string offer;
  TelnetOffer(t, offer);
  EXPECT_EQ(offer, Bytes({IAC, WILL, 1, IAC, WILL, 3, IAC, DO, 3}));
  const std::string agreement = Bytes({IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3});
  std::string data, reply;
  TelnetDecode(t, reinterpret_cast<const uint8_t*>(agreement.data()), agreement.size(), data, reply);
  EXPECT_EQ(reply, "");
  // Each direction of an option counts separately. The door offered to echo itself (WILL 1), so
  // the client's own WILL 1 is a new request and gets DONT 1. Option 24 was never offered, so DO
  // 24 gets 252, which is WONT. The reply string was still empty, so it holds these two answers
  // alone.
  const std::string more = Bytes({IAC, WILL, 1, IAC, DO, 24}) + "k";
  TelnetDecode(t, reinterpret_cast<const uint8_t*>(more.data()), more.size(), data, reply);
  EXPECT_EQ(data, "k");
  EXPECT_EQ(reply, Bytes({IAC, DONT, 1, IAC, 252, 24}));  // the client is not to echo too
}

struct Utf8Case {
  const char* Name;
  std::string In;
  std::string Out;
};

TEST(Utf8Decode, MapsToCodePage437AndDropsTheRest) {
  // Some literals are split, as in "\xAC" "b", because a hex escape takes in every hex digit after
  // it and would swallow the b. As a worked row, E2 94 8C carries the bits of U+250C, which is DAh
  // in code page 437. C0 AF would spell a slash in two bytes, so it is dropped and only the real
  // slash after it comes out.
  const std::vector<Utf8Case> cases = {
      {"ascii and escape sequences", "a\x1b[A\r", "a\x1b[A\r"},
      {"box corner", "\xE2\x94\x8C", "\xDA"},
      {"horizontal line", "\xE2\x94\x80", "\xC4"},
      {"lower half block", "\xE2\x96\x84", "\xDC"},
      {"upper half block", "\xE2\x96\x80", "\xDF"},
      {"e acute", "\xC3\xA9", "\x82"},
      {"no-break space", "\xC2\xA0", "\xFF"},
      {"euro sign has no glyph: dropped", "a\xE2\x82\xAC" "b", "ab"},
      {"emoji dropped", "\xF0\x9F\x98\x80x", "x"},
      {"overlong slash dropped", "\xC0\xAF/", "/"},
      {"overlong three-byte dropped", "\xE0\x80\xAF", ""},
      {"surrogate dropped", "\xED\xA0\x80z", "z"},
      {"cut-short sequence dropped, next byte kept", "\xE2\x94" "a", "a"},
      {"stray continuation dropped", "\x80\xBF" "a", "a"},
      {"invalid lead bytes dropped", "\xF8\xFF\xFE" "a", "a"},
      {"smiley glyph does not become control byte 01h", "\xE2\x98\xBA", ""},
  };
  for (const Utf8Case& c : cases) {
    Utf8Decoder d;
    std::string out;
    Utf8DecodeToCp437(d, reinterpret_cast<const uint8_t*>(c.In.data()), c.In.size(), out);
    EXPECT_EQ(out, c.Out) << c.Name;
  }
}

TEST(Cp437, UpperHalfRoundTripsThroughUtf8) {
  // Fixed pairs checked by value. The round trip below could not notice a mistake made the same
  // way in both directions.
  const std::vector<std::pair<int, std::string>> known = {
      {0xDA, "\xE2\x94\x8C"}, {0xC4, "\xE2\x94\x80"}, {0xDC, "\xE2\x96\x84"},
      {0xDF, "\xE2\x96\x80"}, {0xB3, "\xE2\x94\x82"}, {0xDB, "\xE2\x96\x88"},
      {0x9B, "\xC2\xA2"},     {0xFF, "\xC2\xA0"},     {0xE1, "\xC3\x9F"},
  };
  for (const auto& [byte, utf8] : known) {
    std::string out;
    AppendCp437AsUtf8(static_cast<uint8_t>(byte), out);
    EXPECT_EQ(out, utf8) << "byte " << byte;
  }
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int c = 0; c < 256; ++c) {
    std::string out;
    AppendCp437AsUtf8(static_cast<uint8_t>(c), out);
    if (c < 0x80) {
      EXPECT_EQ(out, std::string(1, static_cast<char>(c))) << "control and ASCII bytes stay";
      continue;
    }
    // Getting each upper byte back also proves that no two of them share a UTF-8 sequence.
    Utf8Decoder d;
    std::string back;
    Utf8DecodeToCp437(d, reinterpret_cast<const uint8_t*>(out.data()), out.size(), back);
    EXPECT_EQ(back, std::string(1, static_cast<char>(c))) << "byte " << c;
  }
}

// The memory channel with each combination of telnet and charset settings.
class MemoryChannel : public ::testing::Test {
 protected:
  // PortSettings is global, so each test starts from the defaults and puts them back. The port is
  // closed before the reset, while the settings it was opened with still stand.
  void SetUp() override { PortSettings = ChannelSettings{}; }
  void TearDown() override {
    PortClose();
    PortSettings = ChannelSettings{};
  }
  std::string ReadAll() {
    // PortReadByte gives -1 when there is nothing to read, and the cast would turn that into the
    // valid key FFh. The loop therefore asks PortCharWaiting before each read.
    std::string keys;
    while (PortCharWaiting()) keys.push_back(static_cast<char>(PortReadByte()));
    return keys;
  }
};

TEST_F(MemoryChannel, EnterFromTelnetClientsIsOneCarriageReturn) {
  // A CR takes at most one LF or NUL with it. In CR CR LF the first CR is an Enter of its own and
  // the second absorbs the LF; in CR LF LF the second LF stays a key. An LF or NUL with no CR
  // before it is kept.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\r\nb", "a\rb"},          {std::string("a\r\0b", 4), "a\rb"},
      {"\r\r\n", "\r\r"},          {"\r\n\n", "\r\n"},
      {"\n", "\n"},                {"x\r", "x\r"},
      {std::string("\0", 1), std::string("\0", 1)},
  };
  for (const auto& [in, keys] : cases) {
    // Opening again must forget a CR from the case before. The row "x\r" comes just ahead of the
    // lone NUL, which would otherwise be swallowed as the tail of that Enter.
    PortOpenMemory(in);
    EXPECT_EQ(ReadAll(), keys) << "input of " << in.size() << " bytes";
  }
  // The LF of CR LF arriving in the next read is still part of the Enter.
  PortOpenMemory("q\r");
  // The CR is handed out at once, before anything is known of the next byte. Reading it here,
  // ahead of the feed, is what puts the LF in a later read.
  EXPECT_EQ(ReadAll(), "q\r");
  PortFeedMemory("\nw");
  EXPECT_EQ(ReadAll(), "w");
}

TEST_F(MemoryChannel, TelnetEnterAndCommandsAroundIt) {
  PortSettings.Telnet = true;
  // Commands are taken out before Enter is folded. The LF here is separated from its CR by IAC 241
  // and still counts as part of that Enter. The closing IAC IAC becomes one FFh key.
  PortOpenMemory(std::string("y\r\0", 3) + "\xff\xf1" "n\r\xff\xf1\n\xff\xff");
  EXPECT_EQ(ReadAll(), "y\rn\r\xff");
}

TEST_F(MemoryChannel, TelnetAnswersGoToThePeer) {
  PortSettings.Telnet = true;
  PortOpenMemory("\xff\xfd\x18" "a" "\xff\xfd\x01");
  EXPECT_EQ(ReadAll(), "a");
  // DO 24 is refused with WONT (FCh) and DO 1 agreed to with WILL (FBh). Nothing else is in the
  // output, so opening a memory channel sends no offer of its own.
  EXPECT_EQ(PortTakeOutput(), "\xff\xfc\x18\xff\xfb\x01");
}

struct OutputCase {
  bool Telnet;
  bool Utf8;
  std::string Sent;
  std::string Seen;
};

TEST_F(MemoryChannel, OutputConvertedForTelnetAndUtf8) {
  // Conversion to UTF-8 comes before the doubling of IAC. In the last row FFh first becomes C2 A0,
  // which leaves nothing to double; the other order would give the no-break space twice.
  const std::vector<OutputCase> cases = {
      {false, false, "\xff\xda\x1b[0m", "\xff\xda\x1b[0m"},
      {true, false, "a\xff" "b", "a\xff\xff" "b"},
      {false, true, "\xda\xc4\xbf\r\n\x07", "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\r\n\x07"},
      {true, true, "\xff\xdc", "\xC2\xA0\xE2\x96\x84"},  // UTF-8 never holds 0xFF: nothing doubled
  };
  for (const OutputCase& c : cases) {
    PortSettings.Telnet = c.Telnet;
    PortSettings.Utf8 = c.Utf8;
    // Opened after the settings are in place, and anew for each row, so that each one starts with
    // no output.
    PortOpenMemory("");
    for (char b : c.Sent) ASSERT_TRUE(PortSendByte(static_cast<uint8_t>(b)));
    EXPECT_EQ(PortTakeOutput(), c.Seen) << "telnet " << c.Telnet << " utf8 " << c.Utf8;
  }
}

TEST_F(MemoryChannel, Utf8KeysComeBackAsCodePage437) {
  PortSettings.Utf8 = true;
  PortOpenMemory("\xC3\xA9\xE2\x82\xAC\r\n");
  // C3 A9 becomes 82h, the euro sign vanishes without leaving a key, and CR LF is still folded to
  // one CR.
  EXPECT_EQ(ReadAll(), "\x82\r");
}

TEST_F(MemoryChannel, CarrierDropEndsReadingAfterTheTypedKeys) {
  PortOpenMemory("k");
  EXPECT_TRUE(PortCarrier());
  PortDropMemoryCarrier();
  EXPECT_FALSE(PortCarrier());
  // A lost carrier does not discard keys that have already arrived. A caller that stopped at
  // PortCarrier being false would lose this one; the end of input is the -1 that follows.
  EXPECT_EQ(PortReadByte(), 'k');
  EXPECT_EQ(PortReadByte(), -1);
}

// A null pointer stands for a setting that is not given. Kind is compared only when Ok is true, so
// in the refused rows it is just a filler.
struct ParseCase {
  const char* Io;
  const char* Telnet;
  const char* Charset;
  bool Ok;
  ChannelKind Kind;
};

TEST(ParseChannelSettings, AcceptsTheDocumentedValuesAndRefusesOthers) {
  // Unset and empty mean the same: stdio. The refused rows mark the limits: a socket number must
  // be whole and not negative, a TCP address needs both a host and a port, ports 0 and 65536 are
  // out of range, and a device needs a name after /dev/. One bad charset is enough to refuse
  // settings that are otherwise good.
  const std::vector<ParseCase> cases = {
      {nullptr, nullptr, nullptr, true, ChannelKind::Stdio},
      {"", "", "", true, ChannelKind::Stdio},
      {"stdio", "ON", "CP437", true, ChannelKind::Stdio},
      {"socket:7", nullptr, "UTF8", true, ChannelKind::Socket},
      {"tcp:127.0.0.1:2323", nullptr, nullptr, true, ChannelKind::Tcp},
      {"tcp:[::1]:23", nullptr, nullptr, true, ChannelKind::Tcp},
      {"/dev/ttyS0", nullptr, nullptr, true, ChannelKind::Serial},
      {"socket:", nullptr, nullptr, false, ChannelKind::Stdio},
      {"socket:-1", nullptr, nullptr, false, ChannelKind::Stdio},
      {"socket:7x", nullptr, nullptr, false, ChannelKind::Stdio},
      {"tcp:127.0.0.1", nullptr, nullptr, false, ChannelKind::Stdio},
      {"tcp::23", nullptr, nullptr, false, ChannelKind::Stdio},
      {"tcp:localhost:0", nullptr, nullptr, false, ChannelKind::Stdio},
      {"tcp:localhost:65536", nullptr, nullptr, false, ChannelKind::Stdio},
      {"/dev/", nullptr, nullptr, false, ChannelKind::Stdio},
      {"ttyS0", nullptr, nullptr, false, ChannelKind::Stdio},
      {"COM1", nullptr, nullptr, false, ChannelKind::Stdio},
      {"stdio", nullptr, "latin1", false, ChannelKind::Stdio},
  };
  for (const ParseCase& c : cases) {
    ChannelSettings s;
    std::string error;
    bool ok = ParseChannelSettings(c.Io, c.Telnet, c.Charset, s, error);
    const char* io = c.Io ? c.Io : "(unset)";
    EXPECT_EQ(ok, c.Ok) << io;
    if (ok) {
      EXPECT_EQ(s.Kind, c.Kind) << io;
      EXPECT_TRUE(error.empty()) << io;
    } else {
      // A refusal must come with a reason, and the reason must fit on one line.
      EXPECT_FALSE(error.empty()) << io;
      EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
  }
  // The same settings object goes through all three calls below. The first turns Telnet on, so the
  // later checks also show that a parse turns it off again and does not leave the old value.
  ChannelSettings s;
  std::string error;
  // The tcp prefix, the telnet switch and the charset are accepted in either letter case, and
  // utf-8 may have its hyphen.
  ASSERT_TRUE(ParseChannelSettings("TCP:bbs.example:2323", "on", "utf-8", s, error));
  EXPECT_EQ(s.Host, "bbs.example");
  EXPECT_EQ(s.TcpPort, 2323);
  EXPECT_TRUE(s.Telnet);
  EXPECT_TRUE(s.Utf8);
  // An unknown telnet value is not an error, unlike an unknown charset: the call succeeds and
  // telnet stays off.
  ASSERT_TRUE(ParseChannelSettings("socket:12", "ON1", nullptr, s, error));
  EXPECT_EQ(s.SocketFd, 12);
  EXPECT_FALSE(s.Telnet) << "only ON turns telnet on";
  // The blank in front of ON is not trimmed, so this value does not turn telnet on either.
  ASSERT_TRUE(ParseChannelSettings("/dev/ttyUSB0", " ON", nullptr, s, error));
  EXPECT_EQ(s.Device, "/dev/ttyUSB0");
  EXPECT_FALSE(s.Telnet);
}

}  // namespace
