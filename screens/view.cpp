// Looking at games without playing them: one of the caller's listed games, or
// every game of the board, twenty to a page. Nothing here writes a data file.
#include "screens/view.h"

#include <cctype>
#include <string>

#include "door/bbs/session.h"
#include "door/term/input.h"
#include "door/term/output.h"
#include "platform/cp437.h"
#include "rules/board.h"
#include "screens/chooser.h"
#include "screens/display.h"
#include "screens/options.h"
#include "screens/timeleft.h"
#include "store/gameclock.h"
#include "store/games.h"
#include "store/players.h"
#include "store/scan.h"

namespace {

constexpr int PageSize = 20;
constexpr char kEscape = 27;

char UpperKey() { return static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey()))); }

// The board is always shown from the side of the player to move.
char SideToMove(int16_t moveNumber) { return (moveNumber % 2 != 0) ? 'B' : 'W'; }

// One line of the full listing, piece by piece in its own colours.
void WriteListLine(int i, const GameRecord& record, const PlayerNames& names, const ClockReading& clock) {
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
  DoorWrite(0, 15, 0, NameOf(names, record.WhitePlayer));
  DoorWrite(0, 7, 0, " vs ");
  DoorWrite(0, 5, 0, "*");
  DoorWrite(0, 15, 0, NameOf(names, record.BlackPlayer));
  // Under a time limit a game near its end says how long its player has.
  if (clock.Verdict == ClockVerdict::Running && CloseToLimit(clock.MinutesLeft, ChessOptions.DaysPerMove)) {
    DoorWrite(0, 15, 0, ".");
    DoorWriteLn(0, 12, 0, " (" + TimeLeftText(clock.MinutesLeft) + ")");
    return;
  }
  DoorWriteLn(0, 15, 0, ".");
}

// How a shown board's screen ends after the lines under the board (rowsAbove
// rows of them): "Press any key to continue", the empty line and "Waiting
// ...". Where that would push the board's top off the caller's screen, the
// empty line gives way, then (ANSI) "Press any key to continue" stands beside
// the board's bottom frame.
struct ViewEnding {
  bool EmptyLine = true;
  BoardAside Aside;
};
ViewEnding FitViewEnding(int rowsAbove, uint8_t pressColour) {
  ViewEnding ending;
  int rows = rowsAbove + 3;
  const int room = CallerScreenRows() - BoardRows();
  if (rows > room) {
    ending.EmptyLine = false;
    --rows;
  }
  if (rows > room && AnsiMode) SetAside(ending.Aside, AsideFootRow, "Press any key to continue", pressColour);
  return ending;
}

// Draws game n as the listing shows it; fullPage tells which page ending to use.
void ShowListedGame(int n, bool fullPage) {
  ChessBoard board;
  int16_t moveNumber = 0;
  ReadGameBoard(board, n, moveNumber);
  GameRecord record = ReadGameRecord(n);
  std::string white = GetPlayerName(record.WhitePlayer);
  std::string black = GetPlayerName(record.BlackPlayer);
  const ViewEnding ending = FitViewEnding(RowsOfLine(21 + white.size() + 5 + black.size() + 1), 7);
  DrawBoard(board, SideToMove(moveNumber), record.MoveNumber, white, black, ending.Aside);
  DoorWrite(0, 15, 0, "This game is between ");
  DoorWrite(0, 14, 0, white);
  DoorWrite(0, 7, 0, " and ");
  DoorWrite(0, 14, 0, black);
  DoorWriteLn(0, 15, 0, ".");
  if (ending.Aside.Text[AsideFootRow].empty()) DoorWriteLn(0, 7, 0, "Press any key to continue");
  if (ending.EmptyLine) DoorWriteLn(0, fullPage ? 7 : 15, 0, "");
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
}

}  // namespace

void ViewMyGame(GameList& list, int16_t /*playerNumber*/) {
  const PlayerNames names = ReadPlayerNames(PlayersOf(list));
  DoorWriteLn(0, 4, 0, "Possible games to view ");
  auto line = [&](int k, char letter) {
    const GameSummary& game = list[static_cast<size_t>(k)];
    DoorWrite(0, 14, 0, std::string("  ") + letter + " - ");
    DoorWrite(0, 4, 0, NameOf(names, game.WhitePlayer));
    DoorWrite(0, 15, 0, " vs ");
    DoorWrite(0, 15, 0, NameOf(names, game.BlackPlayer));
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
    // A finished game's last message (the one left with a mating move, say)
    // has no turn left to be read on.
    std::string message1, message2;
    if (game.Finished) ReadGameMessages(game.GameNumber, message1, message2);
    message1 = ControlBytesShown(message1);
    message2 = ControlBytesShown(message2);
    const ViewEnding ending = FitViewEnding(RowsOfText(message1) + RowsOfText(message2), 15);
    DrawBoard(board, SideToMove(game.MoveNumber), game.MoveNumber,
              GetPlayerName(game.WhitePlayer), GetPlayerName(game.BlackPlayer), ending.Aside);
    if (!message1.empty()) DoorWriteLn(0, 15, 0, message1);
    if (!message2.empty()) DoorWriteLn(0, 15, 0, message2);
    if (ending.Aside.Text[AsideFootRow].empty()) DoorWriteLn(0, 15, 0, "Press any key to continue");
    if (!ending.EmptyLine) {
      DoorWrite(0, 7, 0, "Waiting ...");
      GetKey();
      return;
    }
  }
  DoorWriteLn(0, 15, 0, "");
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
}

// The rest of a page is read in one call and the file's length taken again
// before every page and after a short one, so games that other nodes append
// while the caller reads are listed too.
void ListAllGames() {
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 15, 0, "    Games currently active and scores for them");
  DoorWriteLn(0, 15, 0, "");
  int i = 0;
  for (;;) {
    GamePage page = ReadGamePage(i, PageSize - i % PageSize);
    if (page.Games.empty()) break;
    for (GameRecord& record : page.Games) {
      // Listing a game is seeing it: one past its time limit ends here.
      const ClockReading clock = SeeGameClock(i, record, ChessOptions.DaysPerMove);
      WriteListLine(i++, record, page.Names, clock);
    }
    if (i % PageSize != 0) continue;
    DoorWrite(0, 7, 0, " Which game do you want to view (space or CR next page) (A-T) ? ");
    char key = UpperKey();
    // Escape leaves the listing at any page, not only at its last. Q does
    // where it is no game's letter, as in every chooser: on a full page it
    // is the seventeenth game's.
    if (key == kEscape) {
      DoorWriteLn(0, 15, 0, "");
      return;
    }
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
