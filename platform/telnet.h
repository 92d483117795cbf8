// Telnet stream decoding for a caller reached over a raw telnet connection:
// commands and subnegotiations are taken out of the caller's keys. The door
// echoes the caller's keys itself and never sends go-ahead: it offers WILL ECHO
// and WILL SUPPRESS-GO-AHEAD and asks DO SUPPRESS-GO-AHEAD when it starts, so a
// plain telnet client goes into character mode at once, and it says yes to a
// peer asking for those; every other option is refused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint8_t TelnetIac = 255;
constexpr uint8_t TelnetDont = 254;
constexpr uint8_t TelnetDo = 253;
constexpr uint8_t TelnetWont = 252;
constexpr uint8_t TelnetWill = 251;
constexpr uint8_t TelnetSb = 250;
constexpr uint8_t TelnetSe = 240;
constexpr uint8_t TelnetEcho = 1;
constexpr uint8_t TelnetSuppressGoAhead = 3;

enum class TelnetState : uint8_t { Data, Iac, Option, Sub, SubIac };

struct TelnetDecoder {
  TelnetState State = TelnetState::Data;
  uint8_t Command = 0;          // WILL/WONT/DO/DONT awaiting its option byte
  bool AnsweredDo[256] = {};    // answered a DO (WILL or WONT) for this option
  bool AnsweredWill[256] = {};  // answered a WILL (DO or DONT) for this option
};

// Decodes n bytes of the stream: the caller's data go to data, the answers the
// door owes the peer go to reply (to be sent as they are, without escaping).
// Each option is answered at most once in each direction, and WONT/DONT are
// never answered, so two peers cannot answer each other forever.
void TelnetDecode(TelnetDecoder& t, const uint8_t* in, size_t n, std::string& data,
                  std::string& reply);

// Appends the door's opening offer to out and notes it as said, so that the
// peer's agreement is not answered again.
void TelnetOffer(TelnetDecoder& t, std::string& out);

// Appends one data byte for the stream: 0xFF goes out as IAC IAC.
inline void TelnetEscape(uint8_t c, std::string& out) {
  if (c == TelnetIac) out.push_back(static_cast<char>(TelnetIac));
  out.push_back(static_cast<char>(c));
}
