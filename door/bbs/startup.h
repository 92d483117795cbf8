// Bringing the door kit up, and the debug log.
#pragma once
#include <string>
#include <string_view>

extern bool DesqViewPresent;
extern bool DebugLogEnabled;
extern bool AvoidSnow;
// Set by the program before InitDoorKit when the sysop's terminal is the
// caller's console from the first line (a local start): the view opens before
// the banner, so the banner and the debug notice are seen.
extern bool LocalConsoleAtStart;

// Reads and checks the TK_* settings (a bad value: one line for the sysop and
// exit 255), holds back standard error while the door's screen may be on its
// terminal, then the door defaults, the local console and the banner.
void InitDoorKit();
void SetDoorDefaults();
void DetectVideo();
bool DetectDesqView();
void ReadOutputBufferSetting();
// A view, so that a text given as a literal stays one whole string of the
// program (and costs nothing while the log is off).
void DebugLog(std::string_view text);

// The door kit's side of the exit sequence. The game installs its own part as
// ProgramExitHook (SetDoorDefaults leaves an empty one); DoorExitHandler runs it
// after announcing the port's release, which SkipFossilRelease leaves out.
extern bool SkipFossilRelease;
extern void (*ProgramExitHook)();
void DoorExitHandler();

// The process's exit procedure, run once on every way out; the door start-up
// installs DoorExitHandler (nothing runs while it is empty).
extern void (*ExitProcedure)();

// Releases the caller's channel and gives the sysop's terminal back, once;
// safe to call again. Every way out of the process passes through it.
void RestoreChannelAndTerminal();

// Ends the process at once with code, after RestoreChannelAndTerminal; the
// door start-up installs it as the ImmediateExit of a stop during the exit sequence.
[[noreturn]] void DoorImmediateExit(int code);

// Restores the terminal on a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// and lets the signal end the process as it would have.
void InstallCrashHandlers();

// Tests: called with the exit code just before the process ends or RunDoor returns.
extern void (*FinalExitHook)(int code);

// The one way the door tells the sysop: "zchess: " and the text on standard
// error, which boards keep in their logs (held until the terminal is given
// back when standard error is one, so the door's screen never draws over it),
// and a dated line in ZCHESS.LOG in the data directory at once, so the sysop
// finds it whatever his board keeps. Every end he must act on says why there.
void TellSysop(const std::string& text);

// Opens the local view (platform/localview.h) and tells the sysop when his
// terminal type could not be used as it is.
void OpenLocalView();
// A path as the sysop's log shows it: a relative one joined to the current
// directory, since the log does not know where the door ran.
std::string PathForSysop(const std::string& path);
