/*
 * Holds the record of caller and line that the door shares, with small text, file and clock
 * helpers. The case and trim helpers return new strings held to 255 characters through Cut. Only
 * ASCII letters change case; other bytes pass through unchanged.
 */
#include "door/bbs/session.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/clock.h"
#include "platform/files.h"

SessionRecord SessionInfo;
bool AnsiMode = false;

std::string Cut(const std::string& text, size_t n) {
  return text.size() > n ? text.substr(0, n) : text;
}

// DOS searched with every attribute bit set, so directories count as existing
// too. Its 79-character limit on names does not apply to Linux paths.
bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link still counts as existing.
  return lstat(FindFileAnyCase(name).c_str(), &st) == 0;
}

static bool IsSmall(char c) { return c >= 'a' && c <= 'z'; }
static bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

std::string ProperName(const std::string& text) {
  std::string s = Cut(text, 255);
  for (size_t i = 0; i < s.size(); ++i) {
    // A word starts after a space or hyphen only, so "mary-ann O'NEIL" becomes "Mary-Ann O'neil".
    bool wordStart = i == 0 || s[i - 1] == ' ' || s[i - 1] == '-';
    if (wordStart && IsSmall(s[i])) s[i] = static_cast<char>(s[i] - 'a' + 'A');
    else if (!wordStart && IsCapital(s[i])) s[i] = static_cast<char>(s[i] - 'A' + 'a');
  }
  return s;
}

std::string UpperCase(const std::string& text) {
  std::string s = Cut(text, 255);
  for (char& c : s)
    if (IsSmall(c)) c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string TrimLeft(const std::string& text) {
  size_t i = text.find_first_not_of(' ');
  // A text of nothing but spaces gives npos, and so an empty string.
  return i == std::string::npos ? std::string() : Cut(text.substr(i), 255);
}

std::string TrimRight(const std::string& text) {
  size_t i = text.find_last_not_of(' ');
  return i == std::string::npos ? std::string() : Cut(text.substr(0, i + 1), 255);
}

static std::string TwoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

std::string TimeText() {
  // One clock reading serves all three parts, so they belong to the same moment.
  ClockTime t = Now();
  return TwoDigits(t.Hour) + ":" + TwoDigits(t.Minute) + ":" + TwoDigits(t.Second);
}

std::string DateText() {
  ClockTime t = Now();
  return TwoDigits(t.Month) + "-" + TwoDigits(t.Day) + "-" + TwoDigits(t.Year % 100);
}
