// The file layer: case-blind names, record counts, errors and the lock wait.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/files.h"
#include "store_fixture.h"
#include "tests/support/door_test.h"

namespace {

using FilesTest = StoreTest;

TEST_F(FilesTest, FindsAnExistingFileWhateverItsLetterCase) {
  std::filesystem::create_directory("sub");
  WriteBytes("sub/CHESS.CFG", {1});
  WriteBytes("cgames.dat", {2});
  EXPECT_EQ(FindFileAnyCase("sub/Chess.Cfg"), "sub/CHESS.CFG");
  EXPECT_EQ(FindFileAnyCase(Dir + "/sub/chess.cfg"), Dir + "/sub/CHESS.CFG");
  EXPECT_EQ(FindFileAnyCase("CGAMES.DAT"), "cgames.dat");
  // No spelling of it exists: the name as given, for creating it.
  EXPECT_EQ(FindFileAnyCase("PROG_ERR.LOG"), "PROG_ERR.LOG");
  EXPECT_EQ(FindFileAnyCase("nodir/CGAMES.DAT"), "nodir/CGAMES.DAT");
}

TEST_F(FilesTest, PrefersTheExactSpellingAndOtherwiseTheSameOneEveryTime) {
  WriteBytes("Cplayer.Dat", {1});
  WriteBytes("cplayer.dat", {2});
  EXPECT_EQ(FindFileAnyCase("Cplayer.Dat"), "Cplayer.Dat");
  EXPECT_EQ(FindFileAnyCase("cplayer.dat"), "cplayer.dat");
  EXPECT_EQ(FindFileAnyCase("CPLAYER.DAT"), "Cplayer.Dat");
}

// A look through the directory is kept while the directory stays as it was;
// each change to its entries after a kept look is seen by the next.
TEST_F(FilesTest, AKeptLookSeesEveryLaterChangeToTheDirectory) {
  const int64_t oldSettle = FileSettleMs;
  FileSettleMs = 40;
  auto settle = [] {
    FileStamp dir;
    ASSERT_TRUE(StampOfPath(".", dir));
    while (!StampSettled(dir, FileSettleMs)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  struct Step {
    const char* What;
    std::function<void()> Change;
    const char* Found;  // for CGAMES.DAT, then for CHISTORY.DAT
    const char* HistoryFound;
  } steps[] = {
      {"as first written", [] {}, "cgames.dat", "CHISTORY.DAT"},
      {"the history file made in another spelling", [] { WriteBytes("chistory.dat", {3}); }, "cgames.dat",
       "chistory.dat"},
      {"the game file renamed", [] { std::filesystem::rename("cgames.dat", "Cgames.Dat"); }, "Cgames.Dat",
       "chistory.dat"},
      {"a smaller spelling beside it", [] { WriteBytes("CGames.dat", {4}); }, "CGames.dat", "chistory.dat"},
      {"both removed", [] {
         std::filesystem::remove("CGames.dat");
         std::filesystem::remove("Cgames.Dat");
         std::filesystem::remove("chistory.dat");
       }, "CGAMES.DAT", "CHISTORY.DAT"},
      {"the exact spelling made", [] { WriteBytes("CGAMES.DAT", {5}); }, "CGAMES.DAT", "CHISTORY.DAT"},
  };
  WriteBytes("cgames.dat", {2});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.What);
    step.Change();
    settle();
    for (int look = 0; look < 2; ++look) {  // the second look may be the kept one
      EXPECT_EQ(FindFileAnyCase("CGAMES.DAT"), step.Found);
      EXPECT_EQ(FindFileAnyCase("CHISTORY.DAT"), step.HistoryFound);
    }
  }
  // A change at once after a look, while the directory has not settled.
  WriteBytes("chistory.DAT", {6});
  EXPECT_EQ(FindFileAnyCase("CHISTORY.DAT"), "chistory.DAT");
  std::filesystem::rename("chistory.DAT", "Chistory.dat");
  EXPECT_EQ(FindFileAnyCase("CHISTORY.DAT"), "Chistory.dat");
  FileSettleMs = oldSettle;
}

TEST_F(FilesTest, CreatesOnlyAMissingFileAndNeverEmptiesOne) {
  WriteBytes("data.dat", {1, 2, 3});
  CreateFileIfMissing("DATA.DAT");
  EXPECT_EQ(ReadBytes("data.dat"), (Bytes{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists("DATA.DAT"));
  CreateFileIfMissing("New.Dat");
  EXPECT_TRUE(std::filesystem::exists("New.Dat"));
  EXPECT_EQ(std::filesystem::file_size("New.Dat"), 0u);
}

TEST_F(FilesTest, TornLastRecordIsNotCountedAndTheNextAppendOverwritesIt) {
  WriteBytes("r.dat", Bytes(10 + 4, 0xEE));  // two 5-byte records and a torn one
  uint8_t fresh[5] = {1, 2, 3, 4, 5};
  WithRecordFile("r.dat", 5, RecordOpen::Existing, [&](RecordFile& f) {
    EXPECT_EQ(RecordCount(f), 2);
    uint8_t out[5];
    EXPECT_EQ(RunTimeErrorOf([&] { ReadRecords(f, 2, 1, out); }), 100);
    WriteRecord(f, RecordCount(f), fresh);
    EXPECT_EQ(RecordCount(f), 3);
  });
  Bytes want(10, 0xEE);
  Append(want, {1, 2, 3, 4, 5});
  EXPECT_EQ(ReadBytes("r.dat"), want);
}

TEST_F(FilesTest, FailuresAreRunTimeErrorsWithTheDosNumber) {
  std::filesystem::create_directory("adir");
  WriteBytes("r.dat", Bytes(10, 0));
  auto noop = [](RecordFile&) {};
  EXPECT_EQ(RunTimeErrorOf([&] { WithRecordFile("missing.dat", 5, RecordOpen::Existing, noop); }), 2);
  EXPECT_EQ(RunTimeErrorOf([&] { WithRecordFile("nodir/x.dat", 5, RecordOpen::CreateIfMissing, noop); }), 2);
  EXPECT_EQ(RunTimeErrorOf([&] { WithRecordFile("r.dat/x.dat", 5, RecordOpen::Existing, noop); }), 3);
  EXPECT_EQ(RunTimeErrorOf([&] { WithRecordFile("adir", 5, RecordOpen::Existing, noop); }), 5);
  EXPECT_EQ(RunTimeErrorOf([&] { CreateFileIfMissing("ADIR"); }), 5);
  uint8_t buf[10] = {};
  WithRecordFile("r.dat", 5, RecordOpen::ReadOnly, [&](RecordFile& f) {
    EXPECT_EQ(RunTimeErrorOf([&] { ReadRecords(f, 1, 2, buf); }), 100);
    EXPECT_EQ(RunTimeErrorOf([&] { ReadRecords(f, -1, 1, buf); }), 100);
    EXPECT_EQ(RunTimeErrorOf([&] { WriteRecord(f, 0, buf); }), 6);  // opened for reading only
  });
  EXPECT_FALSE(TryWithRecordFile("missing.dat", 5, RecordOpen::ReadOnly, noop));
  WithRecordFile("r.dat", 5, RecordOpen::Existing, [&](RecordFile& f) {
    DiskFullAt full(10);
    EXPECT_EQ(RunTimeErrorOf([&] { WriteRecord(f, 2, buf); }), 101);
  });
}

// Only a regular file of the data directory is opened: a link (to a file
// outside, or dangling), a FIFO, a directory or a device in a data file's
// place is refused at once with error 5 and a reason naming it, whichever way
// the file is opened; nothing is written or created through a link.
TEST_F(FilesTest, AnythingButARegularFileIsRefusedAtOnce) {
  std::filesystem::create_directory("outside");
  WriteBytes("outside/target.dat", Bytes(10, 7));
  struct {
    const char* Name;
    std::function<int()> Make;
    const char* Reason;
  } cases[] = {
      {"link to a file", [] { return symlink("outside/target.dat", "CGAMES.DAT"); }, "a symbolic link"},
      {"dangling link", [] { return symlink("outside/made.dat", "CGAMES.DAT"); }, "a symbolic link"},
      {"fifo", [] { return mkfifo("CGAMES.DAT", 0644); }, "not a regular file (a FIFO)"},
      {"directory", [] { return mkdir("CGAMES.DAT", 0755); }, "Is a directory"},
      {"device", [] { return symlink("/dev/null", "CGAMES.DAT"); }, "a symbolic link"},
  };
  const RecordOpen hows[] = {RecordOpen::Existing, RecordOpen::CreateIfMissing, RecordOpen::ReadOnly};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all("CGAMES.DAT");
    ASSERT_EQ(c.Make(), 0);
    for (RecordOpen how : hows) {
      const auto started = std::chrono::steady_clock::now();
      EXPECT_EQ(RunTimeErrorOf([&] { WithRecordFile("cgames.dat", 5, how, [](RecordFile&) {}); }), 5);
      EXPECT_NE(RunTimeErrorDetail.find(std::string("CGAMES.DAT: ") + c.Reason), std::string::npos)
          << RunTimeErrorDetail;
      EXPECT_EQ(RunTimeErrorOf([&] { TryWithRecordFile("CGAMES.DAT", 5, how, [](RecordFile&) {}); }), 5);
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    }
    EXPECT_EQ(RunTimeErrorOf([] { CreateFileIfMissing("CGAMES.DAT"); }), 5);
  }
  EXPECT_FALSE(std::filesystem::exists("outside/made.dat"));
  EXPECT_EQ(ReadBytes("outside/target.dat"), Bytes(10, 7));
}

// A FIFO opened by name alone (no case lookup) is refused as well: the open
// itself must not wait for a writer.
TEST_F(FilesTest, OpenDataFileNeverWaitsOnAFifo) {
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  for (DataOpen how : {DataOpen::Read, DataOpen::ReadWrite, DataOpen::ReadWriteCreate, DataOpen::Append}) {
    std::string refusal;
    EXPECT_EQ(OpenDataFile("fifo", how, refusal), -1);
    EXPECT_EQ(refusal, "not a regular file (a FIFO)");
  }
  std::string refusal;
  const int fd = OpenDataFile("plain", DataOpen::ReadWriteCreate, refusal);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(refusal, "");
  close(fd);
}

TEST_F(FilesTest, ReadOnlyFileCannotBeOpenedForWriting) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
  WriteBytes("ro.dat", Bytes(5, 0));
  std::filesystem::permissions("ro.dat", std::filesystem::perms::owner_read);
  EXPECT_EQ(RunTimeErrorOf([] { WithRecordFile("ro.dat", 5, RecordOpen::Existing, [](RecordFile&) {}); }), 5);
}

// A lock another node keeps is waited for only so long; closing the file
// releases the locks of a step, also when the step ended with an error.
TEST_F(FilesTest, ALockHeldElsewhereEndsInRunTimeErrorFiveAndCloseReleasesLocks) {
  WriteBytes("r.dat", Bytes(10, 0));
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    try {
      WithRecordFile("r.dat", 5, RecordOpen::Existing, [&](RecordFile& f) {
        LockRecords(f, LockKind::Exclusive, 1, 1);
        char c = 'x';
        if (write(ready[1], &c, 1) != 1) code = 1;
        if (read(done[0], &c, 1) != 1) code = 1;
      });
    } catch (...) {
      code = 2;
    }
    _exit(code);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // The wait is shortened for the test; the caller hears of it once while it
  // lasts and once more when it is given up.
  LockWaitMs = 1500;
  LockBusyMs = 500;
  static std::vector<LockWait> heard;
  LockWaitHook = [](LockWait event) { heard.push_back(event); };
  WithRecordFile("r.dat", 5, RecordOpen::Existing, [&](RecordFile& f) {
    LockRecords(f, LockKind::Exclusive, 0, 1);  // another record: free
    EXPECT_TRUE(heard.empty());
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunTimeErrorOf([&] { LockRecords(f, LockKind::Shared, 1, 1); }), 5);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(LockWaitMs));
  });
  EXPECT_EQ(heard, (std::vector<LockWait>{LockWait::Busy, LockWait::GivingUp}));
  LockWaitHook = nullptr;
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // This process takes the whole file and its step fails; another process
  // must find the file free afterwards.
  EXPECT_EQ(RunTimeErrorOf([] {
              WithRecordFile("r.dat", 5, RecordOpen::Existing, [](RecordFile& f) {
                LockWholeFile(f, LockKind::Exclusive);
                RaiseRunTimeError(100);
              });
            }),
            100);
  pid_t probe = fork();
  ASSERT_GE(probe, 0);
  if (probe == 0) {
    int code = RunTimeErrorOf([] {
      WithRecordFile("r.dat", 5, RecordOpen::Existing,
                     [](RecordFile& f) { LockRecords(f, LockKind::Exclusive, 0, 2); });
    });
    _exit(code == -1 ? 0 : 1);
  }
  ASSERT_EQ(waitpid(probe, &status, 0), probe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
