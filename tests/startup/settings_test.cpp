// The TK_* settings: every accepted form, and every bad value refused with one
// line on standard error and exit code 255 before the door does anything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "door/bbs/session.h"
#include "door/bbs/settings.h"
#include "door/bbs/startup.h"
#include "platform/clock.h"
#include "tests/startup/child.h"
#include "tests/support/door_test.h"

namespace {

// One row of the table. The first five fields go unchanged into DoorSettingValues, where nullptr
// stands for a variable that is not set and "" for one that is set but empty; both must be
// accepted.
struct SettingCase {
  const char* Io;
  const char* DropFile;
  const char* Node;
  const char* Pace;
  const char* Charset;
  bool Ok;
  const char* Mentions;  // the variable a refusal must name
};

// Each refused row holds exactly one non-null value, so the name expected in Mentions can only
// come from that value. The rows sit on both sides of the limits: node 65535 passes while 0 and
// 65536 fail, and pace 0 and 1000 pass while 1001 fails. Keep new refusals to a single bad value.
const SettingCase SettingCases[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, true, ""},
    {"", "", "", "", "", true, ""},
    {"stdio", "DORINFO3.DEF", "7", "0", "UTF8", true, ""},
    {nullptr, nullptr, "99", "1000", nullptr, true, ""},
    {nullptr, nullptr, "100", nullptr, nullptr, true, ""},
    {nullptr, nullptr, "65535", nullptr, nullptr, true, ""},
    {nullptr, nullptr, "0", nullptr, nullptr, false, "TK_NODE"},
    {nullptr, nullptr, "65536", nullptr, nullptr, false, "TK_NODE"},
    {nullptr, nullptr, "100000", nullptr, nullptr, false, "TK_NODE"},
    {nullptr, nullptr, "-1", nullptr, nullptr, false, "TK_NODE"},
    {nullptr, nullptr, "1x", nullptr, nullptr, false, "TK_NODE"},
    {nullptr, nullptr, " 1", nullptr, nullptr, false, "TK_NODE"},
    {nullptr, nullptr, "one", nullptr, nullptr, false, "TK_NODE"},
    {nullptr, nullptr, nullptr, "1001", nullptr, false, "TK_PACE"},
    {nullptr, nullptr, nullptr, "-5", nullptr, false, "TK_PACE"},
    {nullptr, nullptr, nullptr, "50%", nullptr, false, "TK_PACE"},
    {nullptr, nullptr, nullptr, "99999999999", nullptr, false, "TK_PACE"},
    {nullptr, "../etc/passwd", nullptr, nullptr, nullptr, false, "TK_DROPFILE"},
    {nullptr, "sub/dorinfo1.def", nullptr, nullptr, nullptr, false, "TK_DROPFILE"},
    {nullptr, "C:\\DORINFO1.DEF", nullptr, nullptr, nullptr, false, "TK_DROPFILE"},
    {nullptr, "..", nullptr, nullptr, nullptr, false, "TK_DROPFILE"},
    {"bogus", nullptr, nullptr, nullptr, nullptr, false, "TK_IO"},
    {nullptr, nullptr, nullptr, nullptr, "latin1", false, "TK_CHARSET"},
};

}  // namespace

TEST(DoorSettings, AcceptsGoodValuesAndNamesTheBadOne) {
  for (const SettingCase& c : SettingCases) {
    DoorSettingValues values;
    values.Io = c.Io;
    values.DropFile = c.DropFile;
    values.Node = c.Node;
    values.Pace = c.Pace;
    values.Charset = c.Charset;
    DoorSettingsRecord out;
    out.Node = 42;  // must stay as it was when a value is refused
    ChannelSettings channel;
    std::string error;
    bool ok = ParseDoorSettings(values, out, channel, error);
    // The trace swaps nullptr for "-" because appending a null pointer to a std::string is
    // undefined.
    SCOPED_TRACE(std::string("node=") + (c.Node ? c.Node : "-") + " pace=" + (c.Pace ? c.Pace : "-") +
                 " drop=" + (c.DropFile ? c.DropFile : "-"));
    EXPECT_EQ(ok, c.Ok) << error;
    if (!c.Ok) {
      EXPECT_NE(error.find(c.Mentions), std::string::npos) << error;
      // The message itself carries no line end; the start-up test below expects exactly one once
      // it is printed.
      EXPECT_EQ(error.find('\n'), std::string::npos);
      EXPECT_EQ(out.Node, 42);
    }
  }
}

// LineText is padded to two digits but never cut: 7 becomes "07", while 100 and 65535 keep all
// their digits.
TEST(DoorSettings, NodeGivesNodeTextAndTwoDigitLineText) {
  struct {
    const char* Node;
    const char* NodeText;
    const char* LineText;
  } cases[] = {{nullptr, "1", "01"}, {"7", "7", "07"},        {"12", "12", "12"},
               {"99", "99", "99"}, {"100", "100", "100"}, {"65535", "65535", "65535"}};
  for (const auto& c : cases) {
    DoorSettingValues values;
    values.Node = c.Node;
    DoorSettingsRecord out;
    ChannelSettings channel;
    std::string error;
    ASSERT_TRUE(ParseDoorSettings(values, out, channel, error)) << error;
    EXPECT_EQ(out.NodeText, c.NodeText);
    EXPECT_EQ(out.LineText, c.LineText);
  }
}

TEST(DoorSettings, DefaultsWhenNothingIsSet) {
  DoorSettingsRecord out;
  // A value that differs from the default shows that parsing writes the default name instead of
  // leaving the field alone.
  out.DropFileName = "x";
  ChannelSettings channel;
  std::string error;
  ASSERT_TRUE(ParseDoorSettings(DoorSettingValues{}, out, channel, error));
  EXPECT_EQ(out.DropFileName, "dorinfo1.def");
  EXPECT_EQ(out.PacePercent, 100);
  EXPECT_EQ(channel.Kind, ChannelKind::Stdio);
}

// The whole start-up in a child: a bad value ends it with 255 and one line on
// standard error and in the door's log, and nothing reaches standard output
// (no banner, no screen).
TEST(DoorSettings, BadValueEndsStartUpWithExitCode255) {
  struct {
    const char* Name;
    const char* Value;
  } cases[] = {{"TK_NODE", "0"}, {"TK_PACE", "fast"}, {"TK_DROPFILE", "a/b"}, {"TK_IO", "serial"},
               {"TK_CHARSET", "ebcdic"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir temp;
    // The refusal ends the process, so it has to happen in a child, which also keeps the bad
    // variable out of this process's environment. The return of 0 is reached only if start-up
    // accepts the value, and then the check for 255 fails.
    ChildResult r = RunInChild([&] {
      setenv(c.Name, c.Value, 1);
      InitDoorKit();
      return 0;
    });
    EXPECT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 255);
    EXPECT_EQ(r.Stdout, "");
    // Without this check an empty text would pass the one-line test below: find gives npos, and
    // size() - 1 wraps round to the same number.
    ASSERT_FALSE(r.Stderr.empty());
    EXPECT_NE(r.Stderr.find(c.Name), std::string::npos) << r.Stderr;
    // The first line end must also be the last character, which proves there is a single, finished
    // line.
    EXPECT_EQ(r.Stderr.find('\n'), r.Stderr.size() - 1) << r.Stderr;
    std::string logged = ReadWholeFile("ZCHESS.LOG");
    // Drops the first 8 characters and the final line end, hence size() - 9: of 40 characters, the
    // 31 at positions 8 to 38 are looked for. The log must hold them followed by "\r\n".
    EXPECT_NE(logged.find(r.Stderr.substr(8, r.Stderr.size() - 9) + "\r\n"), std::string::npos) << logged;
  }
}

// Good values reach the session record and the pace once start-up has run.
TEST(DoorSettings, StartUpAppliesNodeAndPace) {
  // This start-up runs in the test process itself, so the variables must be set before InitDoorKit
  // and removed afterwards, or later tests would inherit them.
  setenv("TK_NODE", "7", 1);
  setenv("TK_PACE", "1", 1);
  InitDoorKit();
  EXPECT_EQ(SessionInfo.NodeText, "7");
  EXPECT_EQ(SessionInfo.LineText, "07");
  EXPECT_EQ(PacePercent(), 1);
  unsetenv("TK_NODE");
  unsetenv("TK_PACE");
  // Unsetting TK_PACE does not undo the pace already applied, so it is reset separately.
  SetPacePercent(0);
}
