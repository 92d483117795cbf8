// A game comes into being in two steps: white opens it with his first move,
// and another caller joins it as black with his.
#include "screens/startjoin.h"

#include <cctype>
#include <string>
#include <vector>

#include "door/term/input.h"
#include "door/term/output.h"
#include "league/outgoing.h"
#include "league/settings.h"
#include "platform/step.h"
#include "rules/board.h"
#include "screens/options.h"
#include "screens/busy.h"
#include "screens/chooser.h"
#include "screens/gameend.h"
#include "screens/turn.h"
#include "store/gameend.h"
#include "store/callers.h"
#include "store/games.h"
#include "store/players.h"
#include "store/scan.h"

namespace {

constexpr char kEscape = 27;

char UpperKey() { return static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey()))); }

const char kTaken[] = "Sorry, that game has just been joined by someone else.";
const char kClosed[] = "That game can no longer be joined.";
const char kJoinedElsewhere[] = "That game was joined on another board.";
const char kFull[] = "Sorry, the game file is full up: no new game can be started here.";

// The record still waits for black's first move, as a join needs (and was
// not withdrawn).
bool StillOpen(int n) {
  GameRecord record = ReadGameRecord(n);
  return record.BlackPlayer == -1 && record.MoveNumber == 1 && record.FinishedStamp == 0;
}

// Why a listed open game cannot be joined: another caller has taken black, or
// a sysop's edit left it no longer waiting for a second player.
const char* JoinRefusal(int n) {
  const GameRecord record = ReadGameRecord(n);
  if (EndOfGame(ReadHistoryHeaders({n})[0], record) == GameEnd::JoinedElsewhere) return kJoinedElsewhere;
  return record.BlackPlayer != -1 ? kTaken : kClosed;
}

void Notice(const std::string& text) {
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 7, 0, text);
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
}

// The house limits, counted on the menu's list; true when the caller may start one more.
bool WithinHouseLimits(const GameList& list, int16_t playerNumber) {
  int total = 0, open = 0;
  for (const GameSummary& node : list) {
    if (node.WhitePlayer == playerNumber || node.BlackPlayer == playerNumber) ++total;
    // A withdrawn game is finished and no longer open.
    if (node.WhitePlayer == playerNumber && node.BlackPlayer == -1 && !node.Finished) ++open;
  }
  DoorWrite(0, 15, 0, "You are already involved in ");
  DoorWrite(0, 14, 0, PadNumber(total));
  DoorWriteLn(0, 15, 0, " games");
  DoorWriteLn(0, 15, 0, "");
  if (total <= MaxGamesPerCaller && open <= MaxOpenGames) return true;
  if (open > MaxOpenGames) {
    DoorWrite(0, 2, 0, "I am sorry but you can only have ");
    DoorWrite(0, 14, 0, PadNumber(MaxOpenGames));
    DoorWriteLn(0, 2, 0, " games running...");
  } else {
    DoorWriteLn(0, 2, 0, "And I am sorry but that is the house limit around here");
  }
  DoorWriteLn(0, 15, 0, "");
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
  return false;
}

// Offers the games waiting for a second player; the chosen node, or none.
GameSummary* ChooseOpenGame(GameList& list) {
  std::vector<GameSummary*> offered;
  const PlayerNames names = ReadPlayerNames(PlayersOf(list));
  DoorWriteLn(0, 4, 0, "Availible Games to Join ");
  for (GameSummary& node : list)
    if (node.NeedsPlayer) offered.push_back(&node);
  if (offered.empty()) {
    DoorWriteLn(0, 15, 0, "");
    DoorWriteLn(0, 7, 0, "Sorry there are no games for you to join press any key to continue");
    DoorWriteLn(0, 15, 0, "");
    DoorWriteLn(0, 7, 0, "Waiting ...");
    GetKey();
    return nullptr;
  }
  auto line = [&](int i, char letter) {
    DoorWrite(0, 15, 0, std::string(1, letter) + "  ");
    DoorWrite(0, 14, 0, NameOf(names, offered[i]->WhitePlayer));
    DoorWrite(0, 15, 0, " vs ");
    DoorWrite(0, 14, 0, NameOf(names, offered[i]->BlackPlayer));
    DoorWriteLn(0, 15, 0, "");
  };
  auto ask = [](char last, bool more) {
    DoorWriteLn(0, 15, 0, "");
    DoorWrite(0, 7, 0, std::string("Which game do you want to join [A..") + last +
                           (more ? "] (space for more) ? " : "] ? "));
  };
  int chosen = ChooseEntry(static_cast<int>(offered.size()), line, ask, "\r\x1bQ");
  return chosen < 0 ? nullptr : offered[chosen];
}

}  // namespace

// The move is stored the moment it is made, the message after it, so a caller
// who drops at the message question keeps his game.
void StartNewGame(GameList& list, int16_t playerNumber) {
  if (!WithinHouseLimits(list, playerNumber)) return;
  DoorWrite(0, 15, 0, "Are you sure you want to start a new game [Y/N] ? ");
  for (;;) {
    char key = UpperKey();
    if (key == 'Y') break;
    if (key == 'N' || key == kEscape) return;
  }
  DoorWriteLn(0, 15, 0, "Good");
  bool league = false;
  if (LeagueActive) {
    DoorWrite(0, 15, 0, "Open it to callers of other boards too (Y/N) ? ");
    for (;;) {
      char key = UpperKey();
      if (key == 'Y' || key == 'N') {
        league = key == 'Y';
        DoorWriteLn(0, 15, 0, "");
        break;
      }
      if (key == kEscape) return;
    }
  }
  // Told before he types a move that could not be stored.
  if (ChooseNewGameRecord(GameTimeStamp()) > MaxGameRecord) {
    Notice(kFull);
    return;
  }
  ChessBoard board;
  SetupBoard(board);
  int16_t moves = 0;
  std::string message1, message2;
  int created = -1;
  MoveStore store = [&](const ChessBoard& after, int16_t) {
    UnstoredWork unstored(kMoveNotStored);
    // A move of his ends his holiday, in the step that stores it.
    RunStep([&] {
      created = CreateGame(playerNumber, after, "", "",
                           league ? LeagueOpenStep(KeepHistoryStep(), ChessOptions.DaysPerMove) : KeepHistoryStep());
      if (created >= 0) EndHoliday(playerNumber, GetPlayerName(playerNumber));
    });
    return created >= 0;
  };
  TurnScreen(board, moves, 'W', message1, message2, GetPlayerName(playerNumber), "", store);
  if (moves != 1) return;  // white's first move was abandoned: nothing is stored
  if (created < 0) {
    Notice(kFull);  // the last free record went to another node meanwhile
    return;
  }
  StoreMessageOrSay(created, 1, message1, message2);
}

void JoinGame(GameList& list, int16_t playerNumber) {
  GameSummary* node = ChooseOpenGame(list);
  if (node == nullptr) return;
  ChessBoard board;
  ReadGameBoard(board, node->GameNumber, node->MoveNumber);
  // Another node may have joined since the menu was drawn; the caller is told
  // before he types a move that could never be stored.
  if (!StillOpen(node->GameNumber)) {
    Notice(JoinRefusal(node->GameNumber));
    return;
  }
  ReadGameMessages(node->GameNumber, node->MessageLine1, node->MessageLine2);  // the menu leaves them unread
  const int n = node->GameNumber;
  std::optional<GameOutcome> outcome;
  bool joined = false, ended = false;
  MoveStore store = [&](const ChessBoard& after, int16_t moveNumber) {
    UnstoredWork unstored(kMoveNotStored);
    // The join and the end it may bring are one step: both are stored or neither.
    RunStep([&] {
      joined = moveNumber == 2 && JoinGameRecord(n, playerNumber, after, moveNumber, "", "", KeepHistoryStep());
      if (!joined) return;
      EndHoliday(playerNumber, GetPlayerName(playerNumber));
      // Only a position a sysop set up can end at black's first move.
      outcome = OutcomeAfterMove(after, 'B');
      if (!outcome) return;
      HistoryNote note;
      note.End = *outcome == GameOutcome::Draw ? GameEnd::Stalemate : GameEnd::Checkmate;
      note.Result = *outcome == GameOutcome::Draw ? GameResult::Drawn : GameResult::BlackWon;
      ended = EndGame(n, moveNumber, *outcome, nullptr, KeepHistoryStep(note));
    });
    return joined;
  };
  TurnScreen(board, node->MoveNumber, 'B', node->MessageLine1, node->MessageLine2,
             GetPlayerName(node->WhitePlayer), GetPlayerName(playerNumber), store);
  if (node->MoveNumber != 2) return;  // the joining move was abandoned: the game stays open
  if (!joined) {
    Notice(JoinRefusal(n));
    return;
  }
  StoreMessageOrSay(n, 2, node->MessageLine1, node->MessageLine2);
  if (ended) {
    ShowGameEnd(*outcome, 'B');
  }
}
