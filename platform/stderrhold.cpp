/*
 * Swaps descriptor 2 for an in-memory file, then copies the collected bytes to the restored
 * terminal. A nonnegative terminalStderr marks the hold as active, which is what makes both calls
 * idempotent.
 */
#include "platform/stderrhold.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

int terminalStderr = -1;  // the real stderr while it is held
int heldStderr = -1;      // what was written on stderr meanwhile
bool releaseRegistered = false;

void WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

void HoldTerminalStderr() {
  if (terminalStderr >= 0 || !isatty(2)) return;
  int held = memfd_create("zchess-stderr", MFD_CLOEXEC);
  if (held < 0) return;
  int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 || dup2(held, 2) < 0) {
    if (saved >= 0) close(saved);
    close(held);
    return;
  }
  terminalStderr = saved;
  heldStderr = held;
  // Every ordinary end restores the terminal first; this is for any other.
  if (!releaseRegistered) releaseRegistered = std::atexit(ReleaseHeldStderr) == 0;
}

void ReleaseHeldStderr() {
  if (terminalStderr < 0) return;
  dup2(terminalStderr, 2);
  close(terminalStderr);
  terminalStderr = -1;
  char in[2048];
  // If all 2048 bytes read are bare line feeds, 4096 come out.
  char out[2 * sizeof in];
  // Outlives each read, so a CR ending one chunk still pairs with an LF opening the next.
  bool afterCr = false;
  ssize_t n;
  // Writes through descriptor 2 moved the offset it shared with heldStderr, so reading must rewind
  // first.
  lseek(heldStderr, 0, SEEK_SET);
  while ((n = read(heldStderr, in, sizeof in)) > 0) {
    size_t k = 0;
    for (ssize_t i = 0; i < n; ++i) {
      if (in[i] == '\n' && !afterCr) out[k++] = '\r';
      out[k++] = in[i];
      afterCr = in[i] == '\r';
    }
    WriteAll(2, out, k);
  }
  close(heldStderr);
  heldStderr = -1;
}

bool StderrHeld() { return terminalStderr >= 0; }
