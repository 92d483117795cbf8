#include "platform/telnet.h"

static void Say(uint8_t command, uint8_t option, std::string& out) {
  out.push_back(static_cast<char>(TelnetIac));
  out.push_back(static_cast<char>(command));
  out.push_back(static_cast<char>(option));
}

// Answers what the peer offered or asked for, once per option and direction.
// Refusing DO ECHO or DO SUPPRESS-GO-AHEAD would tell a telnet client to echo
// locally and send whole lines, though the door echoes and reads single keys.
static void AnswerOption(TelnetDecoder& t, uint8_t command, uint8_t option, std::string& reply) {
  bool* answered = nullptr;
  uint8_t answer = 0;
  if (command == TelnetDo) {
    answered = &t.AnsweredDo[option];
    answer = (option == TelnetEcho || option == TelnetSuppressGoAhead) ? TelnetWill : TelnetWont;
  } else if (command == TelnetWill) {
    answered = &t.AnsweredWill[option];
    answer = option == TelnetSuppressGoAhead ? TelnetDo : TelnetDont;
  }
  if (!answered || *answered) return;  // WONT and DONT agree with us already
  *answered = true;
  Say(answer, option, reply);
}

void TelnetOffer(TelnetDecoder& t, std::string& out) {
  Say(TelnetWill, TelnetEcho, out);
  Say(TelnetWill, TelnetSuppressGoAhead, out);
  Say(TelnetDo, TelnetSuppressGoAhead, out);
  t.AnsweredDo[TelnetEcho] = true;
  t.AnsweredDo[TelnetSuppressGoAhead] = true;
  t.AnsweredWill[TelnetSuppressGoAhead] = true;
}

// The byte after an IAC: a data 0xFF, an option command, a subnegotiation, or
// a two-byte command (NOP, GA, AYT, ...) that carries nothing for the door.
static void AfterIac(TelnetDecoder& t, uint8_t b, std::string& data) {
  if (b == TelnetIac) {
    data.push_back(static_cast<char>(b));
    t.State = TelnetState::Data;
  } else if (b >= TelnetWill) {
    t.Command = b;
    t.State = TelnetState::Option;
  } else if (b == TelnetSb) {
    t.State = TelnetState::Sub;
  } else {
    t.State = TelnetState::Data;
  }
}

void TelnetDecode(TelnetDecoder& t, const uint8_t* in, size_t n, std::string& data,
                  std::string& reply) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    switch (t.State) {
      case TelnetState::Data:
        if (b == TelnetIac) t.State = TelnetState::Iac;
        else data.push_back(static_cast<char>(b));
        break;
      case TelnetState::Iac:
        AfterIac(t, b, data);
        break;
      case TelnetState::Option:
        AnswerOption(t, t.Command, b, reply);
        t.State = TelnetState::Data;
        break;
      case TelnetState::Sub:
        if (b == TelnetIac) t.State = TelnetState::SubIac;
        break;
      case TelnetState::SubIac:
        // IAC IAC inside a subnegotiation is part of it; IAC SE ends it. Any
        // other command ends a subnegotiation the peer never closed, so a
        // broken peer cannot swallow the caller's keys for good.
        if (b == TelnetIac) {
          t.State = TelnetState::Sub;
        } else if (b == TelnetSe) {
          t.State = TelnetState::Data;
        } else {
          AfterIac(t, b, data);
        }
        break;
    }
  }
}
