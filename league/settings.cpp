/*
 * Turns named settings lines into a LeagueSettings, judges whether the result can run, and finds
 * peers by address. TakeLeagueSetting checks each line alone and reports a complaint as text, so a
 * bad line need not stop the ones after it. What depends on several lines together, or on the
 * disk, waits for LeagueUnusable, which belongs after the last line. FindPeer searches the global
 * League, not a LeagueSettings still being filled.
 */
#include "league/settings.h"

#include <sys/stat.h>

LeagueSettings League;
// While this is false, LeagueSync and TakeLeagueNotices return at once with empty results.
bool LeagueActive = false;

namespace {

// Folds ASCII letters only, so the locale has no say. Both words must end together: "LeaguePeers"
// against "LeaguePeer" stops at k = 10 with one letter left over, and is no match.
bool SameWord(const std::string& a, const char* b) {
  size_t k = 0;
  for (; k < a.size() && b[k] != '\0'; ++k) {
    char x = a[k], y = b[k];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return k == a.size() && b[k] == '\0';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A value as the sysop's log can show it: printable ASCII kept, the rest as
// \xNN, cut, in double quotes.
std::string Quoted(const std::string& value) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (size_t k = 0; k < value.size() && k < 40; ++k) {
    // Unsigned, because a negative char shifted right would index before hex. Byte 0xE9 gives
    // hex[14] and hex[9], shown as \xE9.
    unsigned char c = static_cast<unsigned char>(value[k]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') out += static_cast<char>(c);
    else out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
  }
  return out + (value.size() > 40 ? "...\"" : "\"");
}

// "Z:N/F[.P] KEY Board name": the key is one word of printable characters.
std::string TakePeer(const std::string& value, LeagueSettings& settings) {
  size_t a = value.find_first_of(" \t");
  // Nothing of the line is quoted back: a key written in the wrong place
  // would be shown on the console and kept in the log.
  if (a == std::string::npos) return "LeaguePeer must be ADDRESS KEY BOARD NAME";
  LeaguePeer peer;
  const std::string address = value.substr(0, a);
  if (!ParseFtnAddress(address, peer.Address)) return "LeaguePeer must start with an FTN address Z:N/F or Z:N/F.P";
  while (a < value.size() && IsBlank(value[a])) ++a;
  // For "1:2/3  abcdefghijklmnop My Board", a moves from 5 to 7, b is 23, and the name keeps its
  // inner blank. Blanks alone after the address leave a at the end, so b is npos.
  size_t b = value.find_first_of(" \t", a);
  if (b == std::string::npos) return "LeaguePeer " + address + " needs a key and a board name";
  peer.Key = value.substr(a, b - a);
  while (b < value.size() && IsBlank(value[b])) ++b;
  peer.BoardName = value.substr(b);
  for (char c : peer.Key)
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e)
      return "LeaguePeer " + address + ": the key must be printable characters without blanks";
  if (peer.Key.size() < LeagueKeyMinimum)
    return "LeaguePeer " + address + ": the key must be at least 16 characters";
  if (peer.BoardName.empty()) return "LeaguePeer " + address + " needs a board name after the key";
  for (unsigned char c : peer.BoardName)
    if (c < 0x20 || c == 0x7f) return "LeaguePeer " + address + ": the board name holds a control character";
  // A later line for the same board replaces the earlier one, as a node's own
  // settings file gives its lines over the shared ZCHESS.CFG.
  for (LeaguePeer& other : settings.Peers)
    if (other.Address == peer.Address) {
      // Replaced in place and before the count is checked, so a full list of 32 still accepts a
      // new key for a known board. A line refused above leaves the earlier entry untouched.
      other = peer;
      return "";
    }
  if (settings.Peers.size() >= LeaguePeersMost) return "at most 32 LeaguePeer lines are taken";
  settings.Peers.push_back(peer);
  return "";
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> TakeLeagueSetting(const std::string& name, const std::string& value,
                                             LeagueSettings& settings) {
  if (SameWord(name, "LeagueAddress")) {
    if (ParseFtnAddress(value, settings.Address)) return "";
    return "LeagueAddress must be an FTN address Z:N/F or Z:N/F.P, not " + Quoted(value);
  }
  if (SameWord(name, "LeagueOutbound") || SameWord(name, "LeagueInbound")) {
    if (value.empty()) return name + " must name a directory";
    (SameWord(name, "LeagueOutbound") ? settings.Outbound : settings.Inbound) = value;
    return "";
  }
  if (SameWord(name, "LeaguePeer")) return TakePeer(value, settings);
  // Unlike "", this tells the caller that the name is still unclaimed.
  return std::nullopt;
}

// An empty return has two meanings, so callers must read usable too: false with "" is no league at
// all.
std::string LeagueUnusable(const LeagueSettings& s, bool& usable) {
  usable = false;
  const bool any = IsSet(s.Address) || !s.Outbound.empty() || !s.Inbound.empty() || !s.Peers.empty();
  if (!any) return "";
  std::string why;
  if (!IsSet(s.Address)) why = "no usable LeagueAddress";
  else if (!IsDirectory(s.Outbound)) why = "no usable LeagueOutbound directory";
  else if (!IsDirectory(s.Inbound)) why = "no usable LeagueInbound directory";
  else if (s.Peers.empty()) why = "no usable LeaguePeer";
  // The why.empty() test keeps the first reason found.
  for (const LeaguePeer& p : s.Peers)
    if (why.empty() && p.Address == s.Address) why = "a LeaguePeer with this board's own address";
  if (!why.empty()) return "the league has " + why + "; the door runs without it";
  usable = true;
  return "";
}

// The pointer goes into League.Peers and holds only until that vector changes.
const LeaguePeer* FindPeer(const FtnAddress& address) {
  for (const LeaguePeer& p : League.Peers)
    if (p.Address == address) return &p;
  return nullptr;
}
