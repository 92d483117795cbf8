#include "screens/busy.h"

#include "door/term/output.h"
#include "platform/files.h"

namespace {

const char* Unstored = nullptr;

void TellCaller(LockWait event) {
  if (event == LockWait::Busy) {
    DoorWriteLn(0, 15, 0, "");
    DoorWriteLn(0, 14, 0, "The game file is busy with another node, please wait ...");
  } else if (Unstored != nullptr) {
    DoorWriteLn(0, 15, 0, "");
    DoorWriteLn(0, 12, 0, Unstored);
  }
}

}  // namespace

void InstallBusyNotices() { LockWaitHook = TellCaller; }

UnstoredWork::UnstoredWork(const char* text) : Previous(Unstored) { Unstored = text; }

UnstoredWork::~UnstoredWork() { Unstored = Previous; }
