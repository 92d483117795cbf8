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
#include "screens/display.h"
#include "screens/editor.h"
#include "screens/gameend.h"
#include "screens/history.h"
#include "screens/holiday.h"
#include "screens/names.h"
#include "screens/options.h"
#include "screens/ownsettings.h"
#include "screens/plans.h"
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

// One line of the caller's own games, with whose move it is; awayUntil: the
// end of the holiday of the opponent to move, 0 when he is not away.
void WriteOwnGame(const GameSummary& node, const GameRecord& g, int16_t me, const ClockReading& clock,
                  const PlayerNames& names, int32_t awayUntil) {
  const std::string number = "    " + PadNumber(node.GameNumber) + ": ";
  std::string white = NameOf(names, g.WhitePlayer), black = NameOf(names, g.BlackPlayer);
  const std::string yourMove = YourMoveMark(clock);
  const std::string hisMove = awayUntil != 0 ? "  (On holiday until " + DateOfStamp(awayUntil) + ")" : "  (His Move)";
  const std::string mark = node.Finished ? "  " + node.FinishedMark : node.MyMove ? yourMove : hisMove;
  const bool whiteElsewhere = PlaysElsewhere(g.WhitePlayer), blackElsewhere = PlaysElsewhere(g.BlackPlayer);
  // The time left keeps the line within the screen (79 columns, so that no
  // terminal wraps it): the names give way, never the time. So does a game
  // with a player of another board, whose name is longer by his board's, and
  // one whose opponent is on holiday.
  if ((clock.Verdict == ClockVerdict::Running && OnCallersMove(g, me)) || whiteElsewhere || blackElsewhere ||
      (awayUntil != 0 && !node.Finished && !node.MyMove))
    FitNames(white, whiteElsewhere, black, blackElsewhere, 79 - static_cast<int>(number.size() + 4 + mark.size()));
  DoorWrite(0, 14, 0, number);
  DoorWrite(0, 14, 0, white);
  DoorWrite(0, 14, 0, " vs ");
  DoorWrite(0, 15, 0, black);
  DoorWriteLn(0, node.Finished ? 15 : 2, 0, mark);
}

void WriteOpenGame(const GameSummary& node, const PlayerNames& names) {
  const std::string number = "    " + PadNumber(node.GameNumber) + ": ";
  std::string white = NameOf(names, node.WhitePlayer), black = NameOf(names, node.BlackPlayer);
  // An open game of another board's creator: one line, his board shown.
  if (PlaysElsewhere(node.WhitePlayer))
    FitNames(white, true, black, false, 79 - static_cast<int>(number.size() + 4));
  DoorWrite(0, 14, 0, number);
  DoorWrite(0, 14, 0, white);
  DoorWrite(0, 14, 0, " vs ");
  DoorWrite(0, 14, 0, black);
  DoorWriteLn(0, 14, 0, "");
}

// Time per move: every game the menu shows (the caller's own and those needing
// players) is seen before a line is written, so one past its limit is ended
// first and listed as it now stands.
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
  std::vector<const GameRecord*> seen;
  for (size_t i : running) seen.push_back(&listed[i].Record);
  const HolidayBook book = HolidaysForGames(seen);
  for (size_t k = 0; k < running.size(); ++k) {
    ListedGame& g = listed[running[k]];
    clocks[running[k]] = SeeGameClock(g.GameNumber, g.Record, histories[k], ChessOptions.DaysPerMove, &book);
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

// Which actions the menu offers besides the written ones, each only where it
// applies to the caller's own games.
struct MoreChoices {
  EndActions Ends;
  bool History = false;  // a game of his with moves to show
  bool Plans = false;    // a running game of his on his opponent's move
  bool Away = false;     // holidays on this board, and an unfinished game of his (or a holiday under way)
  int32_t AwayUntil = 0; // the end of his holiday under way
  bool Own = false;      // an unfinished game of his: his own settings apply
  bool Any() const {
    return Ends.Offer || Ends.Claim || Ends.Resign || Ends.Withdraw || History || Plans || Away || Own;
  }
};

// The added actions share one line, between L and Q. Where they would not
// fit in 79 columns, the newest are named in a word first, then all of them.
void WriteMoreChoices(const MoreChoices& more) {
  const std::string away = more.AwayUntil != 0 ? ">way till " + DateOfStamp(more.AwayUntil) : ">way on holiday";
  const struct {
    bool Shown;
    bool Newest;
    const char* Letter;
    std::string Long, Short;
  } choices[] = {{more.Ends.Offer, false, "O", ">ffer a draw", ">ffer"},
                 {more.Ends.Claim, false, "D", ">raw claim", ">raw"},
                 {more.Ends.Resign, false, "G", ">ive up (resign)", ">ive up"},
                 {more.Ends.Withdraw, false, "W", ">ithdraw", ">ithdraw"},
                 {more.History, false, "H", ">istory", ">istory"},
                 {more.Plans, true, "P", ">lan answers", ">lans"},
                 {more.Away, true, "A", away, ">way"},
                 {more.Own, true, "M", ">y settings", ">ine"}};
  // 0: every text in full; 1: the newest in a word; 2: all in a word.
  auto length = [&](int shortened) {
    size_t n = 2;  // "    <X>rest", then "  <X>rest" for each after it
    for (const auto& c : choices)
      if (c.Shown) n += 2 + 2 + (shortened == 2 || (shortened == 1 && c.Newest) ? c.Short : c.Long).size();
    return n;
  };
  int shortened = 0;
  while (shortened < 2 && length(shortened) > 79) ++shortened;
  std::string gap = "    ";
  for (const auto& c : choices) {
    if (!c.Shown) continue;
    DoorWrite(0, 15, 0, gap + "<");
    DoorWrite(0, 14, 0, c.Letter);
    DoorWrite(0, 15, 0, shortened == 2 || (shortened == 1 && c.Newest) ? c.Short : c.Long);
    gap = "  ";
  }
  DoorWriteLn(0, 15, 0, "");
}

// listRows: the rows the title and both game lists took. The written menu
// keeps its empty line above " Select : " unless the added line would push a
// menu that fits the screen past it: then the added line takes its place.
void WriteChoices(const MoreChoices& more, int listRows) {
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 15, 0, "Ok " + SessionInfo.UserName + " here are your choices");
  DoorWriteLn(0, 15, 0, "");
  WriteChoice("T", ">ake your turn in a game ");
  WriteChoice("S", ">tart a new game");
  WriteChoice("J", ">oin a started game");
  WriteChoice("V", ">iew a game in progress");
  WriteChoice("R", ">ank players of this game");
  WriteChoice("L", ">ist all the games in progress");
  if (more.Any()) WriteMoreChoices(more);
  WriteChoice("Q", ">uit");
  // Three lines above the choices, seven choices, the empty line, " Select : ".
  const int rows = listRows + 3 + 7 + (more.Any() ? 1 : 0) + 1 + 1;
  if (rows != CallerScreenRows() + 1 || !more.Any()) DoorWriteLn(0, 15, 0, "");
  DoorWrite(0, 14, 0, " Select : ");
}

// A Chess.Cfg without a sysop level gives no caller the sysop keys; a level the
// sysop wrote is taken as written, so 0 or below opens them to everyone.
bool CallerIsSysop() {
  if (!ChessConfig.SysopLevelSet) return false;
  return static_cast<int32_t>(SessionInfo.SecurityLevel) >= static_cast<int32_t>(ChessConfig.SysopLevel);
}

char ReadMenuKey(bool sysop, const MoreChoices& more) {
  std::string keys = sysop ? "\x1B" "BCJLQRSTV" : "\x1B" "JLQRSTV";
  if (more.Ends.Offer) keys += 'O';
  if (more.Ends.Claim) keys += 'D';
  if (more.Ends.Resign) keys += 'G';
  if (more.Ends.Withdraw) keys += 'W';
  if (more.History) keys += 'H';
  if (more.Plans) keys += 'P';
  if (more.Away) keys += 'A';
  if (more.Own) keys += 'M';
  for (;;) {
    char key = static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey())));
    if (keys.find(key) != std::string::npos) return key;
  }
}

// The actions that choose from, or count on, the caller's list.
bool UsesList(char key) { return std::string("TSJVODGWP").find(key) != std::string::npos; }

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
    case 'P': PlanReplies(list, PlayerNumber); break;
    case 'A': HolidayScreen(PlayerNumber); break;
    case 'M': ChangeOwnSettings(PlayerNumber); break;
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

// The caller's list as the files hold it now, with what its lines show:
// the record and the clock behind each of his own games.
struct MenuList {
  GameList List;
  size_t OwnCount = 0;
  std::vector<GameRecord> OwnRecords;
  std::vector<ClockReading> OwnClocks;
  std::vector<int32_t> OwnAway;  // the end of the holiday of the opponent to move, or 0
  bool MovesToShow = false;  // a game of his has moves the history screen shows
};

// One scan of CGAMES.DAT gathers both parts of the list, reading only the
// fields it tests; nothing is written. Reads kept while the files are as they
// were (store/kept.h) make a second gathering cheap when nothing changed.
MenuList GatherMenu() {
  EnsurePlayerFile();
  PlayerNumber = static_cast<int16_t>(FindOrAddPlayer(SessionInfo.UserName));
  EnsureGameFile();
  std::vector<ListedGame> listed = ScanListedGames(PlayerNumber);
  const std::vector<ClockReading> clocks = SeeListedClocks(listed);
  MenuList menu;
  menu.List.reserve(listed.size());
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
    const GameRecord& g = listed[own[k]].Record;
    GameSummary node = NodeFromListed(listed[own[k]], false);
    node.FinishedMark = marks[k];
    node.Finished = g.FinishedStamp != 0;
    node.MyMove = !node.Finished && OnCallersMove(g, PlayerNumber);
    menu.List.push_back(node);
    menu.OwnRecords.push_back(g);
    menu.OwnClocks.push_back(clocks[own[k]]);
    menu.OwnAway.push_back(0);
  }
  // Holidays on this board: the opponent to move may be away.
  if (ChessOptions.VacationDays > 0) {
    const HolidayBook book = HolidaysForGames(ownRecords);
    for (size_t k = 0; k < menu.OwnRecords.size(); ++k) {
      const GameRecord& g = menu.OwnRecords[k];
      const int16_t toMove = g.MoveNumber % 2 != 0 ? g.BlackPlayer : g.WhitePlayer;
      const GameSummary& node = menu.List[k];
      menu.OwnAway[k] = !node.Finished && !node.MyMove && toMove >= 0 ? AwayUntil(book, toMove) : 0;
    }
  }
  menu.OwnCount = menu.List.size();
  for (const ListedGame& g : listed) {
    const GameRecord& r = g.Record;
    if ((r.WhitePlayer != -1 && r.BlackPlayer != -1) || r.WhitePlayer == PlayerNumber) continue;
    if (r.FinishedStamp != 0) continue;  // withdrawn: nobody can join it
    menu.List.push_back(NodeFromListed(g, true));
  }
  menu.MovesToShow = AnyMovesToShow(ownNumbers, ownRecords);
  return menu;
}

// Both game lists, the names of every listed player read in one pass over
// CPLAYER.DAT before anything is written.
void WriteGameLists(const MenuList& menu) {
  const PlayerNames names = ReadPlayerNames(PlayersOf(menu.List));
  DoorWriteLn(0, 4, 0, "Games you are involved in");
  for (size_t k = 0; k < menu.OwnCount; ++k)
    WriteOwnGame(menu.List[k], menu.OwnRecords[k], PlayerNumber, menu.OwnClocks[k], names, menu.OwnAway[k]);
  DoorWriteLn(0, 4, 0, "");
  DoorWriteLn(0, 4, 0, "Games Needing players");
  for (size_t k = menu.OwnCount; k < menu.List.size(); ++k) WriteOpenGame(menu.List[k], names);
  SetColour(0, 7, 0);
}

}  // namespace

GameList BuildGameList() {
  MenuList menu = GatherMenu();
  WriteGameLists(menu);
  return std::move(menu.List);
}

void FreeGameList(GameList& list) { list.clear(); }

namespace {

// The league's step, and the notices it leaves for this caller. A step that
// fails is the sysop's to see in the log; the caller's visit goes on.
void RunLeagueStep() {
  if (!LeagueActive) return;
  LeagueEventsMade = false;
  try {
    LeagueSync(LeagueDoorWaitMs);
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

// An action that works on the caller's list gets it as the files hold it when
// the key is pressed: another node may have moved, started or joined a game
// while the menu waited.
void MainMenu() {
  InstallBusyNotices();
  // A step that a killed run left half done is completed before anything is shown.
  CompleteInterruptedStep();
  // The league's hooks first: a remote player's record is never the caller's.
  InstallLeague();
  EnsurePlayerFile();
  const int caller = FindOrAddPlayer(SessionInfo.UserName);
  if (caller == PlayerFileFull) {
    TellPlayerFileFull();
    return;
  }
  // The sysop's settings, with the caller's own choices over them for his visit.
  BoardOptions = ChessOptions;
  TakeOwnSettings(static_cast<int16_t>(caller));
  PgnEventText = ChessConfig.BoardTitle;
  PgnSiteText = SessionInfo.BbsName;
  RunLeagueStep();
  const bool sysop = CallerIsSysop();
  for (bool quit = false; !quit;) {
    ClearScreen();
    WriteTitle();
    MenuList menu = GatherMenu();
    WriteGameLists(menu);
    MoreChoices more;
    more.Ends = ActionsFor(menu.List, PlayerNumber);
    more.History = menu.MovesToShow;
    for (size_t k = 0; k < menu.OwnCount; ++k) more.Plans |= CanPlan(menu.List[k], PlayerNumber);
    // His own settings and his holidays are about the games he still plays.
    bool playing = false;
    for (size_t k = 0; k < menu.OwnCount; ++k) playing |= !menu.List[k].Finished;
    more.Own = playing;
    if (ChessOptions.VacationDays > 0) {
      more.AwayUntil = AwayUntil(PlayerNumber);
      more.Away = playing || more.AwayUntil != 0;
    }
    // The title (80 columns), the two headings, the empty line between them,
    // and a line a game.
    WriteChoices(more, RowsOfLine(80) + 3 + static_cast<int>(menu.List.size()));
    char key = ReadMenuKey(sysop, more);
    DoorWriteLn(0, 15, 0, "");
    if (key == 'Q' || key == 27) {
      quit = true;
    } else {
      if (UsesList(key)) menu = GatherMenu();
      RunAction(key, menu.List);
    }
    FreeGameList(menu.List);
    if (LeagueEventsMade) RunLeagueStep();
  }
}
