// The caller's home screen: his games, the games waiting for a second player,
// and the actions, rebuilt from the data files before every display.
#include "session/menu.h"

#include <cctype>
#include <string>

#include "door/bbs/session.h"
#include "door/term/input.h"
#include "door/term/output.h"
#include "screens/busy.h"
#include "screens/editor.h"
#include "screens/gameend.h"
#include "screens/history.h"
#include "screens/options.h"
#include "screens/rankings.h"
#include "screens/startjoin.h"
#include "screens/timeleft.h"
#include "screens/turn.h"
#include "screens/view.h"
#include "session/config.h"
#include "store/gameclock.h"
#include "store/games.h"
#include "store/pgn.h"
#include "store/players.h"

namespace {

GameSummary NodeFromRecord(int n, const GameRecord& g, bool needsPlayer) {
  GameSummary node;
  node.GameNumber = static_cast<int16_t>(n);
  node.WhitePlayer = g.WhitePlayer;
  node.BlackPlayer = g.BlackPlayer;
  node.MoveNumber = g.MoveNumber;
  node.MessageLine1 = g.MessageLine1;
  node.MessageLine2 = g.MessageLine2;
  node.NeedsPlayer = needsPlayer;
  return node;
}

// The caller's own running game waiting for his move.
bool OnCallersMove(const GameRecord& g, int16_t me) {
  if (g.FinishedStamp != 0) return false;
  return ((g.MoveNumber % 2 != 0) ? g.BlackPlayer : g.WhitePlayer) == me;
}

// "  (Your Move, 3 days left)" under a time limit, "  (Your Move)" without one.
std::string YourMoveMark(const ClockReading& clock) {
  if (clock.Verdict != ClockVerdict::Running) return "  (Your Move)";
  return "  (Your Move, " + TimeLeftText(clock.MinutesLeft) + ")";
}

// Cuts the two names so that they take at most room characters together,
// the longer one giving way first.
void FitNames(std::string& white, std::string& black, int room) {
  const size_t total = room < 2 ? 2 : static_cast<size_t>(room);
  if (white.size() + black.size() <= total) return;
  const size_t half = total / 2;
  if (white.size() <= half) black.resize(total - white.size());
  else if (black.size() <= total - half) white.resize(total - black.size());
  else white.resize(half), black.resize(total - half);
}

// One line of the caller's own games, with whose move it is.
void WriteOwnGame(GameSummary& node, const GameRecord& g, int16_t me, const ClockReading& clock) {
  const std::string number = "    " + PadNumber(node.GameNumber) + ": ";
  std::string white = GetPlayerName(g.WhitePlayer), black = GetPlayerName(g.BlackPlayer);
  const std::string yourMove = YourMoveMark(clock);
  // The time left keeps the line within the screen (79 columns, so that no
  // terminal wraps it): the names give way, never the time.
  if (clock.Verdict == ClockVerdict::Running && OnCallersMove(g, me))
    FitNames(white, black, 79 - static_cast<int>(number.size() + 4 + yourMove.size()));
  DoorWrite(0, 14, 0, number);
  DoorWrite(0, 14, 0, white);
  DoorWrite(0, 14, 0, " vs ");
  DoorWrite(0, 15, 0, black);
  if (g.FinishedStamp != 0) {
    DoorWriteLn(0, 15, 0, "  " + node.FinishedMark);
    node.Finished = true;
    node.MyMove = false;
    return;
  }
  node.MyMove = OnCallersMove(g, me);
  node.Finished = false;
  DoorWriteLn(0, 2, 0, node.MyMove ? yourMove : "  (His Move)");
}

void WriteOpenGame(const GameSummary& node) {
  DoorWrite(0, 14, 0, "    " + PadNumber(node.GameNumber) + ": ");
  DoorWrite(0, 14, 0, GetPlayerName(node.WhitePlayer));
  DoorWrite(0, 14, 0, " vs ");
  DoorWrite(0, 14, 0, GetPlayerName(node.BlackPlayer));
  DoorWriteLn(0, 14, 0, "");
}

// Time per move: every game the menu shows (the caller's own and those needing
// players) is seen before a line is written, so one past its limit is ended
// first and listed as it now stands. The clocks, by record number; none
// without a limit.
std::vector<ClockReading> SeeShownClocks(std::vector<GameRecord>& games, int16_t me) {
  if (ChessOptions.DaysPerMove <= 0) return {};
  std::vector<int> shown;
  for (size_t n = 0; n < games.size(); ++n) {
    const GameRecord& g = games[n];
    if (g.WhitePlayer == me || g.BlackPlayer == me || g.WhitePlayer == -1 || g.BlackPlayer == -1)
      shown.push_back(static_cast<int>(n));
  }
  std::vector<ClockReading> seen = SeeGameClocks(shown, games, ChessOptions.DaysPerMove);
  std::vector<ClockReading> clocks(games.size());
  for (size_t k = 0; k < shown.size(); ++k) clocks[static_cast<size_t>(shown[k])] = seen[k];
  return clocks;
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

GameList BuildGameList() {
  EnsurePlayerFile();
  PlayerNumber = static_cast<int16_t>(FindOrAddPlayer(SessionInfo.UserName));
  EnsureGameFile();
  std::vector<GameRecord> games = ReadAllGames();
  const std::vector<ClockReading> clocks = SeeShownClocks(games, PlayerNumber);
  GameList list;
  const std::vector<std::string> marks = FinishedMarks(games, PlayerNumber);
  DoorWriteLn(0, 4, 0, "Games you are involved in");
  // MyMoveFirst: one pass for the games on the caller's move, one for the rest.
  const int parts = ChessOptions.MyMoveFirst ? 2 : 1;
  for (int part = 0; part < parts; ++part)
    for (size_t n = 0; n < games.size(); ++n) {
      const GameRecord& g = games[n];
      if (g.WhitePlayer != PlayerNumber && g.BlackPlayer != PlayerNumber) continue;
      if (parts == 2 && OnCallersMove(g, PlayerNumber) != (part == 0)) continue;
      list.push_back(NodeFromRecord(static_cast<int>(n), g, false));
      list.back().FinishedMark = marks[n];
      WriteOwnGame(list.back(), g, PlayerNumber, clocks.empty() ? ClockReading{} : clocks[n]);
    }
  DoorWriteLn(0, 4, 0, "");
  DoorWriteLn(0, 4, 0, "Games Needing players");
  for (size_t n = 0; n < games.size(); ++n) {
    const GameRecord& g = games[n];
    if ((g.WhitePlayer != -1 && g.BlackPlayer != -1) || g.WhitePlayer == PlayerNumber) continue;
    if (g.FinishedStamp != 0) continue;  // withdrawn: nobody can join it
    list.push_back(NodeFromRecord(static_cast<int>(n), g, true));
    WriteOpenGame(list.back());
  }
  SetColour(0, 7, 0);
  return list;
}

void FreeGameList(GameList& list) { list.clear(); }

void MainMenu() {
  InstallBusyNotices();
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
