// Steps: records of several files and a text appended, all written or none,
// also when the process is killed between any two of the step's writes.
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/fileparts.h"
#include "platform/files.h"
#include "platform/step.h"
#include "store_fixture.h"
#include "tests/support/door_test.h"

namespace {

using StepTest = StoreTest;

constexpr size_t Size = 8;

void PutRecord(const char* name, int n, char c) {
  WithRecordFile(name, Size, RecordOpen::CreateIfMissing, [&](RecordFile& f) {
    LockRecords(f, LockKind::Exclusive, n, 1);
    const Bytes r(Size, static_cast<uint8_t>(c));
    WriteRecord(f, n, r.data());
  });
}

// The records of a file as one letter each ("xy" for records xxxxxxxx yyyyyyyy).
std::string Letters(const char* name) {
  const Bytes b = ReadBytes(name);
  std::string out;
  for (size_t i = 0; i + Size <= b.size(); i += Size) out += static_cast<char>(b[i]);
  return out;
}

std::string Text(const char* name) {
  const Bytes b = ReadBytes(name);
  return std::string(b.begin(), b.end());
}

void WriteOldFiles() {
  WriteBytes("A.DAT", Bytes(Size, 'a'));
  WriteBytes("B.DAT", Bytes(Size, 'b'));
  WriteWholeFile("T.TXT", "old\n");
}

// Record 0 of A and of B, an append to A, and a text: four writes in three files.
void TheStep() {
  RunStep([] {
    PutRecord("A.DAT", 0, 'x');
    PutRecord("B.DAT", 0, 'x');
    PutRecord("A.DAT", 1, 'y');
    AppendTextLocked("T.TXT", "text\n");
  });
}

bool AllOld() { return Letters("A.DAT") == "a" && Letters("B.DAT") == "b" && Text("T.TXT") == "old\n"; }
bool AllNew() { return Letters("A.DAT") == "xy" && Letters("B.DAT") == "x" && Text("T.TXT") == "old\ntext\n"; }

TEST_F(StepTest, TheWritesOfAStepLandTogether) {
  WriteOldFiles();
  TheStep();
  EXPECT_TRUE(AllNew()) << Letters("A.DAT") << " " << Letters("B.DAT") << " " << Text("T.TXT");
  // Nothing is left to complete: another step changes nothing of these.
  CompleteInterruptedStep();
  RunStep([] { PutRecord("B.DAT", 1, 'z'); });
  EXPECT_EQ(Letters("A.DAT"), "xy");
  EXPECT_EQ(Text("T.TXT"), "old\ntext\n");
}

// Inside the step its reads see what it wrote; the files do not, until it ends.
TEST_F(StepTest, ReadsInsideAStepSeeItsOwnWritesAndTheFilesDoNot) {
  WriteOldFiles();
  RunStep([] {
    PutRecord("A.DAT", 0, 'x');
    PutRecord("A.DAT", 1, 'z');  // an append
    WithRecordFile("A.DAT", Size, RecordOpen::Existing, [](RecordFile& f) {
      EXPECT_EQ(RecordCount(f), 2);
      Bytes r(2 * Size);
      ReadRecords(f, 0, 2, r.data());
      EXPECT_EQ(r[0], 'x');
      EXPECT_EQ(r[Size], 'z');
    });
    EXPECT_EQ(ReadBytes("A.DAT"), Bytes(Size, 'a'));
  });
  EXPECT_EQ(Letters("A.DAT"), "xz");
}

TEST_F(StepTest, AStopInsideAStepLeavesEveryFileAsItWas) {
  WriteOldFiles();
  EXPECT_EQ(RunTimeErrorOf([] {
              RunStep([] {
                PutRecord("A.DAT", 0, 'x');
                AppendTextLocked("T.TXT", "text\n");
                RaiseRunTimeError(5, "still locked by another node");
              });
            }),
            5);
  EXPECT_TRUE(AllOld());
  EXPECT_FALSE(InStep());
  TheStep();  // and the next step is whole
  EXPECT_TRUE(AllNew());
}

// A child runs the step and is killed at the k-th point of its writing (0:
// in the step's own work, before anything is committed).
int KillPoint = 0;
int PointsSeen = 0;
void KillAtPoint(const char*) {
  if (++PointsSeen == KillPoint) raise(SIGKILL);
}

bool RunKilledAt(int point) {
  pid_t pid = fork();
  if (pid == 0) {
    KillPoint = point;
    PointsSeen = 0;
    StepPointHook = KillAtPoint;
    try {
      RunStep([&] {
        PutRecord("A.DAT", 0, 'x');
        PutRecord("B.DAT", 0, 'x');
        if (point == 0) raise(SIGKILL);
        PutRecord("A.DAT", 1, 'y');
        AppendTextLocked("T.TXT", "text\n");
      });
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Committed, four writes, synced, done: killed at any of them the step is
// whole once the next run has looked; killed before the commit, it never was.
TEST_F(StepTest, KilledAnywhereTheStepIsWholeOrNeverBegun) {
  for (int point = 0; point <= 7; ++point) {
    SCOPED_TRACE("killed at point " + std::to_string(point));
    std::filesystem::remove_all(StepJournalName);
    WriteOldFiles();
    ASSERT_TRUE(RunKilledAt(point));
    if (point == 0) {
      EXPECT_TRUE(AllOld());
    }
    CompleteInterruptedStep();
    if (point == 0) {
      EXPECT_TRUE(AllOld());
    } else {
      EXPECT_TRUE(AllNew()) << Letters("A.DAT") << " " << Letters("B.DAT") << " " << Text("T.TXT");
    }
    // A later step on another file repeats nothing.
    RunStep([] { PutRecord("C.DAT", 0, 'c'); });
    CompleteInterruptedStep();
    EXPECT_TRUE(point == 0 ? AllOld() : AllNew());
  }
}

// Killed after the commit, the next step completes it before its own work.
TEST_F(StepTest, TheNextStepCompletesAStepLeftBehindFirst) {
  WriteOldFiles();
  ASSERT_TRUE(RunKilledAt(1));
  RunStep([] {
    WithRecordFile("A.DAT", Size, RecordOpen::Existing, [](RecordFile& f) { EXPECT_EQ(RecordCount(f), 2); });
    PutRecord("B.DAT", 0, 'w');
  });
  EXPECT_EQ(Letters("A.DAT"), "xy");
  EXPECT_EQ(Letters("B.DAT"), "w");
  EXPECT_EQ(Text("T.TXT"), "old\ntext\n");
}

// A journal record that is not whole (a write cut short, a damaged byte)
// is no step at all: nothing of it is written.
TEST_F(StepTest, AJournalThatIsNotWholeIsNoStep) {
  struct {
    const char* Name;
    size_t At;  // byte changed (or the length the journal is cut to)
    bool Cut;
  } cases[] = {{"header", 2, false}, {"body", 40, false}, {"cut short", 60, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(StepJournalName);
    WriteOldFiles();
    ASSERT_TRUE(RunKilledAt(1));  // committed, nothing written yet
    Bytes journal = ReadBytes(StepJournalName);
    ASSERT_GT(journal.size(), c.At);
    if (c.Cut) {
      journal.resize(c.At);
    } else {
      journal[c.At] ^= 0x40;
    }
    WriteBytes(StepJournalName, journal);
    CompleteInterruptedStep();
    EXPECT_TRUE(AllOld());
  }
}

std::vector<std::pair<std::string, std::string>> Told;
void Tell(const std::string& file, const std::string& reason) { Told.emplace_back(file, reason); }

// A text the disk cannot take leaves its file as it was, is told, and is
// appended once by a later step, never twice.
TEST_F(StepTest, ATextTheDiskCannotTakeIsOwedAndAddedOnceLater) {
  WriteOldFiles();
  const std::string long1000(1000, 'p');
  WriteWholeFile("T.TXT", long1000);
  Told.clear();
  StepAppendFailedHook = Tell;
  {
    DiskFullAt full(1002);
    TheStep();
  }
  EXPECT_EQ(Text("T.TXT"), long1000);
  EXPECT_EQ(Letters("A.DAT"), "xy");
  ASSERT_EQ(Told.size(), 1u);
  EXPECT_EQ(Told[0].first, "T.TXT");
  EXPECT_EQ(Told[0].second, std::strerror(EFBIG));
  RunStep([] { PutRecord("C.DAT", 0, 'c'); });  // the next step, with room on the disk again
  EXPECT_EQ(Text("T.TXT"), long1000 + "text\n");
  RunStep([] { PutRecord("C.DAT", 0, 'd'); });
  CompleteInterruptedStep();
  EXPECT_EQ(Text("T.TXT"), long1000 + "text\n");
  EXPECT_EQ(Told.size(), 1u);
  StepAppendFailedHook = nullptr;
}

// A text already in place, or cut off in the middle, when the step is
// completed again: it is there once afterwards.
TEST_F(StepTest, CompletingATextAgainNeverDoublesIt) {
  for (int point : {5, 6, 7}) {  // after the text's write, after the sync, after the mark
    SCOPED_TRACE(point);
    std::filesystem::remove_all(StepJournalName);
    WriteOldFiles();
    ASSERT_TRUE(RunKilledAt(point));
    EXPECT_EQ(Text("T.TXT"), "old\ntext\n");
    CompleteInterruptedStep();
    CompleteInterruptedStep();
    EXPECT_EQ(Text("T.TXT"), "old\ntext\n");
  }
  // Killed with half the text written (by a program ignoring the lock, or a
  // write cut short): the rest is added.
  std::filesystem::remove_all(StepJournalName);
  WriteOldFiles();
  ASSERT_TRUE(RunKilledAt(4));  // the three records written, not the text
  WriteWholeFile("T.TXT", "old\nte");
  CompleteInterruptedStep();
  EXPECT_EQ(Text("T.TXT"), "old\ntext\n");
}

}  // namespace
