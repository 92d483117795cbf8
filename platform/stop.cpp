#include "platform/stop.h"

#include <cerrno>
#include <unistd.h>

bool ExitSequenceRunning = false;

static void DefaultImmediateExit(int code) { _exit(code); }
void (*ImmediateExit)(int code) = DefaultImmediateExit;

[[noreturn]] static void Stop(uint16_t code, bool runTimeError) {
  if (ExitSequenceRunning) {
    ImmediateExit(code);
    _exit(code);  // in case the installed exit returned
  }
  throw DoorStop{code, runTimeError};
}

void StopProgram(uint16_t code) { Stop(code, false); }

std::string RunTimeErrorDetail;

void RaiseRunTimeError(uint16_t code) {
  RunTimeErrorDetail.clear();
  Stop(code, true);
}

void RaiseRunTimeError(uint16_t code, const std::string& detail) {
  RunTimeErrorDetail = detail;
  Stop(code, true);
}

uint16_t DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:   // a link where a data file belongs
    case ENODEV:  // a FIFO or a device where a data file belongs
      return 5;
    case EBADF: return 6;
    case EROFS: return 150;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO: return 101;
    default: return 101;
  }
}
