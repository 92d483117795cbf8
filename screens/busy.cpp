/*
 * Shows lock-wait and archive-failure notices through two hooks, taking the text for an abandoned
 * wait from the innermost living UnstoredWork.
 */
#include "screens/busy.h"

#include "door/term/output.h"
#include "platform/files.h"
#include "platform/step.h"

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

// A game's entry that its file could not take (a full disk) is owed to it.
void TellArchiveFailure(const std::string& file, const std::string& reason) {
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 12, 0, "The game could not be added to " + file + " (" + reason + "); it will be added later.");
}

}  // namespace

void InstallBusyNotices() {
  LockWaitHook = TellCaller;
  StepAppendFailedHook = TellArchiveFailure;
}

// Only the pointer is kept, so text must outlive this object; nested objects must end in reverse
// order for Previous to restore correctly.
UnstoredWork::UnstoredWork(const char* text) : Previous(Unstored) { Unstored = text; }

UnstoredWork::~UnstoredWork() { Unstored = Previous; }
