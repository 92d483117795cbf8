// CGAMES.DAT: one 241-byte record per game, addressed by record number from 0.
// Every operation opens the file, does its work under an fcntl lock and closes it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rules/board.h"

//  offset size field
//    0    64  PackedBoard     one byte a square, file-major
//   64     2  MoveNumber      int16 LE; even: white to move
//   66     1  Reserved        kept as read
//   67    81  MessageLine1    length byte + 80 characters
//  148    81  MessageLine2    length byte + 80 characters
//  229     4  FinishedStamp   int32 LE; 0 while running
//  233     4  CreatedStamp    int32 LE
//  237     2  WhitePlayer     int16 LE; -1 none
//  239     2  BlackPlayer     int16 LE; -1 none
struct GameRecord {
  PackedBoard Board{};
  int16_t MoveNumber = 0;
  uint8_t Reserved = 0;
  std::string MessageLine1;
  std::string MessageLine2;
  int32_t FinishedStamp = 0;
  int32_t CreatedStamp = 0;
  int16_t WhitePlayer = -1;
  int16_t BlackPlayer = -1;
};
constexpr size_t GameRecordSize = 241;

void EncodeGameRecord(const GameRecord& record, uint8_t* out);  // 241 bytes
GameRecord DecodeGameRecord(const uint8_t* in);                 // 241 bytes

constexpr int32_t GameReuseMinutes = 20160;
// Record numbers are 16-bit in the menus and in the game list: a game never
// gets a record beyond this one.
constexpr int MaxGameRecord = 32767;
// MoveNumber is 16 bits: the game that reaches this move ends there (drawn).
constexpr int MaxMoveNumber = 32767;
// Minutes from 1980 with 31-day months and 372-day years.
int32_t GameTimeStamp();

struct RecordFile;
// How many records of an open game file have a number (at most
// MaxGameRecord + 1); a larger file is reported to the sysop once a run.
int AddressableGames(const RecordFile& file);
// In an open, locked game file: the first addressable record finished at
// least GameReuseMinutes before now, else their number (an append).
int FirstReusableGame(const RecordFile& file, int32_t now);

// Creates an empty CGAMES.DAT when there is none (never empties an existing one).
void EnsureGameFile();
// Both count at most MaxGameRecord + 1 records: no game beyond is addressable.
int GameCount();
std::vector<GameRecord> ReadAllGames();
GameRecord ReadGameRecord(int n);

void ReadGameBoard(ChessBoard& board, int n, int16_t& moveNumber);
void WriteGameBoard(const ChessBoard& board, int n, int16_t moveNumber,
                    const std::string& message1, const std::string& message2);
void MarkGameFinished(int n);
void ReopenGame(int n);

// The record a new game would take at stamp now: the first finished at least
// GameReuseMinutes ago, else the number of records (an append).
int ChooseNewGameRecord(int32_t now);

// The sysop's save of an edited game, in one step: board, MoveNumber, both
// message lines emptied and FinishedStamp as given. Only while the record is
// still asRead (the game has not moved on since the editor read it), unless
// evenIfChanged; false, with nothing stored, when it has.
bool SaveEditedGame(int n, const GameRecord& asRead, const ChessBoard& board, int16_t moveNumber,
                    int32_t finishedStamp, bool evenIfChanged);

// Read-modify-write of record n under its exclusive lock, with the fields
// decoded; change returns whether to write the record back (true is returned
// then). Only fields that change are put back, so bytes no field covers stay.
bool PatchGameRecord(int n, const std::function<bool(GameRecord&)>& change);

// Work done under game record n's lock by the steps below, before the record
// is written: before as read, after as it is about to be stored. A step it
// ends with a run-time error stores nothing of the game record.
using UnderGameLock = std::function<void(int n, const GameRecord& before, const GameRecord& after)>;

// Locked steps, so that nodes running at once never lose each other's work.
// Creating a game: choose the record, write it whole (white, black -1, stamps)
// with the board after white's first move, MoveNumber 1 and the messages.
// -1, with nothing written, when the game would need a record beyond MaxGameRecord.
int CreateGame(int16_t whitePlayer, const ChessBoard& board,
               const std::string& message1, const std::string& message2, const UnderGameLock& alsoUnderLock = {});
// Joining: only while BlackPlayer is -1, MoveNumber is still 1 and the game is
// not finished (withdrawn); false when taken.
bool JoinGameRecord(int n, int16_t blackPlayer, const ChessBoard& board, int16_t moveNumber,
                    const std::string& message1, const std::string& message2, const UnderGameLock& alsoUnderLock = {});
// Storing a turn: only while the stored MoveNumber is still expectedMoveNumber
// and the game is not finished; false (and nothing stored) when the game
// changed meanwhile.
bool StoreTurn(int n, int16_t expectedMoveNumber, const ChessBoard& board, int16_t moveNumber,
               const std::string& message1, const std::string& message2, const UnderGameLock& alsoUnderLock = {});
// The mover's message, stored after his move: only while the record's
// MoveNumber is still moveNumber (nobody has moved since); false otherwise.
// A finished game takes it too, so a mating move keeps its message.
bool StoreMessages(int n, int16_t moveNumber, const std::string& message1, const std::string& message2);
// Told of every message StoreMessages stores, under the game's lock before
// the record is written (the league sends it on). Null: nothing.
extern void (*MessagesStoredHook)(int n, const GameRecord& record);
