// Fuzzes the caller's input decoders: telnet commands and subnegotiations,
// then UTF-8 to code page 437, then the whole channel pipeline. The first
// byte picks where the stream is cut in two reads; the cut must not matter.
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "platform/cp437.h"
#include "platform/port.h"
#include "platform/telnet.h"

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t cut = data[0] % size;
  const uint8_t* in = data + 1;
  size_t n = size - 1;
  if (cut > n) cut = n;

  TelnetDecoder whole, split;
  std::string wholeData, wholeReply, splitData, splitReply;
  TelnetDecode(whole, in, n, wholeData, wholeReply);
  TelnetDecode(split, in, cut, splitData, splitReply);
  TelnetDecode(split, in + cut, n - cut, splitData, splitReply);
  Check(wholeData == splitData && wholeReply == splitReply);
  Check(wholeData.size() <= n);
  // Answers are whole commands, each option answered at most once per direction:
  // refusals, except that the door agrees to echo and to suppress go-ahead
  // (both ways).
  Check(wholeReply.size() % 3 == 0);
  std::set<std::pair<uint8_t, uint8_t>> seen;
  for (size_t i = 0; i < wholeReply.size(); i += 3) {
    uint8_t verb = static_cast<uint8_t>(wholeReply[i + 1]);
    uint8_t option = static_cast<uint8_t>(wholeReply[i + 2]);
    Check(static_cast<uint8_t>(wholeReply[i]) == TelnetIac);
    bool agreed = (verb == TelnetWill && (option == TelnetEcho || option == TelnetSuppressGoAhead)) ||
                  (verb == TelnetDo && option == TelnetSuppressGoAhead);
    Check(verb == TelnetWont || verb == TelnetDont || agreed);
    bool answersWill = verb == TelnetDo || verb == TelnetDont;
    Check(seen.insert({answersWill ? TelnetDont : TelnetWill, option}).second);
  }

  Utf8Decoder u1, u2;
  std::string keys1, keys2;
  Utf8DecodeToCp437(u1, in, n, keys1);
  Utf8DecodeToCp437(u2, in, cut, keys2);
  Utf8DecodeToCp437(u2, in + cut, n - cut, keys2);
  Check(keys1 == keys2 && keys1.size() <= n);
  // Whatever is sent in UTF-8 mode decodes back to the byte sent.
  for (size_t i = 0; i < n && i < 64; ++i) {
    std::string enc, back;
    AppendCp437AsUtf8(in[i], enc);
    Utf8Decoder d;
    Utf8DecodeToCp437(d, reinterpret_cast<const uint8_t*>(enc.data()), enc.size(), back);
    Check(back.size() == 1 && static_cast<uint8_t>(back[0]) == in[i]);
  }

  PortSettings.Telnet = true;
  PortSettings.Utf8 = (data[0] & 1) != 0;
  PortOpenMemory(std::string(reinterpret_cast<const char*>(in), cut));
  PortFeedMemory(std::string(reinterpret_cast<const char*>(in + cut), n - cut));
  size_t count = 0;
  while (PortCharWaiting()) {
    Check(PortReadByte() >= 0);
    ++count;
  }
  Check(count <= wholeData.size());
  Check(PortReadByte() == -1);
  PortTakeOutput();
  PortClose();
  return 0;
}
