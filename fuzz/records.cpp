// Fuzzes the record-file readers with damaged CGAMES.DAT, CPLAYER.DAT and
// PLAYER.DAT contents, walking them the way the main menu and the list
// screens do, and checks what comes back. A run-time error is the door's
// designed answer to a file it cannot use, so it ends an input quietly.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/private_dir.h"
#include "platform/stop.h"
#include "rules/board.h"
#include "rules/moves.h"
#include "store/games.h"
#include "store/players.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

bool ValidSquare(const SquareCode& s) {
  if (s.Empty()) return true;
  if (s.Length != 3 || (s.Colour() != 'W' && s.Colour() != 'B')) return false;
  const char piece = s.Piece();
  return piece == 'P' || piece == 'R' || piece == 'B' || piece == 'N' || piece == 'K' || piece == 'Q';
}

// Unpacking then packing keeps every byte with a piece code 1-6 and turns the
// rest into empty squares.
void CheckBoard(const PackedBoard& packed, const ChessBoard& board) {
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) Check(ValidSquare(board.At(f, r)));
  const PackedBoard again = PackBoard(board);
  for (size_t i = 0; i < packed.size(); ++i) {
    const int code = packed[i] & 7;
    Check(again[i] == (code >= 1 && code <= 6 ? packed[i] : 0));
  }
  const Material m = CountMaterial(board);
  Check(m.BlackPoints >= 0 && m.WhitePoints >= 0 && m.BlackPoints + m.WhitePoints <= 64 * 10);
}

// The turn screen's end-of-game tests on whatever position a damaged record holds.
void CheckEndTests(const ChessBoard& board) {
  for (char colour : {'W', 'B'}) {
    const bool check = InCheck(board, colour);
    const bool mate = IsCheckmate(board, colour);
    const bool stalemate = IsStalemate(board, colour);
    Check(!mate || check);
    Check(!stalemate || !check);
  }
}

void CheckName(int n, int playerCount, const std::string& name) {
  Check(name.size() <= 80);
  if (n < 0 || n >= playerCount) Check(name == "No One");
  const int score = FindScoreRecord(name);
  Check(score >= -1 && score < playerCount);  // PLAYER.DAT holds the same bytes
  if (score >= 0) (void)ReadScore(score);
}

void Walk(size_t gameBytes, size_t playerBytes) {
  EnsureGameFile();
  EnsurePlayerFile();
  const int count = GameCount();
  const int players = PlayerCount();
  Check(count == int(gameBytes / GameRecordSize));
  Check(players == int(playerBytes / PlayerRecordSize));
  const std::vector<GameRecord> all = ReadAllGames();
  Check(all.size() == size_t(count));
  Check(ReadAllPlayers().size() == size_t(players));
  for (int n = 0; n < count; ++n) {
    const GameRecord record = ReadGameRecord(n);
    Check(record.MessageLine1.size() <= 80 && record.MessageLine2.size() <= 80);
    Check(record.Board == all[n].Board && record.MoveNumber == all[n].MoveNumber);
    ChessBoard board;
    int16_t moveNumber = 0;
    ReadGameBoard(board, n, moveNumber);
    Check(moveNumber == record.MoveNumber);
    Check(board == UnpackBoard(record.Board));
    CheckBoard(record.Board, board);
    CheckEndTests(board);
    CheckName(record.WhitePlayer, players, GetPlayerName(record.WhitePlayer));
    CheckName(record.BlackPlayer, players, GetPlayerName(record.BlackPlayer));
  }
  // Reading past the last record is run-time error 100, never a record.
  try {
    (void)ReadGameRecord(count);
    Check(false);
  } catch (const DoorStop& stop) {
    Check(stop.RunTimeError && stop.Code == 100);
  }
  // A first visit appends the caller, whom the name lookups then find.
  const int me = FindOrAddPlayer("Fuzz Caller");
  Check(me >= 0 && me <= players);
  Check(GetPlayerName(me) == "Fuzz Caller");
}

}  // namespace

// The first byte says where the game file ends and the player files begin.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InPrivateDirectory here("zc-fuzz-records");
  const uint8_t* rest = size > 0 ? data + 1 : data;
  const size_t restSize = size > 0 ? size - 1 : 0;
  const size_t split = size > 0 ? restSize * data[0] / 255 : 0;
  WriteWholeFile("CGAMES.DAT", rest, split);
  WriteWholeFile("CPLAYER.DAT", rest + split, restSize - split);
  WriteWholeFile("PLAYER.DAT", rest + split, restSize - split);
  try {
    Walk(split, restSize - split);
  } catch (const DoorStop& stop) {
    Check(stop.RunTimeError);
  }
  return 0;
}
