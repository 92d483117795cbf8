/*
 * Keeps a history beside each game under the same record number: the moves, hashes of the
 * positions, any draw offer and the end. Decoding takes only records whose checksums fit, and a
 * decoded history counts only while HistoryMatches finds it in agreement with the game record;
 * otherwise UsableHistory starts a new one from the record's position. Game steps come in through
 * KeepHistory or KeepHistoryOrFail, WriteHistoryFor works out the move by comparing the boards
 * before and after, and UpdateHistory rewrites the record under an exclusive lock. For lists,
 * ReadHistoryHeaders reads just the headers and holds them in memory while the file is unchanged.
 */
#include "store/history.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/crc32.h"
#include "platform/fileparts.h"
#include "platform/step.h"
#include "platform/files.h"
#include "platform/stop.h"
#include "rules/draws.h"
#include "rules/san.h"
#include "store/games.h"
#include "store/kept.h"
#include "store/record_bytes.h"

namespace {

const char* const HistoryFileName = "CHISTORY.DAT";
constexpr char Magic[4] = {'Z', 'C', 'H', '1'};

constexpr size_t OffMagic = 0;
constexpr size_t OffCreated = 4;
constexpr size_t OffWhite = 8;
constexpr size_t OffStartMove = 10;
constexpr size_t OffMoveCount = 12;
constexpr size_t OffClock = 14;
constexpr size_t OffPositionCount = 16;
constexpr size_t OffEnd = 18;
constexpr size_t OffResult = 19;
constexpr size_t OffOfferBy = 20;
constexpr size_t OffFlags = 21;
constexpr size_t OffOfferMove = 22;
constexpr size_t OffLastMove = 24;
constexpr size_t OffRepetitions = 28;
constexpr size_t OffReserved = 29;
constexpr size_t OffBodyChecksum = 56;
constexpr size_t OffHeaderChecksum = 60;
constexpr size_t OffCurrentBoard = 64;
constexpr size_t OffStartBoard = 128;
constexpr size_t OffKeys = 192;
// The asserts below fix both limits: (1400 - 192) / 8 = 151 position keys and (4088 - 1400) / 2 =
// 1344 moves. Changing either limit moves what follows and makes existing files unreadable.
constexpr size_t OffMoves = OffKeys + 8 * HistoryMaxPositions;
constexpr size_t OffTail = OffMoves + 2 * HistoryMaxMoves;
static_assert(OffReserved + sizeof(GameHistory::Reserved) == OffBodyChecksum);
// The clock start lies inside the reserved bytes, so it travels with GameHistory::Reserved and
// needs no write of its own in EncodeHistory.
static_assert(OffReserved + HistoryClockStartInReserved == HistoryClockStartOffset);
static_assert(OffCurrentBoard + 64 == HistoryHeaderSize && OffStartBoard == HistoryHeaderSize);
static_assert(OffKeys == 192 && OffMoves == 1400 && OffTail == 4088);
static_assert(OffTail + 8 == HistoryRecordSize);

// The header's bytes but its own checksum, the body checksum included.
uint32_t HeaderChecksum(const uint8_t* raw) {
  // Covers bytes 0-59 and 64-127, stepping over its own four bytes at 60. The body checksum at 56
  // is included, so it has to be in place before this is worked out.
  uint32_t crc = Crc32Update(0xFFFFFFFFu, raw, OffHeaderChecksum);
  return ~Crc32Update(crc, raw + OffCurrentBoard, HistoryHeaderSize - OffCurrentBoard);
}

// Covers everything from byte 128 on. Keeping it apart from the header's lets a list check a
// header after reading 128 bytes instead of the whole record.
uint32_t BodyChecksum(const uint8_t* raw) {
  return ~Crc32Update(0xFFFFFFFFu, raw + HistoryHeaderSize, HistoryRecordSize - HistoryHeaderSize);
}

// The codes are indexes into kPieces in DecodeMove, so the two must change together. 0 stands for
// no promotion.
uint8_t PromotionCode(char piece) {
  switch (piece) {
    case 'Q': return 1;
    case 'R': return 2;
    case 'B': return 3;
    case 'N': return 4;
    default: return 0;
  }
}

// Squares count from 0, file first: bits 0-5 hold the start, 6-11 the target, 12-14 the promotion.
// For e2-e4 the start is 4 * 8 + 1 = 33 and the target 4 * 8 + 3 = 35, giving 33 + 35 * 64 = 2273.
uint16_t EncodeMove(const HistoryMove& m) {
  const int from = (m.FromFile - 1) * 8 + (m.FromRank - 1), to = (m.ToFile - 1) * 8 + (m.ToRank - 1);
  return static_cast<uint16_t>((from & 63) | (to & 63) << 6 | PromotionCode(m.Promotion) << 12);
}

// False for bits no move is written with.
bool DecodeMove(uint16_t v, HistoryMove& m) {
  static const char kPieces[5] = {0, 'Q', 'R', 'B', 'N'};
  const unsigned promo = (v >> 12) & 7;
  // EncodeMove leaves the top bit clear and writes promotion codes 0 to 4 only. This test also
  // keeps the index into kPieces in range.
  if (promo > 4 || (v & 0x8000)) return false;
  m.FromFile = static_cast<uint8_t>((v & 63) / 8 + 1);
  m.FromRank = static_cast<uint8_t>((v & 63) % 8 + 1);
  m.ToFile = static_cast<uint8_t>(((v >> 6) & 63) / 8 + 1);
  m.ToRank = static_cast<uint8_t>(((v >> 6) & 63) % 8 + 1);
  m.Promotion = kPieces[promo];
  return true;
}

// Puts the value together byte by byte, lowest first, so the file reads the same whatever the byte
// order of the machine.
uint64_t GetInt64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void PutInt64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

PackedBoard StartingPosition() {
  ChessBoard board;
  SetupBoard(board);
  return PackBoard(board);
}

// Compared with != 0 because % gives -1, not 1, for a negative odd number.
char SideToMove(int16_t moveNumber) { return moveNumber % 2 != 0 ? 'B' : 'W'; }

// The caller holds the lock on record n and has checked that the file reaches that far.
std::vector<uint8_t> ReadOne(const RecordFile& file, int n) {
  std::vector<uint8_t> raw(HistoryRecordSize);
  ReadRecords(file, n, 1, raw.data());
  return raw;
}

}  // namespace

uint16_t EncodeHistoryMove(const HistoryMove& move) { return EncodeMove(move); }

bool DecodeHistoryMove(uint16_t bits, HistoryMove& move) { return DecodeMove(bits, move); }

void EncodeHistory(const GameHistory& h, uint8_t* out) {
  std::memset(out, 0, HistoryRecordSize);
  std::memcpy(out + OffMagic, Magic, sizeof Magic);
  // AddHistoryMove keeps both lists within these limits; the cut here protects the record from a
  // history built another way. Of too many moves the first are stored, of too many keys the last.
  const size_t keys = std::min(h.PositionKeys.size(), static_cast<size_t>(HistoryMaxPositions));
  const size_t moves = std::min(h.Moves.size(), static_cast<size_t>(HistoryMaxMoves));
  PutInt32(out + OffCreated, h.CreatedStamp);
  PutInt16(out + OffWhite, h.WhitePlayer);
  PutInt16(out + OffStartMove, h.StartMoveNumber);
  PutInt16(out + OffMoveCount, static_cast<int16_t>(moves));
  PutInt16(out + OffClock, h.HalfmoveClock);
  PutInt16(out + OffPositionCount, static_cast<int16_t>(keys));
  out[OffEnd] = static_cast<uint8_t>(h.End);
  out[OffResult] = static_cast<uint8_t>(h.Result);
  out[OffOfferBy] = static_cast<uint8_t>(h.DrawOfferBy);
  out[OffFlags] = h.Flags;
  PutInt16(out + OffOfferMove, h.DrawOfferMove);
  PutInt32(out + OffLastMove, h.LastMoveStamp);
  out[OffRepetitions] = h.Repetitions;
  std::memcpy(out + OffReserved, h.Reserved, sizeof h.Reserved);
  std::memcpy(out + OffStartBoard, h.StartBoard.data(), 64);
  std::memcpy(out + OffCurrentBoard, h.CurrentBoard.data(), 64);
  // The newest keys are the ones the rules need.
  const size_t skip = h.PositionKeys.size() - keys;
  for (size_t i = 0; i < keys; ++i) PutInt64(out + OffKeys + 8 * i, h.PositionKeys[skip + i]);
  for (size_t i = 0; i < moves; ++i) {
    const uint16_t v = EncodeMove(h.Moves[i]);
    out[OffMoves + 2 * i] = static_cast<uint8_t>(v & 0xFF);
    out[OffMoves + 2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  // Must stay last: a byte changed after sealing would make the record read as absent.
  SealHistoryRecord(out);
}

// The body comes first, since the header's checksum covers the body's. Whoever alters raw bytes of
// a record has to call this before writing it.
void SealHistoryRecord(uint8_t* raw) {
  PutInt32(raw + OffBodyChecksum, static_cast<int32_t>(BodyChecksum(raw)));
  PutInt32(raw + OffHeaderChecksum, static_cast<int32_t>(HeaderChecksum(raw)));
}

// Needs only the first 128 bytes of a record. Each failed check returns the header as constructed,
// so a caller has one thing to test, Present.
HistoryHeader DecodeHistoryHeader(const uint8_t* in) {
  HistoryHeader h;
  if (std::memcmp(in + OffMagic, Magic, sizeof Magic) != 0) return h;
  if (static_cast<uint32_t>(GetInt32(in + OffHeaderChecksum)) != HeaderChecksum(in)) return h;
  const int moves = GetInt16(in + OffMoveCount), keys = GetInt16(in + OffPositionCount);
  // At least one key is required because a history holds the hash of its current position from the
  // start. The upper limits keep the loops of DecodeHistory inside the record.
  if (moves < 0 || moves > HistoryMaxMoves || keys < 1 || keys > HistoryMaxPositions) return h;
  h.CreatedStamp = GetInt32(in + OffCreated);
  h.WhitePlayer = GetInt16(in + OffWhite);
  h.StartMoveNumber = GetInt16(in + OffStartMove);
  h.MoveCount = static_cast<int16_t>(moves);
  h.End = static_cast<GameEnd>(in[OffEnd]);
  h.Result = static_cast<GameResult>(in[OffResult]);
  h.DrawOfferBy = static_cast<char>(in[OffOfferBy]);
  h.DrawOfferMove = GetInt16(in + OffOfferMove);
  h.LastMoveStamp = GetInt32(in + OffLastMove);
  h.HalfmoveClock = std::max<int16_t>(0, GetInt16(in + OffClock));
  h.Repetitions = in[OffRepetitions];
  h.ClockStart = GetInt32(in + HistoryClockStartOffset);
  std::memcpy(h.CurrentBoard.data(), in + OffCurrentBoard, 64);
  // Set only here, after all checks, so a header that is Present has passed them all.
  h.Present = true;
  return h;
}

GameHistory DecodeHistory(const uint8_t* in) {
  GameHistory h;
  // Besides magic and checksum this settles that both counts are in range, so they can be read
  // below without another test.
  if (!DecodeHistoryHeader(in).Present) return h;
  if (static_cast<uint32_t>(GetInt32(in + OffBodyChecksum)) != BodyChecksum(in)) return h;
  const int moves = GetInt16(in + OffMoveCount), keys = GetInt16(in + OffPositionCount);
  h.CreatedStamp = GetInt32(in + OffCreated);
  h.WhitePlayer = GetInt16(in + OffWhite);
  h.StartMoveNumber = GetInt16(in + OffStartMove);
  h.HalfmoveClock = GetInt16(in + OffClock);
  h.End = static_cast<GameEnd>(in[OffEnd]);
  h.Result = static_cast<GameResult>(in[OffResult]);
  h.DrawOfferBy = static_cast<char>(in[OffOfferBy]);
  h.Flags = in[OffFlags];
  h.DrawOfferMove = GetInt16(in + OffOfferMove);
  h.LastMoveStamp = GetInt32(in + OffLastMove);
  h.Repetitions = in[OffRepetitions];
  std::memcpy(h.Reserved, in + OffReserved, sizeof h.Reserved);
  std::memcpy(h.StartBoard.data(), in + OffStartBoard, 64);
  std::memcpy(h.CurrentBoard.data(), in + OffCurrentBoard, 64);
  for (int i = 0; i < keys; ++i) h.PositionKeys.push_back(GetInt64(in + OffKeys + 8 * i));
  for (int i = 0; i < moves; ++i) {
    HistoryMove m;
    // One unreadable move discards the whole history: without it the later moves would not follow
    // from the start position. A new object is returned because h is already partly filled.
    if (!DecodeMove(static_cast<uint16_t>(in[OffMoves + 2 * i] | in[OffMoves + 2 * i + 1] << 8), m))
      return GameHistory{};
    h.Moves.push_back(m);
  }
  if (h.HalfmoveClock < 0) h.HalfmoveClock = 0;
  h.Present = true;
  return h;
}

GameHistory ReadHistory(int n) {
  GameHistory h;
  if (n < 0) return h;
  TryWithRecordFile(HistoryFileName, HistoryRecordSize, RecordOpen::ReadOnly, [&](RecordFile& file) {
    // Histories are added as games need them, so the file can be shorter than the game file. Such
    // a game gets an absent history, not an error.
    if (n >= RecordCount(file)) return;
    LockRecords(file, LockKind::Shared, n, 1);
    h = DecodeHistory(ReadOne(file, n).data());
  });
  return h;
}

// out[i] belongs to numbers[i], and a number without a usable record leaves an absent history in
// its place. Records are locked one after another, so the results need not be from the same
// moment.
std::vector<GameHistory> ReadHistories(const std::vector<int>& numbers) {
  std::vector<GameHistory> out(numbers.size());
  TryWithRecordFile(HistoryFileName, HistoryRecordSize, RecordOpen::ReadOnly, [&](RecordFile& file) {
    for (size_t i = 0; i < numbers.size(); ++i) {
      const int n = numbers[i];
      if (n < 0 || n >= RecordCount(file)) continue;
      LockRecords(file, LockKind::Shared, n, 1);
      out[i] = DecodeHistory(ReadOne(file, n).data());
    }
  });
  return out;
}

namespace {

// The headers read while the history file had the stamp HeadersKept holds:
// those of one caller's menu, not of every game he pages through.
KeptStamp HeadersKept;
// Keyed by record number and valid only together with HeadersKept. Absent headers are held too, so
// a game without a history is not read again either.
std::unordered_map<int, HistoryHeader> KeptHeaders;
constexpr size_t KeptHeadersMost = 1024;

}  // namespace

// All under one shared lock; headers read before are given again while the
// file is as it was, so a menu that comes back reads none.
std::vector<HistoryHeader> ReadHistoryHeaders(const std::vector<int>& numbers) {
  std::vector<HistoryHeader> out(numbers.size());
  if (numbers.empty()) return out;
  TryWithRecordFile(HistoryFileName, HistoryRecordSize, RecordOpen::ReadOnly, [&](RecordFile& file) {
    // Holding the whole file keeps writers out between the look at its stamp and the last read, so
    // the headers kept belong to that stamp.
    LockWholeFile(file, LockKind::Shared);
    FileStamp stamp;
    const bool held = KeptStillHolds(HeadersKept, file, stamp);
    // Has to happen before the lookups below, or a header from the earlier state of the file would
    // be given out.
    if (!held) KeptHeaders.clear();
    const int count = RecordCount(file);
    std::vector<std::pair<int, HistoryHeader>> fresh;
    uint8_t raw[HistoryHeaderSize];
    for (size_t i = 0; i < numbers.size(); ++i) {
      const int n = numbers[i];
      if (n < 0 || n >= count) continue;
      if (auto at = KeptHeaders.find(n); at != KeptHeaders.end()) {
        out[i] = at->second;
        continue;
      }
      ReadRecordPart(file, n, 0, HistoryHeaderSize, raw);
      out[i] = DecodeHistoryHeader(raw);
      // Collected apart, because the headers may join KeptHeaders only once the stamp they belong
      // to has been accepted.
      fresh.emplace_back(n, out[i]);
    }
    // When the new stamp is not accepted nothing is kept, and the next call reads again; the
    // results in out are good either way.
    if (!held && !KeepRead(HeadersKept, stamp)) return;
    // Makes room by dropping all older headers at once: 1000 held and 50 fresh exceed 1024, so
    // just the 50 remain. Since this happens before the fresh ones go in, a single list longer
    // than 1024 is still kept whole.
    if (KeptHeaders.size() + fresh.size() > KeptHeadersMost) KeptHeaders.clear();
    for (const auto& [n, h] : fresh) KeptHeaders[n] = h;
  });
  return out;
}

// Record numbers are reused, so the created stamp and White tell whether it is the same game. The
// move count and the board then tell whether the history is up to date: one starting at move 0
// with 12 moves fits only MoveNumber 12.
bool HistoryMatches(const HistoryHeader& h, const GameRecord& record) {
  return h.Present && h.CreatedStamp == record.CreatedStamp && h.WhitePlayer == record.WhitePlayer &&
         h.StartMoveNumber + h.MoveCount == record.MoveNumber && h.CurrentBoard == record.Board;
}

// A running record gives None even when its history names an end, as after ReopenGame; so does a
// history that does not match.
GameEnd EndOfGame(const HistoryHeader& h, const GameRecord& record) {
  if (record.FinishedStamp == 0 || !HistoryMatches(h, record)) return GameEnd::None;
  return h.End;
}

// The same test as for a header, with the count taken from the decoded move list.
bool HistoryMatches(const GameHistory& h, const GameRecord& record) {
  return h.Present && h.CreatedStamp == record.CreatedStamp && h.WhitePlayer == record.WhitePlayer &&
         h.StartMoveNumber + static_cast<int>(h.Moves.size()) == record.MoveNumber &&
         h.CurrentBoard == record.Board;
}

// Starts a history in the middle of a game if need be: no moves, one key, and the record's
// position as both start and current board. Positions reached earlier are unknown and so do not
// count as repetitions.
GameHistory HistoryFromRecord(const GameRecord& record, int32_t now) {
  GameHistory h;
  h.Present = true;
  h.CreatedStamp = record.CreatedStamp;
  h.WhitePlayer = record.WhitePlayer;
  h.StartMoveNumber = record.MoveNumber;
  h.StartBoard = record.Board;
  h.CurrentBoard = record.Board;
  // Only move 0 on the standard board goes unmarked; the same board under another move number is
  // marked as set up.
  h.Flags = record.MoveNumber == 0 && record.Board == StartingPosition() ? 0 : HistorySetUp;
  h.LastMoveStamp = now;
  h.PositionKeys.push_back(PositionHash(UnpackBoard(record.Board), SideToMove(record.MoveNumber)));
  return h;
}

// Gives back a history that fits record in every case, and leaves the one passed in unchanged.
// Callers can add a move to the result without testing it first.
GameHistory UsableHistory(const GameHistory& history, const GameRecord& record, int32_t now) {
  if (!HistoryMatches(history, record)) return HistoryFromRecord(record, now);
  GameHistory h = history;
  // A running game whose history says it ended was set running again by the sysop.
  if (record.FinishedStamp == 0 && h.End != GameEnd::None) {
    h.End = GameEnd::None;
    h.Result = GameResult::None;
  }
  return h;
}

void AddHistoryMove(GameHistory& h, const ChessBoard& before, const HistoryMove& move, char mover,
                    const ChessBoard& after, int32_t now) {
  // With the list full, the start moves forward to the position before this move: from start 0
  // with 1344 moves to start 1344 with none. Start plus count still equals the move number, as
  // HistoryMatches requires, and the keys and the halfmove clock run on, so the draw rules notice
  // nothing.
  if (h.Moves.size() >= static_cast<size_t>(HistoryMaxMoves)) {
    h.StartMoveNumber = static_cast<int16_t>(h.StartMoveNumber + h.Moves.size());
    h.StartBoard = PackBoard(before);
    h.Flags |= HistorySetUp;
    h.Moves.clear();
  }
  h.Moves.push_back(move);
  if (ResetsHalfmoveClock(before, move.FromFile, move.FromRank, move.ToFile, move.ToRank)) {
    h.HalfmoveClock = 0;
    // No position from before such a move can come up again, so the old keys could never match and
    // are dropped.
    h.PositionKeys.clear();
  } else if (h.HalfmoveClock < 0x7FFF) {
    // Stops at 32767, the most its 16-bit field holds.
    ++h.HalfmoveClock;
  }
  // The side to move is part of the hash, so the same board with the other player to move counts
  // as another position.
  h.PositionKeys.push_back(PositionHash(after, mover == 'W' ? 'B' : 'W'));
  if (h.PositionKeys.size() > static_cast<size_t>(HistoryMaxPositions))
    h.PositionKeys.erase(h.PositionKeys.begin());
  // Moving on lets an open offer lapse. WriteHistoryFor enters the mover's own offer after this
  // call; the other way round it would be wiped here.
  h.DrawOfferBy = 0;
  h.DrawOfferMove = 0;
  h.CurrentBoard = PackBoard(after);
  h.LastMoveStamp = now;
  // Has to follow the new key, which is the position counted. It is held to 255 because the record
  // stores it in one byte.
  h.Repetitions = static_cast<uint8_t>(std::min(CurrentRepetitions(h), 255));
}

// Counts how often the newest key occurs, itself included: 1 for a position seen first, 3 for the
// keys A B A C A.
int CurrentRepetitions(const GameHistory& h) {
  if (h.PositionKeys.empty()) return 0;
  return static_cast<int>(std::count(h.PositionKeys.begin(), h.PositionKeys.end(), h.PositionKeys.back()));
}

// An offer is stored with the move number after the offering move. White moving from 6 to 7 leaves
// an offer by 'W' at 7; it stands for Black at 7, never for White, and no longer once the number
// is 8.
bool DrawOfferStands(const GameHistory& h, int16_t moveNumber, char sideToMove) {
  return h.Present && h.End == GameEnd::None && h.DrawOfferBy != 0 && h.DrawOfferBy != sideToMove &&
         h.DrawOfferMove == moveNumber;
}

// change gets the decoded history, or an absent one when the record is missing or fails its
// checks, and so has to cope with both. Returning false leaves the file without a write.
void UpdateHistory(int n, const std::function<bool(GameHistory&)>& change) {
  RunStep([&] {
    WithRecordFile(HistoryFileName, HistoryRecordSize, RecordOpen::CreateIfMissing, [&](RecordFile& file) {
      // Growing the file writes the records between its end and n: hold those too.
      const int first = std::min(n, RecordCount(file));
      // With 5 records and n = 8 this locks records 5 to 8, four in all; with n = 3 it locks
      // record 3 alone.
      LockRecords(file, LockKind::Exclusive, first, n - first + 1);
      std::vector<uint8_t> raw(HistoryRecordSize);
      GameHistory h;
      // The count is asked for again because another node may have grown the file while this one
      // waited for the lock.
      if (n < RecordCount(file)) h = DecodeHistory(ReadOne(file, n).data());
      if (!change(h)) return;
      EncodeHistory(h, raw.data());
      ExtendRecords(file, n);
      WriteRecord(file, n, raw.data());
    });
  });
}

namespace {

// The history a stored change starts from: the old one when it is of the same
// game, else a new one at the standard start for a game just created.
GameHistory BaseHistory(const GameHistory& stored, const GameRecord& before, const GameRecord& after,
                        GameRecord& base, int32_t now) {
  // A record taken over by a new game differs from its predecessor in one of these; a history left
  // there by the old game must not be continued.
  const bool newGame = after.CreatedStamp != before.CreatedStamp || after.WhitePlayer != before.WhitePlayer;
  if (!newGame) {
    base = before;
    return UsableHistory(stored, before, now);
  }
  // A new game arrives with White's first move already made. Starting from move 0 on the standard
  // board lets WriteHistoryFor find that move and record it like any other.
  base = GameRecord{};
  base.Board = StartingPosition();
  base.CreatedStamp = after.CreatedStamp;
  base.WhitePlayer = after.WhitePlayer;
  return HistoryFromRecord(base, now);
}

}  // namespace

namespace {

void WriteHistoryFor(int n, const GameRecord& before, const GameRecord& after, const HistoryNote& note,
                     int32_t now);

}  // namespace

void KeepHistory(int n, const GameRecord& before, const GameRecord& after, const HistoryNote& note, int32_t now) {
  try {
    WriteHistoryFor(n, before, after, note, now);
  } catch (const DoorStop& stop) {
    // The game record is the authority: a history that cannot be written
    // (a full disk) must not cost the player his move. It no longer matches
    // the record, so the game goes on with a history from its position.
    if (!stop.RunTimeError) throw;
  }
  // Runs whether or not the history could be written, since the game step itself goes ahead. It
  // stands outside the try, so a stop raised by the hook reaches the caller.
  if (GameStepHook) GameStepHook(n, before, after, note, now);
}

void (*GameStepHook)(int, const GameRecord&, const GameRecord&, const HistoryNote&, int32_t) = nullptr;

// For steps that must not stand without their history: an error passes to the caller, and the hook
// is then not run. Raised from work under the game's lock, it keeps the game record from being
// stored as well.
void KeepHistoryOrFail(int n, const GameRecord& before, const GameRecord& after, const HistoryNote& note,
                       int32_t now) {
  WriteHistoryFor(n, before, after, note, now);
  if (GameStepHook) GameStepHook(n, before, after, note, now);
}

namespace {

void WriteHistoryFor(int n, const GameRecord& before, const GameRecord& after, const HistoryNote& note,
                     int32_t now) {
  UpdateHistory(n, [&](GameHistory& h) {
    GameRecord base;
    // Also fills base with the state the step started from, which for a new game is the standard
    // start and not before.
    h = BaseHistory(h, before, after, base, now);
    // False for a step without a move, such as a resignation; the moves then stay as they are and
    // only the note's end is entered.
    if (after.MoveNumber != base.MoveNumber || after.Board != base.Board) {
      const char mover = SideToMove(base.MoveNumber);
      const ChessBoard from = UnpackBoard(base.Board), to = UnpackBoard(after.Board);
      HistoryMove m;
      int ff = 0, fr = 0, tf = 0, tr = 0;
      char promotion = 0;
      // The step counts as a move only when the number rose by exactly one and a single move of
      // that side leads from one board to the other.
      if (after.MoveNumber == base.MoveNumber + 1 && FindMoveBetween(from, mover, to, ff, fr, tf, tr, promotion)) {
        m = HistoryMove{static_cast<uint8_t>(ff), static_cast<uint8_t>(fr), static_cast<uint8_t>(tf),
                        static_cast<uint8_t>(tr), promotion};
        AddHistoryMove(h, from, m, mover, to, now);
      } else {
        // Some other change, such as a board edited by the sysop: no move explains it, so the
        // history starts again from the new position.
        h = HistoryFromRecord(after, now);
      }
      if (note.OfferDraw) {
        h.DrawOfferBy = mover;
        // The number after the move, which is the one DrawOfferStands compares while the opponent
        // is thinking.
        h.DrawOfferMove = after.MoveNumber;
      }
    }
    h.CreatedStamp = after.CreatedStamp;
    h.WhitePlayer = after.WhitePlayer;
    // Comes after the offer is entered, so an end reached in the same step clears it and a
    // finished game keeps no open offer.
    if (note.End != GameEnd::None) {
      h.End = note.End;
      h.Result = note.Result;
      h.DrawOfferBy = 0;
      h.DrawOfferMove = 0;
    }
    return true;
  });
}

}  // namespace
