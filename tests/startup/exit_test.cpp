// The exit sequence: its texts, the error report and PROG_ERR.LOG, and every
// way out of a real door process with the exit code it leaves.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "door/bbs/dropfile.h"
#include "door/bbs/session.h"
#include "door/bbs/startup.h"
#include "door/term/fossil.h"
#include "door/term/input.h"
#include "door/term/output.h"
#include "platform/clock.h"
#include "platform/stop.h"
#include "session/config.h"
#include "session/exit.h"
#include "tests/startup/child.h"
#include "tests/support/door_test.h"

namespace {

const std::string Goodbye = "Leaving ZephyrChess, John Smith, returning to The Chess Board";
const ClockTime FirstDay = {1991, 12, 29, 9, 5, 33};
const ClockTime SecondDay = {2024, 3, 1, 17, 45, 2};

const std::string FirstReport =
    "Date : 12-29-91 At 09:05:33\r\n"
    "Run-time error occurred\r\n"
    "Exitcode = 200\r\n"
    "FATAL ERROR    :Division by zero\r\n"
    "Address of error:\r\n"
    "  Segment: 0000\r\n"
    "  Offset:  0000\r\n";

// Parameters of the child's door run (set before forking; the child sees them).
uint16_t stopCode = 0;
bool stopIsRunTimeError = false;
bool releasePort = false;
const ClockTime* testClock = nullptr;

// The door up to the main menu, as the program's start-up leaves it.
void StartRemoteDoor() {
  InitDoorKit();
  if (testClock) SetTestClock(testClock);
  ProgramExitHook = ProgramExitProcedure;
  SkipFossilRelease = !releasePort;
  SessionInfo.LocalMode = false;
  SessionInfo.GraphicsMode = 0;
  SessionInfo.UserName = "John Smith";
  SessionInfo.TimeLeft = 60;
  ChessConfig.BoardTitle = "the CHESS board";
}

void QuitBody() {
  StartRemoteDoor();
  DoorWriteLn(0, 15, 0, "menu");
  LeaveDoor();
}

void StopBody() {
  StartRemoteDoor();
  DoorWriteLn(0, 15, 0, "menu");
  if (stopIsRunTimeError) RaiseRunTimeError(stopCode);
  StopProgram(stopCode);
}

void WaitKeyBody() {
  StartRemoteDoor();
  DoorWriteLn(0, 15, 0, "ready");
  GetKey();
  LeaveDoor();
}

ChildResult RunDoorChild(void (*body)(), ChildOptions options = {}) {
  options.Remote = true;
  return RunInChild([body] { return RunDoor(body); }, options);
}

size_t Find(const std::string& haystack, const std::string& needle) { return haystack.find(needle); }

// The caller's bytes without colour changes (ESC [ ... m), which come and go
// with the colour cache; cursor moves and clears stay.
std::string StripAnsiColours(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 27 && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = bytes.find_first_of("ABCDEFGHJKSTfmsu", i + 2);
      if (end != std::string::npos && bytes[end] == 'm') {
        i = end;
        continue;
      }
    }
    out += bytes[i];
  }
  return out;
}

}  // namespace

TEST(ErrorText, CategoriesAndMessages) {
  struct {
    int16_t Code;
    const char* Text;
  } cases[] = {
      {101, "I/O ERROR      :Disk write error"},
      {1, "DOS ERROR      :1"},
      {2, "DOS ERROR      :File not found"},
      {17, "DOS ERROR      :Can't rename across drives"},
      {99, "DOS ERROR      :99"},
      {100, "I/O ERROR      :Disk read error, read past eof on Typed File"},
      {149, "I/O ERROR      :149"},
      {150, "CRITICAL ERROR :Disk is write-protected"},
      {162, "CRITICAL ERROR :Hardware failure"},
      {199, "CRITICAL ERROR :199"},
      {200, "FATAL ERROR    :Division by zero"},
      {203, "FATAL ERROR    :Heap overflow (Not enough memory to run)"},
      {207, "FATAL ERROR    :Bad floating point operation"},
      {249, "FATAL ERROR    :249"},
      {250, "UNKNOWN ERROR  :250"},
      {0, "UNKNOWN ERROR  :0"},
      {-5, "UNKNOWN ERROR  :-5"},
      {32767, "UNKNOWN ERROR  :32767"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorText(c.Code), c.Text);
    EXPECT_EQ(ErrorText(c.Code).substr(0, 16).size(), 16u);
  }
}

TEST(HexWord, FourUpperCaseDigits) {
  struct {
    uint16_t Value;
    const char* Text;
  } cases[] = {{0x00A3, "00A3"}, {0, "0000"}, {0xFFFF, "FFFF"}, {0x1234, "1234"}, {0xBEEF, "BEEF"}};
  for (const auto& c : cases) EXPECT_EQ(HexWord(c.Value), c.Text);
}

TEST(ExitSequence, QuitSaysGoodbyeThenNormalTermination) {
  releasePort = false;
  ChildResult r = RunDoorChild(QuitBody);
  ASSERT_TRUE(r.Exited);
  EXPECT_EQ(r.Code, 0);
  size_t bye = Find(r.Caller, Goodbye);
  size_t normal = Find(r.Caller, "Normal Termination\r\n");
  ASSERT_NE(bye, std::string::npos) << r.Caller;
  ASSERT_NE(normal, std::string::npos) << r.Caller;
  EXPECT_LT(bye, normal);
  // The message is erased from its end: one backspace-space-backspace per character.
  std::string erase;
  for (size_t i = 0; i < Goodbye.size(); ++i) erase += "\b \b";
  EXPECT_NE(Find(r.Caller, Goodbye + erase + "  \r\n"), std::string::npos);
  EXPECT_EQ(Find(r.Screen, "De-initializing FOSSIL"), std::string::npos);
}

// With the release asked for, the notice shows locally and the reason and the
// goodbye still reach the caller after it.
TEST(ExitSequence, ReleaseNoticeOnlyWhenTheReleaseIsNotSkipped) {
  for (bool release : {true, false}) {
    SCOPED_TRACE(release);
    releasePort = release;
    stopCode = 2;
    stopIsRunTimeError = false;
    ChildResult r = RunDoorChild(StopBody);
    ASSERT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 0);
    size_t reason = Find(r.Caller, "Time Limit Exceeded\r\n");
    ASSERT_NE(reason, std::string::npos) << r.Caller;
    EXPECT_GT(Find(r.Caller, Goodbye), reason);
    // Only the run-time error path keeps the screen; here the goodbye clears it,
    // so the notice is looked for in a report run below.
  }
  for (bool release : {true, false}) {
    releasePort = release;
    stopCode = 150;
    stopIsRunTimeError = true;
    TempDataDir temp;
    ChildResult r = RunDoorChild(StopBody);
    ASSERT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 150);
    EXPECT_EQ(Find(r.Screen, "\xFE De-initializing FOSSIL") != std::string::npos, release) << r.Screen;
  }
  releasePort = false;
}

// On the quit path the notice follows the goodbye's cleared screen, so it is
// the last thing the sysop sees; a first argument "l" or "L" skips it.
TEST(ExitSequence, ReleaseNoticeAfterQuitFollowsTheReleaseAndTheCommandLine) {
  struct {
    bool Release;
    const char* Argument;  // nullptr: no arguments
    bool Shown;
  } cases[] = {{false, nullptr, false}, {true, nullptr, true}, {true, "l", false},
               {true, "L", false},      {true, "x", true},     {true, "local", true},
               {false, "l", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Release ? "release " : "skip ") + (c.Argument ? c.Argument : "-"));
    releasePort = c.Release;
    CommandLine.clear();
    if (c.Argument) CommandLine.push_back(c.Argument);
    ChildResult r = RunDoorChild(QuitBody);
    ASSERT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, 0);
    EXPECT_NE(Find(r.Caller, "Normal Termination\r\n"), std::string::npos) << r.Caller;
    EXPECT_EQ(Find(r.Screen, "\xFE De-initializing FOSSIL") != std::string::npos, c.Shown) << r.Screen;
  }
  CommandLine.clear();
  releasePort = false;
}

TEST(ExitSequence, EachTerminationCodeShowsItsReasonThenTheGoodbye) {
  struct {
    uint16_t Code;
    const char* Text;
  } cases[] = {{1, "Carrier Lost"}, {2, "Time Limit Exceeded"}, {3, "User Inactivity TimeOut"},
               {4, "Dorinfo1.def file not found"}, {5, "Exitinfo.bbs file not found"},
               {6, "Directory Read/Change Error"}, {7, "CTS TimeOut!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    stopCode = c.Code;
    stopIsRunTimeError = false;
    ChildResult r = RunDoorChild(StopBody);
    ASSERT_TRUE(r.Exited);
    // A missing drop file or directory is a set-up failure the board must see.
    EXPECT_EQ(r.Code, c.Code == 4 || c.Code == 6 ? c.Code : 0);
    size_t reason = Find(r.Caller, std::string(c.Text) + "\r\n");
    ASSERT_NE(reason, std::string::npos) << r.Caller;
    EXPECT_GT(Find(r.Caller, Goodbye), reason);
    EXPECT_EQ(Find(r.Caller, "Normal Termination"), std::string::npos);
  }
}

// A reason never finishes the line it interrupts: after a prompt it starts
// on a line of its own, and where a line had just ended no empty line comes
// before it.
int lastOutput = 0;

TEST(ExitSequence, TheReasonStartsOnALineOfItsOwn) {
  struct {
    const char* Name;
    int Output;  // which output comes last; 4 and 5 on an ANSI caller
    std::string Before;  // what the caller receives before the reason
  } cases[] = {
      {"after a prompt", 0, " Select : \r\n"},
      {"after a whole line", 1, "menu\r\n"},
      {"after an echoed key", 2, " Select : x\r\n"},
      {"after a plain clear", 3, "\f"},
      {"after a move to column 1", 4, "\x1b[5;1H"},
      {"after a move into a line", 5, "\x1b[5;26H\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    lastOutput = c.Output;
    stopCode = 3;
    ChildResult r = RunDoorChild([] {
      StartRemoteDoor();
      SessionInfo.GraphicsMode = lastOutput >= 4 ? 1 : 0;
      switch (lastOutput) {
        case 0: DoorWrite(0, 15, 0, " Select : "); break;
        case 1: DoorWriteLn(0, 15, 0, "menu"); break;
        case 2: DoorWrite(0, 15, 0, " Select : "); DoorWrite(0, 15, 0, "x"); break;
        case 3: ClearScreen(); break;
        case 4: GotoXY(5, 1); break;
        case 5: GotoXY(5, 26); break;
      }
      StopProgram(stopCode);
    });
    ASSERT_TRUE(r.Exited);
    std::string caller = StripAnsiColours(r.Caller);
    EXPECT_NE(Find(caller, c.Before + "User Inactivity TimeOut\r\n"), std::string::npos) << caller;
  }
}

TEST(ExitSequence, OtherCodesShowNothingAndEndWithTheirCode) {
  stopCode = 9;
  stopIsRunTimeError = false;
  ChildResult r = RunDoorChild(StopBody);
  ASSERT_TRUE(r.Exited);
  EXPECT_EQ(r.Code, 9);
  EXPECT_EQ(Find(r.Caller, "Leaving"), std::string::npos);
  EXPECT_EQ(r.Caller.substr(r.Caller.find("menu")), "menu\r\n");
}

// The program's own start-up in miniature: the drop file is missing, or its
// directory cannot be entered; both end with their reason, the goodbye and
// their own code, 4 or 6.
const char* dropDirectory = ".";

TEST(ExitSequence, MissingDropFileOrDirectoryEndsWithItsCodeAfterItsReason) {
  struct {
    const char* Directory;
    const char* Reason;
    int Code;
  } cases[] = {{".", "Dorinfo1.def file not found", 4},
               {"", "Dorinfo1.def file not found", 4},
               {"./no such dir/", "Directory Read/Change Error", 6},
               {"C:\\BBS\\", "Directory Read/Change Error", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Directory);
    TempDataDir temp;
    dropDirectory = c.Directory;
    ChildResult r = RunDoorChild([] {
      StartRemoteDoor();
      GetDorinfo(dropDirectory);
    });
    ASSERT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, c.Code);
    size_t reason = Find(r.Caller, std::string(c.Reason) + "\r\n");
    ASSERT_NE(reason, std::string::npos) << r.Caller;
    EXPECT_GT(Find(r.Caller, Goodbye), reason);
    bool directory = std::string(c.Reason) == "Directory Read/Change Error";
    EXPECT_EQ(Find(r.Caller, "A Directory Change error has occured trying to locate\r\n") <
                  reason,
              directory);
  }
}

TEST(ExitSequence, RunTimeErrorsAppendSevenLineReports) {
  TempDataDir temp;
  stopIsRunTimeError = true;
  stopCode = 200;
  testClock = &FirstDay;
  ChildResult first = RunDoorChild(StopBody);
  ASSERT_TRUE(first.Exited);
  EXPECT_EQ(first.Code, 200);
  EXPECT_EQ(ReadWholeFile("PROG_ERR.LOG"), FirstReport);
  // The same seven lines, in order, on the sysop's screen.
  size_t at = 0;
  for (size_t end; (end = FirstReport.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::string line = FirstReport.substr(at, end - at);
    EXPECT_NE(Find(first.Screen, line + "\n"), std::string::npos) << line << "\n" << first.Screen;
  }
  EXPECT_NE(Find(first.Screen, "Run-time error occurred\nExitcode = 200\n"), std::string::npos);
  EXPECT_EQ(Find(first.Caller, "error"), std::string::npos) << first.Caller;  // the caller is not told
  EXPECT_EQ(Find(first.Caller, "Leaving"), std::string::npos);

  stopCode = 101;
  testClock = &SecondDay;
  ChildResult second = RunDoorChild(StopBody);
  ASSERT_TRUE(second.Exited);
  EXPECT_EQ(second.Code, 101);
  EXPECT_EQ(ReadWholeFile("PROG_ERR.LOG"),
            FirstReport +
                "Date : 03-01-24 At 17:45:02\r\n"
                "Run-time error occurred\r\n"
                "Exitcode = 101\r\n"
                "I/O ERROR      :Disk write error\r\n"
                "Address of error:\r\n"
                "  Segment: 0000\r\n"
                "  Offset:  0000\r\n");
  testClock = nullptr;
}

TEST(ExitSequence, ReportGoesToTheLogInAnyLetterCase) {
  TempDataDir temp;
  WriteWholeFile("prog_err.log", "earlier\r\n");
  stopIsRunTimeError = true;
  stopCode = 200;
  testClock = &FirstDay;
  ChildResult r = RunDoorChild(StopBody);
  testClock = nullptr;
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(ReadWholeFile("prog_err.log"), "earlier\r\n" + FirstReport);
  EXPECT_EQ(ReadWholeFile("PROG_ERR.LOG"), "");
}

// A log that cannot be written ends the process with that error's own code;
// a log that is not a file of the data directory is refused, never written.
TEST(ExitSequence, UnwritableLogEndsWithItsErrorCode) {
  struct {
    const char* Setup;
    int Code;
  } cases[] = {{"directory", 5}, {"full", 101}, {"link", 5}, {"fifo", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Setup);
    TempDataDir temp;
    const std::string setup = c.Setup;
    int made = 0;
    if (setup == "directory") made = mkdir("PROG_ERR.LOG", 0755);
    if (setup == "full") WriteWholeFile("PROG_ERR.LOG", "");
    if (setup == "link") made = symlink((temp.Path + "/elsewhere.log").c_str(), "PROG_ERR.LOG");
    if (setup == "fifo") made = mkfifo("PROG_ERR.LOG", 0644);
    ASSERT_EQ(made, 0);
    stopIsRunTimeError = true;
    stopCode = 200;
    ChildResult r;
    if (setup == "full") {
      DiskFullAt full(0);
      r = RunDoorChild(StopBody);
    } else {
      r = RunDoorChild(StopBody);
    }
    ASSERT_TRUE(r.Exited);
    EXPECT_EQ(r.Code, c.Code);
    if (setup == "link") {
      EXPECT_FALSE(std::filesystem::exists("elsewhere.log"));
    }
  }
}

// The caller is gone: "Carrier Lost" cannot be written, and the stop that
// finding this makes ends the process at once with code 1, without a goodbye.
TEST(ExitSequence, CarrierLostWhileTheReasonIsWrittenEndsWithOne) {
  ChildOptions options;
  options.HangUpAtOnce = true;
  ChildResult r = RunDoorChild(WaitKeyBody, options);
  ASSERT_TRUE(r.Exited);
  EXPECT_EQ(r.Code, 1);
}

// The caller is gone before the exit sequence writes anything: the first text
// it sends finds no carrier, and that stop (code 1) ends the process at once,
// whatever the first code was. A run-time error report is local only, so it is
// written in full and keeps its own number.
TEST(ExitSequence, CallerGoneWhenTheSequenceStartsEndsWithCodeOne) {
  struct {
    uint16_t Code;
    bool RunTimeError;
    int Exit;
  } cases[] = {{0, false, 1}, {2, false, 1}, {4, false, 1}, {7, false, 1}, {9, false, 9},
               {200, true, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    TempDataDir temp;
    stopCode = c.Code;
    stopIsRunTimeError = c.RunTimeError;
    testClock = &FirstDay;
    ChildOptions options;
    options.HangUpAtOnce = true;
    ChildResult r = RunDoorChild(
        [] {
          StartRemoteDoor();
          while (CarrierPresent()) usleep(1000);  // the caller's hang-up has landed
          if (stopIsRunTimeError) RaiseRunTimeError(stopCode);
          StopProgram(stopCode);
        },
        options);
    testClock = nullptr;
    ASSERT_TRUE(r.Exited) << "signal " << r.Signal;
    EXPECT_EQ(r.Code, c.Exit);
    EXPECT_EQ(Find(r.Screen, "Leaving"), std::string::npos) << r.Screen;
    EXPECT_EQ(ReadWholeFile("PROG_ERR.LOG"), c.RunTimeError ? FirstReport : "");
  }
  stopIsRunTimeError = false;
}

TEST(ExitSequence, HangUpAndEndSignalsCountAsCarrierLost) {
  for (int sig : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(sig);
    ChildOptions options;
    options.WaitFor = "ready";
    options.SignalAfter = sig;
    ChildResult r = RunDoorChild(WaitKeyBody, options);
    ASSERT_TRUE(r.Exited) << "signal " << r.Signal;
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(Find(r.Caller, "Leaving"), std::string::npos);
  }
}

TEST(ExitSequence, InterruptSignalIsIgnored) {
  ChildOptions options;
  options.WaitFor = "ready";
  options.SignalAfter = SIGINT;
  options.KeysAfter = "Q";
  ChildResult r = RunDoorChild(WaitKeyBody, options);
  ASSERT_TRUE(r.Exited) << "signal " << r.Signal;
  EXPECT_EQ(r.Code, 0);
  EXPECT_NE(Find(r.Caller, "Normal Termination"), std::string::npos);
}

// A body that returns is the program's normal end: the exit sequence runs once.
TEST(RunDoor, ReturningBodyRunsTheSequenceWithCodeZero) {
  StartTestDoor(true, false, "");
  ExitProcedure = DoorExitHandler;
  ProgramExitHook = ProgramExitProcedure;
  int code = RunDoor([] { DoorWriteLn(0, 15, 0, "hello"); });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(ExitSequenceRunning);
  std::string caller = CallerBytes();
  EXPECT_NE(Find(caller, "hello\r\nNormal Termination\r\n"), std::string::npos) << caller;
  ExitSequenceRunning = false;  // later tests of this process stop by exception again
}

TEST(RunDoor, UnhandledExceptionsAreRunTimeErrors) {
  TempDataDir temp;
  ChildResult r = RunDoorChild([] {
    StartRemoteDoor();
    throw std::bad_alloc();
  });
  ASSERT_TRUE(r.Exited);
  EXPECT_EQ(r.Code, 203);
  EXPECT_NE(Find(ReadWholeFile("PROG_ERR.LOG"), "Heap overflow"), std::string::npos);
}
