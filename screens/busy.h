// What the caller is told while a data file stays locked by another node: that
// the game file is busy, and, when the wait is given up (run-time error 5),
// what of his was not stored, so that no typing is ever thrown away silently.
#pragma once

// Installs the notices for every lock wait of the run, and for a game that
// GAMES.PGN could not take.
void InstallBusyNotices();

// While one lives, a lock wait given up tells the caller text first.
struct UnstoredWork {
  explicit UnstoredWork(const char* text);
  ~UnstoredWork();
  UnstoredWork(const UnstoredWork&) = delete;
  UnstoredWork& operator=(const UnstoredWork&) = delete;
  const char* Previous;
};

constexpr char kMoveNotStored[] = "Your move has NOT been stored: the game file stayed busy. Please try again later.";
constexpr char kMessageNotStored[] = "Your message has NOT been stored: the game file stayed busy.";
