// Helpers for tests that drive the door: a scripted caller on the memory
// channel, the local screen's rows, and a temporary data directory.
#pragma once
#include <string>
#include <vector>

#include "store/games.h"
#include "store/players.h"

// Resets every door setting to its start-up default, then (remote) opens the
// memory channel with the caller's keys and sets LocalMode false and
// GraphicsMode (ansi ? 1 : 0); or (local) keeps LocalMode and queues the keys
// on the local keyboard (GraphicsMode also set by ansi). Pauses are off and the
// clock is a fixed test clock, 12-29-91 12:00:30, with LastMinute already at
// that minute (so the first check is no minute change).
// Running out of keys never hangs: every key wait that finds nothing moves the
// test clock on by TestIdleWaitSeconds (60) instead of sleeping, so a wait
// ends at the time limit (code 2 with the default TimeLeft of 5) or at the
// inactivity limit (code 3, with more time left), as a DoorStop.
void StartTestDoor(bool remote, bool ansi, const std::string& keys);
extern int TestIdleWaitSeconds;

// A remote test door on an inherited socket (StartTestDoor with no keys, then
// the socket as its channel); returns the caller's end, doorEnd the door's.
int OpenSocketCaller(int& doorEnd);

// Everything sent to the caller since the last call.
std::string CallerBytes();

// More keys for the caller (remote) or the local keyboard (local).
void TypeKeys(const std::string& keys);

// The 25 rows of the local screen's characters, trailing blanks removed.
std::vector<std::string> LocalRows();

// A fresh temporary directory that is the current directory while it lives.
struct TempDataDir {
  std::string Path;
  std::string OldCwd;
  TempDataDir();
  ~TempDataDir();
  TempDataDir(const TempDataDir&) = delete;
  TempDataDir& operator=(const TempDataDir&) = delete;
};

// While it lives, no file of this process grows past bytes (RLIMIT_FSIZE, with
// SIGXFSZ ignored): every write beyond fails with EFBIG, as on a full disk.
// Data files and logs are opened only as regular files, so this, not a link
// to /dev/full, is how a test fills the disk.
struct DiskFullAt {
  explicit DiskFullAt(long long bytes);
  ~DiskFullAt();
  DiskFullAt(const DiskFullAt&) = delete;
  DiskFullAt& operator=(const DiskFullAt&) = delete;
  long long OldSoft;
};

// A file's whole contents ("" when it does not exist), and writing one.
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
// A record file holding exactly these records, in the door's byte layout.
void WriteGameFile(const std::string& path, const std::vector<GameRecord>& games);
void WritePlayerFile(const std::string& path, const std::vector<PlayerRecord>& players);
