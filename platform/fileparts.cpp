#include "platform/fileparts.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/stop.h"

void AppendTextLocked(const std::string& name, const std::string& text) {
  WithRecordFile(name, 1, RecordOpen::CreateIfMissing, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Exclusive);
    struct stat st {};
    if (fstat(file.Fd, &st) != 0) RaiseFileError(errno);
    off_t at = st.st_size;
    size_t done = 0;
    while (done < text.size()) {
      ssize_t put = pwrite(file.Fd, text.data() + done, text.size() - done, at + static_cast<off_t>(done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) RaiseFileError(put < 0 ? errno : ENOSPC);
      done += static_cast<size_t>(put);
    }
  });
}

void ReadRecordPart(const RecordFile& file, int n, size_t offset, size_t length, uint8_t* out) {
  if (n < 0 || n >= RecordCount(file) || offset + length > file.RecordSize) RaiseRunTimeError(100);
  const off_t at = static_cast<off_t>(n) * static_cast<off_t>(file.RecordSize) + static_cast<off_t>(offset);
  size_t done = 0;
  while (done < length) {
    ssize_t got = pread(file.Fd, out + done, length - done, at + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RaiseFileError(errno);
    if (got == 0) RaiseRunTimeError(100);
    done += static_cast<size_t>(got);
  }
}
