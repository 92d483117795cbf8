/*
 * Stores and reads games as fixed 241-byte records, turning the raw bytes into GameRecord and
 * back. A change to an existing record runs through PatchGame, whose callback edits the bytes
 * under the record's lock and says whether they are written; a new game is placed by CreateGame
 * under a lock on the whole file. Conditions such as the expected move number or a free seat are
 * tested inside those callbacks, on the record as it stands then, not as a caller read it earlier.
 * The alsoUnderLock work runs after the new bytes are prepared and before they are written, inside
 * the same step.
 */
#include "store/games.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/step.h"
#include "platform/sysoplog.h"
#include "store/mapped.h"
#include "store/record_bytes.h"

namespace {

const char* const GameFileName = "CGAMES.DAT";

// The characters alone: with its length byte a message field takes 81 bytes, so 67 + 81 = 148 and
// 148 + 81 = 229.
constexpr size_t MessageCapacity = 80;
constexpr size_t OffBoard = 0;
constexpr size_t OffMoveNumber = 64;
constexpr size_t OffReserved = 66;
constexpr size_t OffMessage1 = 67;
constexpr size_t OffMessage2 = 148;
constexpr size_t OffFinished = 229;
constexpr size_t OffCreated = 233;
constexpr size_t OffWhite = 237;
constexpr size_t OffBlack = 239;
// These offsets are the file format. The asserts stop a build in which fields overlap or leave a
// gap, which would misread existing files.
static_assert(GameRecordSize == 241);
static_assert(OffMessage2 == OffMessage1 + 1 + MessageCapacity);
static_assert(OffFinished == OffMessage2 + 1 + MessageCapacity);
static_assert(OffBlack + 2 == GameRecordSize);
static_assert(sizeof(PackedBoard) == OffMoveNumber - OffBoard);

using RawGame = uint8_t[GameRecordSize];

// The fields a turn changes; everything else in the buffer stays as read.
void PutTurn(uint8_t* raw, const ChessBoard& board, int16_t moveNumber,
             const std::string& message1, const std::string& message2) {
  PackedBoard packed = PackBoard(board);
  std::memcpy(raw + OffBoard, packed.data(), packed.size());
  PutInt16(raw + OffMoveNumber, moveNumber);
  PutText(raw + OffMessage1, MessageCapacity, message1);
  PutText(raw + OffMessage2, MessageCapacity, message2);
}

// Read-modify-write of record n under a lock on that record; change says
// whether to write the record back. A record outside the file is error 100.
// The whole change is one step (platform/step.h): whatever change writes in
// other files lands with the record, or nothing does.
template <typename Change>
bool PatchGame(int n, Change change) {
  bool stored = false;
  RunStep([&] {
    NoteStep("game " + std::to_string(n));
    WithRecordFile(GameFileName, GameRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
      // The lock comes before the read and covers the write too, so what change tests is still
      // true when its result is stored.
      LockRecords(file, LockKind::Exclusive, n, 1);
      RawGame raw;
      ReadRecords(file, n, 1, raw);
      if (!change(raw)) return;
      WriteRecord(file, n, raw);
      stored = true;
    });
  });
  return stored;
}

// The caller holds the lock. count is the number of whole records in the returned bytes, record n
// starting at n * 241; an empty file gives an empty buffer without a read.
std::vector<uint8_t> ReadAllRaw(const RecordFile& file, int& count) {
  count = AddressableGames(file);
  std::vector<uint8_t> raw(static_cast<size_t>(count) * GameRecordSize);
  if (count > 0) ReadRecords(file, 0, count, raw.data());
  return raw;
}

}  // namespace

// Records beyond MaxGameRecord (a file grown by other means) have no number a
// screen could show or choose: they are left alone, never listed or reused,
// and the sysop hears of them once a run.
int AddressableGames(const RecordFile& file) {
  // MaxGameRecord is the highest number, not a count: numbers 0 to 32767 make 32768 records, so a
  // file of exactly that size passes without a report.
  const int count = RecordCount(file);
  if (count <= MaxGameRecord + 1) return count;
  static bool told = false;
  if (!told) {
    told = true;
    ReportToSysop(std::string(GameFileName) + " holds " + std::to_string(count) + " records; only the first " +
                  std::to_string(MaxGameRecord + 1) + " can be numbered, and the rest are left alone");
  }
  return MaxGameRecord + 1;
}

// Gathers just the four-byte finished stamps and takes the lowest number that is free. A stamp of
// 0 is a running game and is passed over; one finished at 100000 can be taken from 120160 on. With
// 32768 games all in use the result is 32768, which no game may have, so the caller has to check
// it.
int FirstReusableGame(const RecordFile& file, int32_t now) {
  std::vector<uint8_t> stamps;
  GatherField(file, OffFinished, 4, stamps, AddressableGames(file));
  const int count = static_cast<int>(stamps.size() / 4);
  for (int n = 0; n < count; ++n) {
    int32_t finished = GetInt32(stamps.data() + static_cast<size_t>(n) * 4);
    // 64-bit so that a damaged stamp near the int32 limits cannot overflow.
    if (finished != 0 && static_cast<int64_t>(finished) + GameReuseMinutes <= now) return n;
  }
  return count;
}

// Clearing the buffer first makes equal records encode to equal bytes, whatever out held before;
// SaveEditedGame compares records that way.
void EncodeGameRecord(const GameRecord& record, uint8_t* out) {
  std::memset(out, 0, GameRecordSize);
  std::memcpy(out + OffBoard, record.Board.data(), record.Board.size());
  PutInt16(out + OffMoveNumber, record.MoveNumber);
  out[OffReserved] = record.Reserved;
  PutText(out + OffMessage1, MessageCapacity, record.MessageLine1);
  PutText(out + OffMessage2, MessageCapacity, record.MessageLine2);
  PutInt32(out + OffFinished, record.FinishedStamp);
  PutInt32(out + OffCreated, record.CreatedStamp);
  PutInt16(out + OffWhite, record.WhitePlayer);
  PutInt16(out + OffBlack, record.BlackPlayer);
}

// Uses the same offsets as EncodeGameRecord. A field added to one must be added to the other, and
// to PatchGameRecord, or it is lost on the way through.
GameRecord DecodeGameRecord(const uint8_t* in) {
  GameRecord record;
  std::memcpy(record.Board.data(), in + OffBoard, record.Board.size());
  record.MoveNumber = GetInt16(in + OffMoveNumber);
  record.Reserved = in[OffReserved];
  record.MessageLine1 = GetText(in + OffMessage1, MessageCapacity);
  record.MessageLine2 = GetText(in + OffMessage2, MessageCapacity);
  record.FinishedStamp = GetInt32(in + OffFinished);
  record.CreatedStamp = GetInt32(in + OffCreated);
  record.WhitePlayer = GetInt16(in + OffWhite);
  record.BlackPlayer = GetInt16(in + OffBlack);
  return record;
}

// Later times give larger stamps, but differences are not real minutes across a short month. 2
// March 1995, 10:30 gives 15 * 535680 + (93 + 2) * 1440 + 630 = 8172630. From 28 February to 1
// March of that year the day part goes from 90 to 94, so one day counts as four.
int32_t GameTimeStamp() {
  ClockTime t = Now();
  return (t.Year - 1980) * 535680 + (t.Month * 31 + t.Day) * 1440 + t.Hour * 60 + t.Minute;
}

void EnsureGameFile() { CreateFileIfMissing(GameFileName); }

// Takes no record lock itself, and another node may add a game right after; CreateGame therefore
// counts again under its own lock.
int GameCount() {
  int count = 0;
  WithRecordFile(GameFileName, GameRecordSize, RecordOpen::Existing,
                 [&](RecordFile& file) { count = AddressableGames(file); });
  return count;
}

// One large read under the lock; the decoding waits until the file is closed,
// so that the read lock is held as briefly as can be.
std::vector<GameRecord> ReadAllGames() {
  std::vector<uint8_t> raw;
  int count = 0;
  WithRecordFile(GameFileName, GameRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Shared);
    raw = ReadAllRaw(file, count);
  });
  std::vector<GameRecord> games;
  games.reserve(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n)
    games.push_back(DecodeGameRecord(raw.data() + static_cast<size_t>(n) * GameRecordSize));
  return games;
}

GameRecord ReadGameRecord(int n) {
  GameRecord record;
  WithRecordFile(GameFileName, GameRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockRecords(file, LockKind::Shared, n, 1);
    RawGame raw;
    ReadRecords(file, n, 1, raw);
    record = DecodeGameRecord(raw);
  });
  return record;
}

// Board and move number come from one locked read and so belong together. The number is what
// StoreTurn wants as expectedMoveNumber.
void ReadGameBoard(ChessBoard& board, int n, int16_t& moveNumber) {
  GameRecord record = ReadGameRecord(n);
  board = UnpackBoard(record.Board);
  moveNumber = record.MoveNumber;
}

// Stores without any condition, even over a later move or in a finished game; StoreTurn is the one
// that checks. The stamps and the players stay.
void WriteGameBoard(const ChessBoard& board, int n, int16_t moveNumber,
                    const std::string& message1, const std::string& message2) {
  PatchGame(n, [&](uint8_t* raw) {
    PutTurn(raw, board, moveNumber, message1, message2);
    return true;
  });
}

bool SaveEditedGame(int n, const GameRecord& asRead, const ChessBoard& board, int16_t moveNumber,
                    int32_t finishedStamp, bool evenIfChanged) {
  RawGame expected;
  EncodeGameRecord(asRead, expected);
  return PatchGame(n, [&](uint8_t* raw) {
    // The fields the record holds, compared as stored (bytes no field covers aside).
    RawGame now;
    // Decoding and encoding the stored bytes again zeroes what lies outside the fields' values, as
    // in expected, so only a changed value can make the comparison fail.
    EncodeGameRecord(DecodeGameRecord(raw), now);
    if (!evenIfChanged && std::memcmp(now, expected, GameRecordSize) != 0) return false;
    PutTurn(raw, board, moveNumber, "", "");
    PutInt32(raw + OffFinished, finishedStamp);
    return true;
  });
}

// Sets the stamp alone: no score and no entry in GAMES.PGN, which EndGame adds. On a game already
// finished it starts the wait for reuse again.
void MarkGameFinished(int n) {
  int32_t now = GameTimeStamp();
  PatchGame(n, [&](uint8_t* raw) {
    PutInt32(raw + OffFinished, now);
    return true;
  });
}

// A history that still records an end is not touched here; UsableHistory clears that end when the
// game next goes on.
void ReopenGame(int n) {
  PatchGame(n, [&](uint8_t* raw) {
    PutInt32(raw + OffFinished, 0);
    return true;
  });
}

// The lock is gone when this returns, so the number is only a forecast, and CreateGame chooses
// anew. It can be 32768 when no record is free.
int ChooseNewGameRecord(int32_t now) {
  int chosen = 0;
  WithRecordFile(GameFileName, GameRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockWholeFile(file, LockKind::Shared);
    chosen = FirstReusableGame(file, now);
  });
  return chosen;
}

// The choice and the write happen under one lock on the whole file, so two
// nodes starting games at the same moment never take the same record.
int CreateGame(int16_t whitePlayer, const ChessBoard& board,
               const std::string& message1, const std::string& message2, const UnderGameLock& alsoUnderLock) {
  int32_t now = GameTimeStamp();
  int chosen = 0;
  RunStep([&] {
    WithRecordFile(GameFileName, GameRecordSize, RecordOpen::CreateIfMissing, [&](RecordFile& file) {
      LockWholeFile(file, LockKind::Exclusive);
      chosen = FirstReusableGame(file, now);
      // Reached when all 32768 numbers are taken by games not yet reusable; leaving here writes
      // nothing.
      if (chosen > MaxGameRecord) {
        chosen = -1;
        return;
      }
      NoteStep("a new game in record " + std::to_string(chosen));
      GameRecord record;
      record.WhitePlayer = whitePlayer;
      record.BlackPlayer = -1;
      record.FinishedStamp = 0;
      record.CreatedStamp = now;
      RawGame raw;
      EncodeGameRecord(record, raw);
      // MoveNumber 1 means White has made his first move and Black is to play, the state
      // JoinGameRecord requires.
      PutTurn(raw, board, 1, message1, message2);
      if (alsoUnderLock) {
        // The record the new game takes over, read on its own (an append takes none).
        GameRecord before;
        // For an append, before keeps its default values, which is how the callback can tell that
        // no older game is being replaced.
        if (chosen < RecordCount(file)) {
          RawGame old;
          ReadRecords(file, chosen, 1, old);
          before = DecodeGameRecord(old);
        }
        // after is decoded from the bytes about to be written, so the callback sees the messages
        // as stored, not as passed in.
        alsoUnderLock(chosen, before, DecodeGameRecord(raw));
      }
      WriteRecord(file, chosen, raw);
    });
  });
  return chosen;
}

bool PatchGameRecord(int n, const std::function<bool(GameRecord&)>& change) {
  return PatchGame(n, [&](uint8_t* raw) {
    const GameRecord before = DecodeGameRecord(raw);
    GameRecord after = before;
    if (!change(after)) return false;
    // Numbers can be put back unconditionally, since an equal value gives equal bytes. The texts
    // are written only when changed, because bytes behind a short message belong to no field and
    // would not survive a rewrite.
    if (after.Board != before.Board) std::memcpy(raw + OffBoard, after.Board.data(), after.Board.size());
    PutInt16(raw + OffMoveNumber, after.MoveNumber);
    raw[OffReserved] = after.Reserved;
    if (after.MessageLine1 != before.MessageLine1) PutText(raw + OffMessage1, MessageCapacity, after.MessageLine1);
    if (after.MessageLine2 != before.MessageLine2) PutText(raw + OffMessage2, MessageCapacity, after.MessageLine2);
    PutInt32(raw + OffFinished, after.FinishedStamp);
    PutInt32(raw + OffCreated, after.CreatedStamp);
    PutInt16(raw + OffWhite, after.WhitePlayer);
    PutInt16(raw + OffBlack, after.BlackPlayer);
    return true;
  });
}

bool JoinGameRecord(int n, int16_t blackPlayer, const ChessBoard& board, int16_t moveNumber,
                    const std::string& message1, const std::string& message2, const UnderGameLock& alsoUnderLock) {
  return PatchGame(n, [&](uint8_t* raw) {
    // Of two players joining at once, the second gets the lock after the first has stored his
    // number, finds Black taken and gets false.
    if (GetInt16(raw + OffBlack) != -1 || GetInt16(raw + OffMoveNumber) != 1) return false;
    if (GetInt32(raw + OffFinished) != 0) return false;  // withdrawn
    // Has to be decoded before the Put calls, which overwrite the same buffer.
    const GameRecord before = DecodeGameRecord(raw);
    PutInt16(raw + OffBlack, blackPlayer);
    PutTurn(raw, board, moveNumber, message1, message2);
    if (alsoUnderLock) alsoUnderLock(n, before, DecodeGameRecord(raw));
    return true;
  });
}

bool StoreTurn(int n, int16_t expectedMoveNumber, const ChessBoard& board, int16_t moveNumber,
               const std::string& message1, const std::string& message2, const UnderGameLock& alsoUnderLock) {
  return PatchGame(n, [&](uint8_t* raw) {
    // Two nodes may both have read move 7. The first stores 8; the second still expects 7, finds 8
    // and stores nothing.
    if (GetInt16(raw + OffMoveNumber) != expectedMoveNumber) return false;
    // A game can end without a move (resigned, a draw agreed or claimed).
    if (GetInt32(raw + OffFinished) != 0) return false;
    const GameRecord before = DecodeGameRecord(raw);
    PutTurn(raw, board, moveNumber, message1, message2);
    if (alsoUnderLock) alsoUnderLock(n, before, DecodeGameRecord(raw));
    return true;
  });
}

bool StoreMessages(int n, int16_t moveNumber, const std::string& message1, const std::string& message2) {
  return PatchGame(n, [&](uint8_t* raw) {
    // Once the opponent has moved, the lines belong to his turn, and a late message must not
    // replace them.
    if (GetInt16(raw + OffMoveNumber) != moveNumber) return false;
    PutText(raw + OffMessage1, MessageCapacity, message1);
    PutText(raw + OffMessage2, MessageCapacity, message2);
    if (MessagesStoredHook) MessagesStoredHook(n, DecodeGameRecord(raw));
    return true;
  });
}

void (*MessagesStoredHook)(int, const GameRecord&) = nullptr;
