/*
 * Appends text to shared files and reads or writes parts of open ones. An append locks the whole
 * file, measures it, and leaves the text with the step, or writes it at once when steps are not
 * kept.
 */
#include "platform/fileparts.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/step.h"
#include "platform/stop.h"

void AppendTextLocked(const std::string& name, const std::string& text) {
  RunStep([&] {
    if (!StepsKept) {  // as before there were steps: straight to the file
      WithRecordFile(name, 1, RecordOpen::CreateIfMissing, [&](RecordFile& file) {
        LockWholeFile(file, LockKind::Exclusive);
        WriteFileBytes(file, FileLength(file), text);
      });
      return;
    }
    const std::string real = FindFileAnyCase(name);
    std::string refusal;
    const int fd = StepOpen(real, DataOpen::ReadWriteCreate, refusal);
    // With no descriptor there is nothing to lock or measure, so the step gets the path instead.
    if (fd < 0) {
      StepHoldAppendTo(real, text);
      return;
    }
    const RecordFile file{fd, 1};
    // The lock comes before the length: two nodes measuring the same end would overwrite each
    // other's text.
    LockWholeFile(file, LockKind::Exclusive);
    StepHoldAppend(fd, FileLength(file), text);
  });
}

void WriteFileBytes(const RecordFile& file, int64_t at, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = pwrite(file.Fd, text.data() + done, text.size() - done, static_cast<off_t>(at) + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    // Zero bytes written counts as a full disk, else this loop could spin for ever.
    if (put <= 0) RaiseFileError(put < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(put);
  }
}

int64_t FileLength(const RecordFile& file) {
  struct stat st {};
  if (fstat(file.Fd, &st) != 0) RaiseFileError(errno);
  return st.st_size;
}

void CutFile(const RecordFile& file, int64_t length) {
  while (ftruncate(file.Fd, static_cast<off_t>(length)) != 0)
    if (errno != EINTR) RaiseFileError(errno);
}

void ReadRecordPart(const RecordFile& file, int n, size_t offset, size_t length, uint8_t* out) {
  if (n < 0 || n >= RecordCount(file) || offset + length > file.RecordSize) RaiseRunTimeError(100);
  // With 100-byte records, n 2 and offset 10 start at byte 210.
  ReadFileBytes(file, static_cast<int64_t>(n) * static_cast<int64_t>(file.RecordSize) + static_cast<int64_t>(offset),
                length, out);
}
