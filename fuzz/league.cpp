// The league's parsers of outside input: a file from the mailer's inbound
// (the file, each event line, the signature check) and an inbound file name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "league/sync.h"
#include "league/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  IsLeagueFileName(bytes.substr(0, 64));
  LeagueFile file;
  std::string why;
  if (DecodeLeagueFile(bytes, file, why)) {
    for (const std::string& line : file.Lines) {
      LeagueEvent e;
      if (DecodeEventLine(line, e, why)) {
        // Whatever decodes encodes back to the same body.
        if (EventBody(e) != line.substr(0, line.rfind(" mac="))) __builtin_trap();
        SignatureHolds(line, "fuzzing-key-0123456789");
      }
    }
  }
  LeagueEvent e;
  DecodeEventLine(bytes, e, why);
  return 0;
}
