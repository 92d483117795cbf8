// Fuzzes the CHISTORY.DAT reader with damaged files, sealed so that the
// checks behind the checksum are reached too, and checks that whatever reads
// as a history writes back to the same history and can be written as PGN.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "fuzz/private_dir.h"
#include "platform/stop.h"
#include "store/games.h"
#include "store/history.h"
#include "store/pgn.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

void CheckHistory(const GameHistory& h) {
  if (!h.Present) return;
  Check(h.Moves.size() <= static_cast<size_t>(HistoryMaxMoves));
  Check(!h.PositionKeys.empty() && h.PositionKeys.size() <= static_cast<size_t>(HistoryMaxPositions));
  Check(h.HalfmoveClock >= 0);
  for (const HistoryMove& m : h.Moves) {
    Check(m.FromFile >= 1 && m.FromFile <= 8 && m.FromRank >= 1 && m.FromRank <= 8);
    Check(m.ToFile >= 1 && m.ToFile <= 8 && m.ToRank >= 1 && m.ToRank <= 8);
    Check(m.Promotion == 0 || m.Promotion == 'Q' || m.Promotion == 'R' || m.Promotion == 'B' || m.Promotion == 'N');
  }
  std::vector<uint8_t> again(HistoryRecordSize);
  EncodeHistory(h, again.data());
  const GameHistory back = DecodeHistory(again.data());
  Check(back.Present && back.Moves == h.Moves && back.PositionKeys == h.PositionKeys);
  Check(back.StartBoard == h.StartBoard && back.CurrentBoard == h.CurrentBoard);
  Check(back.End == h.End && back.DrawOfferBy == h.DrawOfferBy && back.LastMoveStamp == h.LastMoveStamp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InPrivateDirectory here("zc-fuzz-history");
  // One record sealed as it stands: every field check past the checksum.
  std::vector<uint8_t> record(HistoryRecordSize, 0);
  std::memcpy(record.data(), data, size < HistoryRecordSize ? size : HistoryRecordSize);
  SealHistoryRecord(record.data());
  const GameHistory sealed = DecodeHistory(record.data());
  CheckHistory(sealed);
  if (sealed.Present) {
    // The record that history claims to follow: PGN replays whatever moves it holds.
    GameRecord game;
    game.Board = sealed.CurrentBoard;
    game.MoveNumber = static_cast<int16_t>(sealed.StartMoveNumber + static_cast<int>(sealed.Moves.size()));
    game.CreatedStamp = sealed.CreatedStamp;
    game.WhitePlayer = sealed.WhitePlayer;
    game.FinishedStamp = sealed.End == GameEnd::None ? 0 : 1;
    const std::string pgn = GamePgn(game, sealed, {"Event", "", "", ""});
    Check(pgn.rfind("[Event \"Event\"]\n", 0) == 0 && pgn.size() >= 2 && pgn.substr(pgn.size() - 2) == "\n\n");
  }

  // The whole input as the file, unsealed, read the way the menu reads it.
  FILE* f = std::fopen("CHISTORY.DAT", "wb");
  Check(f != nullptr);
  Check(size == 0 || std::fwrite(data, 1, size, f) == size);
  Check(std::fclose(f) == 0);
  try {
    const int count = static_cast<int>(size / HistoryRecordSize);
    std::vector<int> numbers;
    for (int n = -1; n <= count + 1; ++n) numbers.push_back(n);
    for (const GameHistory& h : ReadHistories(numbers)) CheckHistory(h);
    CheckHistory(ReadHistory(0));
  } catch (const DoorStop&) {
  }
  return 0;
}
