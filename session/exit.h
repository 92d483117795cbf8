// The one exit sequence through which every run ends.
#pragma once
#include <cstdint>
#include <string>

extern bool SkipFossilRelease;
extern void (*ProgramExitHook)();

void DoorExitHandler();
void ProgramExitProcedure();
void ShowTerminationReason(uint8_t code);
[[noreturn]] void LeaveDoor();
std::string ErrorText(int16_t code);
std::string HexWord(uint16_t value);

// Runs body (the program) and turns every way out of it (return, a stop, a
// run-time error, a signal) into the exit sequence; returns the process's exit code.
int RunDoor(void (*body)());
