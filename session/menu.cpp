// The caller's home screen: his games, the games waiting for a second player,
// and the actions, rebuilt from the data files before every display.
#include "session/menu.h"

#include <cctype>
#include <string>

#include "door/bbs/session.h"
#include "door/term/input.h"
#include "door/term/output.h"
#include "screens/editor.h"
#include "screens/gameend.h"
#include "screens/history.h"
#include "screens/rankings.h"
#include "screens/startjoin.h"
#include "screens/turn.h"
#include "screens/view.h"
#include "session/config.h"
#include "store/games.h"
#include "store/pgn.h"
#include "store/players.h"
#include "store/scan.h"

namespace {

GameSummary NodeFromListed(const ListedGame& g, bool needsPlayer, int16_t me) {
  GameSummary node;
  node.GameNumber = g.GameNumber;
  node.WhitePlayer = g.Fields.WhitePlayer;
  node.BlackPlayer = g.Fields.BlackPlayer;
  node.MoveNumber = g.Fields.MoveNumber;
  node.NeedsPlayer = needsPlayer;
  if (needsPlayer) return node;
  node.MessageLine1 = g.MessageLine1;
  node.MessageLine2 = g.MessageLine2;
  node.Finished = g.Fields.FinishedStamp != 0;
  int16_t toMove = (g.Fields.MoveNumber % 2 != 0) ? g.Fields.BlackPlayer : g.Fields.WhitePlayer;
  node.MyMove = !node.Finished && toMove == me;
  return node;
}

// One line of the caller's own games, with whose move it is.
void WriteOwnGame(const GameSummary& node, const PlayerNames& names) {
  DoorWrite(0, 14, 0, "    " + PadNumber(node.GameNumber) + ": ");
  DoorWrite(0, 14, 0, NameOf(names, node.WhitePlayer));
  DoorWrite(0, 14, 0, " vs ");
  DoorWrite(0, 15, 0, NameOf(names, node.BlackPlayer));
  if (node.Finished)
    DoorWriteLn(0, 15, 0, "  " + node.FinishedMark);
  else
    DoorWriteLn(0, 2, 0, node.MyMove ? "  (Your Move)" : "  (His Move)");
}

void WriteOpenGame(const GameSummary& node, const PlayerNames& names) {
  DoorWrite(0, 14, 0, "    " + PadNumber(node.GameNumber) + ": ");
  DoorWrite(0, 14, 0, NameOf(names, node.WhitePlayer));
  DoorWrite(0, 14, 0, " vs ");
  DoorWrite(0, 14, 0, NameOf(names, node.BlackPlayer));
  DoorWriteLn(0, 14, 0, "");
}

// "Zephyr Chess : " and the board's title, centred in 80 columns with single spaces.
void WriteTitle() {
  const std::string title = "Zephyr Chess : " + ChessConfig.BoardTitle;
  int n = static_cast<int>(ChessConfig.BoardTitle.size()) + 15;
  int left = (80 - n) / 2;
  int right = (n % 2) + (80 - n) / 2;
  for (int k = 0; k < left; ++k) DoorWrite(0, 15, 0, " ");
  DoorWrite(0, 15, 0, title);
  for (int k = 0; k < right; ++k) DoorWrite(0, 15, 0, " ");
  DoorWriteLn(0, 15, 0, "");
}

void WriteChoice(const char* letter, const char* rest) {
  DoorWrite(0, 15, 0, "    <");
  DoorWrite(0, letter[0] == 'Q' ? 4 : 14, 0, letter);
  DoorWriteLn(0, 15, 0, rest);
}

void WriteChoices(const EndActions& more, bool anyGame) {
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 15, 0, "Ok " + SessionInfo.UserName + " here are your choices");
  DoorWriteLn(0, 15, 0, "");
  WriteChoice("T", ">ake your turn in a game ");
  WriteChoice("S", ">tart a new game");
  WriteChoice("J", ">oin a started game");
  WriteChoice("V", ">iew a game in progress");
  WriteChoice("R", ">ank players of this game");
  WriteChoice("L", ">ist all the games in progress");
  // The new actions, each only where it applies.
  if (more.Offer) WriteChoice("O", ">ffer a draw with your move");
  if (more.Claim) WriteChoice("D", ">raw claim in a game");
  if (more.Resign) WriteChoice("G", ">ive up (resign) a game");
  if (more.Withdraw) WriteChoice("W", ">ithdraw a game nobody has joined");
  if (anyGame) WriteChoice("H", ">istory of a game's moves");
  WriteChoice("Q", ">uit");
  DoorWriteLn(0, 15, 0, "");
  DoorWrite(0, 14, 0, " Select : ");
}

// A Chess.Cfg without a sysop level gives no caller the sysop keys; a level the
// sysop wrote is taken as written, so 0 or below opens them to everyone.
bool CallerIsSysop() {
  if (!ChessConfig.SysopLevelSet) return false;
  return static_cast<int32_t>(SessionInfo.SecurityLevel) >= static_cast<int32_t>(ChessConfig.SysopLevel);
}

char ReadMenuKey(bool sysop, const EndActions& more, bool anyGame) {
  std::string keys = sysop ? "\x1B" "BCJLQRSTV" : "\x1B" "JLQRSTV";
  if (more.Offer) keys += 'O';
  if (more.Claim) keys += 'D';
  if (more.Resign) keys += 'G';
  if (more.Withdraw) keys += 'W';
  if (anyGame) keys += 'H';
  for (;;) {
    char key = static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey())));
    if (keys.find(key) != std::string::npos) return key;
  }
}

void RunAction(char key, GameList& list) {
  switch (key) {
    case 'T': TakeTurn(list, PlayerNumber); break;
    case 'S': StartNewGame(list, PlayerNumber); break;
    case 'J': JoinGame(list, PlayerNumber); break;
    case 'V': ViewMyGame(list, PlayerNumber); break;
    case 'R': ShowTopScorers(PlayerNumber); break;
    case 'L': ListAllGames(); break;
    case 'B': ChooseGameToEdit(); break;
    case 'C': ChangeScore(); break;
    case 'O': TakeTurnOfferingDraw(list, PlayerNumber); break;
    case 'D': ClaimDraw(list, PlayerNumber); break;
    case 'G': ResignGame(list, PlayerNumber); break;
    case 'W': WithdrawGame(list, PlayerNumber); break;
    case 'H': ChooseGameHistory(); break;
    default: break;
  }
}

}  // namespace

// One scan of CGAMES.DAT gathers both parts of the list, reading only the
// fields it tests; the names of every listed player come in one more pass over
// CPLAYER.DAT, before anything is written.
GameList BuildGameList() {
  EnsurePlayerFile();
  PlayerNumber = static_cast<int16_t>(FindOrAddPlayer(SessionInfo.UserName));
  EnsureGameFile();
  const std::vector<ListedGame> listed = ScanListedGames(PlayerNumber);
  GameList list;
  list.reserve(listed.size());
  std::vector<int> ownNumbers;
  std::vector<const GameRecord*> ownRecords;
  for (const ListedGame& g : listed) {
    if (!g.Own) continue;
    list.push_back(NodeFromListed(g, false, PlayerNumber));
    ownNumbers.push_back(g.GameNumber);
    ownRecords.push_back(&g.Record);
  }
  const size_t ownCount = list.size();
  const std::vector<std::string> marks = FinishedMarksOf(ownNumbers, ownRecords, PlayerNumber);
  for (size_t k = 0; k < ownCount; ++k) list[k].FinishedMark = marks[k];
  for (const ListedGame& g : listed)
    if (g.Open && g.Fields.FinishedStamp == 0)  // a finished one was withdrawn: nobody can join it
      list.push_back(NodeFromListed(g, true, PlayerNumber));
  const PlayerNames names = ReadPlayerNames(PlayersOf(list));
  DoorWriteLn(0, 4, 0, "Games you are involved in");
  for (size_t k = 0; k < ownCount; ++k) WriteOwnGame(list[k], names);
  DoorWriteLn(0, 4, 0, "");
  DoorWriteLn(0, 4, 0, "Games Needing players");
  for (size_t k = ownCount; k < list.size(); ++k) WriteOpenGame(list[k], names);
  SetColour(0, 7, 0);
  return list;
}

void FreeGameList(GameList& list) { list.clear(); }

void MainMenu() {
  const bool sysop = CallerIsSysop();
  PgnEventText = ChessConfig.BoardTitle;
  PgnSiteText = SessionInfo.BbsName;
  for (bool quit = false; !quit;) {
    ClearScreen();
    WriteTitle();
    GameList list = BuildGameList();
    const EndActions more = ActionsFor(list, PlayerNumber);
    const bool anyGame = GameCount() > 0;
    WriteChoices(more, anyGame);
    char key = ReadMenuKey(sysop, more, anyGame);
    DoorWriteLn(0, 15, 0, "");
    if (key == 'Q' || key == 27) quit = true;
    else RunAction(key, list);
    FreeGameList(list);
  }
}
