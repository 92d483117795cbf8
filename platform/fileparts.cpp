#include "platform/fileparts.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/step.h"
#include "platform/stop.h"

void AppendTextLocked(const std::string& name, const std::string& text) {
  RunStep([&] {
    WithRecordFile(name, 1, RecordOpen::CreateIfMissing, [&](RecordFile& file) {
      LockWholeFile(file, LockKind::Exclusive);
      StepHoldAppend(file.Fd, FileLength(file), text);
    });
  });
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
  ReadFileBytes(file, static_cast<int64_t>(n) * static_cast<int64_t>(file.RecordSize) + static_cast<int64_t>(offset),
                length, out);
}
