/*
 * Process-wide signal set-up whose one handler merely raises a flag for ordinary code to notice.
 */
#include "platform/signals.h"

#include <csignal>

#include "platform/port.h"

static void OnHangup(int) { PortHangupSignal = 1; }

void InstallDoorSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGINT, &ignore, nullptr);

  struct sigaction hangup {};
  hangup.sa_handler = OnHangup;
  sigemptyset(&hangup.sa_mask);
  // Without SA_RESTART, a blocked wait fails with EINTR instead of resuming.
  hangup.sa_flags = 0;
  sigaction(SIGHUP, &hangup, nullptr);
  sigaction(SIGTERM, &hangup, nullptr);
}
