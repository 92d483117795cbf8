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

// The process's exit procedure, run once by RunDoor on every way out; the door
// start-up installs DoorExitHandler (nothing runs while it is empty).
extern void (*ExitProcedure)();

// The exit state: the code the program was stopped with, and whether the stop
// was a run-time error (the error address is set; it is reported as zeros).
extern uint16_t ExitCode;
extern bool ErrorAddressSet;

// Releases the caller's channel and gives the sysop's terminal back, once;
// safe to call again. Every way out of the process passes through it.
void RestoreChannelAndTerminal();

// Ends the process at once with code, after RestoreChannelAndTerminal; the
// door start-up installs it as the ImmediateExit of a stop during the exit sequence.
[[noreturn]] void DoorImmediateExit(int code);

// Restores the terminal on a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// and lets the signal end the process as it would have.
void InstallCrashHandlers();

// Tests: called with the exit code just before the process ends or RunDoor returns.
extern void (*FinalExitHook)(int code);
