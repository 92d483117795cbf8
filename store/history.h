// CHISTORY.DAT: the companion of CGAMES.DAT, one record per game record with
// the same record number. It keeps what the game record has no room for: the
// moves played, the positions since the last capture or pawn move (for the
// repetition rules), a standing draw offer, how the game ended and when the
// last move was made. The game record stays the authority on the position: a
// history that does not match its game record (a game made or played by a
// door without histories, a record reused, a board edited by hand) is not
// used, and the game goes on with a history that starts from its stored
// position.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "rules/board.h"

struct GameRecord;

// How a game ended. The values are stored; new ones go at the end.
enum class GameEnd : uint8_t {
  None = 0,              // running, or ended in a way no history saw
  Checkmate = 1,
  Resigned = 2,
  DrawAgreed = 3,
  Stalemate = 4,
  Repetition = 5,        // threefold repetition, claimed
  FivefoldRepetition = 6,
  FiftyMoves = 7,        // 50-move rule, claimed
  SeventyFiveMoves = 8,
  DeadPosition = 9,
  Withdrawn = 10,        // an open game taken back by its creator
  LostOnTime = 11,       // the player to move let the time for his move run out
  WithdrawnOnTime = 12,  // an open game that nobody joined in time
  MoveLimit = 13,        // the last move number a game record holds was reached: drawn
  JoinedElsewhere = 14,  // a league game another board's caller joined first
};

// Who won; None for a game not scored (running, withdrawn).
enum class GameResult : uint8_t { None = 0, WhiteWon = 1, BlackWon = 2, Drawn = 3 };

// A move as the history keeps it, in board coordinates 1-8; Promotion is the
// piece letter a pawn became ('Q', 'R', 'B', 'N') or 0.
struct HistoryMove {
  uint8_t FromFile = 0, FromRank = 0, ToFile = 0, ToRank = 0;
  char Promotion = 0;
  bool operator==(const HistoryMove&) const = default;
};

// Sized so that the repetition rules always see every position they may
// need: the 75-move rule ends a game 150 plies after the last capture or pawn
// move, so no more than 151 positions can ever count.
constexpr int HistoryMaxPositions = 151;
// 672 full moves. A longer game goes on: its history starts again from the
// position reached, as an edited game's does.
constexpr int HistoryMaxMoves = 1344;
constexpr size_t HistoryRecordSize = 4096;

// The record in memory. Present is false when the file holds no usable
// record at that number (missing, never written, torn or damaged).
//
// Byte layout, integers little-endian. Bytes 0-127 are the header, checked on
// their own, so that lists can read just the header of the games they show.
//  offset size field
//     0     4  Magic            "ZCH1"; anything else is no history
//     4     4  CreatedStamp     the game record's CreatedStamp when the history began
//     8     2  WhitePlayer      the game record's WhitePlayer when the history began
//    10     2  StartMoveNumber  the game's MoveNumber at StartBoard
//    12     2  MoveCount        moves stored (0..HistoryMaxMoves)
//    14     2  HalfmoveClock    plies since the last capture or pawn move
//    16     2  PositionCount    keys stored (1..HistoryMaxPositions)
//    18     1  End              GameEnd
//    19     1  Result           GameResult
//    20     1  DrawOfferBy      'W' or 'B' when that side offered a draw, else 0
//    21     1  Flags            bit 0: StartBoard is not the standard start (PGN SetUp)
//    22     2  DrawOfferMove    the game's MoveNumber right after the offering move
//    24     4  LastMoveStamp    GameTimeStamp of the last move, the start or the join
//    28     1  Repetitions      times the current position has stood (1..255)
//    29     3  Reserved         zero; kept as read
//    32     4  ClockStart       time per move: when a node with a limit first saw
//                               the game, 0 before (store/gameclock.h); kept in
//                               Reserved[3-6] of GameHistory
//    36    20  Reserved         zero; kept as read
//    56     4  BodyChecksum     CRC-32 of bytes 128-4095
//    60     4  HeaderChecksum   CRC-32 of bytes 0-59 and 64-127
//    64    64  CurrentBoard     packed board (as in CGAMES.DAT) after the last move:
//                               equals the game record's while the history follows it
//   128    64  StartBoard       packed board where the moves begin
//   192  1208  PositionKeys     151 x uint64: PositionKey hashes, oldest first,
//                               the current position last
//  1400  2688  Moves            1344 x uint16: from square bits 0-5, to square bits
//                               6-11 (square = (file-1)*8 + rank-1), promotion bits
//                               12-14 (0 none, 1 Q, 2 R, 3 B, 4 N), bit 15 zero
//  4088     8  Reserved         zero
struct GameHistory {
  bool Present = false;
  int32_t CreatedStamp = 0;
  int16_t WhitePlayer = -1;
  int16_t StartMoveNumber = 0;
  int16_t HalfmoveClock = 0;
  GameEnd End = GameEnd::None;
  GameResult Result = GameResult::None;
  char DrawOfferBy = 0;
  uint8_t Flags = 0;
  int16_t DrawOfferMove = 0;
  int32_t LastMoveStamp = 0;
  uint8_t Repetitions = 1;
  uint8_t Reserved[27] = {};
  PackedBoard StartBoard{};
  PackedBoard CurrentBoard{};
  std::vector<uint64_t> PositionKeys;
  std::vector<HistoryMove> Moves;
};
constexpr uint8_t HistorySetUp = 1;

// A move in the 16 bits CHISTORY.DAT stores it in (Moves, above); the
// companion files that keep moves use the same form. False for bits no move
// is written with.
uint16_t EncodeHistoryMove(const HistoryMove& move);
bool DecodeHistoryMove(uint16_t bits, HistoryMove& move);

// Where the clock start of time per move lies in the record, and in Reserved.
constexpr size_t HistoryClockStartOffset = 32;
constexpr size_t HistoryClockStartInReserved = 3;

// The header of a history: what the game lists and the time limits need.
constexpr size_t HistoryHeaderSize = 128;
struct HistoryHeader {
  bool Present = false;
  int32_t CreatedStamp = 0;
  int16_t WhitePlayer = -1;
  int16_t StartMoveNumber = 0;
  int16_t MoveCount = 0;
  int16_t HalfmoveClock = 0;
  uint8_t Repetitions = 0;
  GameEnd End = GameEnd::None;
  GameResult Result = GameResult::None;
  char DrawOfferBy = 0;
  int16_t DrawOfferMove = 0;
  int32_t LastMoveStamp = 0;
  int32_t ClockStart = 0;  // bytes 32-35
  PackedBoard CurrentBoard{};
};

void EncodeHistory(const GameHistory& history, uint8_t* out);  // HistoryRecordSize bytes
// Present false for a record that is not one (magic, checksum, counts, moves).
GameHistory DecodeHistory(const uint8_t* in);                  // HistoryRecordSize bytes
// Writes both checksums of the record into it.
void SealHistoryRecord(uint8_t* raw);
// The header alone (HistoryHeaderSize bytes); Present false when it is not one.
HistoryHeader DecodeHistoryHeader(const uint8_t* in);

// The history of game n; Present false when there is none (also when the
// file is missing or too short).
GameHistory ReadHistory(int n);
// The whole histories of the games numbered, in that order, from one opening
// of the file; absent ones have Present false. For whole-game readers (PGN).
std::vector<GameHistory> ReadHistories(const std::vector<int>& numbers);
// Just the headers, 128 bytes a game: for lists that show many games.
std::vector<HistoryHeader> ReadHistoryHeaders(const std::vector<int>& numbers);

// True when history describes the game as the record now holds it: the same
// game (created and white) and the same position after the same number of moves.
bool HistoryMatches(const GameHistory& history, const GameRecord& record);
bool HistoryMatches(const HistoryHeader& header, const GameRecord& record);
// How the game in the record ended, when its history saw it end: None for a
// running game, a game without a matching history, or one ended otherwise.
GameEnd EndOfGame(const HistoryHeader& header, const GameRecord& record);

// A new history for the record's game as it stands, with no moves behind it:
// the start of the game when its board is the standard start at move 0,
// otherwise a set-up position.
GameHistory HistoryFromRecord(const GameRecord& record, int32_t now);

// The history for a game that is about to be played on: history itself when
// it matches the record (without its end when the record runs again), else a
// new one from the record.
GameHistory UsableHistory(const GameHistory& history, const GameRecord& record, int32_t now);

// Adds a committed move: before is the board it was made on, after the board
// it gave, mover the side that made it. Keeps the half-move clock and the
// position keys, lets a standing offer lapse, stamps LastMoveStamp and keeps
// CurrentBoard equal to after. A full move list starts again from before.
void AddHistoryMove(GameHistory& history, const ChessBoard& before, const HistoryMove& move,
                    char mover, const ChessBoard& after, int32_t now);

// How many times the current position has stood since the last capture or
// pawn move (1 when it is new).
int CurrentRepetitions(const GameHistory& history);

// A standing draw offer that the side to move (at moveNumber) may accept.
bool DrawOfferStands(const GameHistory& history, int16_t moveNumber, char sideToMove);

// Under the caller's lock on game record n (taken first, so that nodes never
// wait on each other in opposite order): reads history n, lets change alter
// it and writes it back when change returns true. The file is created when
// missing and grown with empty records up to n.
void UpdateHistory(int n, const std::function<bool(GameHistory&)>& change);

// What a locked step adds to the history beside the record it stores.
struct HistoryNote {
  GameEnd End = GameEnd::None;         // the game ends so
  GameResult Result = GameResult::None;
  bool OfferDraw = false;              // the move stored comes with a draw offer
};

// For the steps of store/games.h and store/gameend.h: brings history n up to
// the record as it is being stored. A record of a new game starts a new
// history from the standard start; a record that moved on by one move adds
// that move; any other change (an edit, a door without histories) starts the
// history again from the stored position. Stamps LastMoveStamp with now. A
// history that cannot be written is left as it is (it then no longer matches
// the record, and is not used): the game's own store goes on.
void KeepHistory(int n, const GameRecord& before, const GameRecord& after, const HistoryNote& note, int32_t now);
// Told of every step KeepHistory or KeepHistoryOrFail keeps, after the
// history, in the same step and under the same game lock: what a board adds
// to each stored change of a game (the league records there what a local
// step did, for the other board). Null: nothing.
extern void (*GameStepHook)(int n, const GameRecord& before, const GameRecord& after, const HistoryNote& note,
                            int32_t now);
// The same, but a failure to write the history is the run-time error it raises.
void KeepHistoryOrFail(int n, const GameRecord& before, const GameRecord& after, const HistoryNote& note,
                       int32_t now);
