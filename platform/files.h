// Files as the door sees them: names found whatever their letter case, and
// files of fixed-size records shared by every node of the board at once.
// Every failure is a run-time error with the DOS error number (platform/stop.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The real path of an existing entry whose last path component matches that of
// path without regard to letter case (an exact match is preferred); path itself
// when there is none, so that a new file gets the spelling given. What a
// look through the directory found is kept while the directory's stamp stays
// as it was (see StampSettled): every menu asks for the same few names.
std::string FindFileAnyCase(const std::string& path);

// How a data file or a log is opened.
enum class DataOpen {
  Read,             // read only
  ReadWrite,        // read and write an existing file
  ReadWriteCreate,  // read and write, created empty when missing
  Append,           // write at the end, created when missing
};

// Opens a data file or log without following a symbolic link in the last
// component of path and without waiting on a FIFO or a device: whatever is
// not a regular file is refused at once, so the door never writes through a
// link to a file outside its data directory and never hangs on an open.
// Returns the descriptor, or -1 with errno set (ELOOP for a link, EISDIR for
// a directory, ENODEV for a FIFO, device or socket); refusal then says in
// words why the file was refused, and stays empty for any other failure.
int OpenDataFile(const std::string& path, DataOpen how, std::string& refusal);

// Raises the run-time error that a failed file operation with this errno
// reports; the file's name, when given, goes into the sysop's log line.
[[noreturn]] void RaiseFileError(int err, const std::string& name = std::string());

// Writes all of bytes to fd (a text file opened for appending) and closes it;
// a failed or short write, or a failed close, is the run-time error of its errno.
void WriteAllAndClose(int fd, const std::string& bytes);

// An open file of records of RecordSize bytes. Records are numbered from 0; the
// count is the size divided by RecordSize, so a torn last record does not count.
struct RecordFile {
  int Fd = -1;
  size_t RecordSize = 0;
};

enum class RecordOpen {
  Existing,         // read and write; a missing file is run-time error 2
  CreateIfMissing,  // read and write; a missing file is created empty
  ReadOnly,         // read only; a missing file is run-time error 2
};

// Opens name (any letter case), runs step on it and closes the file again,
// also when step raises a run-time error. Closing releases every lock taken.
void WithRecordFile(const std::string& name, size_t recordSize, RecordOpen how,
                    const std::function<void(RecordFile&)>& step);

// As WithRecordFile, but a file that cannot be opened gives false (step not run).
bool TryWithRecordFile(const std::string& name, size_t recordSize, RecordOpen how,
                       const std::function<void(RecordFile&)>& step);

// Creates an empty file of that name when no spelling of it exists; an
// existing file is never emptied, and one that cannot be opened is an error.
void CreateFileIfMissing(const std::string& name);

int RecordCount(const RecordFile& file);

// What tells one state of a file's contents from a later one without reading
// it: which file it is, its length, and its change and modification times.
struct FileStamp {
  uint64_t Device = 0, Inode = 0;
  int64_t Size = -1;
  int64_t ChangedNs = 0, ModifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of an open file, or of a path; false when fstat or stat fails.
bool StampOfFile(int fd, FileStamp& out);
bool StampOfPath(const std::string& path, FileStamp& out);
// True when the stamp's last change lies at least settleMs behind the real-time
// clock. Only then does every later write give a later change time: file
// systems keep their times in ticks (FAT's as coarse as 2 s), and a second write
// within the tick of the first leaves the times and often the length alone.
bool StampSettled(const FileStamp& stamp, int64_t settleMs);
// How long a file or directory must have gone unwritten before what was read
// from it is kept for later reads.
extern int64_t FileSettleMs;  // 2000

// Reads records first .. first+count-1 into out (count * RecordSize bytes);
// a record outside the file is run-time error 100.
void ReadRecords(const RecordFile& file, int first, int count, uint8_t* out);
// Writes record n (n may be the record count: an append over any torn tail).
// Inside a step (platform/step.h) the write is held back until the step ends.
void WriteRecord(const RecordFile& file, int n, const uint8_t* in);
// length bytes from byte at, as ReadRecords reads them (what a step wrote
// included); bytes beyond the end are run-time error 100.
void ReadFileBytes(const RecordFile& file, int64_t at, size_t length, uint8_t* out);
// Makes the file at least n records long, the new records all zero bytes
// (read as no record by every file of records whose layout has a mark); at
// once, also inside a step: zero records mean nothing, so no step needs to
// undo them.
void ExtendRecords(const RecordFile& file, int n);

// Advisory locks (fcntl only, so that they also hold on NFS), held until the
// file is closed. Waiting writers go first: a writer kept waiting holds a
// turnstile, one byte far beyond any record, until it has its lock, and
// readers that find the turnstile held wait before asking for theirs, so they
// cannot overtake it for ever with overlapping read locks.
// A lock not had within LockWaitMs is run-time error 5; LockWaitHook hears
// of a long wait first (Busy, once, after LockBusyMs) and of the giving up.
extern int LockWaitMs;    // 30000
extern int LockBusyMs;    // 2000
// A writer waits this long as everyone does before it takes the turnstile.
extern int WriterPatienceMs;  // 20
extern bool WritersFirst;  // true; off only to measure the plain scheme
enum class LockWait { Busy, GivingUp };
extern void (*LockWaitHook)(LockWait event);
// The turnstile's offset; a whole-file lock covers every byte before it.
constexpr int64_t TurnstileOffset = 0x7FFFFFFE;
enum class LockKind { Shared, Exclusive };
// Locks records first .. first+count-1.
void LockRecords(const RecordFile& file, LockKind kind, int first, int count);
// Locks the whole file, including whatever is appended while it is held.
void LockWholeFile(const RecordFile& file, LockKind kind);
