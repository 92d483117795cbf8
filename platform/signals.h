// The signals a board sends a door: a hang-up or an end request counts as the
// caller gone; a broken pipe is a lost carrier seen on the next write, not a death.
#pragma once

// SIGPIPE and SIGINT ignored (the local break key is off); SIGHUP and SIGTERM
// set PortHangupSignal, so the next carrier check ends the run through the
// exit sequence. Interrupted waits return early (no SA_RESTART).
void InstallDoorSignals();
