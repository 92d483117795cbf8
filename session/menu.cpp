// The caller's home screen: his games, the games waiting for a second player,
// and the actions, rebuilt from the data files before every display.
#include "session/menu.h"

#include <cctype>
#include <string>

#include "door/bbs/session.h"
#include "door/term/input.h"
#include "door/term/output.h"
#include "league/log.h"
#include "league/outgoing.h"
#include "league/settings.h"
#include "league/sync.h"
#include "platform/stop.h"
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
#include "platform/step.h"
#include "platform/sysoplog.h"
#include "session/config.h"
#include "store/gameclock.h"
#include "store/games.h"
#include "store/pgn.h"
#include "store/players.h"
#include "store/scan.h"

namespace {

// A node of the list from a listed record; message lines only for the
// caller's own games (JoinGame reads an open game's when it is chosen).
GameSummary NodeFromListed(const ListedGame& g, bool needsPlayer) {
  GameSummary node;
  node.GameNumber = g.GameNumber;
  node.WhitePlayer = g.Record.WhitePlayer;
  node.BlackPlayer = g.Record.BlackPlayer;
  node.MoveNumber = g.Record.MoveNumber;
  node.NeedsPlayer = needsPlayer;
  if (needsPlayer) return node;
  node.MessageLine1 = g.Record.MessageLine1;
  node.MessageLine2 = g.Record.MessageLine2;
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
void WriteOwnGame(GameSummary& node, const GameRecord& g, int16_t me, const ClockReading& clock,
                  const PlayerNames& names) {
  const std::string number = "    " + PadNumber(node.GameNumber) + ": ";
  std::string white = NameOf(names, g.WhitePlayer), black = NameOf(names, g.BlackPlayer);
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

void WriteOpenGame(const GameSummary& node, const PlayerNames& names) {
  DoorWrite(0, 14, 0, "    " + PadNumber(node.GameNumber) + ": ");
  DoorWrite(0, 14, 0, NameOf(names, node.WhitePlayer));
  DoorWrite(0, 14, 0, " vs ");
  DoorWrite(0, 14, 0, NameOf(names, node.BlackPlayer));
  DoorWriteLn(0, 14, 0, "");
}

// Time per move: every game the menu shows (the caller's own and those needing
// players) is seen before a line is written, so one past its limit is ended
// first and listed as it now stands. The clocks, by record number; none
// without a limit.
// Under a time limit, every listed game as the menu is about to show it: the
// clocks of the running ones (a game past its limit ends here, and its record
// is read again), their histories' headers read in one opening of the file.
std::vector<ClockReading> SeeListedClocks(std::vector<ListedGame>& listed) {
  std::vector<ClockReading> clocks(listed.size());
  if (ChessOptions.DaysPerMove <= 0 && !ClocksPerGame) return clocks;
  std::vector<size_t> running;
  std::vector<int> wanted;
  for (size_t i = 0; i < listed.size(); ++i)
    if (listed[i].Record.FinishedStamp == 0) {
      running.push_back(i);
      wanted.push_back(listed[i].GameNumber);
    }
  const std::vector<HistoryHeader> histories = ReadHistoryHeaders(wanted);
  for (size_t k = 0; k < running.size(); ++k) {
    ListedGame& g = listed[running[k]];
    clocks[running[k]] = SeeGameClock(g.GameNumber, g.Record, histories[k], ChessOptions.DaysPerMove);
  }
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

// Every number a game record can hold has its player: a new caller cannot
// join, and is told so rather than given a number another player has.
void TellPlayerFileFull() {
  ReportToSysop("CPLAYER.DAT is full (32,768 players): " + SessionInfo.UserName + " could not be added");
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 12, 0, "The player file is full: no new player can be added. Please tell the sysop.");
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
}

}  // namespace

// One scan of CGAMES.DAT gathers both parts of the list, reading only the
// fields it tests; the names of every listed player come in one more pass over
// CPLAYER.DAT, before anything is written.
GameList BuildGameList() {
  EnsurePlayerFile();
  PlayerNumber = static_cast<int16_t>(FindOrAddPlayer(SessionInfo.UserName));
  EnsureGameFile();
  std::vector<ListedGame> listed = ScanListedGames(PlayerNumber);
  const std::vector<ClockReading> clocks = SeeListedClocks(listed);
  GameList list;
  list.reserve(listed.size());
  std::vector<int> ownNumbers;
  std::vector<const GameRecord*> ownRecords;
  std::vector<size_t> own;  // positions in listed of the caller's games, in the order shown
  // MyMoveFirst: one pass for the games on the caller's move, one for the rest.
  const int parts = ChessOptions.MyMoveFirst ? 2 : 1;
  for (int part = 0; part < parts; ++part)
    for (size_t i = 0; i < listed.size(); ++i) {
      const GameRecord& g = listed[i].Record;
      if (g.WhitePlayer != PlayerNumber && g.BlackPlayer != PlayerNumber) continue;
      if (parts == 2 && OnCallersMove(g, PlayerNumber) != (part == 0)) continue;
      own.push_back(i);
      ownNumbers.push_back(listed[i].GameNumber);
      ownRecords.push_back(&g);
    }
  const std::vector<std::string> marks = FinishedMarksOf(ownNumbers, ownRecords, PlayerNumber);
  for (size_t k = 0; k < own.size(); ++k) {
    list.push_back(NodeFromListed(listed[own[k]], false));
    list.back().FinishedMark = marks[k];
  }
  const size_t ownCount = list.size();
  for (const ListedGame& g : listed) {
    const GameRecord& r = g.Record;
    if ((r.WhitePlayer != -1 && r.BlackPlayer != -1) || r.WhitePlayer == PlayerNumber) continue;
    if (r.FinishedStamp != 0) continue;  // withdrawn: nobody can join it
    list.push_back(NodeFromListed(g, true));
  }
  const PlayerNames names = ReadPlayerNames(PlayersOf(list));
  DoorWriteLn(0, 4, 0, "Games you are involved in");
  for (size_t k = 0; k < ownCount; ++k)
    WriteOwnGame(list[k], listed[own[k]].Record, PlayerNumber, clocks[own[k]], names);
  DoorWriteLn(0, 4, 0, "");
  DoorWriteLn(0, 4, 0, "Games Needing players");
  for (size_t k = ownCount; k < list.size(); ++k) WriteOpenGame(list[k], names);
  SetColour(0, 7, 0);
  return list;
}

void FreeGameList(GameList& list) { list.clear(); }

namespace {

// The league's step, and the notices it leaves for this caller. A step that
// fails is the sysop's to see in the log; the caller's visit goes on.
void RunLeagueStep() {
  if (!LeagueActive) return;
  LeagueEventsMade = false;
  try {
    LeagueSync();
  } catch (const DoorStop& stop) {
    if (!stop.RunTimeError) throw;
    LeagueLog("the league's step stopped with run-time error " + std::to_string(stop.Code) + ": " +
              RunTimeErrorDetail);
  }
  EnsurePlayerFile();
  for (const std::string& notice : TakeLeagueNotices(FindOrAddPlayer(SessionInfo.UserName))) {
    DoorWriteLn(0, 15, 0, "");
    DoorWriteLn(0, 14, 0, notice);
    DoorWrite(0, 7, 0, "Waiting ...");
    GetKey();
    DoorWriteLn(0, 15, 0, "");
  }
}

}  // namespace

void MainMenu() {
  InstallBusyNotices();
  // A step that a killed run left half done is completed before anything is shown.
  CompleteInterruptedStep();
  // The league's hooks first: a remote player's record is never the caller's.
  InstallLeague();
  EnsurePlayerFile();
  if (FindOrAddPlayer(SessionInfo.UserName) == PlayerFileFull) {
    TellPlayerFileFull();
    return;
  }
  PgnEventText = ChessConfig.BoardTitle;
  PgnSiteText = SessionInfo.BbsName;
  RunLeagueStep();
  const bool sysop = CallerIsSysop();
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
    if (LeagueEventsMade) RunLeagueStep();
  }
}
