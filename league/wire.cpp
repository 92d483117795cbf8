/*
 * Turns league events into signed text lines and back, and packs such lines into files whose count
 * and END line show a cut. EventBody writes the fields and DecodeEventLine reads them in the same
 * order, then encodes the result again and refuses a line that differs, so both must change
 * together. Signing stands apart from decoding: a line that decodes has not had its signature
 * checked, and a caller needs SignatureHolds as well. File decoding looks only at the frame and
 * the line lengths and leaves the event lines as text.
 */
#include "league/wire.h"

#include <sodium.h>

#include <cstring>

#include "store/history.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

const char* KindWord(EventKind kind) {
  switch (kind) {
    case EventKind::Open: return "OPEN";
    case EventKind::Join: return "JOIN";
    case EventKind::Joined: return "JOINED";
    case EventKind::Move: return "MOVE";
    case EventKind::Message: return "MSG";
    case EventKind::End: return "END";
    case EventKind::Ack: return "ACK";
  }
  return "ACK";
}

// Compares against KindWord, so the words stand in one place. A new kind must join this list too,
// or its lines could be written but not read back.
bool KindOf(const std::string& word, EventKind& kind) {
  for (EventKind k : {EventKind::Open, EventKind::Join, EventKind::Joined, EventKind::Move, EventKind::Message,
                      EventKind::End, EventKind::Ack})
    if (word == KindWord(k)) {
      kind = k;
      return true;
    }
  return false;
}

// The limit counts bytes before escaping, so 80 bytes can grow to 240 characters. A space becomes
// "%20", which keeps a text within one token when the line is split at spaces.
std::string Escaped(const std::string& text, size_t most) {
  std::string out;
  for (size_t k = 0; k < text.size() && k < most; ++k) {
    unsigned char c = static_cast<unsigned char>(text[k]);
    if (c > 0x20 && c < 0x7f && c != '%' && c != '=') out += static_cast<char>(c);
    else out += std::string("%") + kHex[c >> 4] + kHex[c & 15];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Here the limit refuses instead of cutting, and it counts decoded bytes. On false, out may hold
// the part decoded so far.
bool Unescaped(const std::string& text, size_t most, std::string& out) {
  out.clear();
  for (size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    if (c == '%') {
      // Both digits must be there: "%41" at the end passes (0 + 2 < 3), "%4" does not.
      if (k + 2 >= text.size()) return false;
      int hi = HexDigit(text[k + 1]), lo = HexDigit(text[k + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      k += 2;
    } else if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f || c == '=') {
      return false;
    } else {
      out += c;
    }
  }
  return out.size() <= most;
}

// Filled from the last digit backwards, so leading zeros stay: 0x1a gives "0000001a". The reader
// insists on eight digits.
std::string Hex32(uint32_t v) {
  std::string out(8, '0');
  for (int k = 7; k >= 0; --k, v >>= 4) out[static_cast<size_t>(k)] = kHex[v & 15];
  return out;
}

// The event's fields, in their fixed order.
struct Fields {
  std::string Text;
  void Add(const char* key, const std::string& value) { Text += std::string(" ") + key + "=" + value; }
  // Small integers such as the uint8_t End come here too and are written as decimal numbers, not
  // as characters.
  void Add(const char* key, int64_t value) { Add(key, std::to_string(value)); }
};

// Reads the named fields in order from the tokens of a line.
struct Reader {
  std::vector<std::string> Tokens;
  // Token 0 is the kind word, so the fields begin at 1.
  size_t Next = 1;
  // Empty while all is well. Once it is set, Raw refuses every further read, so a caller may read
  // a row of fields and look at Why once at the end.
  std::string Why;

  bool Raw(const char* key, std::string& value) {
    if (!Why.empty()) return false;
    if (Next >= Tokens.size()) return Fail(std::string("no field ") + key);
    const std::string& t = Tokens[Next];
    const size_t k = std::strlen(key);
    // The "=" must follow the key at once: for the key "m" the token "mn=5" matches its first
    // letter but has "n" where "=" belongs, so it fails.
    if (t.compare(0, k, key) != 0 || t.size() <= k || t[k] != '=') return Fail(std::string("no field ") + key);
    value = t.substr(k + 1);
    ++Next;
    return true;
  }
  // Takes forms that EventBody never writes, such as "007" or "-0"; the comparison with the
  // canonical form in DecodeEventLine refuses those later.
  bool Number(const char* key, int64_t least, int64_t most, int64_t& out) {
    std::string v;
    if (!Raw(key, v)) return false;
    size_t i = 0;
    bool negative = false;
    if (!v.empty() && v[0] == '-') negative = true, i = 1;
    // Catches an empty value and a lone "-". Fifteen digits cannot overflow int64_t in the loop
    // below, and TimeMost needs only thirteen.
    if (i == v.size() || v.size() - i > 15) return Fail(std::string("bad number in ") + key);
    int64_t n = 0;
    for (; i < v.size(); ++i) {
      if (v[i] < '0' || v[i] > '9') return Fail(std::string("bad number in ") + key);
      n = n * 10 + (v[i] - '0');
    }
    if (negative) n = -n;
    if (n < least || n > most) return Fail(std::string("number out of range in ") + key);
    out = n;
    return true;
  }
  // The cast does not check anything, so least and most must lie within what T holds.
  template <typename T>
  bool Int(const char* key, int64_t least, int64_t most, T& out) {
    int64_t n = 0;
    if (!Number(key, least, most, n)) return false;
    out = static_cast<T>(n);
    return true;
  }
  bool Address(const char* key, FtnAddress& out) {
    std::string v;
    if (!Raw(key, v)) return false;
    if (!ParseFtnAddress(v, out)) return Fail(std::string("bad address in ") + key);
    return true;
  }
  bool Text(const char* key, size_t most, std::string& out) {
    std::string v;
    if (!Raw(key, v)) return false;
    if (!Unescaped(v, most, out)) return Fail(std::string("bad text in ") + key);
    return true;
  }
  bool Hex32(const char* key, uint32_t& out) {
    std::string v;
    if (!Raw(key, v)) return false;
    if (v.size() != 8) return Fail(std::string("bad tag in ") + key);
    uint32_t n = 0;
    for (char c : v) {
      const int d = HexDigit(c);
      if (d < 0) return Fail(std::string("bad tag in ") + key);
      n = n << 4 | static_cast<uint32_t>(d);
    }
    out = n;
    return true;
  }
  bool Move(WireMove& out) {
    std::string v;
    if (!Raw("m", v)) return false;
    if (!ParseMoveText(v, out)) return Fail("bad move");
    return true;
  }
  bool Fail(const std::string& why) {
    // The first reason is kept, as later failures may only follow from it. The result is false so
    // that a reader can return the call itself.
    if (Why.empty()) Why = why;
    return false;
  }
  // A fixed reason is copied from its literal, which then stands whole in the
  // program (a string built at the call is stored in overlapping pieces, and
  // lintian reads their seams as misspelt words).
  bool Fail(const char* why) {
    if (Why.empty()) Why.assign(why);
    return false;
  }
};

// Keeps empty tokens: two spaces in a row, or one at the end, give an empty token that no field
// name matches. Even an empty line gives one token, so Tokens[0] exists in DecodeEventLine.
std::vector<std::string> SplitSpaces(const std::string& line) {
  std::vector<std::string> tokens;
  size_t pos = 0;
  while (pos <= line.size()) {
    size_t next = line.find(' ', pos);
    if (next == std::string::npos) next = line.size();
    tokens.push_back(line.substr(pos, next - pos));
    pos = next + 1;
  }
  return tokens;
}

constexpr int64_t TimeMost = int64_t{1} << 40;

// A move's draw field: 1 offers a draw with it, 2 and 3 claim one with it (the
// third occurrence, the fiftieth move), 0 neither.
int DrawField(const LeagueEvent& e) {
  // A claim goes before an offer, since the field carries one value: an event with both set
  // arrives as the claim alone.
  if (e.End == static_cast<uint8_t>(GameEnd::Repetition)) return 2;
  if (e.End == static_cast<uint8_t>(GameEnd::FiftyMoves)) return 3;
  return e.OfferDraw ? 1 : 0;
}

}  // namespace

// Expects files and ranks of 1-8 and does not check them. File 5, rank 7 to file 5, rank 8 with
// 'Q' gives "e7e8q".
std::string MoveText(const WireMove& m) {
  std::string text;
  text += static_cast<char>('a' + m.FromFile - 1);
  text += static_cast<char>('0' + m.FromRank);
  text += static_cast<char>('a' + m.ToFile - 1);
  text += static_cast<char>('0' + m.ToRank);
  if (m.Promotion) text += static_cast<char>(m.Promotion - 'A' + 'a');
  return text;
}

// Judges the form only, not whether the move is legal. Capitals are refused, and m is left as it
// was on false.
bool ParseMoveText(const std::string& t, WireMove& m) {
  if (t.size() != 4 && t.size() != 5) return false;
  auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  auto rank = [](char c) { return c >= '1' && c <= '8'; };
  if (!file(t[0]) || !rank(t[1]) || !file(t[2]) || !rank(t[3])) return false;
  WireMove out{uint8_t(t[0] - 'a' + 1), uint8_t(t[1] - '0'), uint8_t(t[2] - 'a' + 1), uint8_t(t[3] - '0'), 0};
  if (t.size() == 5) {
    if (t[4] != 'q' && t[4] != 'r' && t[4] != 'b' && t[4] != 'n') return false;
    out.Promotion = static_cast<char>(t[4] - 'a' + 'A');
  }
  m = out;
  return true;
}

// The result is what gets signed, so a change of order, name or number format here makes
// signatures of earlier lines fail to match a body built anew.
std::string EventBody(const LeagueEvent& e) {
  Fields f;
  f.Text = KindWord(e.Kind);
  f.Add("o", FtnAddressText(e.Origin));
  f.Add("d", FtnAddressText(e.Dest));
  f.Add("h", FtnAddressText(e.Game.Home));
  f.Add("n", e.Game.HomeGame);
  f.Add("c", e.Game.Created);
  f.Add("s", e.Seq);
  f.Add("t", e.Time);
  switch (e.Kind) {
    case EventKind::Open:
    case EventKind::Join:
      // The cut to WireNameMost happens here, before signing, so the reader's limit on the same
      // field holds for what this writes.
      f.Add("p", Escaped(e.Player, WireNameMost));
      f.Add("sc", e.Score);
      f.Add("gp", e.GamesPlayed);
      if (e.Kind == EventKind::Open) f.Add("dpm", e.DaysPerMove);
      f.Add("m", MoveText(e.Move));
      break;
    case EventKind::Joined:
      f.Add("b", FtnAddressText(e.Board));
      f.Add("p", Escaped(e.Player, WireNameMost));
      break;
    case EventKind::Move:
      f.Add("mn", e.MoveNumber);
      f.Add("m", MoveText(e.Move));
      f.Add("dr", DrawField(e));
      f.Add("sc", e.Score);
      f.Add("gp", e.GamesPlayed);
      break;
    case EventKind::Message:
      f.Add("mn", e.MoveNumber);
      f.Add("l1", Escaped(e.Line1, WireLineMost));
      f.Add("l2", Escaped(e.Line2, WireLineMost));
      break;
    case EventKind::End:
      f.Add("mn", e.MoveNumber);
      f.Add("e", e.End);
      f.Add("r", e.Result);
      f.Add("sc", e.Score);
      f.Add("gp", e.GamesPlayed);
      break;
    case EventKind::Ack:
      f.Add("x", e.Refused ? 1 : 0);
      // The tag is written only for a refusal, and the reader asks for it only after x=1. A tag
      // set on a plain acknowledgement is not sent.
      if (e.Refused) f.Add("f", Hex32(e.RefusedTag));
      break;
  }
  return f.Text;
}

// Uses the init, update and final calls because they take a key of any length, where the library's
// one-call form wants exactly 32 bytes. Returns 64 lowercase hex digits.
std::string SignBody(const std::string& body, const std::string& key) {
  // The library's own set-up, once; it only fails without a random source,
  // which HMAC does not use.
  static const bool ready [[maybe_unused]] = sodium_init() >= 0;
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(body.data()), body.size());
  crypto_auth_hmacsha256_final(&state, mac);
  std::string hex;
  // The empty string makes this a joining of characters; without it the two char values would be
  // added as numbers.
  for (unsigned char c : mac) hex += std::string() + kHex[c >> 4] + kHex[c & 15];
  // The state is derived from the key, so it is wiped before the stack space is used again.
  sodium_memzero(&state, sizeof state);
  return hex;
}

std::string SignedEventLine(const LeagueEvent& event, const std::string& key) {
  const std::string body = EventBody(event);
  return body + " mac=" + SignBody(body, key);
}

// The signature starts after the last " mac=", five characters long, and covers all that stands
// before it. The length test comes first because the compare reads 64 bytes from the line. Hex
// digits in capitals do not match.
bool SignatureHolds(const std::string& line, const std::string& key) {
  const size_t at = line.rfind(" mac=");
  if (at == std::string::npos || line.size() - at - 5 != 2 * crypto_auth_hmacsha256_BYTES) return false;
  const std::string want = SignBody(line.substr(0, at), key);
  return sodium_memcmp(want.data(), line.data() + at + 5, want.size()) == 0;
}

// Takes the body without its " mac=" part. A signature that begins "1a2b3c4d" gives 0x1a2b3c4d,
// the same number Reader::Hex32 gets from the field f.
uint32_t EventTag(const std::string& body, const std::string& key) {
  const std::string mac = SignBody(body, key);
  uint32_t tag = 0;
  for (size_t k = 0; k < 8; ++k) tag = tag << 4 | static_cast<uint32_t>(HexDigit(mac[k]));
  return tag;
}

// Fills out only when the whole line holds, and why only when it does not. The results of the
// single reads are ignored on purpose, as the Reader remembers the first failure.
bool DecodeEventLine(const std::string& line, LeagueEvent& out, std::string& why) {
  if (line.size() > WireLineBytesMost) {
    why = "event line too long";
    return false;
  }
  Reader r;
  r.Tokens = SplitSpaces(line);
  LeagueEvent e;
  if (!KindOf(r.Tokens[0], e.Kind)) {
    why = "not an event";
    return false;
  }
  r.Address("o", e.Origin);
  r.Address("d", e.Dest);
  r.Address("h", e.Game.Home);
  r.Int("n", 0, 32767, e.Game.HomeGame);
  r.Int("c", 0, TimeMost, e.Game.Created);
  r.Int("s", 1, 0x7FFFFFFF, e.Seq);
  r.Int("t", 0, TimeMost, e.Time);
  switch (e.Kind) {
    case EventKind::Open:
    case EventKind::Join:
      r.Text("p", WireNameMost, e.Player);
      r.Int("sc", -32768, 32767, e.Score);
      r.Int("gp", 0, 32767, e.GamesPlayed);
      if (e.Kind == EventKind::Open) r.Int("dpm", 0, 365, e.DaysPerMove);
      r.Move(e.Move);
      // An empty "p=" is a valid text, so the name needs this test of its own. JOINED has no such
      // test and may carry an empty name.
      if (r.Why.empty() && e.Player.empty()) r.Fail("no player name");
      break;
    case EventKind::Joined:
      r.Address("b", e.Board);
      r.Text("p", WireNameMost, e.Player);
      break;
    case EventKind::Move:
      // One less than the most an int16_t holds, so that the number after the move still fits; a
      // message, numbered after the move, may have 32767.
      r.Int("mn", 0, 32766, e.MoveNumber);
      r.Move(e.Move);
      if (int draw = 0; r.Int("dr", 0, 3, draw)) {
        e.OfferDraw = draw == 1;
        e.End = static_cast<uint8_t>(draw == 2 ? GameEnd::Repetition : draw == 3 ? GameEnd::FiftyMoves : GameEnd::None);
      }
      r.Int("sc", -32768, 32767, e.Score);
      r.Int("gp", 0, 32767, e.GamesPlayed);
      break;
    case EventKind::Message:
      r.Int("mn", 1, 32767, e.MoveNumber);
      r.Text("l1", WireLineMost, e.Line1);
      r.Text("l2", WireLineMost, e.Line2);
      break;
    case EventKind::End:
      r.Int("mn", 0, 32767, e.MoveNumber);
      r.Int("e", 1, 13, e.End);
      r.Int("r", 0, 3, e.Result);
      r.Int("sc", -32768, 32767, e.Score);
      r.Int("gp", 0, 32767, e.GamesPlayed);
      break;
    case EventKind::Ack:
      r.Int("x", 0, 1, e.Refused);
      if (e.Refused) r.Hex32("f", e.RefusedTag);
      break;
  }
  std::string mac;
  // Only the length is tested here; whether the digits are right is for SignatureHolds to say.
  if (r.Raw("mac", mac) && mac.size() != 2 * crypto_auth_hmacsha256_BYTES) r.Fail("bad signature field");
  if (r.Why.empty() && r.Next != r.Tokens.size()) r.Fail("fields after the signature");
  // Only the canonical form is an event: the signature covers exactly what is decoded.
  if (r.Why.empty() && EventBody(e) != line.substr(0, line.rfind(" mac="))) r.Fail("not in the canonical form");
  if (!r.Why.empty()) {
    why = r.Why;
    return false;
  }
  out = e;
  return true;
}

// Applies none of the reader's limits: more than WireEventsMost lines, or more than
// WireFileBytesMost bytes, make a file that DecodeLeagueFile refuses. The lines must not contain a
// line feed, or the count would be wrong.
std::string EncodeLeagueFile(const LeagueFile& file) {
  std::string out = "ZCLEAGUE 1 o=" + FtnAddressText(file.Origin) + " d=" + FtnAddressText(file.Dest) +
                    " e=" + std::to_string(file.Lines.size()) + "\n";
  for (const std::string& line : file.Lines) out += line + "\n";
  return out + "END\n";
}

bool DecodeLeagueFile(const std::string& bytes, LeagueFile& out, std::string& why) {
  if (bytes.size() > WireFileBytesMost) {
    why = "file too large";
    return false;
  }
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    // A file that was cut inside a line ends without a line feed and is refused, even if the text
    // left over looks complete.
    if (end == std::string::npos) {
      why = "the last line is cut off";
      return false;
    }
    std::string line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = end + 1;
  }
  if (lines.size() < 2 || lines.back() != "END") {
    why = "no END line (cut off?)";
    return false;
  }
  const std::vector<std::string> head = SplitSpaces(lines[0]);
  LeagueFile file;
  // rfind with position 0 tests only the start of the token, so it serves as a prefix test.
  if (head.size() != 5 || head[0] != "ZCLEAGUE" || head[1] != "1" || head[2].rfind("o=", 0) != 0 ||
      head[3].rfind("d=", 0) != 0 || head[4].rfind("e=", 0) != 0 || !ParseFtnAddress(head[2].substr(2), file.Origin) ||
      !ParseFtnAddress(head[3].substr(2), file.Dest)) {
    why = "not a league file header";
    return false;
  }
  const std::string count = head[4].substr(2);
  // The digits and length are tested before std::stoul, which would throw on other text. The
  // header and END are not counted: five lines need e=3, and a file with e=0 is taken.
  if (count.empty() || count.size() > 5 || count.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(count) != lines.size() - 2 || lines.size() - 2 > WireEventsMost) {
    why = "the event count does not match";
    return false;
  }
  for (size_t k = 1; k + 1 < lines.size(); ++k) {
    if (lines[k].size() > WireLineBytesMost) {
      why = "event line too long";
      return false;
    }
    file.Lines.push_back(lines[k]);
  }
  // Assigned last, so a refused file leaves out as it was.
  out = file;
  return true;
}
