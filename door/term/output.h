// Everything the door shows: sent to the caller and copied to the local console.
// Colours are (background 0-7, foreground 0-15, blink 1 = blinking).
#pragma once
#include <cstdint>
#include <string>

#include "door/term/status.h"

extern uint8_t CurrentBackground;
extern uint8_t CurrentForeground;
extern uint8_t CurrentBlink;
// The caller's cursor is at the start of a line: after a line end, a cleared
// screen or a move to column 1; not after a prompt or an echoed key.
extern bool OutputAtLineStart;

void DoorWriteLn(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text);
void DoorWrite(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text);
void WriteText(const std::string& text, const std::string& mode, uint8_t background, uint8_t foreground, uint8_t blink);
void SetColour(uint8_t background, uint8_t foreground, uint8_t blink);
void ClearScreen();
void GotoXY(uint8_t row, uint8_t column);
void LocalWriteLn(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text);
void LocalWrite(uint8_t background, uint8_t foreground, uint8_t blink, const std::string& text);
void NewLine();
void EraseChar(char c);
void KeepStatusLines();

// Bytes written to the local console, as the DOS console received them.
void LocalConsoleWrite(const std::string& bytes);
// Moves only the local cursor (the sysop's screen), 1-based.
void LocalGotoXY(int column, int row);
