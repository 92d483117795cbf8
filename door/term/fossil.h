// The FOSSIL operations the door uses, over the caller's channel.
#pragma once
#include <cstdint>
#include <string>

extern bool FossilPresent;
// Which channel could not be opened and the system's reason ("TK_IO=tcp:...:
// Connection refused"); empty while the channel opened or was never tried.
// The first remote operation that cannot open it stops the run with
// ExitChannelUnusable.
extern std::string CallerChannelFailure;

void FossilSendChar(uint8_t c);  // nothing in LocalMode; a time-out stops with code 7
// The bytes of text as FossilSendChar sends them one by one, in one call.
void FossilSendText(const std::string& text);
uint8_t FossilReadChar(uint8_t port);
uint16_t FossilStatus(uint8_t port);  // AH bit 0: data waiting; AL bit 7: carrier
bool CharWaiting();
bool CarrierPresent();
void FossilInit(uint8_t port);
bool FossilDetect();
void FossilDeinit(uint8_t port);
void FossilSetFlowControl();
// The start-up state of the above (part of ResetTerminalState).
void ResetFossilState();
// Opens the caller's channel without a word when it fails; true when it is
// open and the caller is still there.
bool CallerChannelUsable();
