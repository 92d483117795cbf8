// Taking a turn: choosing the game, the move entry, storing and scoring.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "rules/board.h"
#include "screens/gamelist.h"
#include "store/gameend.h"

struct MoveEntry {
  int FromFile, FromRank, ToFile, ToRank;  // board coordinates 1-8
};

// Stores a move the moment it is made, before the message question: the
// board after it and the new move number; false when it could not be stored
// (the game changed meanwhile), and the turn screen then asks nothing more.
using MoveStore = std::function<bool(const ChessBoard& board, int16_t moveNumber)>;

// Runs once the position is shown, before the move prompt; false ends the
// turn there without a move (the game ended by a draw accepted or claimed).
using BeforeMove = std::function<bool()>;

// Runs once the move is stored; true ends the turn there, without the
// message question: the game went on at once (a planned answer was played).
using TurnOver = std::function<bool()>;

void TakeTurn(GameList& list, int16_t playerNumber);
// The same, with a draw offered together with the move made.
void TakeTurnOfferingDraw(GameList& list, int16_t playerNumber);
void TurnScreen(ChessBoard& board, int16_t& moveNumber, char colour, std::string& message1,
                std::string& message2, const std::string& whiteName, const std::string& blackName,
                const MoveStore& store = {}, const BeforeMove& beforeMove = {}, const TurnOver& turnOver = {});
std::optional<MoveEntry> ReadMoveEntry(const ChessBoard& board, char colour);
// Asks which piece a pawn reaching the last rank becomes: 'Q' (also Enter),
// 'R', 'B' or 'N'.
char AskPromotion();

// The end a move made by mover brings: his opponent mated (a win) or without
// a legal move (a draw); none when the game goes on.
std::optional<GameOutcome> OutcomeAfterMove(const ChessBoard& board, char mover);
// The end text for the caller playing colour; shown only by the run whose
// EndGame ended the game.
void ShowGameEnd(GameOutcome outcome, char colour);
// Stores the mover's message lines after his stored move (nothing to do when
// both are empty); tells him when the game moved on before they could be.
void StoreMessageOrSay(int gameNumber, int16_t moveNumber, const std::string& message1,
                       const std::string& message2);
