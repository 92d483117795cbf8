#include "store/mapped.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstring>

#include "platform/stop.h"
#include "store/scan.h"

namespace {

constexpr size_t DropBehindBytes = 1 << 20;

// An access past the end of a file cut while mapped raises SIGBUS; the copy
// loops run with this handler set and turn it into error 100. Nothing but
// plain copies into storage made beforehand happens while it is set.
sigjmp_buf CopyJump;
void CopyBusHandler(int) { siglongjmp(CopyJump, 1); }

template <typename Copy>
void GuardedCopy(Copy copy) {
  struct sigaction handler {}, old {};
  handler.sa_handler = CopyBusHandler;
  sigemptyset(&handler.sa_mask);
  sigaction(SIGBUS, &handler, &old);
  volatile bool done = false;
  if (sigsetjmp(CopyJump, 1) == 0) {
    copy();
    done = true;
  }
  sigaction(SIGBUS, &old, nullptr);
  if (!done) RaiseRunTimeError(100);
}

}  // namespace

RecordMap MapRecords(const RecordFile& file) {
  RecordMap map;
  map.File = &file;
  map.Count = RecordCount(file);
  map.Length = static_cast<size_t>(map.Count) * file.RecordSize;
  if (map.Length == 0) return map;
  void* bytes = mmap(nullptr, map.Length, PROT_READ, MAP_SHARED, file.Fd, 0);
  if (bytes != MAP_FAILED) map.Bytes = static_cast<const uint8_t*>(bytes);
  return map;
}

void UnmapRecords(RecordMap& map) {
  if (map.Bytes) munmap(const_cast<uint8_t*>(map.Bytes), map.Length);
  map.Bytes = nullptr;
}

void GatherField(const RecordMap& map, size_t offset, size_t length, std::vector<uint8_t>& out) {
  const size_t size = map.File->RecordSize;
  out.resize(static_cast<size_t>(map.Count) * length);
  if (!map.Bytes) {
    ScanOpenRecordFile(*map.File, [&](int first, int count, const uint8_t* bytes) {
      for (int k = 0; k < count; ++k)
        std::memcpy(out.data() + static_cast<size_t>(first + k) * length, bytes + static_cast<size_t>(k) * size + offset, length);
    });
    return;
  }
  uint8_t* to = out.data();
  const uint8_t* from = map.Bytes;
  const size_t count = static_cast<size_t>(map.Count);
  GuardedCopy([&] {
    size_t dropped = 0;
    for (size_t n = 0; n < count; ++n) {
      // A fixed-size copy of the common four bytes compiles to one load and store.
      if (length == 4)
        std::memcpy(to + n * 4, from + n * size + offset, 4);
      else
        std::memcpy(to + n * length, from + n * size + offset, length);
      const size_t behind = (n * size) & ~(DropBehindBytes - 1);
      if (behind > dropped) {
        madvise(const_cast<uint8_t*>(from) + dropped, behind - dropped, MADV_DONTNEED);
        dropped = behind;
      }
    }
  });
}

void GatherRecords(const RecordMap& map, const std::vector<int>& numbers, std::vector<uint8_t>& out) {
  const size_t size = map.File->RecordSize;
  out.resize(numbers.size() * size);
  if (!map.Bytes) {
    for (size_t k = 0; k < numbers.size(); ++k) ReadRecords(*map.File, numbers[k], 1, out.data() + k * size);
    return;
  }
  for (int n : numbers)
    if (n < 0 || n >= map.Count) RaiseRunTimeError(100);
  uint8_t* to = out.data();
  const uint8_t* from = map.Bytes;
  GuardedCopy([&] {
    for (size_t k = 0; k < numbers.size(); ++k) std::memcpy(to + k * size, from + static_cast<size_t>(numbers[k]) * size, size);
  });
}
