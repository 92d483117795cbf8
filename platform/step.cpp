#include "platform/step.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/crc32.h"
#include "platform/stop.h"
#include "platform/sysoplog.h"

const char* const StepJournalName = "CJOURNAL.DAT";
void (*StepAppendFailedHook)(const std::string& file, const std::string& reason) = nullptr;
bool StepSyncs = true;
bool StepsKept = true;
void (*StepPointHook)(const char* point) = nullptr;
int FilesOpenOutsideSteps = 0;

namespace {

// The journal: one record at the start of CJOURNAL.DAT, written by one write.
//  offset size field
//     0     4  Magic       "ZCJ1" while a step waits to be completed, "ZCJ0" once done
//     4     4  BodyLength  uint32: bytes of entries after the header
//     8     4  EntryCount  uint32
//    12     4  BodyCrc     CRC-32 of the body
//    16     4  HeaderCrc   CRC-32 of bytes 0-15
//    20    12  Reserved    zero
//    32     …  entries, each:
//                 1  Kind        1 bytes of a record, 2 a text appended, 3 the step's note
//                 2  PathLength  uint16
//                 …  Path        the file's name in the data directory
//                 8  Offset      int64: where the bytes go; for a text, the file's
//                                length when the text was asked for
//                 4  Length      uint32
//                 …  Bytes
constexpr size_t JournalHeaderSize = 32;
constexpr char PendingMagic[4] = {'Z', 'C', 'J', '1'};
constexpr char DoneMagic[4] = {'Z', 'C', 'J', '0'};
// Allocated when the journal is made, so that a step's commit on a full disk
// writes over blocks the file already has instead of asking for new ones.
constexpr off_t JournalReserve = 64 * 1024;
// No step writes more; a larger body is a damaged journal, not a step.
constexpr uint32_t JournalBodyMost = 64 * 1024 * 1024;

enum EntryKind : uint8_t { RecordBytes = 1, TextAppended = 2, StepNoteEntry = 3 };

struct StepFile {
  std::string Path;
  uint64_t Device = 0, Inode = 0;
  bool Written = false;  // to be synced once the step is written
};

struct StepFd {
  int Fd;
  size_t File;
  DataOpen How;
};

struct HeldWrite {
  size_t File;
  int64_t Offset;
  std::vector<uint8_t> Bytes;
};

struct HeldAppend {
  size_t File;
  int64_t At;
  std::string Text;
};

struct StepState {
  int Depth = 0;
  int JournalFd = -1;
  std::vector<StepFile> Files;
  std::vector<StepFd> Fds;
  std::vector<HeldWrite> Writes;
  std::vector<HeldAppend> Appends;
  std::string Note;
};

StepState Current;
// Texts that could not be appended, told to the hook once the step is over
// (the hook writes to the caller, which may end the run).
std::vector<std::pair<std::string, std::string>> FailedAppends;

void TellFailedAppends() {
  std::vector<std::pair<std::string, std::string>> failed;
  failed.swap(FailedAppends);
  if (StepAppendFailedHook)
    for (const auto& [file, reason] : failed) StepAppendFailedHook(file, reason);
}

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  PutU32(b, v);
  out.insert(out.end(), b, b + 4);
}

void PutI64(std::vector<uint8_t>& out, int64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

int64_t GetI64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<int64_t>(v);
}

void PutEntry(std::vector<uint8_t>& body, EntryKind kind, const std::string& path, int64_t offset,
              const uint8_t* bytes, size_t length) {
  body.push_back(kind);
  PutU16(body, static_cast<uint16_t>(path.size()));
  body.insert(body.end(), path.begin(), path.end());
  PutI64(body, offset);
  PutU32(body, static_cast<uint32_t>(length));
  body.insert(body.end(), bytes, bytes + length);
}

// The whole journal record for what the step holds: header and entries.
std::vector<uint8_t> EncodeJournal(bool withWrites) {
  std::vector<uint8_t> body;
  uint32_t entries = 0;
  if (!Current.Note.empty()) {
    PutEntry(body, StepNoteEntry, "", 0, reinterpret_cast<const uint8_t*>(Current.Note.data()), Current.Note.size());
    ++entries;
  }
  if (withWrites)
    for (const HeldWrite& w : Current.Writes) {
      PutEntry(body, RecordBytes, Current.Files[w.File].Path, w.Offset, w.Bytes.data(), w.Bytes.size());
      ++entries;
    }
  for (const HeldAppend& a : Current.Appends) {
    PutEntry(body, TextAppended, Current.Files[a.File].Path, a.At, reinterpret_cast<const uint8_t*>(a.Text.data()),
             a.Text.size());
    ++entries;
  }
  std::vector<uint8_t> out(JournalHeaderSize, 0);
  std::memcpy(out.data(), PendingMagic, 4);
  PutU32(out.data() + 4, static_cast<uint32_t>(body.size()));
  PutU32(out.data() + 8, entries);
  PutU32(out.data() + 12, Crc32(body.data(), body.size()));
  PutU32(out.data() + 16, Crc32(out.data(), 16));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void WriteAt(int fd, const uint8_t* bytes, size_t length, off_t at, const std::string& name) {
  size_t done = 0;
  while (done < length) {
    ssize_t put = pwrite(fd, bytes + done, length - done, at + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) RaiseFileError(put < 0 ? errno : ENOSPC, name);
    done += static_cast<size_t>(put);
  }
}

bool ReadAt(int fd, uint8_t* out, size_t length, off_t at) {
  size_t done = 0;
  while (done < length) {
    ssize_t got = pread(fd, out + done, length - done, at + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

void Sync(int fd, const std::string& name) {
  if (!StepSyncs) return;
  while (fdatasync(fd) != 0) {
    if (errno == EINTR) continue;
    // A file system that cannot sync (some network mounts) still has the bytes.
    if (errno == EINVAL || errno == EROFS) return;
    RaiseFileError(errno, name);
  }
}

size_t FileOf(int fd) {
  for (const StepFd& f : Current.Fds)
    if (f.Fd == fd) return f.File;
  return static_cast<size_t>(-1);
}

// A descriptor of the file that can be written: one the step has, or a new one.
int WritableFd(size_t file) {
  for (const StepFd& f : Current.Fds)
    if (f.File == file && f.How != DataOpen::Read) return f.Fd;
  std::string refusal;
  int fd = StepOpen(Current.Files[file].Path, DataOpen::ReadWriteCreate, refusal);
  if (fd < 0 && !refusal.empty()) RaiseRunTimeError(5, Current.Files[file].Path + ": " + refusal);
  if (fd < 0) RaiseFileError(errno, Current.Files[file].Path);
  return fd;
}

// Lock waits inside the writing of a committed step tell nobody: a stop there
// would leave the step to the next run, which is sound but needless.
struct QuietLockWaits {
  void (*Saved)(LockWait) = LockWaitHook;
  QuietLockWaits() { LockWaitHook = nullptr; }
  ~QuietLockWaits() { LockWaitHook = Saved; }
};

void Point(const char* name) {
  if (StepPointHook) StepPointHook(name);
}

void WriteHeld(const HeldWrite& w) {
  const int fd = WritableFd(w.File);
  const RecordFile bytes{fd, 1};
  LockRecords(bytes, LockKind::Exclusive, static_cast<int>(w.Offset), static_cast<int>(w.Bytes.size()));
  WriteAt(fd, w.Bytes.data(), w.Bytes.size(), static_cast<off_t>(w.Offset), Current.Files[w.File].Path);
  Current.Files[w.File].Written = true;
  Point("written");
}

// Appends a text unless it already stands where it was meant to go (a step
// completed again), or completes it when a part of it does. A text that
// cannot be written whole is cut off again; false then, with the reason.
bool AppendHeld(const HeldAppend& a, std::string& reason) {
  int fd = -1;
  try {
    fd = WritableFd(a.File);
    LockWholeFile(RecordFile{fd, 1}, LockKind::Exclusive);
  } catch (const DoorStop& stop) {
    // A file that cannot be opened (refused, or its directory unwritable)
    // loses nothing: the text stays owed to it.
    if (!stop.RunTimeError) throw;
    reason = RunTimeErrorDetail;
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) RaiseFileError(errno, Current.Files[a.File].Path);
  const int64_t size = st.st_size, length = static_cast<int64_t>(a.Text.size());
  size_t skip = 0;
  if (a.At < 0 && size >= length) {
    // Where it was to go was never known: it stands at the end, or not at all.
    std::vector<uint8_t> seen(a.Text.size());
    if (ReadAt(fd, seen.data(), seen.size(), static_cast<off_t>(size - length)) &&
        std::memcmp(seen.data(), a.Text.data(), seen.size()) == 0)
      return true;
  }
  if (a.At >= 0 && size >= a.At) {
    const size_t there = static_cast<size_t>(std::min(size - a.At, length));
    std::vector<uint8_t> seen(there);
    if (ReadAt(fd, seen.data(), there, static_cast<off_t>(a.At)) &&
        (there == 0 || std::memcmp(seen.data(), a.Text.data(), there) == 0)) {
      if (there == a.Text.size()) return true;  // already there (a step completed again)
      skip = there;                             // the file ends inside it: the rest is missing
    }
  }
  size_t done = skip;
  while (done < a.Text.size()) {
    ssize_t put = pwrite(fd, a.Text.data() + done, a.Text.size() - done,
                         static_cast<off_t>(size + static_cast<int64_t>(done - skip)));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      reason = std::strerror(put < 0 ? errno : ENOSPC);
      // Back to the length before this attempt: the file is as it was.
      (void)!ftruncate(fd, static_cast<off_t>(size));
      return false;
    }
    done += static_cast<size_t>(put);
  }
  Current.Files[a.File].Written = true;
  return true;
}

void MarkJournalDone() {
  WriteAt(Current.JournalFd, reinterpret_cast<const uint8_t*>(DoneMagic), 4, 0, StepJournalName);
  Sync(Current.JournalFd, StepJournalName);
}

// Writes what a committed step holds into the files and syncs them. Texts
// that could not be appended stay in the journal (the step is otherwise
// done) and in the step, so that the next step carries them on.
void WriteCommitted() {
  QuietLockWaits quiet;
  for (const HeldWrite& w : Current.Writes) WriteHeld(w);
  std::vector<HeldAppend> owed;
  for (const HeldAppend& a : Current.Appends) {
    std::string reason;
    if (AppendHeld(a, reason)) {
      Point("written");
      continue;
    }
    owed.push_back(a);
    const std::string& path = Current.Files[a.File].Path;
    ReportToSysop("cannot append to " + path + ": " + reason + "; it is added when a later step can write it");
    FailedAppends.emplace_back(path, reason);
  }
  for (size_t f = 0; f < Current.Files.size(); ++f)
    if (Current.Files[f].Written) Sync(WritableFd(f), Current.Files[f].Path);
  Point("synced");
  Current.Writes.clear();
  Current.Appends = owed;
  if (owed.empty()) {
    MarkJournalDone();
    Point("done");
    return;
  }
  const std::vector<uint8_t> journal = EncodeJournal(false);
  WriteAt(Current.JournalFd, journal.data(), journal.size(), 0, StepJournalName);
  Sync(Current.JournalFd, StepJournalName);
}

void CloseStepFiles() {
  for (const StepFd& f : Current.Fds) close(f.Fd);
  if (Current.JournalFd >= 0) close(Current.JournalFd);
  Current = StepState{};
}

// The step's entry for a file by its name alone, opened only when written.
size_t FileEntry(const std::string& path) {
  for (size_t i = 0; i < Current.Files.size(); ++i)
    if (Current.Files[i].Path == path) return i;
  Current.Files.push_back(StepFile{path});
  return Current.Files.size() - 1;
}

size_t FileNamed(const std::string& path) {
  std::string refusal;
  const int fd = StepOpen(FindFileAnyCase(path), DataOpen::ReadWriteCreate, refusal);
  if (fd < 0 && !refusal.empty()) RaiseRunTimeError(5, path + ": " + refusal);
  if (fd < 0) RaiseFileError(errno, path);
  return FileOf(fd);
}

// Takes what the journal holds into the step; false when it holds no step
// waiting to be completed (done, never written whole, or damaged).
bool LoadJournal() {
  uint8_t header[JournalHeaderSize];
  if (!ReadAt(Current.JournalFd, header, sizeof header, 0)) return false;
  if (std::memcmp(header, PendingMagic, 4) != 0 || GetU32(header + 16) != Crc32(header, 16)) return false;
  const uint32_t length = GetU32(header + 4), entries = GetU32(header + 8);
  if (length > JournalBodyMost) return false;
  std::vector<uint8_t> body(length);
  if (length > 0 && !ReadAt(Current.JournalFd, body.data(), length, JournalHeaderSize)) return false;
  if (GetU32(header + 12) != Crc32(body.data(), body.size())) return false;
  size_t at = 0;
  for (uint32_t e = 0; e < entries; ++e) {
    if (body.size() - at < 3) return false;
    const uint8_t kind = body[at];
    const size_t pathLength = body[at + 1] | body[at + 2] << 8;
    at += 3;
    if (body.size() - at < pathLength + 12) return false;
    const std::string path(reinterpret_cast<const char*>(body.data() + at), pathLength);
    at += pathLength;
    const int64_t offset = GetI64(body.data() + at);
    const uint32_t bytes = GetU32(body.data() + at + 8);
    at += 12;
    if (body.size() - at < bytes) return false;
    const uint8_t* data = body.data() + at;
    at += bytes;
    if (kind == StepNoteEntry) {
      Current.Note.assign(reinterpret_cast<const char*>(data), bytes);
    } else if (kind == RecordBytes) {
      Current.Writes.push_back(HeldWrite{FileNamed(path), offset, std::vector<uint8_t>(data, data + bytes)});
    } else if (kind == TextAppended) {
      Current.Appends.push_back(
          HeldAppend{FileEntry(FindFileAnyCase(path)), offset, std::string(reinterpret_cast<const char*>(data), bytes)});
    }
  }
  return true;
}

// Under the journal's lock: completes the step the journal holds, if any.
// Texts still owed afterwards stay in Current.Appends for the step to come.
void CompleteJournal() {
  if (!LoadJournal()) {
    Current.Writes.clear();
    Current.Appends.clear();
    Current.Note.clear();
    return;
  }
  const bool records = !Current.Writes.empty();
  const std::string note = Current.Note;
  WriteCommitted();
  if (records) ReportToSysop("completed a step that an earlier run left half done" + (note.empty() ? "" : ": " + note));
  Current.Note.clear();
}

// The journal, made when missing; its room on the disk is taken while the
// disk has some, so that a commit never needs a new block.
int OpenJournal() {
  std::string refusal;
  const std::string path = FindFileAnyCase(StepJournalName);
  const int fd = OpenDataFile(path, DataOpen::ReadWriteCreate, refusal);
  if (fd < 0 && !refusal.empty()) RaiseRunTimeError(5, path + ": " + refusal);
  if (fd < 0) RaiseFileError(errno, path);
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size < JournalReserve) (void)posix_fallocate(fd, 0, JournalReserve);
  return fd;
}

// Runs part as the outermost step: under the journal's lock, after the step a
// killed run left behind is completed; however part ends, the step's files
// are closed (and their locks let go).
void AsOutermostStep(const std::function<void()>& part) {
  assert(FilesOpenOutsideSteps == 0 && "a step must not begin while a file is open outside it");
  Current = StepState{};
  Current.Depth = 1;
  try {
    Current.JournalFd = OpenJournal();
    LockWholeFile(RecordFile{Current.JournalFd, 1}, LockKind::Exclusive);
    CompleteJournal();
    part();
  } catch (...) {
    CloseStepFiles();
    FailedAppends.clear();
    throw;
  }
  CloseStepFiles();
  TellFailedAppends();
}

// A single record write needs no journal: its one write is the commit point.
void CommitStep() {
  if (Current.Writes.empty() && Current.Appends.empty()) return;
  if (Current.Writes.size() == 1 && Current.Appends.empty()) {
    QuietLockWaits quiet;
    WriteHeld(Current.Writes[0]);
    Sync(WritableFd(Current.Writes[0].File), Current.Files[Current.Writes[0].File].Path);
    return;
  }
  const std::vector<uint8_t> journal = EncodeJournal(true);
  WriteAt(Current.JournalFd, journal.data(), journal.size(), 0, StepJournalName);  // the commit point
  Sync(Current.JournalFd, StepJournalName);
  Point("committed");
  WriteCommitted();
}

}  // namespace

bool InStep() { return Current.Depth > 0; }

void NoteStep(const std::string& what) {
  if (InStep() && Current.Note.empty()) Current.Note = what;
}

void RunStep(const std::function<void()>& work) {
  if (!StepsKept) {
    work();
    return;
  }
  if (InStep()) {
    ++Current.Depth;
    try {
      work();
    } catch (...) {
      --Current.Depth;
      throw;
    }
    --Current.Depth;
    return;
  }
  AsOutermostStep([&] {
    work();
    CommitStep();
  });
}

void CompleteInterruptedStep() {
  if (InStep() || !StepsKept) return;
  AsOutermostStep([] {});
}

int StepOpen(const std::string& path, DataOpen how, std::string& refusal) {
  for (const StepFd& f : Current.Fds)
    if (f.How == how && Current.Files[f.File].Path == path) return f.Fd;
  const int fd = OpenDataFile(path, how, refusal);
  if (fd < 0) return -1;
  struct stat st {};
  fstat(fd, &st);
  size_t file = Current.Files.size();
  for (size_t i = 0; i < Current.Files.size(); ++i)
    if (Current.Files[i].Device == static_cast<uint64_t>(st.st_dev) &&
        Current.Files[i].Inode == static_cast<uint64_t>(st.st_ino))
      file = i;
  // An entry known by its name alone (FileEntry) is this file.
  for (size_t i = 0; file == Current.Files.size() && i < Current.Files.size(); ++i)
    if (Current.Files[i].Path == path && Current.Files[i].Inode == 0) {
      Current.Files[i].Device = static_cast<uint64_t>(st.st_dev);
      Current.Files[i].Inode = static_cast<uint64_t>(st.st_ino);
      file = i;
    }
  if (file == Current.Files.size())
    Current.Files.push_back(StepFile{path, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
  Current.Fds.push_back(StepFd{fd, file, how});
  return fd;
}

bool StepOwns(int fd) { return InStep() && FileOf(fd) != static_cast<size_t>(-1); }

int StepLockFd(int fd) {
  const size_t file = FileOf(fd);
  if (file == static_cast<size_t>(-1)) return fd;
  for (const StepFd& f : Current.Fds)
    if (f.File == file && f.How != DataOpen::Read) return f.Fd;
  return fd;
}

void StepHoldWrite(int fd, int64_t offset, const uint8_t* bytes, size_t length) {
  const size_t file = FileOf(fd);
  for (HeldWrite& w : Current.Writes)
    if (w.File == file && w.Offset == offset && w.Bytes.size() == length) {
      w.Bytes.assign(bytes, bytes + length);
      return;
    }
  Current.Writes.push_back(HeldWrite{file, offset, std::vector<uint8_t>(bytes, bytes + length)});
}

void StepHoldAppend(int fd, int64_t at, const std::string& text) {
  Current.Appends.push_back(HeldAppend{FileOf(fd), at, text});
}

void StepHoldAppendTo(const std::string& path, const std::string& text) {
  Current.Appends.push_back(HeldAppend{FileEntry(path), -1, text});
}

int64_t StepLength(int fd, int64_t realLength) {
  const size_t file = FileOf(fd);
  int64_t length = realLength;
  for (const HeldWrite& w : Current.Writes)
    if (w.File == file) length = std::max(length, w.Offset + static_cast<int64_t>(w.Bytes.size()));
  return length;
}

void StepOverlay(int fd, int64_t offset, uint8_t* out, size_t length) {
  const size_t file = FileOf(fd);
  const int64_t end = offset + static_cast<int64_t>(length);
  for (const HeldWrite& w : Current.Writes) {
    if (w.File != file) continue;
    const int64_t from = std::max(offset, w.Offset);
    const int64_t to = std::min(end, w.Offset + static_cast<int64_t>(w.Bytes.size()));
    if (from < to)
      std::memcpy(out + (from - offset), w.Bytes.data() + (from - w.Offset), static_cast<size_t>(to - from));
  }
}

bool StepHoldsWrites(int fd) {
  if (!InStep()) return false;
  const size_t file = FileOf(fd);
  for (const HeldWrite& w : Current.Writes)
    if (w.File == file) return true;
  return false;
}
