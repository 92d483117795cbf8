#include "door/bbs/startup.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "door/bbs/session.h"
#include "door/bbs/settings.h"
#include "door/term/fossil.h"
#include "door/term/output.h"
#include "door/term/reset.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/localview.h"
#include "platform/port.h"
#include "platform/signals.h"
#include "platform/stderrhold.h"
#include "platform/stop.h"
#include "platform/sysoplog.h"

bool DesqViewPresent = false;
bool DebugLogEnabled = false;
bool AvoidSnow = false;
bool LocalConsoleAtStart = false;

// The door kit's side of the exit sequence lives here with the start-up that
// installs it; the program above installs its own side as ProgramExitHook.
static void EmptyExitHook() {}
bool SkipFossilRelease = true;
void (*ProgramExitHook)() = EmptyExitHook;
void (*ExitProcedure)() = nullptr;
void (*FinalExitHook)(int code) = nullptr;
static bool ReleasePending = false;
static bool Restored = false;


void InitDoorKit() {
  std::string error;
  if (!ReadDoorSettings(error)) {
    TellSysop(error);
    _exit(ExitBadSetting);
  }
  SysopLogTag = "node " + DoorSettings.NodeText;
  // After the settings, so a bad one is still reported at once: from here on
  // the door's screen may be on the terminal stderr shows.
  HoldTerminalStderr();
  // A board's pty is cooked: until it is raw, Ctrl-\ or Ctrl-Z from the caller
  // would stop the door during the start-up pauses.
  PortClaimTerminal();
  InstallDoorSignals();
  InstallCrashHandlers();
  if (LocalConsoleAtStart) OpenLocalView();
  // Record files are opened for shared reading and writing by the file layer,
  // and the local console is the in-memory screen: nothing to open here.
  DetectVideo();
  DesqViewPresent = DetectDesqView();
  ReadOutputBufferSetting();
  SetDoorDefaults();
  NewLine();
  LocalWrite(0, 15, 0, "Compiled Using Torvak Version 3.1/rX");
  LocalWriteLn(0, 15, 1, " Compiled on Dec 29, 1991");
  Pause(1500);
}

void SetDoorDefaults() {
  ResetTerminalState();
  SessionInfo.NodeText = DoorSettings.NodeText;
  SessionInfo.LineText = DoorSettings.LineText;
  SkipFossilRelease = true;
  ExitProcedure = DoorExitHandler;
  ImmediateExit = DoorImmediateExit;
  ProgramExitHook = EmptyExitHook;
  // Sharing conflicts wait on fcntl locks with bounded retries in the file layer.
  const char* debug = std::getenv("TK_DEBUG");
  DebugLogEnabled = debug != nullptr && UpperCase(debug) == "ON";
  if (DebugLogEnabled) LocalWriteLn(0, 15, 0, "Debugging Log enabled - TK_DEBUG.LOG");
}

// The local screen is an in-memory grid that never waits for a retrace.
void DetectVideo() { AvoidSnow = false; }

bool DetectDesqView() { return false; }

void ReadOutputBufferSetting() {
  const char* value = std::getenv("OUTBUFF");
  std::string setting = value ? Cut(value, 12) : "";
  if (!setting.empty()) setting = UpperCase(setting);
  if (setting != "ON") FossilSetFlowControl();
}

void DebugLog(std::string_view text) {
  if (!DebugLogEnabled) return;
  std::string name = FindFileAnyCase("TK_Debug.Log");
  std::string refusal;
  int fd = OpenDataFile(name, DataOpen::Append, refusal);
  if (fd < 0 && !refusal.empty()) RaiseRunTimeError(5, name + ": " + refusal);
  if (fd < 0) RaiseFileError(errno, name);
  WriteAllAndClose(fd, Cut(std::string(text), 255) + "\r\n");
}

void TellSysop(const std::string& text) { ReportToSysop(text); }

void OpenLocalView() {
  LocalViewOpen();
  if (!LocalViewNotice().empty()) TellSysop(LocalViewNotice());
}

std::string PathForSysop(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  std::string dir = cwd;
  return dir + (dir.back() == '/' ? "" : "/") + path;
}

// Releasing the port is announced here, but the channel is closed only when
// the process ends: the termination reason and the goodbye that follow must
// still reach the caller, and closing a socket or pty would lose them.
void DoorExitHandler() {
  if (!SkipFossilRelease) {
    LocalWriteLn(0, 15, 0, std::string(1, static_cast<char>(254)) + " De-initializing FOSSIL");
    ReleasePending = true;
  }
  LocalConsoleWrite("\x1b[0m");
  ProgramExitHook();
}

void RestoreChannelAndTerminal() {
  if (Restored) return;
  Restored = true;
  if (PortIsOpen()) {
    PortFlush();
    if (ReleasePending) FossilDeinit(SessionInfo.ComPort);
    if (PortIsOpen()) PortClose();
  }
  LocalViewClose();
  // Last, so the modes found at start-up win over those the local view kept.
  PortRestoreTerminal();
  std::fflush(stdout);
  // The door's screen is gone: what it held back for the sysop can be read now.
  ReleaseHeldStderr();
}

void DoorImmediateExit(int code) {
  RestoreChannelAndTerminal();
  if (FinalExitHook) FinalExitHook(code);
  _exit(code);
}

// Best effort: the terminal is given back before the signal ends the process.
static void CrashHandler(int sig) {
  static volatile sig_atomic_t crashing = 0;
  if (!crashing) {
    crashing = 1;
    RestoreChannelAndTerminal();
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// A stack overflow leaves no stack for the handler, so it runs on one of its own.
void InstallCrashHandlers() {
  static char crashStack[256 * 1024];
  stack_t alternate {};
  alternate.ss_sp = crashStack;
  alternate.ss_size = sizeof crashStack;
  bool haveStack = sigaltstack(&alternate, nullptr) == 0;
  struct sigaction action {};
  action.sa_handler = CrashHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER | (haveStack ? SA_ONSTACK : 0);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &action, nullptr);
}

