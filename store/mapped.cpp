#include "store/mapped.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/step.h"
#include "platform/stop.h"

namespace {

sigjmp_buf CopyJump;
void CopyBusHandler(int) { siglongjmp(CopyJump, 1); }

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

void GuardedCopy(const std::function<void()>& copy) {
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

// Window k holds the records that start in bytes k * MapWindowBytes up to the
// next such boundary; it is mapped from the page holding its first record to
// the end of its last, and unmapped before the next, so only one is ever
// resident. Windows on these boundaries match the large pages the kernel
// keeps big files in, so a window costs few page faults.
void ForEachWindow(const RecordFile& file, const std::function<void(int first, int count, const uint8_t* bytes)>& step,
                   int records) {
  const int count = records >= 0 ? std::min(records, RecordCount(file)) : RecordCount(file);
  const size_t size = file.RecordSize;
  std::vector<uint8_t> buffer;
  for (int first = 0; first < count;) {
    const size_t boundary = (static_cast<size_t>(first) * size / MapWindowBytes + 1) * MapWindowBytes;
    const int n = static_cast<int>(std::min<size_t>((boundary + size - 1) / size, static_cast<size_t>(count)) - first);
    const size_t from = static_cast<size_t>(first) * size, to = from + static_cast<size_t>(n) * size;
    const size_t start = from & ~(PageSize() - 1);
    // A step's own writes are not in the file yet: only a read shows them.
    void* map = StepHoldsWrites(file.Fd) ? MAP_FAILED
                                         : mmap(nullptr, to - start, PROT_READ, MAP_SHARED, file.Fd, static_cast<off_t>(start));
    if (map == MAP_FAILED) {
      buffer.resize(to - from);
      ReadRecords(file, first, n, buffer.data());
      step(first, n, buffer.data());
    } else {
      struct Unmap {
        void* At;
        size_t Length;
        ~Unmap() { munmap(At, Length); }
      } unmap{map, to - start};
      step(first, n, static_cast<const uint8_t*>(map) + (from - start));
    }
    first += n;
  }
}

void GatherField(const RecordFile& file, size_t offset, size_t length, std::vector<uint8_t>& out, int most) {
  const size_t size = file.RecordSize;
  const int records = most >= 0 ? std::min(most, RecordCount(file)) : RecordCount(file);
  out.resize(static_cast<size_t>(records) * length);
  ForEachWindow(file, [&](int first, int count, const uint8_t* bytes) {
    uint8_t* to = out.data() + static_cast<size_t>(first) * length;
    GuardedCopy([&] {
      // A fixed-size copy of the common four bytes compiles to one load and store.
      if (length == 4)
        for (int k = 0; k < count; ++k) std::memcpy(to + k * 4, bytes + static_cast<size_t>(k) * size + offset, 4);
      else
        for (int k = 0; k < count; ++k)
          std::memcpy(to + static_cast<size_t>(k) * length, bytes + static_cast<size_t>(k) * size + offset, length);
    });
  }, records);
}
