#include "door/term/fossil.h"

#include "door/bbs/session.h"
#include "platform/port.h"
#include "platform/stop.h"

bool FossilPresent = false;
std::string CallerChannelFailure;

// On DOS the board left the port open for the door; here the channel is opened
// the first time a remote operation needs it, and never again once released.
static bool portOpenTried = false;
static bool portReleased = false;

// A channel that cannot be opened ends the run with its own code; the exit
// sequence tells the sysop which channel and why.
static bool PortReady() {
  if (PortIsOpen()) return true;
  if (portReleased || portOpenTried) return false;
  portOpenTried = true;
  if (PortOpen()) return true;
  CallerChannelFailure = PortChannelName() + ": " + PortOpenFailure;
  StopProgram(ExitChannelUnusable);
}

void ResetFossilState() {
  FossilPresent = false;
  CallerChannelFailure.clear();
  portOpenTried = false;
  portReleased = false;
}

void FossilSendChar(uint8_t c) {
  if (SessionInfo.LocalMode) return;
  // After the release the port layer still passes what the exit sequence says.
  PortReady();
  // A line that timed out stays timed out for the door: what follows (the
  // "CTS TimeOut!" of the exit sequence too) ends the run with code 7 again.
  if (PortTransmitTimedOut() || !PortSendByte(c)) StopProgram(7);
}

// Nothing changes the channel between the bytes of one text except a flush
// that times out, which stops the run there; so the checks FossilSendChar
// makes before each byte are made once, and the rest of the text is never
// queued after the time-out.
void FossilSendText(const std::string& text) {
  if (SessionInfo.LocalMode || text.empty()) return;
  PortReady();
  if (PortTransmitTimedOut() ||
      !PortSendBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
    StopProgram(7);
}

// Waits for one byte; a line that drops while waiting is a lost carrier.
uint8_t FossilReadChar(uint8_t) {
  int b = PortReady() ? PortReadByte() : -1;
  if (b < 0) StopProgram(1);
  return static_cast<uint8_t>(b);
}

// Without a usable channel the status says nothing is waiting and no carrier.
uint16_t FossilStatus(uint8_t) {
  if (SessionInfo.LocalMode && !PortIsOpen()) return 0;
  if (!PortReady()) return 0;
  PortLineState line = PortLineStatus();
  uint16_t status = 0;
  if (line.KeyWaiting) status |= 0x0100;
  if (line.Carrier) status |= 0x0080;
  return status;
}

bool CharWaiting() { return (FossilStatus(SessionInfo.ComPort) & 0x0100) != 0; }

bool CarrierPresent() {
  if (PortHangupSignal) return false;
  return (FossilStatus(SessionInfo.ComPort) & 0x0080) != 0;
}

void FossilInit(uint8_t) {
  if (SessionInfo.LocalMode) {
    FossilPresent = true;
    return;
  }
  FossilPresent = false;
  FossilPresent = PortReady();
}

bool FossilDetect() {
  FossilInit(SessionInfo.ComPort);
  return FossilPresent;
}

void FossilDeinit(uint8_t) {
  PortClose();
  portReleased = true;
  FossilPresent = false;
}

void FossilSetFlowControl() { PortSetFlowControl(); }

bool CallerChannelUsable() {
  if (!PortIsOpen()) {
    if (portReleased || portOpenTried) return false;
    portOpenTried = true;
    if (!PortOpen()) return false;
  }
  return PortCarrier();
}
