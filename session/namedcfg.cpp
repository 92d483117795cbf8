// The named settings after the five written lines of Chess.Cfg. A sysop's typo
// must never stop a caller's game, so nothing here fails: it complains and
// keeps the default.
#include "session/namedcfg.h"

#include <cstdio>
#include <optional>

#include "league/settings.h"

namespace {

struct NamedLine {
  int Number;        // 1 for the file's first line
  std::string Text;  // without its line end
};

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The file's lines from line first on, split as the five-line reader splits
// them: CR LF, LF or CR ends a line and a Ctrl-Z ends the text.
std::vector<NamedLine> LinesFrom(const std::string& bytes, int first) {
  size_t end = bytes.find('\x1a');
  if (end == std::string::npos) end = bytes.size();
  std::vector<NamedLine> lines;
  size_t pos = 0;
  for (int number = 1; pos < end; ++number) {
    size_t start = pos;
    while (pos < end && !IsLineEnd(bytes[pos])) ++pos;
    if (number >= first) lines.push_back(NamedLine{number, bytes.substr(start, pos - start)});
    if (pos < end && bytes[pos] == '\r') ++pos;
    if (pos < end && bytes[pos] == '\n') ++pos;
  }
  return lines;
}

std::string Trim(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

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

// A value as the sysop's terminal can show it: control and non-ASCII bytes as
// \xNN, long values cut, in double quotes.
std::string Quoted(const std::string& value) {
  constexpr size_t Shown = 40;
  std::string out = "\"";
  for (size_t k = 0; k < value.size() && k < Shown; ++k) {
    unsigned char c = static_cast<unsigned char>(value[k]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (value.size() > Shown) out += "...";
  return out + "\"";
}

// Digits only, within 1..365; a typo must not become some other limit.
bool ParseDays(const std::string& value, int& days) {
  if (value.empty() || value.size() > 6) return false;
  int n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 365) return false;
  days = n;
  return true;
}

// Either of two words in any letter case; which one in first.
bool ParseChoice(const std::string& value, const char* yes, const char* no, bool& first) {
  if (SameWord(value, yes)) first = true;
  else if (SameWord(value, no)) first = false;
  else return false;
  return true;
}

// Takes one Name=Value line into options; an empty text when it was taken, else
// what is wrong with it.
std::string TakeSetting(const std::string& name, const std::string& value, ChessOptionsRecord& options) {
  if (SameWord(name, "DaysPerMove")) {
    if (ParseDays(value, options.DaysPerMove)) return "";
    return "DaysPerMove must be a number of days from 1 to 365, not " + Quoted(value);
  }
  if (SameWord(name, "MyMoveFirst")) {
    if (ParseChoice(value, "Yes", "No", options.MyMoveFirst)) return "";
    return "MyMoveFirst must be Yes or No, not " + Quoted(value);
  }
  if (SameWord(name, "VacationDays")) {
    if (ParseDays(value, options.VacationDays)) return "";
    return "VacationDays must be a number of days from 1 to 365, not " + Quoted(value);
  }
  if (SameWord(name, "ConfirmMove")) {
    if (ParseChoice(value, "Yes", "No", options.ConfirmMoves)) return "";
    return "ConfirmMove must be Yes or No, not " + Quoted(value);
  }
  if (SameWord(name, "Coordinates")) {
    if (ParseChoice(value, "Standard", "Mirrored", options.StandardCoordinates)) return "";
    return "Coordinates must be Standard or Mirrored, not " + Quoted(value);
  }
  if (std::optional<std::string> league = TakeLeagueSetting(name, value, options.League)) return *league;
  return "unknown setting " + Quoted(name) + " (value " + Quoted(value) + ")";
}

}  // namespace

void ApplyNamedSettings(const std::string& bytes, int firstLine, ChessOptionsRecord& options,
                        std::vector<std::string>& complaints) {
  for (const NamedLine& line : LinesFrom(bytes, firstLine)) {
    std::string text = Trim(line.Text);
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    std::string where = "line " + std::to_string(line.Number) + ": ";
    size_t equals = text.find('=');
    if (equals == std::string::npos) {
      complaints.push_back(where + Quoted(text) + " is not a Name=Value setting; ignored");
      continue;
    }
    // A bad value leaves the setting as it was, so it is taken into a copy.
    ChessOptionsRecord taken = options;
    std::string wrong = TakeSetting(Trim(text.substr(0, equals)), Trim(text.substr(equals + 1)), taken);
    if (wrong.empty()) options = taken;
    else complaints.push_back(where + wrong + "; ignored");
  }
}

ChessOptionsRecord ParseNamedSettings(const std::string& bytes, std::vector<std::string>& complaints) {
  ChessOptionsRecord options;
  ApplyNamedSettings(bytes, 6, options, complaints);
  return options;
}
