// Start-up defaults of the terminal side of the door kit.
#pragma once

// Gives every terminal and session default its start value: SessionInfo's
// door-kit fields (TimeLeft 5, LocalMode, GraphicsMode 0, ComPort 0, NodeText
// "1", LineText "01", StartDate and StartTime from the clock), the status bar
// (pages empty, page 1, off), the colour cache (0, 15, 0), Snoop, the minute
// and inactivity counters, the local keyboard queue, FossilPresent, and a clear
// local screen. Called by SetDoorDefaults and by the test helpers. The parts
// kept next to the state they reset are ResetFossilState and ResetInputState.
void ResetTerminalState();
