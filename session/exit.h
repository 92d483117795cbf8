// The one exit sequence through which every run ends.
#pragma once
#include <cstdint>
#include <string>

#include "door/bbs/startup.h"

void ProgramExitProcedure();
void ShowTerminationReason(uint8_t code);
[[noreturn]] void LeaveDoor();
std::string ErrorText(int16_t code);
std::string HexWord(uint16_t value);

// Runs body (the program) and turns every way out of it (return, a stop, a
// run-time error, a signal) into the exit sequence; returns the process's exit code.
int RunDoor(void (*body)());

// The exit state: the code the program was stopped with, and whether the stop
// was a run-time error (the error address is set; it is reported as zeros).
extern uint16_t ExitCode;
extern bool ErrorAddressSet;
