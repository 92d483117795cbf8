#include "session/exit.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <pwd.h>
#include <unistd.h>

#include "door/bbs/session.h"
#include "door/bbs/startup.h"
#include "door/term/fossil.h"
#include "door/term/output.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/stop.h"
#include "session/config.h"

namespace {

// The run-time error a failure that is not a DOS error (a C++ exception that
// nobody handled) reports: a fatal error outside the table, shown by number.
constexpr uint16_t UnhandledFailureCode = 217;

const char* TerminationText(uint8_t code) {
  switch (code) {
    case 0: return "Normal Termination";
    case 1: return "Carrier Lost";
    case 2: return "Time Limit Exceeded";
    case 3: return "User Inactivity TimeOut";
    case 4: return "Dorinfo1.def file not found";
    case 5: return "Exitinfo.bbs file not found";
    case 6: return "Directory Read/Change Error";
    case 7: return "CTS TimeOut!";
    default: return nullptr;
  }
}

const char* ErrorMessage(int16_t code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Path not found";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 6: return "Bad file handle";
    case 12: return "Bad file access code";
    case 15: return "Bad drive number";
    case 16: return "Can't remove current dir";
    case 17: return "Can't rename across drives";
    case 100: return "Disk read error, read past eof on Typed File";
    case 101: return "Disk write error";
    case 102: return "File not assigned";
    case 103: return "File not open";
    case 104: return "File not open for input";
    case 105: return "File not open for output";
    case 106: return "Bad numeric format";
    case 150: return "Disk is write-protected";
    case 151: return "Unknown diskette unit";
    case 152: return "Drive not ready";
    case 153: return "Unknown command";
    case 154: return "CRC error in data";
    case 155: return "Bad drive request structure length";
    case 156: return "Disk seek error";
    case 157: return "Unknown diskette type";
    case 158: return "Sector not found";
    case 159: return "Printer out of paper";
    case 160: return "Device write fault";
    case 161: return "Device read fault";
    case 162: return "Hardware failure";
    case 200: return "Division by zero";
    case 201: return "Range check";
    case 202: return "Stack overflow";
    case 203: return "Heap overflow (Not enough memory to run)";
    case 204: return "Bad pointer operation";
    case 205: return "Floating point overflow";
    case 206: return "Floating point underflow";
    case 207: return "Bad floating point operation";
    default: return nullptr;
  }
}

// The seven lines of one run-time error report, each ended by CR LF.
std::string ErrorReport() {
  std::string lines;
  auto add = [&lines](const std::string& line) { lines += line + "\r\n"; };
  add("Date : " + DateText() + " At " + TimeText());
  add("Run-time error occurred");
  add("Exitcode = " + std::to_string(ExitCode));
  add(ErrorText(static_cast<int16_t>(ExitCode)));
  add("Address of error:");
  add("  Segment: " + HexWord(0));
  add("  Offset:  " + HexWord(0));
  return lines;
}

// Appends the report to PROG_ERR.LOG (any letter case; created with that
// spelling); any failure ends the process with its error number.
int OpenErrorLog() {
  std::string name = FindFileAnyCase("PROG_ERR.LOG");
  std::string refusal;
  int fd = OpenDataFile(name, DataOpen::Append, refusal);
  if (fd < 0) {
    int err = errno;
    TellSysop("cannot append the report to " + PathForSysop(name) + ": " +
              (refusal.empty() ? std::strerror(err) : refusal));
    RaiseFileError(err);
  }
  return fd;
}

}  // namespace

uint16_t ExitCode = 0;
bool ErrorAddressSet = false;

namespace {

// The user the door runs as, by name when the system knows one.
std::string DoorUser() {
  uid_t uid = geteuid();
  struct passwd* entry = getpwuid(uid);
  std::string name = entry && entry->pw_name ? entry->pw_name : "";
  return (name.empty() ? "uid " : name + " (uid ") + std::to_string(uid) + (name.empty() ? "" : ")");
}

// Every file the door keeps is created in the data directory, so a board
// user who cannot write it fails at his first menu with "access denied": the
// sysop is told which directory and which user, the usual cause.
void TellSysopOfDataDirectory() {
  if (ExitCode != 5 && ExitCode != 150) return;
  char cwd[4096];
  std::string directory = getcwd(cwd, sizeof cwd) ? cwd : ".";
  if (access(".", R_OK | W_OK | X_OK) != 0) {
    int err = errno;
    TellSysop("the data directory " + directory + " is not writable by the board's user " + DoorUser() +
              ": " + std::strerror(err) + "; it must own the directory or be allowed to write it");
  } else if (RunTimeErrorDetail.find(std::strerror(EACCES)) != std::string::npos) {
    TellSysop("the board's user " + DoorUser() + " may not read or write a file of the data directory " +
              directory + "; the files must be his, or allow him to write them");
  }
}

// The board's log gets one line for a run-time error: what failed and where
// the whole report is.
void TellSysopOfRunTimeError() {
  std::string text = "run-time error " + std::to_string(ExitCode) + ", " +
                     ErrorText(static_cast<int16_t>(ExitCode)).substr(16);
  if (!RunTimeErrorDetail.empty()) text += " (" + RunTimeErrorDetail + ")";
  TellSysop(text + "; report in " + PathForSysop(FindFileAnyCase("PROG_ERR.LOG")));
  TellSysopOfDataDirectory();
}

// The set-up failures that keep their own code after the reason and the
// goodbye, instead of the 0 of every other end that shows a reason.
bool KeepsItsCode(uint16_t code) { return code == 4 || code == 6; }

// A board run that ends before the drop file is read (no drop file, a
// directory that cannot be entered) still has its caller on the channel the
// board handed over: he is told why and said goodbye to, as the sysop is.
void ReachCallerOnTheBoardsChannel(uint8_t code) {
  if (!KeepsItsCode(code) || !SessionInfo.LocalMode) return;
  SessionInfo.LocalMode = false;
  if (!CallerChannelUsable()) SessionInfo.LocalMode = true;
}

}  // namespace

void ProgramExitProcedure() {
  if (ErrorAddressSet) {
    TellSysopOfRunTimeError();
    int fd = OpenErrorLog();
    std::string report = ErrorReport();
    LocalConsoleWrite(report);
    WriteAllAndClose(fd, report);
    Pause(2000);
  } else {
    if (ExitCode == ExitChannelUnusable && !CallerChannelFailure.empty())
      TellSysop("cannot open the caller's channel " + CallerChannelFailure);
    ReachCallerOnTheBoardsChannel(static_cast<uint8_t>(ExitCode & 0xFF));
    ShowTerminationReason(static_cast<uint8_t>(ExitCode & 0xFF));
  }
  ErrorAddressSet = false;
}

void ShowTerminationReason(uint8_t code) {
  const char* text = TerminationText(code);
  if (text == nullptr) return;
  // A reason never finishes the line of the prompt it interrupted.
  if (!OutputAtLineStart) NewLine();
  DoorWriteLn(0, 15, 0, text);
  Pause(500);
  if (code != 0) LeaveDoor();
}

void LeaveDoor() {
  ClearScreen();
  DoorWriteLn(0, 15, 0, "    ");
  std::string message = Cut("Leaving ZephyrChess, " + SessionInfo.UserName + ", returning to " +
                                ProperName(ChessConfig.BoardTitle),
                            255);
  DoorWrite(0, 9, 0, message);
  Pause(900);
  for (size_t i = 0; i < message.size(); ++i) {
    Pause(10);
    EraseChar(' ');
  }
  DoorWriteLn(0, 15, 0, "  ");
  SetColour(0, 15, 0);
  StatusLineOn = false;
  LocalConsoleWrite("\x1b[2J");
  if (!CommandLine.empty() && (CommandLine[0] == "L" || CommandLine[0] == "l")) {
    SkipFossilRelease = true;
  }
  // After the reason of a missing drop file or directory the board must still
  // see a failure, not the 0 of a caller who quit.
  StopProgram(ExitSequenceRunning && KeepsItsCode(ExitCode) ? ExitCode : 0);
}

std::string ErrorText(int16_t code) {
  const char* category = "UNKNOWN ERROR  :";
  if (code >= 1 && code <= 99) category = "DOS ERROR      :";
  else if (code >= 100 && code <= 149) category = "I/O ERROR      :";
  else if (code >= 150 && code <= 199) category = "CRITICAL ERROR :";
  else if (code >= 200 && code <= 249) category = "FATAL ERROR    :";
  const char* message = ErrorMessage(code);
  return std::string(category) + (message ? std::string(message) : std::to_string(code));
}

std::string HexWord(uint16_t value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[i] = digits[value & 0xF];
    value >>= 4;
  }
  return text;
}

// The one exit sequence; a stop while it runs ends the process from inside.
static int RunExitSequence(uint16_t code, bool runTimeError) {
  if (ExitSequenceRunning) DoorImmediateExit(code);
  ExitSequenceRunning = true;
  ExitCode = code;
  ErrorAddressSet = runTimeError;
  try {
    if (ExitProcedure) ExitProcedure();
  } catch (const DoorStop& stop) {
    DoorImmediateExit(stop.Code);
  } catch (const std::bad_alloc&) {
    DoorImmediateExit(203);
  } catch (...) {
    DoorImmediateExit(UnhandledFailureCode);
  }
  return ExitCode;
}

int RunDoor(void (*body)()) {
  uint16_t code = 0;
  bool runTimeError = false;
  try {
    body();
  } catch (const DoorStop& stop) {
    code = stop.Code;
    runTimeError = stop.RunTimeError;
  } catch (const std::bad_alloc&) {
    code = 203;
    runTimeError = true;
  } catch (...) {
    code = UnhandledFailureCode;
    runTimeError = true;
  }
  int result = RunExitSequence(code, runTimeError);
  RestoreChannelAndTerminal();
  if (FinalExitHook) FinalExitHook(result);
  return result;
}
