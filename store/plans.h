// CPLANS.DAT: the replies a player plans ahead, "if he plays X, I answer Y",
// beside CGAMES.DAT as CHISTORY.DAT is: two records per game record, 2n for
// white's plan in game n and 2n + 1 for black's, so that neither player's
// plan or replies to be shown ever take the other's place. A plan belongs to
// the player who has just moved and waits
// for his opponent's move at the position it was made at. When the opponent
// makes a move the plan answers, the reply is checked by the rules and
// played in the same step that stores his move; any other move, any change
// of the game (an end, an edit) drops the plan. Only the planner ever sees
// his lines: no screen of the opponent's reads this file before a reply is
// played.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/board.h"
#include "store/games.h"
#include "store/history.h"
#include "store/moveend.h"

constexpr int PlanMaxLines = 8;
constexpr int PlanMaxPlies = 16;   // 8 moves of each side in one line
constexpr int PlanMaxPlayed = 8;   // replies played kept for the planner to be shown
constexpr size_t PlanRecordSize = 640;

// A line: the opponent's move, the planner's answer, the opponent's next
// move, the answer to it, and so on; always an even number of plies.
using PlanLine = std::vector<HistoryMove>;

// A reply the plan played, kept until the planner has been shown it.
struct PlayedReply {
  int16_t MoveNumber = 0;  // the game's MoveNumber before the opponent's move
  HistoryMove Move, Reply;
  bool operator==(const PlayedReply&) const = default;
};

// Byte layout, integers little-endian:
//  offset size field
//     0    4  Magic          "ZCP1"; anything else is no plan
//     4    4  CreatedStamp   the game record's, so a later game in the record is not planned for
//     8    2  WhitePlayer    the game record's
//    10    2  Planner        his number in CPLAYER.DAT
//    12    1  PlannerColour  'W' or 'B'
//    13    1  LineCount      0..8
//    14    2  MoveNumber     the game's MoveNumber the lines wait at (the opponent to move)
//    16   64  Board          the packed board they wait at (as in CGAMES.DAT)
//    80   81  MessageLine1   length byte + 80 characters: goes with every reply played
//   161   81  MessageLine2
//   242    8  LineLengths    8 x uint8: the plies of each line, even, 2..16
//   250  256  LineMoves      8 lines x 16 plies x uint16, moves as CHISTORY.DAT's
//   506    1  PlayedCount    0..8
//   507    1  Reserved       zero
//   508   48  Played         8 x {int16 MoveNumber, uint16 his move, uint16 the reply}
//   556   80  Reserved       zero
//   636    4  Checksum       CRC-32 of bytes 0-635
struct GamePlan {
  bool Present = false;
  int32_t CreatedStamp = 0;
  int16_t WhitePlayer = -1;
  int16_t Planner = -1;
  char PlannerColour = 0;
  int16_t MoveNumber = 0;
  PackedBoard Board{};
  std::string MessageLine1, MessageLine2;
  std::vector<PlanLine> Lines;
  std::vector<PlayedReply> Played;
};

void EncodePlan(const GamePlan& plan, uint8_t* out);  // PlanRecordSize bytes
// Present false for a record that is not one (mark, checksum, counts, moves).
GamePlan DecodePlan(const uint8_t* in);               // PlanRecordSize bytes

// The plan of colour ('W' or 'B') in game n; Present false when there is
// none (no file too).
GamePlan ReadPlan(int n, char colour);

// True when the plan's lines wait at the game as record holds it: the same
// game, running between two players, at the plan's move number and
// position, with the planner's opponent to move.
bool PlanWaitsAt(const GamePlan& plan, const GameRecord& record);

// Why lines cannot be planned at board with planner of colour to answer
// them, or empty when they can: every line of an even number of plies up to
// PlanMaxPlies, at most PlanMaxLines lines, every move legal in turn from
// board (a promotion naming its piece), nothing after a move that ends the
// game on the board, and one answer to each move wherever lines share their
// beginning. A promotion given as 0 becomes the queen in lines.
std::string PlanProblem(const ChessBoard& board, char colour, std::vector<PlanLine>& lines);

// What planner may see of his plan in game n: its lines while they wait at
// the game (none otherwise), and the replies played that he has not been
// shown. Present false when he has neither.
GamePlan PlanOf(int n, int16_t planner);

enum class PlanSave { Saved, GameMovedOn, NotValid };
// Puts planner's lines for game n in place of any he had, with the message
// that goes with each reply, in one step: only while the game still stands at
// moveNumber with his opponent to move, and only lines PlanProblem takes.
// The file is made when missing.
PlanSave SavePlan(int n, int16_t planner, int16_t moveNumber, std::vector<PlanLine> lines,
                  const std::string& message1, const std::string& message2);
// Drops planner's lines for game n (the replies not yet shown stay); false
// when he had none.
bool CancelPlan(int n, int16_t planner);
// The replies played for planner in game n that he has not been shown; they
// are forgotten as they are given.
std::vector<PlayedReply> TakePlayedReplies(int n, int16_t planner);

// Clears both plans of game n, when the file has them: for the step that
// ends game n, so that no plan outlives its game. Never makes the file.
void DropPlan(int n);

// What the step that stored a move did with the opponent's plan.
struct PlannedReply {
  bool Played = false;
  HistoryMove Move, Reply;                 // his move and the answer played
  int16_t MoveNumber = 0;                  // the record's MoveNumber after the reply
  std::optional<TurnEnd> End;              // the reply ended the game so
  std::string MessageLine1, MessageLine2;  // the planner's message, stored with the reply
};

// Follows the plan of the player who waits in game n, as
// StoreTurnFollowingPlan does once it has stored his opponent's move (before
// and after: the record around that move), in one step with the caller's: for
// a move stored another way (one from another board).
void FollowPlanAfterMove(int n, const GameRecord& before, const GameRecord& after, bool offerDraw,
                         PlannedReply& reply);

// Stores the move of game n as StoreTurn does, with its history (note), and
// in the same step follows the plan of the player who waits: the planned
// answer to that move, checked by the rules, is played at once with the
// planner's message, its history kept too, and the game ended there when the
// answer ends it; the lines that go on after it wait for the next move. A
// move the plan does not answer, a move that offers a draw (the planner
// answers that himself) or an answer the rules refuse drops the lines. False,
// with nothing stored, when StoreTurn refuses the move.
bool StoreTurnFollowingPlan(int n, int16_t expectedMoveNumber, const ChessBoard& board, int16_t moveNumber,
                            const HistoryNote& note, PlannedReply& reply);
