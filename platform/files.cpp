#include "platform/files.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

#include "platform/step.h"
#include "platform/stop.h"

int LockWaitMs = 30000;
int LockBusyMs = 2000;
int WriterPatienceMs = 20;
bool WritersFirst = true;
void (*LockWaitHook)(LockWait event) = nullptr;

namespace {


DataOpen DataOpenOf(RecordOpen how) {
  switch (how) {
    case RecordOpen::Existing: return DataOpen::ReadWrite;
    case RecordOpen::CreateIfMissing: return DataOpen::ReadWriteCreate;
    case RecordOpen::ReadOnly: return DataOpen::Read;
  }
  return DataOpen::ReadWrite;
}

// real is the spelling found, which the sysop's line names. Inside a step
// the step keeps the descriptor (and so its locks) until it ends.
int OpenAnyCase(const std::string& name, RecordOpen how, std::string& real, std::string& refusal) {
  real = FindFileAnyCase(name);
  if (InStep()) return StepOpen(real, DataOpenOf(how), refusal);
  return OpenDataFile(real, DataOpenOf(how), refusal);
}

// Closes a descriptor the file layer opened, unless its step keeps it; counts
// the files open outside any step while their work runs.
struct OpenedFile {
  int Fd;
  bool Kept = InStep();
  OpenedFile(int fd) : Fd(fd) {
    if (!Kept) ++FilesOpenOutsideSteps;
  }
  ~OpenedFile() {
    if (Kept) return;
    --FilesOpenOutsideSteps;
    close(Fd);
  }
};

// A file refused by OpenDataFile is error 5 with the refusal for the sysop;
// any other failure is the error of its errno.
[[noreturn]] void RaiseOpenError(int err, const std::string& name, const std::string& refusal) {
  if (!refusal.empty()) RaiseRunTimeError(5, name + ": " + refusal);
  RaiseFileError(err, name);
}

// A pause of a lock wait: 20-80 microseconds at first, since most locks are
// held only for one read or write, growing to 100-400 for a long wait; the
// jitter keeps waiting nodes from polling in step with each other.
void LockPause(int round) {
  static uint32_t state = 0;
  if (state == 0) state = static_cast<uint32_t>(getpid()) * 2654435761u | 1u;
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  const long base = round < 4 ? 20000L << (round / 2) : 100000L;  // 20, 20, 40, 40, then 100 us
  struct timespec ts {0, base + static_cast<long>(state % static_cast<uint32_t>(3 * base))};
  nanosleep(&ts, nullptr);
}

using LockClock = std::chrono::steady_clock;

// One lock wait: the deadline shared by the turnstile and the lock itself, and
// whether the caller has been told of it yet.
struct LockAttempt {
  LockClock::time_point Started = LockClock::now();
  LockClock::time_point Deadline = Started + std::chrono::milliseconds(LockWaitMs);
  bool Told = false;
  int Rounds = 0;
};

bool TrySet(int fd, short type, off_t start, off_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  for (;;) {
    if (fcntl(fd, F_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EACCES || errno == EAGAIN) return false;
    RaiseFileError(errno);
  }
}

// One pause of a lock wait: the caller hears of a long wait once, and past the
// deadline the wait is given up.
void Pause(LockAttempt& attempt) {
  auto now = LockClock::now();
  if (!attempt.Told && now - attempt.Started >= std::chrono::milliseconds(LockBusyMs)) {
    attempt.Told = true;
    if (LockWaitHook) LockWaitHook(LockWait::Busy);
  }
  if (now >= attempt.Deadline) {
    if (LockWaitHook) LockWaitHook(LockWait::GivingUp);
    RaiseRunTimeError(5, "still locked by another node");
  }
  LockPause(attempt.Rounds++);
}

// Polls for a lock until the attempt's deadline: F_SETLK with short pauses,
// since a blocking F_SETLKW cannot be given a time limit without signals.
void Acquire(const RecordFile& file, LockAttempt& attempt, short type, off_t start, off_t length) {
  while (!TrySet(file.Fd, type, start, length)) Pause(attempt);
}

// True while some node holds the turnstile, that is, while a writer waits.
bool WriterWaiting(int fd) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(TurnstileOffset);
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, F_GETLK, &fl) == 0) return fl.l_type != F_UNLCK;
    if (errno != EINTR) RaiseFileError(errno);
  }
}

// A writer kept waiting past WriterPatienceMs holds the turnstile while it
// waits on for its lock, and lets go once it has it. A reader only looks at the turnstile: while it is held, he waits
// before asking for his read lock, so the readers still holding theirs are a
// finite lot that the writer outlasts. Readers never hold the turnstile, so
// they never queue behind one another.
void Lock(const RecordFile& given, LockKind kind, off_t start, off_t length) {
  LockAttempt attempt;
  RecordFile file = given;
  if (InStep()) {
    // A step is a writer: it locks what it reads as it locks what it writes,
    // never sharing, so that no read of its own turns an exclusive lock it
    // holds (locks are the process's, whatever descriptor takes them) back
    // into a shared one that would let another node read half a step.
    file.Fd = StepLockFd(given.Fd);
    const bool writable = (fcntl(file.Fd, F_GETFL) & O_ACCMODE) != O_RDONLY;
    kind = writable ? LockKind::Exclusive : LockKind::Shared;
  }
  if (!WritersFirst) {
    Acquire(file, attempt, kind == LockKind::Shared ? F_RDLCK : F_WRLCK, start, length);
    return;
  }
  if (kind == LockKind::Shared) {
    // A step's reads are part of its writing, and steps already take turns:
    // it must not queue behind a writer that waits for the step's own locks.
    while (!InStep() && WriterWaiting(file.Fd)) Pause(attempt);
    Acquire(file, attempt, F_RDLCK, start, length);
    return;
  }
  // Most waits are over within a few reads; only a writer kept waiting longer
  // than that holds the readers back, so the common case keeps their pace.
  const auto holdBack = attempt.Started + std::chrono::milliseconds(WriterPatienceMs);
  for (;;) {
    if (TrySet(file.Fd, F_WRLCK, start, length)) return;
    if (LockClock::now() >= holdBack) break;
    Pause(attempt);
  }
  Acquire(file, attempt, F_WRLCK, TurnstileOffset, 1);
  try {
    Acquire(file, attempt, F_WRLCK, start, length);
  } catch (...) {
    TrySet(file.Fd, F_UNLCK, TurnstileOffset, 1);
    throw;
  }
  TrySet(file.Fd, F_UNLCK, TurnstileOffset, 1);
}

}  // namespace

namespace {

// A look through a directory for a name, and the directory's stamp before it.
struct KeptLookup {
  FileStamp DirStamp;
  std::string Found;
};
std::unordered_map<std::string, KeptLookup> keptLookups;
constexpr size_t KeptLookupsMost = 64;

// Several spellings may exist side by side; the smallest is taken so every
// node settles on the same file.
std::string LookThrough(const std::string& dir, const std::string& prefix, const std::string& base,
                        const std::string& path) {
  DIR* d = opendir(dir.c_str());
  if (!d) return path;
  std::string best;
  while (struct dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, base.c_str()) != 0) continue;
    if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
  }
  closedir(d);
  return best.empty() ? path : prefix + best;
}

}  // namespace

std::string FindFileAnyCase(const std::string& path) {
  struct stat st {};
  if (path.empty() || lstat(path.c_str(), &st) == 0) return path;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return path;
  // The stamp is taken before the look, so an entry made meanwhile changes it.
  FileStamp dirStamp;
  const bool stamped = StampOfPath(dir, dirStamp);
  if (stamped) {
    auto at = keptLookups.find(path);
    if (at != keptLookups.end() && at->second.DirStamp == dirStamp) return at->second.Found;
  }
  std::string found = LookThrough(dir, prefix, base, path);
  if (stamped && StampSettled(dirStamp, FileSettleMs)) {
    if (keptLookups.size() >= KeptLookupsMost) keptLookups.clear();
    keptLookups[path] = KeptLookup{dirStamp, found};
  }
  return found;
}

int OpenDataFile(const std::string& path, DataOpen how, std::string& refusal) {
  refusal.clear();
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  switch (how) {
    case DataOpen::Read: flags |= O_RDONLY; break;
    case DataOpen::ReadWrite: flags |= O_RDWR; break;
    case DataOpen::ReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
    case DataOpen::Append: flags |= O_WRONLY | O_APPEND | O_CREAT; break;
  }
  int fd;
  do {
    fd = open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    struct stat st {};
    const bool link = lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (err == ELOOP || link) {  // O_NOFOLLOW's answer, also for a dangling link
      refusal = "a symbolic link, which the door does not follow";
      errno = ELOOP;
    } else if (err == EISDIR) {
      refusal = std::strerror(EISDIR);
      errno = EISDIR;
    } else if (err == ENXIO) {  // a FIFO opened to write with nobody reading it
      refusal = "not a regular file (a FIFO)";
      errno = ENODEV;
    } else {
      errno = err;
    }
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool dir = S_ISDIR(st.st_mode);
    refusal = dir ? std::strerror(EISDIR)
                  : S_ISFIFO(st.st_mode) ? "not a regular file (a FIFO)"
                  : S_ISSOCK(st.st_mode) ? "not a regular file (a socket)"
                                         : "not a regular file (a device)";
    close(fd);
    errno = dir ? EISDIR : ENODEV;
    return -1;
  }
  // Only the open had to be kept from waiting; reads of a file never do.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

void RaiseFileError(int err, const std::string& name) {
  std::string reason = std::strerror(err);
  RaiseRunTimeError(DosErrorFromErrno(err), name.empty() ? reason : name + ": " + reason);
}

void WithRecordFile(const std::string& name, size_t recordSize, RecordOpen how,
                    const std::function<void(RecordFile&)>& step) {
  std::string real, refusal;
  int fd = OpenAnyCase(name, how, real, refusal);
  if (fd < 0) RaiseOpenError(errno, real, refusal);
  OpenedFile opened{fd};
  RecordFile file{fd, recordSize};
  try {
    step(file);
  } catch (const DoorStop& stop) {
    // A failure inside the step knows its descriptor, not the file's name.
    if (stop.RunTimeError && RunTimeErrorDetail.find(": ") == std::string::npos)
      RunTimeErrorDetail = name + (RunTimeErrorDetail.empty() ? "" : ": " + RunTimeErrorDetail);
    throw;
  }
}

bool TryWithRecordFile(const std::string& name, size_t recordSize, RecordOpen how,
                       const std::function<void(RecordFile&)>& step) {
  std::string real, refusal;
  int fd = OpenAnyCase(name, how, real, refusal);
  // A missing or unreadable file is no file; one that is not a file at all
  // (a link, a FIFO) is refused as loudly as anywhere else.
  if (fd < 0 && !refusal.empty()) RaiseOpenError(errno, real, refusal);
  if (fd < 0) return false;
  OpenedFile opened{fd};
  RecordFile file{fd, recordSize};
  step(file);
  return true;
}

void CreateFileIfMissing(const std::string& name) {
  std::string real, refusal;
  int fd = OpenAnyCase(name, RecordOpen::CreateIfMissing, real, refusal);
  if (fd < 0) RaiseOpenError(errno, real, refusal);
  if (!InStep()) close(fd);
}

namespace {

// The file's length; inside a step, as the step sees it.
int64_t LengthOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) RaiseFileError(errno);
  return StepOwns(fd) ? StepLength(fd, st.st_size) : st.st_size;
}

}  // namespace

int RecordCount(const RecordFile& file) {
  off_t count = LengthOf(file.Fd) / static_cast<off_t>(file.RecordSize);
  // Record numbers are 16-bit in the files that refer to them; a larger file
  // still reads, but only that many records are addressable.
  return count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(count);
}

int64_t FileSettleMs = 2000;

namespace {

void StampFromStat(const struct stat& st, FileStamp& out) {
  auto ns = [](const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  out.Device = static_cast<uint64_t>(st.st_dev);
  out.Inode = static_cast<uint64_t>(st.st_ino);
  out.Size = static_cast<int64_t>(st.st_size);
  out.ChangedNs = ns(st.st_ctim);
  out.ModifiedNs = ns(st.st_mtim);
}

}  // namespace

bool StampOfFile(int fd, FileStamp& out) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  StampFromStat(st, out);
  return true;
}

bool StampOfPath(const std::string& path, FileStamp& out) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  StampFromStat(st, out);
  return true;
}

// A change time ahead of the clock (a file server whose clock runs ahead)
// never counts as settled.
bool StampSettled(const FileStamp& stamp, int64_t settleMs) {
  struct timespec now {};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  const int64_t last = stamp.ChangedNs > stamp.ModifiedNs ? stamp.ChangedNs : stamp.ModifiedNs;
  return nowNs - last >= settleMs * 1000000;
}

void ReadFileBytes(const RecordFile& file, int64_t at, size_t length, uint8_t* out) {
  size_t want = length;
  const bool stepped = StepOwns(file.Fd);
  if (stepped) {
    // What the step wrote beyond the file's end is not in the file yet.
    struct stat st {};
    if (fstat(file.Fd, &st) != 0) RaiseFileError(errno);
    const int64_t there = st.st_size > at ? st.st_size - at : 0;
    want = static_cast<size_t>(std::min<int64_t>(there, static_cast<int64_t>(length)));
    std::memset(out + want, 0, length - want);
  }
  size_t done = 0;
  while (done < want) {
    ssize_t got = pread(file.Fd, out + done, want - done, static_cast<off_t>(at) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RaiseFileError(errno);
    if (got == 0) RaiseRunTimeError(100);  // shrunk under us
    done += static_cast<size_t>(got);
  }
  if (stepped) StepOverlay(file.Fd, at, out, length);
}

void ReadRecords(const RecordFile& file, int first, int count, uint8_t* out) {
  if (first < 0 || count < 0 || static_cast<long long>(first) + count > RecordCount(file))
    RaiseRunTimeError(100);
  ReadFileBytes(file, static_cast<int64_t>(first) * static_cast<int64_t>(file.RecordSize),
                static_cast<size_t>(count) * file.RecordSize, out);
}

void WriteRecord(const RecordFile& file, int n, const uint8_t* in) {
  if (n < 0 || n > RecordCount(file)) RaiseRunTimeError(100);
  off_t at = static_cast<off_t>(n) * static_cast<off_t>(file.RecordSize);
  if (StepOwns(file.Fd)) {
    if ((fcntl(file.Fd, F_GETFL) & O_ACCMODE) == O_RDONLY) RaiseRunTimeError(6, std::strerror(EBADF));
    StepHoldWrite(file.Fd, at, in, file.RecordSize);
    return;
  }
  size_t done = 0;
  while (done < file.RecordSize) {
    ssize_t put = pwrite(file.Fd, in + done, file.RecordSize - done, at + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) RaiseRunTimeError(errno == EBADF ? 6 : errno == EROFS ? 150 : 101, std::strerror(errno));
    if (put == 0) RaiseRunTimeError(101);
    done += static_cast<size_t>(put);
  }
}

void ExtendRecords(const RecordFile& file, int n) {
  struct stat st {};
  if (fstat(file.Fd, &st) != 0) RaiseFileError(errno);
  const off_t length = static_cast<off_t>(n) * static_cast<off_t>(file.RecordSize);
  if (st.st_size >= length) return;
  while (ftruncate(file.Fd, length) != 0)
    if (errno != EINTR) RaiseFileError(errno);
}

void LockRecords(const RecordFile& file, LockKind kind, int first, int count) {
  if (first < 0 || count <= 0) return;  // no record: nothing to hold
  off_t size = static_cast<off_t>(file.RecordSize);
  Lock(file, kind, static_cast<off_t>(first) * size, static_cast<off_t>(count) * size);
}

// Every byte before the turnstile: what is appended while the lock is held is
// covered too, and the turnstile stays free for the nodes queueing at it.
void LockWholeFile(const RecordFile& file, LockKind kind) {
  Lock(file, kind, 0, static_cast<off_t>(TurnstileOffset));
}

void WriteAllAndClose(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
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
