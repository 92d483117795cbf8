// Fuzzes the CPLANS.DAT reader with damaged records, sealed so that the
// checks behind the checksum are reached too: whatever reads as a plan writes
// back to the same plan, its lines are judged by the rules without harm, and
// a game standing where the plan waits takes the opponent's first legal move
// with whatever answer the plan gives, the files agreeing afterwards.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/private_dir.h"
#include "platform/crc32.h"
#include "platform/stop.h"
#include "rules/moves.h"
#include "rules/perft.h"
#include "store/games.h"
#include "store/history.h"
#include "store/plans.h"
#include "store/players.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

void CheckPlan(const GamePlan& p) {
  if (!p.Present) return;
  Check(p.PlannerColour == 'W' || p.PlannerColour == 'B');
  Check(p.Lines.size() <= static_cast<size_t>(PlanMaxLines) && p.Played.size() <= static_cast<size_t>(PlanMaxPlayed));
  for (const PlanLine& line : p.Lines) Check(line.size() >= 2 && line.size() <= PlanMaxPlies && line.size() % 2 == 0);
  Check(p.MessageLine1.size() <= 80 && p.MessageLine2.size() <= 80);
  std::vector<uint8_t> again(PlanRecordSize);
  EncodePlan(p, again.data());
  const GamePlan back = DecodePlan(again.data());
  Check(back.Present && back.Lines == p.Lines && back.Played == p.Played && back.Board == p.Board);
  Check(back.MessageLine1 == p.MessageLine1 && back.MoveNumber == p.MoveNumber && back.Planner == p.Planner);
}

// The game the plan waits at, as record 0 of CGAMES.DAT, with the planner
// and a player 1 - planner on the other side.
GameRecord GameFor(const GamePlan& p) {
  GameRecord g;
  g.Board = p.Board;
  g.MoveNumber = p.MoveNumber;
  g.CreatedStamp = p.CreatedStamp;
  g.WhitePlayer = p.WhitePlayer;
  const int16_t other = p.Planner == 0 ? 1 : 0;
  if (p.PlannerColour == 'W') g.WhitePlayer = p.Planner, g.BlackPlayer = other;
  else g.BlackPlayer = p.Planner;
  return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InPrivateDirectory here("zc-fuzz-plans");
  std::vector<uint8_t> record(PlanRecordSize, 0);
  std::memcpy(record.data(), data, size < PlanRecordSize ? size : PlanRecordSize);
  const uint32_t crc = Crc32(record.data(), PlanRecordSize - 4);
  for (int i = 0; i < 4; ++i) record[PlanRecordSize - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  GamePlan sealed = DecodePlan(record.data());
  CheckPlan(sealed);
  try {
    if (sealed.Present) {
      std::vector<PlanLine> lines = sealed.Lines;
      (void)PlanProblem(UnpackBoard(sealed.Board), sealed.PlannerColour, lines);
      // The plan in its file, beside the game it waits at, and the opponent's move.
      GameRecord game = GameFor(sealed);
      if (game.WhitePlayer == game.BlackPlayer || game.WhitePlayer < 0 || game.BlackPlayer < 0) return 0;
      std::vector<uint8_t> raw(GameRecordSize);
      EncodeGameRecord(game, raw.data());
      WriteWholeFile("CGAMES.DAT", raw.data(), raw.size());
      std::vector<uint8_t> plans(2 * PlanRecordSize, 0);
      std::memcpy(plans.data() + (sealed.PlannerColour == 'B' ? PlanRecordSize : 0), record.data(), PlanRecordSize);
      WriteWholeFile("CPLANS.DAT", plans.data(), plans.size());
      std::remove("CHISTORY.DAT");
      std::remove("CJOURNAL.DAT");
      std::remove("GAMES.PGN");
      const char opponent = sealed.PlannerColour == 'W' ? 'B' : 'W';
      ChessBoard board = UnpackBoard(game.Board);
      const std::vector<PerftMove> moves = LegalMoves(board, opponent);
      if (moves.empty() || game.MoveNumber < 0 || game.MoveNumber >= MaxMoveNumber - 2) return 0;
      const PerftMove& m = moves[size % moves.size()];
      if (!ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, 'Q')) abort();
      PlannedReply reply;
      if (StoreTurnFollowingPlan(0, game.MoveNumber, board, static_cast<int16_t>(game.MoveNumber + 1), HistoryNote{},
                                 reply)) {
        const GameRecord now = ReadGameRecord(0);
        Check(now.MoveNumber == game.MoveNumber + (reply.Played ? 2 : 1));
        Check(HistoryMatches(ReadHistory(0), now));
        CheckPlan(ReadPlan(0, sealed.PlannerColour));
      }
    }
    // The whole input as the file, read the way the screens read it.
    WriteWholeFile("CPLANS.DAT", data, size);
    for (int n = -1; n <= static_cast<int>(size / PlanRecordSize) + 1; ++n) {
      CheckPlan(ReadPlan(n, 'W'));
      CheckPlan(ReadPlan(n, 'B'));
    }
  } catch (const DoorStop&) {
  }
  return 0;
}
