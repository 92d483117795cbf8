// Looking at games without playing them: one of the caller's listed games, or
// every game of the board, twenty to a page. Nothing here writes a data file.
#include "screens/view.h"

#include <cctype>
#include <string>

#include "door/term/input.h"
#include "door/term/output.h"
#include "rules/board.h"
#include "screens/chooser.h"
#include "screens/display.h"
#include "screens/options.h"
#include "screens/timeleft.h"
#include "store/gameclock.h"
#include "store/games.h"
#include "store/players.h"

namespace {

constexpr int PageSize = 20;

char UpperKey() { return static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey()))); }

// The board is always shown from the side of the player to move.
char SideToMove(int16_t moveNumber) { return (moveNumber % 2 != 0) ? 'B' : 'W'; }

// One line of the full listing, piece by piece in its own colours.
void WriteListLine(int i, const GameRecord& record, const ClockReading& clock) {
  Material material = CountMaterial(UnpackBoard(record.Board));
  DoorWrite(0, 4, 0, std::string(1, static_cast<char>('A' + i % PageSize)) + " ");
  DoorWrite(0, 14, 0, PadNumber(i));
  std::string marker = record.FinishedStamp != 0 ? "F" : ":";
  marker += i < 10 ? "   " : (i < 100 ? "  " : " ");
  DoorWrite(0, 15, 0, marker);
  DoorWrite(0, 7, 0, "Move ");
  DoorWrite(0, 14, 0, PadNumber(record.MoveNumber));
  if (record.MoveNumber < 10)
    DoorWrite(0, 12, 0, ".  Score ");
  else
    DoorWrite(0, 13, 0, ". Score ");
  DoorWrite(0, 15, 0, PadNumber(material.BlackPoints));
  DoorWrite(0, 15, 0, ",");
  DoorWrite(0, 15, 0, PadNumber(material.WhitePoints));
  DoorWrite(0, 15, 0, ". ");
  DoorWrite(0, 5, 0, "*");
  DoorWrite(0, 15, 0, GetPlayerName(record.WhitePlayer));
  DoorWrite(0, 7, 0, " vs ");
  DoorWrite(0, 5, 0, "*");
  DoorWrite(0, 15, 0, GetPlayerName(record.BlackPlayer));
  // Under a time limit a game near its end says how long its player has.
  if (clock.Verdict == ClockVerdict::Running && CloseToLimit(clock.MinutesLeft, ChessOptions.DaysPerMove)) {
    DoorWrite(0, 15, 0, ".");
    DoorWriteLn(0, 12, 0, " (" + TimeLeftText(clock.MinutesLeft) + ")");
    return;
  }
  DoorWriteLn(0, 15, 0, ".");
}

// Draws game n as the listing shows it; fullPage tells which page ending to use.
void ShowListedGame(int n, bool fullPage) {
  ChessBoard board;
  int16_t moveNumber = 0;
  ReadGameBoard(board, n, moveNumber);
  GameRecord record = ReadGameRecord(n);
  std::string white = GetPlayerName(record.WhitePlayer);
  std::string black = GetPlayerName(record.BlackPlayer);
  DrawBoard(board, SideToMove(moveNumber), record.MoveNumber, white, black);
  DoorWrite(0, 15, 0, "This game is between ");
  DoorWrite(0, 14, 0, white);
  DoorWrite(0, 7, 0, " and ");
  DoorWrite(0, 14, 0, black);
  DoorWriteLn(0, 15, 0, ".");
  DoorWriteLn(0, 7, 0, "Press any key to continue");
  if (fullPage)
    DoorWriteLn(0, 7, 0, "");
  else
    DoorWriteLn(0, 15, 0, "");
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
}

}  // namespace

void ViewMyGame(GameList& list, int16_t /*playerNumber*/) {
  DoorWriteLn(0, 4, 0, "Possible games to view ");
  auto line = [&](int k, char letter) {
    const GameSummary& game = list[static_cast<size_t>(k)];
    DoorWrite(0, 14, 0, std::string("  ") + letter + " - ");
    DoorWrite(0, 4, 0, GetPlayerName(game.WhitePlayer));
    DoorWrite(0, 15, 0, " vs ");
    DoorWrite(0, 15, 0, GetPlayerName(game.BlackPlayer));
    if (game.Finished)
      DoorWriteLn(0, 7, 0, "  " + game.FinishedMark);
    else if (game.MyMove)
      DoorWriteLn(0, 4, 0, "  (My move)");
    else
      DoorWriteLn(0, 4, 0, "  (His move)");
  };
  if (list.empty()) {
    DoorWriteLn(0, 15, 0, "");
    DoorWriteLn(0, 15, 0, "Sorry there are no game you can view");
  } else {
    auto ask = [](char, bool more) { DoorWrite(0, 15, 0, more ? "Select (space for more) : " : "Select : "); };
    int chosen = ChooseEntry(static_cast<int>(list.size()), line, ask, "\r\x1b");
    if (chosen < 0) return;
    GameSummary& game = list[static_cast<size_t>(chosen)];
    ChessBoard board;
    ReadGameBoard(board, game.GameNumber, game.MoveNumber);
    DrawBoard(board, SideToMove(game.MoveNumber), game.MoveNumber,
              GetPlayerName(game.WhitePlayer), GetPlayerName(game.BlackPlayer));
    DoorWriteLn(0, 15, 0, "Press any key to continue");
  }
  DoorWriteLn(0, 15, 0, "");
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
}

// Records are read by number and the count is taken again for every line, so
// games that other nodes append while the caller reads are listed too.
void ListAllGames() {
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 15, 0, "    Games currently active and scores for them");
  DoorWriteLn(0, 15, 0, "");
  int i = 0;
  while (i < GameCount()) {
    GameRecord record = ReadGameRecord(i);
    // Listing a game is seeing it: one past its time limit ends here.
    const ClockReading clock = SeeGameClock(i, record, ChessOptions.DaysPerMove);
    WriteListLine(i, record, clock);
    ++i;
    if (i % PageSize != 0) continue;
    DoorWrite(0, 7, 0, " Which game do you want to view (space or CR next page) (A-T) ? ");
    char key = UpperKey();
    if (key >= 'A' && key <= 'T') {
      ShowListedGame((i / PageSize - 1) * PageSize + (key - 'A'), true);
      ClearScreen();
    } else {
      DoorWriteLn(0, 15, 0, "");
    }
  }
  if (i % PageSize == 0) return;
  char last = static_cast<char>('A' + (i - 1) % PageSize);
  DoorWrite(0, 15, 0, std::string(" Which game do you want to view (space or CR to quit) (A-") +
                          last + ") ? ");
  char key = UpperKey();
  if (key >= 'A' && key <= last) ShowListedGame((i / PageSize) * PageSize + (key - 'A'), false);
}
