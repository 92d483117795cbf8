// The one step by which a game ends. Whatever ends it (a mate or a stalemate
// found on the board, and any later way a game may end), the finish goes
// through EndGame, so that a game end is scored exactly once however many
// nodes look at the game at the same moment.
#pragma once
#include <cstdint>

#include "rules/board.h"
#include "store/games.h"

// How a game ended, as far as the scores go. NoScore finishes the game and
// leaves both player records alone.
enum class GameOutcome { WhiteWins, BlackWins, Draw, NoScore };

// An expectedMoveNumber that matches whatever the record holds.
constexpr int AnyMoveNumber = 0x10000;

// Under the exclusive lock of game record n, and only while that game is still
// running (FinishedStamp 0) with MoveNumber expectedMoveNumber:
//   - when endingBoard is given, stores it as the ending move: the position,
//     MoveNumber expectedMoveNumber + 1 and two empty message lines (the
//     mover's message follows with StoreMessages);
//   - changes the scores of the record's WhitePlayer and BlackPlayer for the
//     outcome (RecordWin or RecordDraw in CPLAYER.DAT, under that file's lock);
//     a number that names no player record, or -1, gets no score change;
//   - sets FinishedStamp to GameTimeStamp;
//   - appends the game to GAMES.PGN.
// All of it is one step (platform/step.h): a stop, a kill or a failure at any
// point leaves every file as it was, or the whole end done. True when this
// call ended the game; false, with nothing changed, when the game was already
// finished or has moved on. Only the run that got true tells the players.
// alsoUnderLock runs inside the step, before the scores change (store/games.h).
bool EndGame(int n, int expectedMoveNumber, GameOutcome outcome,
             const ChessBoard* endingBoard = nullptr, const UnderGameLock& alsoUnderLock = {});
