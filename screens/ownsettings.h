// The caller's own settings: how Black's board is labelled and typed, whether
// his games on move come first in his list, whether each move asks "Make this
// move (Y/N) ?" before it is stored. Kept in CCALLERS.DAT by his player
// record; the sysop's settings stand wherever he chose nothing.
#pragma once
#include <cstdint>

// Puts the caller's own choices over BoardOptions into ChessOptions, for the
// rest of his visit.
void TakeOwnSettings(int16_t playerNumber);

// The menu action: shows the three settings with the board's beside them and
// changes them a key at a time; they are stored, in one step, when he leaves.
void ChangeOwnSettings(int16_t playerNumber);
