/*
 * Keeps a fixed-size record of prepared answers for each colour of a game and plays them once the
 * opponent's move is stored. SavePlan checks the lines on the game's own board and writes them.
 * StoreTurnFollowingPlan and FollowPlanAfterMove hand the positions before and after a move to
 * FollowPlan, which plays the matching answer and cuts the lines down to what follows it. Answers
 * already played stay in the record until TakePlayedReplies fetches them. Lines are used only
 * while the move number and board saved with them match the game.
 */
#include "store/plans.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/crc32.h"
#include "platform/files.h"
#include "platform/step.h"
#include "rules/draws.h"
#include "rules/moves.h"
#include "rules/san.h"
#include "store/gameend.h"
#include "store/record_bytes.h"

namespace {

const char* const PlanFileName = "CPLANS.DAT";
constexpr char Magic[4] = {'Z', 'C', 'P', '1'};
constexpr size_t MessageCapacity = 80;

// Byte offsets within one record. The board takes bytes 16 to 79, and each message has one byte
// more than its capacity, so the second starts at 80 + 81 = 161. Bytes 556 to 635 are unused and
// written as zero.
constexpr size_t OffMagic = 0;
constexpr size_t OffCreated = 4;
constexpr size_t OffWhite = 8;
constexpr size_t OffPlanner = 10;
constexpr size_t OffColour = 12;
constexpr size_t OffLineCount = 13;
constexpr size_t OffMoveNumber = 14;
constexpr size_t OffBoard = 16;
constexpr size_t OffMessage1 = 80;
constexpr size_t OffMessage2 = 161;
constexpr size_t OffLineLengths = 242;
constexpr size_t OffLineMoves = 250;
constexpr size_t OffPlayedCount = 506;
constexpr size_t OffPlayed = 508;
constexpr size_t PlayedSize = 6;
constexpr size_t OffChecksum = 636;
// These tie the offsets to the limits, so changing a limit without moving the fields stops the
// build. With 8 lines of 16 plies at 2 bytes each, the moves fill 256 bytes: 250 + 256 = 506.
static_assert(OffMessage2 == OffMessage1 + 1 + MessageCapacity);
static_assert(OffLineLengths == OffMessage2 + 1 + MessageCapacity);
static_assert(OffLineMoves == OffLineLengths + PlanMaxLines);
static_assert(OffPlayedCount == OffLineMoves + 2 * PlanMaxLines * PlanMaxPlies);
static_assert(OffPlayed + PlayedSize * PlanMaxPlayed == 556);
static_assert(OffChecksum + 4 == PlanRecordSize);

using RawPlan = uint8_t[PlanRecordSize];

// Move numbers count plies from 0, so even ones are White's turn and odd ones Black's.
char SideToMove(int moveNumber) { return moveNumber % 2 != 0 ? 'B' : 'W'; }
char Other(char colour) { return colour == 'W' ? 'B' : 'W'; }

// Low byte first whatever the machine's own order: 0x1234 is stored as 34 12.
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Covers the bytes before the checksum field itself, the unused gap included.
uint32_t Checksum(const uint8_t* raw) { return Crc32(raw, OffChecksum); }

// The record of colour's plan in game n.
int RecordOf(int n, char colour) { return 2 * n + (colour == 'B' ? 1 : 0); }

// The plan of colour in game n, inside a step or not: none when the file or
// the record is missing.
GamePlan ReadPlanRecord(int game, char colour) {
  GamePlan plan;
  // A negative game would give a negative record number.
  if (game < 0) return plan;
  const int n = RecordOf(game, colour);
  TryWithRecordFile(PlanFileName, PlanRecordSize, RecordOpen::ReadOnly, [&](RecordFile& file) {
    if (n >= RecordCount(file)) return;
    LockRecords(file, LockKind::Shared, n, 1);
    RawPlan raw;
    ReadRecords(file, n, 1, raw);
    plan = DecodePlan(raw);
  });
  return plan;
}

// Writes the plan of plan.PlannerColour in game n inside the step (a plan
// with neither lines nor replies to show is written as an empty record); the
// file is made when missing.
void WritePlanRecord(int game, char colour, const GamePlan& plan) {
  const int n = RecordOf(game, colour);
  RunStep([&] {
    NoteStep("the planned replies in game " + std::to_string(game));
    WithRecordFile(PlanFileName, PlanRecordSize, RecordOpen::CreateIfMissing, [&](RecordFile& file) {
      // The lock also takes in the records that extending the file will add. With 3 records in the
      // file and n = 7, records 3 to 7 are locked; when n already exists, just that one.
      const int first = std::min(n, RecordCount(file));
      LockRecords(file, LockKind::Exclusive, first, n - first + 1);
      RawPlan raw;
      // A zeroed record fails the magic test in DecodePlan and so reads as no plan.
      if (plan.Lines.empty() && plan.Played.empty()) std::memset(raw, 0, sizeof raw);
      else EncodePlan(plan, raw);
      ExtendRecords(file, n);
      WriteRecord(file, n, raw);
    });
  });
}

// The same game as the one the record holds (its start and its white player).
bool SameGame(const GamePlan& plan, const GameRecord& record) {
  // The game number alone is not enough: a plan left under this number by another game has a
  // different start stamp or White player.
  return plan.Present && plan.CreatedStamp == record.CreatedStamp && plan.WhitePlayer == record.WhitePlayer;
}

// The player of colour in the record.
int16_t PlayerOf(const GameRecord& record, char colour) {
  return colour == 'W' ? record.WhitePlayer : record.BlackPlayer;
}

// The colour planner plays in game record, 0 when he plays none.
char ColourIn(const GameRecord& record, int16_t planner) {
  // A negative number marks an empty seat in the record, so without this test a negative planner
  // could match a seat nobody holds.
  if (planner < 0) return 0;
  return record.WhitePlayer == planner ? 'W' : record.BlackPlayer == planner ? 'B' : 0;
}

// The game stands at moveNumber and board with colour's opponent, and not
// planner, to move, between two players, running.
bool WaitsFor(const GameRecord& record, int16_t planner, char colour, int16_t moveNumber, const PackedBoard& board) {
  if (record.FinishedStamp != 0 || record.WhitePlayer < 0 || record.BlackPlayer < 0) return false;
  if (moveNumber != record.MoveNumber || board != record.Board) return false;
  return SideToMove(record.MoveNumber) == Other(colour) && PlayerOf(record, colour) == planner;
}

// Game n's record under its lock, within the caller's step; work sees it.
void WithGameRecord(int n, const std::function<void(const GameRecord&)>& work) {
  // Used for the lock and not for a change: work gets the record as const, and the callback
  // returns false.
  PatchGameRecord(n, [&](GameRecord& record) {
    work(record);
    return false;
  });
}

// A move of the side to move on board, made on it; false when the rules
// refuse it, or when a promotion is named for a move that is none.
bool MakeMove(ChessBoard& board, char side, const HistoryMove& m) {
  if (board.At(m.FromFile, m.FromRank).Colour() != side) return false;
  const bool promotes = IsPromotionMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank);
  if (!promotes && m.Promotion != 0) return false;
  // A promotion that names no piece becomes a queen.
  return ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, m.Promotion ? m.Promotion : 'Q');
}

// Covers the ends that the board alone shows. Draws by repetition or move count need the game's
// history, which a line being checked does not have.
bool EndsOnBoard(const ChessBoard& board, char toMove) {
  return IsCheckmate(board, toMove) || IsStalemate(board, toMove) || IsDeadPosition(board);
}

// Lines that begin with move, and the first answer among them.
std::vector<const PlanLine*> LinesAnswering(const GamePlan& plan, const HistoryMove& move) {
  // The pointers lead into plan.Lines, so the plan must outlive them and must not be changed
  // meanwhile. The size test makes sure that an answer stands at index 1.
  std::vector<const PlanLine*> out;
  for (const PlanLine& line : plan.Lines)
    if (line.size() >= 2 && line[0] == move) out.push_back(&line);
  return out;
}

HistoryMove MoveFrom(int ff, int fr, int tf, int tr, char promotion) {
  return HistoryMove{static_cast<uint8_t>(ff), static_cast<uint8_t>(fr), static_cast<uint8_t>(tf),
                     static_cast<uint8_t>(tr), promotion};
}

// Inside the step that stored game n's move from before to after: plays the
// planned answer, keeps what goes on after it, or drops the lines.
void FollowPlan(int n, const GameRecord& before, const GameRecord& after, bool offerDraw, PlannedReply& reply) {
  // The side that has just moved; the plan to look for is its opponent's.
  const char mover = SideToMove(before.MoveNumber);
  const GamePlan plan = ReadPlanRecord(n, Other(mover));
  // A record that holds just played replies is left as it is, for the planner to fetch.
  if (!plan.Present || plan.Lines.empty()) return;
  GamePlan next = plan;
  // next starts without lines, so writing it before any are put back drops the plan but keeps the
  // replies the planner has not yet seen.
  next.Lines.clear();
  if (!SameGame(plan, after)) next.Played.clear();
  const ChessBoard from = UnpackBoard(before.Board), to = UnpackBoard(after.Board);
  int ff = 0, fr = 0, tf = 0, tr = 0;
  char promotion = 0;
  const bool found = FindMoveBetween(from, mover, to, ff, fr, tf, tr, promotion);
  const HistoryMove move = MoveFrom(ff, fr, tf, tr, promotion);
  std::vector<const PlanLine*> answering;
  // A move that comes with a draw offer is never answered from the plan; the lines are dropped and
  // the planner decides for himself. The plan must have been waiting at the position before the
  // move, since its lines begin with that move.
  if (found && !offerDraw && PlanWaitsAt(plan, before)) answering = LinesAnswering(plan, move);
  ChessBoard answered = to;
  // The answer is tried on a copy of the board. With no matching line, or an answer the rules
  // refuse, the record is written without lines.
  if (answering.empty() || !MakeMove(answered, plan.PlannerColour, (*answering[0])[1])) {
    WritePlanRecord(n, plan.PlannerColour, next);
    return;
  }
  // The first match will do, since PlanProblem refuses lines that give different answers to the
  // same move.
  const HistoryMove answer = (*answering[0])[1];
  const int32_t now = GameTimeStamp();
  // This history must already hold the opponent's move, because EndAfterMove adds just the planned
  // answer to it before counting.
  const GameHistory history = UsableHistory(ReadHistory(n), after, now);
  std::optional<TurnEnd> end = EndAfterMove(to, answered, plan.PlannerColour, history);
  const int16_t moveNumber = static_cast<int16_t>(after.MoveNumber + 1);
  // Applies only when the answer brings no other end, so a mate on the last possible move still
  // counts as a win.
  if (!end && moveNumber >= MaxMoveNumber) end = TurnEnd{GameOutcome::Draw, GameEnd::MoveLimit};
  reply.Played = true;
  reply.Move = move;
  reply.Reply = answer;
  reply.MoveNumber = moveNumber;
  reply.End = end;
  reply.MessageLine1 = plan.MessageLine1;
  reply.MessageLine2 = plan.MessageLine2;
  if (end) {
    // The end's own step drops the plan with the game.
    const HistoryNote note = EndNote(*end);
    // EndGame takes no message text, so the planner's messages are stored separately after it,
    // under the number the answer led to.
    EndGame(n, after.MoveNumber, end->Outcome, &answered, [&](int g, const GameRecord& b, const GameRecord& a) {
      KeepHistoryOrFail(g, b, a, note, now);
    });
    StoreMessages(n, moveNumber, plan.MessageLine1, plan.MessageLine2);
    return;
  }
  StoreTurn(n, after.MoveNumber, answered, moveNumber, plan.MessageLine1, plan.MessageLine2,
            [&](int g, const GameRecord& b, const GameRecord& a) { KeepHistoryOrFail(g, b, a, HistoryNote{}, now); });
  // Keeps the lines that gave this same answer and go on after it, without their first two plies.
  // A line of 4 plies leaves 2; a line of 2 is used up.
  for (const PlanLine* line : answering)
    if ((*line)[1] == answer && line->size() > 2) next.Lines.emplace_back(line->begin() + 2, line->end());
  // The rest of the plan now waits at the position after the answer, where the opponent is to move
  // again. PlanWaitsAt compares exactly these two fields with the game next time.
  next.MoveNumber = moveNumber;
  next.Board = PackBoard(answered);
  // The number is that of the opponent's move, not of the answer. Beyond PlanMaxPlayed entries the
  // oldest is dropped.
  next.Played.push_back(PlayedReply{before.MoveNumber, move, answer});
  if (next.Played.size() > static_cast<size_t>(PlanMaxPlayed)) next.Played.erase(next.Played.begin());
  WritePlanRecord(n, plan.PlannerColour, next);
}

}  // namespace

void EncodePlan(const GamePlan& plan, uint8_t* out) {
  // Zeroing first gives unused slots and gaps fixed bytes, so the checksum does not depend on what
  // the buffer held before.
  std::memset(out, 0, PlanRecordSize);
  std::memcpy(out + OffMagic, Magic, sizeof Magic);
  PutInt32(out + OffCreated, plan.CreatedStamp);
  PutInt16(out + OffWhite, plan.WhitePlayer);
  PutInt16(out + OffPlanner, plan.Planner);
  out[OffColour] = static_cast<uint8_t>(plan.PlannerColour);
  const size_t lines = std::min(plan.Lines.size(), static_cast<size_t>(PlanMaxLines));
  out[OffLineCount] = static_cast<uint8_t>(lines);
  PutInt16(out + OffMoveNumber, plan.MoveNumber);
  std::memcpy(out + OffBoard, plan.Board.data(), plan.Board.size());
  PutText(out + OffMessage1, MessageCapacity, plan.MessageLine1);
  PutText(out + OffMessage2, MessageCapacity, plan.MessageLine2);
  for (size_t i = 0; i < lines; ++i) {
    // Cut to the limit, then rounded down to whole pairs of move and answer, since DecodePlan
    // refuses an odd length: 5 plies become 4.
    const size_t plies = std::min(plan.Lines[i].size(), static_cast<size_t>(PlanMaxPlies)) & ~size_t{1};
    out[OffLineLengths + i] = static_cast<uint8_t>(plies);
    for (size_t k = 0; k < plies; ++k)
      PutU16(out + OffLineMoves + 2 * (i * PlanMaxPlies + k), EncodeHistoryMove(plan.Lines[i][k]));
  }
  const size_t played = std::min(plan.Played.size(), static_cast<size_t>(PlanMaxPlayed));
  // With 10 replies and room for 8, skip is 2 and the first two are left out.
  const size_t skip = plan.Played.size() - played;  // the newest are kept
  out[OffPlayedCount] = static_cast<uint8_t>(played);
  for (size_t i = 0; i < played; ++i) {
    uint8_t* p = out + OffPlayed + PlayedSize * i;
    const PlayedReply& r = plan.Played[skip + i];
    PutInt16(p, r.MoveNumber);
    PutU16(p + 2, EncodeHistoryMove(r.Move));
    PutU16(p + 4, EncodeHistoryMove(r.Reply));
  }
  // Must come last, as it sums the bytes written above.
  PutInt32(out + OffChecksum, static_cast<int32_t>(Checksum(out)));
}

// Returns a plan that is not Present for a blank, damaged or out-of-range record, so callers need
// test just that one flag.
GamePlan DecodePlan(const uint8_t* in) {
  GamePlan plan;
  if (std::memcmp(in + OffMagic, Magic, sizeof Magic) != 0) return plan;
  if (static_cast<uint32_t>(GetInt32(in + OffChecksum)) != Checksum(in)) return plan;
  const char colour = static_cast<char>(in[OffColour]);
  const int lines = in[OffLineCount], played = in[OffPlayedCount];
  // The counts drive the loops below, so they are held to the limits before any offset is worked
  // out from them.
  if ((colour != 'W' && colour != 'B') || lines > PlanMaxLines || played > PlanMaxPlayed) return plan;
  plan.CreatedStamp = GetInt32(in + OffCreated);
  plan.WhitePlayer = GetInt16(in + OffWhite);
  plan.Planner = GetInt16(in + OffPlanner);
  plan.PlannerColour = colour;
  plan.MoveNumber = GetInt16(in + OffMoveNumber);
  std::memcpy(plan.Board.data(), in + OffBoard, plan.Board.size());
  plan.MessageLine1 = GetText(in + OffMessage1, MessageCapacity);
  plan.MessageLine2 = GetText(in + OffMessage2, MessageCapacity);
  for (int i = 0; i < lines; ++i) {
    const int plies = in[OffLineLengths + i];
    // A fresh plan is returned here, not the half-filled one. One bad line rejects the whole
    // record.
    if (plies < 2 || plies > PlanMaxPlies || plies % 2 != 0) return GamePlan{};
    PlanLine line(static_cast<size_t>(plies));
    for (int k = 0; k < plies; ++k)
      if (!DecodeHistoryMove(GetU16(in + OffLineMoves + 2 * (static_cast<size_t>(i) * PlanMaxPlies + k)),
                             line[static_cast<size_t>(k)]))
        return GamePlan{};
    plan.Lines.push_back(std::move(line));
  }
  for (int i = 0; i < played; ++i) {
    const uint8_t* p = in + OffPlayed + PlayedSize * static_cast<size_t>(i);
    PlayedReply r;
    r.MoveNumber = GetInt16(p);
    if (!DecodeHistoryMove(GetU16(p + 2), r.Move) || !DecodeHistoryMove(GetU16(p + 4), r.Reply)) return GamePlan{};
    plan.Played.push_back(r);
  }
  // Set only once every field, line and reply has been read.
  plan.Present = true;
  return plan;
}

GamePlan ReadPlan(int n, char colour) { return ReadPlanRecord(n, colour); }

bool PlanWaitsAt(const GamePlan& plan, const GameRecord& record) {
  return SameGame(plan, record) && !plan.Lines.empty() &&
         WaitsFor(record, plan.Planner, plan.PlannerColour, plan.MoveNumber, plan.Board);
}

// Returns the first problem in words, or an empty string when the lines can be saved. Each line is
// played through on its own copy of the board, beginning with the opponent's move. Then the lines
// are compared in pairs, move by move for as long as the opponent's moves agree: e4 e5 beside e4
// c5 is refused. The lines can be changed, as a promotion that names no piece gets one.
std::string PlanProblem(const ChessBoard& board, char colour, std::vector<PlanLine>& lines) {
  if (lines.empty()) return "no line";
  if (lines.size() > static_cast<size_t>(PlanMaxLines))
    return "at most " + std::to_string(PlanMaxLines) + " lines";
  for (PlanLine& line : lines) {
    if (line.size() < 2 || line.size() % 2 != 0) return "a line needs his move and your answer";
    if (line.size() > static_cast<size_t>(PlanMaxPlies))
      return "at most " + std::to_string(PlanMaxPlies / 2) + " moves each in a line";
    ChessBoard at = board;
    char side = Other(colour);
    for (size_t k = 0; k < line.size(); ++k) {
      HistoryMove& m = line[k];
      // Not tested at k = 0, where the line has not moved yet; from then on each ply needs a
      // position in which play can continue.
      if (k > 0 && EndsOnBoard(at, side)) return "a line goes on after the game has ended";
      // The queen is written into the caller's line, so what is saved names the piece.
      if (m.Promotion == 0 && IsPromotionMove(at, m.FromFile, m.FromRank, m.ToFile, m.ToRank)) m.Promotion = 'Q';
      if (!MakeMove(at, side, m))
        return std::string(k % 2 == 0 ? "his move " : "your answer ") + SquareName(m.FromFile, m.FromRank) +
               SquareName(m.ToFile, m.ToRank) + " is not legal there";
      side = Other(side);
    }
  }
  // Lines that agree up to one of his moves must agree on the answer to it.
  for (const PlanLine& a : lines)
    for (const PlanLine& b : lines)
      for (size_t k = 0; k + 1 < a.size() && k + 1 < b.size() && a[k] == b[k]; k += 2)
        if (!(a[k + 1] == b[k + 1])) return "two answers to the same move";
  return "";
}

// The planner's view of his plan, read without a step. Lines that no longer wait at the game's
// position are cleared in the returned copy and stay in the file; played replies are still
// returned. With neither left the result is an empty plan.
GamePlan PlanOf(int n, int16_t planner) {
  const GameRecord record = ReadGameRecord(n);
  const char colour = ColourIn(record, planner);
  if (colour == 0) return GamePlan{};
  GamePlan plan = ReadPlanRecord(n, colour);
  if (!plan.Present || plan.Planner != planner || !SameGame(plan, record)) return GamePlan{};
  if (!PlanWaitsAt(plan, record)) plan.Lines.clear();
  if (plan.Lines.empty() && plan.Played.empty()) return GamePlan{};
  return plan;
}

PlanSave SavePlan(int n, int16_t planner, int16_t moveNumber, std::vector<PlanLine> lines,
                  const std::string& message1, const std::string& message2) {
  // Stands unless the callback gets past the test of the game's position, so an early return there
  // reports GameMovedOn.
  PlanSave result = PlanSave::GameMovedOn;
  RunStep([&] {
    WithGameRecord(n, [&](const GameRecord& record) {
      const char colour = ColourIn(record, planner);
      // The record's own board is passed, so that comparison always holds; the caller's moveNumber
      // is what shows whether the game has moved since he made the plan.
      if (colour == 0 || !WaitsFor(record, planner, colour, moveNumber, record.Board)) return;
      GamePlan plan;
      plan.Present = true;
      plan.CreatedStamp = record.CreatedStamp;
      plan.WhitePlayer = record.WhitePlayer;
      plan.Planner = planner;
      plan.PlannerColour = colour;
      plan.MoveNumber = moveNumber;
      plan.Board = record.Board;
      // The lines are checked against the board read under the lock, and before they are copied
      // into the plan, because the check may fill in promotions.
      if (!PlanProblem(UnpackBoard(record.Board), colour, lines).empty()) {
        result = PlanSave::NotValid;
        return;
      }
      plan.Lines = lines;
      plan.MessageLine1 = message1;
      plan.MessageLine2 = message2;
      // New lines replace the old ones, but replies already played in this game for the same
      // planner are carried over, or he would never be told of them.
      const GamePlan old = ReadPlanRecord(n, colour);
      if (SameGame(old, record) && old.Planner == planner) plan.Played = old.Played;
      WritePlanRecord(n, colour, plan);
      result = PlanSave::Saved;
    });
  });
  return result;
}

namespace {

// Changes planner's own plan in game n in one step, under the game's lock:
// change returns whether to write it back.
template <typename Change>
void ChangeOwnPlan(int n, int16_t planner, Change change) {
  RunStep([&] {
    WithGameRecord(n, [&](const GameRecord& record) {
      const char colour = ColourIn(record, planner);
      if (colour == 0) return;
      GamePlan plan = ReadPlanRecord(n, colour);
      // change runs last, and only on a plan that is present and belongs to planner, so its side
      // effects on the caller's variables do not happen otherwise.
      if (!plan.Present || plan.Planner != planner || !change(plan)) return;
      WritePlanRecord(n, colour, plan);
    });
  });
}

}  // namespace

bool CancelPlan(int n, int16_t planner) {
  bool cancelled = false;
  ChangeOwnPlan(n, planner, [&](GamePlan& plan) {
    // Noted before clearing, since it also decides whether to write: a plan without lines is left
    // alone and false is returned. Played replies survive the cancelling.
    cancelled = !plan.Lines.empty();
    plan.Lines.clear();
    return cancelled;
  });
  return cancelled;
}

std::vector<PlayedReply> TakePlayedReplies(int n, int16_t planner) {
  std::vector<PlayedReply> played;
  // Most games have no plan: no step at all for them.
  if (!ReadPlanRecord(n, 'W').Present && !ReadPlanRecord(n, 'B').Present) return played;
  ChangeOwnPlan(n, planner, [&](GamePlan& plan) {
    // The swap empties the stored list and hands it to the caller in one go, so each reply is
    // reported once. Lines still waiting are written back unchanged.
    played.swap(plan.Played);
    return !played.empty();
  });
  return played;
}

void DropPlan(int n) {
  if (n < 0) return;
  RunStep([&] {
    TryWithRecordFile(PlanFileName, PlanRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
      for (const char colour : {'W', 'B'}) {
        const int r = RecordOf(n, colour);
        // White's record comes first, so when it lies past the end of the file Black's does too,
        // and the loop can stop. For game 5 these are records 10 and 11.
        if (r >= RecordCount(file)) return;
        LockRecords(file, LockKind::Exclusive, r, 1);
        RawPlan raw;
        ReadRecords(file, r, 1, raw);
        // A record already blank needs no write.
        if (std::memcmp(raw + OffMagic, Magic, sizeof Magic) != 0) continue;
        std::memset(raw, 0, sizeof raw);
        WriteRecord(file, r, raw);
      }
    });
  });
}

void FollowPlanAfterMove(int n, const GameRecord& before, const GameRecord& after, bool offerDraw,
                         PlannedReply& reply) {
  // Cleared first, so nothing from an earlier call remains when no answer is played.
  reply = PlannedReply{};
  RunStep([&] { FollowPlan(n, before, after, offerDraw, reply); });
}

bool StoreTurnFollowingPlan(int n, int16_t expectedMoveNumber, const ChessBoard& board, int16_t moveNumber,
                            const HistoryNote& note, PlannedReply& reply) {
  reply = PlannedReply{};
  bool stored = false;
  // The move and the planned answer to it share one step.
  RunStep([&] {
    GameRecord before, after;
    const int32_t now = GameTimeStamp();
    stored = StoreTurn(n, expectedMoveNumber, board, moveNumber, "", "",
                       [&](int g, const GameRecord& b, const GameRecord& a) {
                         KeepHistoryOrFail(g, b, a, note, now);
                         // The records are taken from inside the store, so FollowPlan gets the
                         // very pair this move was stored with and need not read the game again.
                         before = b;
                         after = a;
                       });
    // A move that was not stored leaves the opponent's plan untouched.
    if (stored) FollowPlan(n, before, after, note.OfferDraw, reply);
  });
  return stored;
}
