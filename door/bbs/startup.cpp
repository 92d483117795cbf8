#include "door/bbs/startup.h"

#include <cerrno>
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
#include "platform/signals.h"
#include "platform/stop.h"
#include "session/exit.h"

bool DesqViewPresent = false;
bool DebugLogEnabled = false;
bool AvoidSnow = false;

void InitDoorKit() {
  ReadDoorSettings();
  InstallDoorSignals();
  InstallCrashHandlers();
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
  ProgramExitHook = [] {};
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

void DebugLog(const std::string& text) {
  if (!DebugLogEnabled) return;
  std::string name = FindFileAnyCase("TK_Debug.Log");
  int fd = open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) RaiseFileError(errno);
  std::string line = Cut(text, 255) + "\r\n";
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : ENOSPC;
      close(fd);
      RaiseFileError(err);
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) RaiseFileError(errno);
}
