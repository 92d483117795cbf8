// Writers first: readers that keep arriving with overlapping read locks never
// leave a gap for a writer, so a writer waiting at the turnstile holds them
// back until it has had its turn.
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "rules/board.h"
#include "store/games.h"
#include "store/players.h"
#include "store_fixture.h"
#include "tests/support/door_test.h"

namespace {

using LockingTest = StoreTest;

constexpr int Readers = 4;
constexpr int HoldMs = 60;

// One reader: whole-file read locks through the door's own locking, each held
// for HoldMs, one after the other until the stop file appears. The readers
// start HoldMs / Readers apart, so that their locks overlap and the file is
// never without one. Exits with the number of locks it had (at most 250).
[[noreturn]] void RunReader(int k) {
  std::this_thread::sleep_for(std::chrono::milliseconds(k * HoldMs / Readers));
  int held = 0;
  try {
    while (!std::filesystem::exists("stop") && held < 250) {
      WithRecordFile("CGAMES.DAT", GameRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
        LockWholeFile(file, LockKind::Shared);
        std::this_thread::sleep_for(std::chrono::milliseconds(HoldMs));
      });
      ++held;
    }
  } catch (...) {
    _exit(255);
  }
  _exit(held);
}

TEST_F(LockingTest, AStartAJoinAndATurnGetThroughFourReadersTakingTurns) {
  std::vector<PlayerRecord> players = {{"Ann", 0, 0}, {"Bob", 0, 0}, {"Cy", 0, 0}};
  WritePlayerFile("CPLAYER.DAT", players);
  ChessBoard start;
  SetupBoard(start);
  GameRecord waiting, running;
  waiting.Board = running.Board = PackBoard(start);
  waiting.MoveNumber = 1;
  waiting.WhitePlayer = 0;
  running.MoveNumber = 4;
  running.WhitePlayer = 1;
  running.BlackPlayer = 2;
  Bytes games(2 * GameRecordSize);
  EncodeGameRecord(waiting, games.data());
  EncodeGameRecord(running, games.data() + GameRecordSize);
  WriteBytes("CGAMES.DAT", games);

  std::vector<pid_t> readers;
  for (int k = 0; k < Readers; ++k) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) RunReader(k);
    readers.push_back(pid);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * HoldMs));  // all of them at it

  // Each step raises run-time error 5 if its lock never comes.
  int created = -1;
  bool joined = false, turned = false;
  EXPECT_EQ(RunTimeErrorOf([&] { created = CreateGame(2, start, "new", ""); }), -1);
  EXPECT_EQ(RunTimeErrorOf([&] { joined = JoinGameRecord(0, 1, start, 2, "joined", ""); }), -1);
  EXPECT_EQ(RunTimeErrorOf([&] { turned = StoreTurn(1, 4, start, 5, "turn", ""); }), -1);
  WriteBytes("stop", {});

  int locks = 0;
  for (pid_t pid : readers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 255) << "a reader's lock failed";
    locks += WEXITSTATUS(status);
  }
  EXPECT_GE(locks, 3 * Readers) << "the readers were not at it while the writers went through";
  EXPECT_EQ(created, 2);
  EXPECT_TRUE(joined);
  EXPECT_TRUE(turned);
  std::vector<GameRecord> after = ReadAllGames();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].BlackPlayer, 1);
  EXPECT_EQ(after[1].MoveNumber, 5);
  EXPECT_EQ(after[2].WhitePlayer, 2);
}

// A file open only for reading (PLAYER.DAT for the score command) goes
// through the turnstile too, and a lock on it is had while others read.
TEST_F(LockingTest, AReadOnlyFileTakesItsLocksThroughTheTurnstile) {
  Bytes r(PlayerRecordSize);
  EncodePlayerRecord({"Ann", 1, 10}, r.data());
  WriteBytes("PLAYER.DAT", r);
  EXPECT_EQ(FindScoreRecord("ann"), 0);
  EXPECT_EQ(ReadScore(0), 10);
}

}  // namespace
