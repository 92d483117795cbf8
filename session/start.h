// The program's start-up: the settings file, the command line and the hand-over
// to the main menu.
#pragma once
#include <cstdint>
#include <string>

// What Chess.Cfg says, taken from the file's bytes without touching any state.
struct ChessCfgValues {
  std::string BoardTitle;
  char NodeChar = 26;
  std::string DropFilePath;
  bool SkipFossilRelease = false;
  int16_t SysopLevel = 0;
  bool SysopLevelSet = false;
};

// Parses the five lines of a settings file (lines ended by CR LF, LF or CR; a
// Ctrl-Z ends the text as it did on DOS). False when the sysop level is not a
// number: the run-time error 106, "Bad numeric format", of a DOS text read.
bool ParseChessCfg(const std::string& bytes, ChessCfgValues& out);

// Opens and reads the settings file into ChessConfig and SkipFossilRelease. A file
// that cannot be opened stops the program with code 0; a read error or a bad
// sysop level is a run-time error.
void ReadChessCfg(const std::string& fileName);

// Every space deleted, wherever it stands.
std::string RemoveSpaces(const std::string& text);
// A "/" appended unless it ends in one ("\" counts as "/"); never cut.
std::string AppendBackslash(const std::string& path);
// A configured path as Linux needs it: backslashes as "/", blanks around it
// removed, blanks inside kept.
std::string CleanPath(const std::string& path);
// Spaces and tabs removed from both ends.
std::string TrimBlanks(const std::string& text);

// Whether a caller's name can be a player's name. Refused are an empty name
// (or one of blanks), one without a letter or digit (control bytes are gone
// already), and "No One" in any letter case, which the lists show for a seat
// with no player.
enum class NameVerdict { Taken, Empty, NoLetter, NoOne };
NameVerdict JudgeCallerName(const std::string& name);

// Everything the door does for one caller; ends in LeaveDoor.
void ProgramStart();
