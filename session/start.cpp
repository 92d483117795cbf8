// ProgramStart: what runs when the board (or the sysop) starts the door.
#include "session/start.h"

#include <csignal>
#include <unistd.h>

#include "door/bbs/dropfile.h"
#include "door/bbs/session.h"
#include "door/bbs/startup.h"
#include "door/term/fossil.h"
#include "door/term/input.h"
#include "door/term/output.h"
#include "door/term/status.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/localview.h"
#include "platform/stop.h"
#include "session/config.h"
#include "session/exit.h"
#include "session/menu.h"
#include "session/options.h"

namespace {

// A letter or a digit of a name: A-Z, a-z, 0-9, and the accented letters of
// code page 437 (Ç ü é ... Ñ, and ß).
bool IsNameLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c >= 128 && c <= 154) || (c >= 160 && c <= 165) || c == 225;
}

std::string Argument(size_t n) { return n < CommandLine.size() ? CommandLine[n] : std::string(); }

// The caller comes from the drop file with no arguments or when the first one
// names an existing file (the settings file).
bool DropFileMode() { return CommandLine.empty() || FileExists(TrimBlanks(Argument(0))); }

// A first argument written as a settings file (a path, or a name ending in
// ".cfg") that names no file is a board set up for a node without its file;
// taken as a caller's name it would start a local game under that name and
// put the file name in the ranking.
bool NamesMissingSettingsFile(const std::string& argument) {
  std::string name = TrimBlanks(argument);
  if (name.empty() || FileExists(name)) return false;
  bool isCfg = name.size() >= 4 && UpperCase(name.substr(name.size() - 4)) == ".CFG";
  return isCfg || name.find('/') != std::string::npos;
}

// Ends the run before anything is shown, as a bad door setting does.
[[noreturn]] void MissingSettingsFile(const std::string& argument) {
  TellSysop("the settings file \"" + TrimBlanks(argument) + "\" does not exist");
  _exit(ExitBadSetting);
}

// A name as the sysop's log can show it: in quotes, bytes outside printable
// ASCII as \xNN.
std::string QuotedName(const std::string& name) {
  std::string out = "\"";
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + "\"";
}

// A caller whose name cannot be a player's name is told so and sent back to
// the board; the sysop's log says which name and why.
void CheckCallerName() {
  NameVerdict verdict = JudgeCallerName(SessionInfo.UserName);
  if (verdict == NameVerdict::Taken) return;
  const char* toCaller = "";
  const char* toSysop = "";
  switch (verdict) {
    case NameVerdict::Empty:
      toCaller = "The board gave the door no name for you, so you cannot play here.";
      toSysop = "it is empty";
      break;
    case NameVerdict::NoLetter:
      toCaller = "Your name has no letter or digit in it, so you cannot play under it here.";
      toSysop = "it has no letter or digit";
      break;
    case NameVerdict::NoOne:
      toCaller = "\"No One\" stands for an empty seat in this game, so you cannot play under it.";
      toSysop = "\"No One\" is what the door shows for no player";
      break;
    case NameVerdict::Taken:
      break;
  }
  DoorWriteLn(0, 15, 0, toCaller);
  DoorWriteLn(0, 15, 0, "Please ask the sysop to correct your name on the board.");
  TellSysop("the caller's name " + QuotedName(SessionInfo.UserName) + " is refused: " + toSysop);
  Pause(2000);
  StopProgram(ExitNameRefused);
}

// A decimal number as the minutes argument, within the 16-bit range.
bool ParseMinutes(const std::string& text, int16_t& value) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i >= text.size()) return false;
  long n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
    if (n > 32768) return false;
  }
  if (negative) n = -n;
  if (n > 32767) return false;
  value = static_cast<int16_t>(n);
  return true;
}

// The name prompt of a local start with "L".
void AskLocalName() {
  ClearScreen();
  GotoXY(5, 1);
  DoorWrite(0, 15, 0, "Enter your name, Player: " + std::string(35, '_'));
  GotoXY(5, 26);
  std::string name = InputLine(0, 35);
  SessionInfo.UserName = Cut(ProperName(name), 35);
  if (SessionInfo.UserName.empty()) LeaveDoor();
}

// Name and minutes from the command line, taken as typed (but for control
// bytes, which no stored name keeps).
void TakeLocalArguments() {
  SessionInfo.UserName = Cut(WithoutControlBytes(Argument(0) + " " + Argument(1)), 35);
  std::string minutes = RemoveSpaces(Argument(2));
  int16_t value = 0;
  if (!ParseMinutes(minutes, value)) {
    ClearScreen();
    DoorWriteLn(0, 15, 0, "ERROR: Invalid integer in 3rd parameter; invalid Time Remaining.");
    Pause(3000);
    value = 0;
  }
  SessionInfo.TimeLeft = value;
  if (minutes.empty()) SessionInfo.TimeLeft = 180;
}

void LocalStart() {
  SkipFossilRelease = true;
  SessionInfo.LocalMode = true;
  SessionInfo.GraphicsMode = 1;
  ChessConfig.BoardTitle = "The Unknown Board";
  SessionInfo.TimeLeft = 60;
  SessionInfo.UserLocation = "AnyCity, Country";
  SessionInfo.SecurityLevel = 50;
  if (Argument(0) == "L" || Argument(0) == "l")
    AskLocalName();
  else
    TakeLocalArguments();
  // The sysop's status bar shows the local player as a drop file's caller.
  BuildStatusPages();
}

// Without a FOSSIL driver the sysop gets about eight seconds to press a local key;
// the key stays in the buffer for the menu.
void WaitForLocalGoAhead() {
  ClearScreen();
  SessionInfo.GraphicsMode = 1;
  SetColour(0, 7, 0);
  SkipFossilRelease = true;
  DoorWriteLn(0, 15, 0, "WARNING! Fossil not detected!");
  Pause(1000);
  DoorWriteLn(0, 15, 0, "Hit <RETURN> within the next 8 seconds to play anyway...");
  for (int counter = 1;;) {
    if (LocalKeyWaiting()) break;
    ++counter;
    if (counter > 160) LeaveDoor();
    Pause(50);
  }
}

}  // namespace

NameVerdict JudgeCallerName(const std::string& name) {
  std::string trimmed = TrimBlanks(name);
  if (trimmed.empty()) return NameVerdict::Empty;
  bool letterOrDigit = false;
  for (unsigned char c : trimmed) letterOrDigit = letterOrDigit || IsNameLetter(c);
  if (!letterOrDigit) return NameVerdict::NoLetter;
  if (UpperCase(trimmed) == "NO ONE") return NameVerdict::NoOne;
  return NameVerdict::Taken;
}

void ProgramStart() {
  HandleProgramOptions();
  if (!CommandLine.empty() && NamesMissingSettingsFile(Argument(0))) MissingSettingsFile(Argument(0));
  // A run started with a caller's name on the command line is the sysop at the
  // console: his terminal shows the local screen from the first line on.
  const bool dropFile = DropFileMode();
  LocalConsoleAtStart = !dropFile;
  InitDoorKit();
  // Ctrl-C at the sysop's keyboard must not end a caller's session.
  std::signal(SIGINT, SIG_IGN);
  ConfigFileName = "Chess.Cfg";
  if (!CommandLine.empty() && FileExists(Argument(0))) ConfigFileName = TrimBlanks(Argument(0));
  SkipFossilRelease = false;
  ClearScreen();
  ProgramExitHook = ProgramExitProcedure;
  ReadChessCfg(ConfigFileName);

  DoorWriteLn(0, 15, 0, std::string("ZephyrChess coming up on line ") + ChessConfig.NodeChar + " ....");
  Pause(500);
  DoorWriteLn(0, 14, 0, DesqViewPresent ? "DesqView (tm) detected." : "DesqView (tm) not detected.");
  Pause(400);
  ClearScreen();
  DoorWriteLn(0, 7, 0, "Getting User Info from Dorinfo" + SessionInfo.NodeText + ".def file.");
  if (dropFile) {
    GetDorinfo(ChessConfig.DropFilePath);
    // A drop file for a local caller (port 0) puts the game on the sysop's terminal too.
    if (SessionInfo.LocalMode) OpenLocalView();
  } else {
    LocalStart();
  }
  CheckCallerName();
  DoorWriteLn(0, 7, 0, "User Info Retrieved.");
  Pause(500);

  ClearScreen();
  StatusLineOn = true;
  ClearScreen();
  DrawStatusLine();
  if (dropFile) {
    if (FossilDetect())
      DoorWriteLn(0, 15, 0, "Fossil Detected....");
    else
      WaitForLocalGoAhead();
  }
  Pause(500);
  ClearScreen();
  AnsiMode = SessionInfo.GraphicsMode == 1;
  MainMenu();
  LeaveDoor();
}
