/*
 * Ends games for reasons other than a move on the board and tells the caller how they ended.
 * Resigning, withdrawing and claiming a draw share one path: ChooseFrom offers the list entries
 * that pass a test, EndGame gets the chosen number, the outcome and a history step, and ShowEnd
 * runs only if EndGame accepted. The list may be older than the files, so a refusal is an ordinary
 * result and brings a notice instead. ActionsFor and the finished marks read history headers in
 * one batch and pair them with games by position.
 */
#include "screens/gameend.h"

#include <cctype>
#include <string>
#include <vector>

#include "door/term/input.h"
#include "door/term/output.h"
#include "rules/draws.h"
#include "rules/moves.h"
#include "rules/san.h"
#include "screens/chooser.h"
#include "screens/history.h"
#include "screens/turn.h"
#include "store/games.h"
#include "store/players.h"
#include "store/scan.h"

namespace {

constexpr char kEscape = 27;

char UpperKey() { return static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey()))); }

void Notice(const std::string& text) {
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 7, 0, text);
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
}

// An empty seat is -1, so both numbers must be 0 or more; 0 counts as a player.
bool Running(const GameSummary& node) {
  return !node.NeedsPlayer && !node.Finished && node.WhitePlayer >= 0 && node.BlackPlayer >= 0;
}

// The seat still free is Black's, so no game passes both this test and Running.
bool OpenGameOf(const GameSummary& node, int16_t me) {
  return !node.NeedsPlayer && !node.Finished && node.WhitePlayer == me && node.BlackPlayer == -1;
}

// Offers the nodes that pass the test, 26 to a page as every chooser does,
// and returns the chosen one, or none (nothing offered, or a quitting key).
template <typename Test>
const GameSummary* ChooseFrom(const GameList& list, const char* title, const char* none, Test test) {
  // Pointers into list, not copies: the returned one is good only while the caller's list is
  // neither changed nor gone.
  std::vector<const GameSummary*> offered;
  DoorWriteLn(0, 4, 0, title);
  for (const GameSummary& node : list)
    if (test(node)) offered.push_back(&node);
  if (offered.empty()) {
    DoorWriteLn(0, 7, 0, none);
    DoorWriteLn(0, 7, 0, "");
    DoorWrite(0, 7, 0, "Waiting ...");
    GetKey();
    return nullptr;
  }
  const PlayerNames names = ReadPlayerNames(PlayersOf(list));
  auto line = [&](int i, char letter) {
    DoorWrite(0, 14, 0, std::string("  <") + letter + "> ");
    DoorWrite(0, 14, 0, NameOf(names, offered[i]->WhitePlayer));
    DoorWrite(0, 14, 0, " vs ");
    DoorWriteLn(0, 14, 0, NameOf(names, offered[i]->BlackPlayer));
  };
  auto ask = [](char last, bool more) {
    DoorWriteLn(0, 7, 0, "");
    DoorWrite(0, 7, 0, std::string("Which Game [A..") + last +
                           (more ? "] (space for more, Q or return to quit) ?" : "] (Q or return to quit) ?"));
  };
  // The last argument holds the quitting keys return, Escape and Q. The result counts within
  // offered, not within list.
  const int chosen = ChooseEntry(static_cast<int>(offered.size()), line, ask, "\r\x1bQ");
  if (chosen < 0) return nullptr;
  DoorWriteLn(0, 7, 0, "");
  return offered[static_cast<size_t>(chosen)];
}

// Only Y agrees and only N or Escape declines; any other key, return included, is passed over and
// the question stays open.
bool Confirm(const std::string& question) {
  DoorWrite(0, 15, 0, question);
  for (;;) {
    const char key = UpperKey();
    if (key == 'Y') {
      DoorWriteLn(0, 15, 0, "");
      return true;
    }
    if (key == 'N' || key == kEscape) {
      DoorWriteLn(0, 15, 0, "");
      return false;
    }
  }
}

}  // namespace

// The history is part of the step that stores the record: if it cannot be
// written, neither is the record, so the two always agree.
UnderGameLock KeepHistoryStep(const HistoryNote& note) {
  // note is captured by value because the returned function runs after this call, when the default
  // argument's temporary is gone. The time stamp is taken when the step runs, not when it is made.
  return [note](int n, const GameRecord& before, const GameRecord& after) {
    KeepHistoryOrFail(n, before, after, note, GameTimeStamp());
  };
}

void ShowEnd(const TurnEnd& end, char colour) {
  const char* text = nullptr;
  switch (end.End) {
    case GameEnd::Checkmate:
    case GameEnd::Stalemate: ShowGameEnd(end.Outcome, colour); return;
    case GameEnd::Resigned:
      // The comparison holds exactly when colour is the winner: for BlackWins, 'B' gives false ==
      // false and reads the congratulation, 'W' gives false == true and reads the other text.
      text = (end.Outcome == GameOutcome::WhiteWins) == (colour == 'W')
                 ? "He gave up. Congratulations YOU WON. What a smart dude!"
                 : "You resigned. Perhaps checkers is more your speed...";
      break;
    case GameEnd::DrawAgreed: text = "A draw it is then. Peace at last!"; break;
    case GameEnd::Repetition: text = "Round and round we go. The draw by repetition is yours."; break;
    case GameEnd::FiftyMoves: text = "Fifty moves and nothing happening. The draw is yours."; break;
    case GameEnd::FivefoldRepetition: text = "Five times the same position. Enough! It is a draw."; break;
    case GameEnd::SeventyFiveMoves: text = "75 moves without a capture or a pawn move. Wake up, it is a draw!"; break;
    case GameEnd::DeadPosition: text = "Nobody can mate anybody now. A draw, and about time too!"; break;
    case GameEnd::Withdrawn: text = "Your game is withdrawn. Nobody was brave enough to join it."; break;
    case GameEnd::MoveLimit: text = "This game has reached the last move the game file can hold. It is a draw."; break;
    // Ends without words of their own, LostOnTime for one, land here, so text is never null below.
    default: text = "The game is over."; break;
  }
  DoorWriteLn(0, 14, 0, text);
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
}

EndActions ActionsFor(const GameList& list, int16_t me) {
  EndActions a;
  std::vector<int> mine;
  for (const GameSummary& node : list) {
    if (OpenGameOf(node, me)) a.Withdraw = true;
    if (!Running(node)) continue;
    a.Resign = true;
    if (node.MyMove) {
      a.Offer = true;
      mine.push_back(node.GameNumber);
    }
  }
  if (!mine.empty()) {
    const std::vector<HistoryHeader> headers = ReadHistoryHeaders(mine);
    size_t i = 0;
    for (const GameSummary& node : list) {
      if (!Running(node) || !node.MyMove) continue;
      // Both loops must skip the same games in the same order, since i alone ties a header to its
      // game. A history from move 0 with 24 moves belongs only to an entry at move 24.
      const HistoryHeader& h = headers[i++];
      // The list carries no board: the header is checked against the whole
      // record when the claim is made.
      if (h.Present && h.StartMoveNumber + h.MoveCount == node.MoveNumber && ClaimableDraw(h) != GameEnd::None)
        a.Claim = true;
    }
  }
  return a;
}

std::vector<std::string> FinishedMarks(const std::vector<GameRecord>& games, int16_t me) {
  std::vector<int> numbers;
  std::vector<const GameRecord*> records;
  for (size_t n = 0; n < games.size(); ++n) {
    numbers.push_back(static_cast<int>(n));
    records.push_back(&games[n]);
  }
  return FinishedMarksOf(numbers, records, me);
}

std::vector<std::string> FinishedMarksOf(const std::vector<int>& numbers, const std::vector<const GameRecord*>& records,
                                         int16_t me) {
  std::vector<std::string> marks(records.size());
  std::vector<int> wanted;
  // Where each wanted record stood: for records 3, 5 and 9 of which 5 and 9 qualify, wanted is 5,
  // 9 and at is 1, 2, so headers[0] fills marks[1] and marks[0] stays empty.
  std::vector<size_t> at;
  for (size_t i = 0; i < records.size(); ++i) {
    const GameRecord& g = *records[i];
    if (g.FinishedStamp == 0 || (g.WhitePlayer != me && g.BlackPlayer != me)) continue;
    wanted.push_back(numbers[i]);
    at.push_back(i);
  }
  if (wanted.empty()) return marks;
  const std::vector<HistoryHeader> headers = ReadHistoryHeaders(wanted);
  for (size_t k = 0; k < wanted.size(); ++k) {
    const GameRecord& g = *records[at[k]];
    const char colour = g.WhitePlayer == me ? 'W' : 'B';
    marks[at[k]] = EndMark(EndOfGame(headers[k], g), headers[k].Result, colour);
  }
  return marks;
}

void ResignGame(GameList& list, int16_t me) {
  const GameSummary* node = ChooseFrom(list, "Chose the game to resign : ", "You have no running game to resign",
                                       [](const GameSummary& g) { return Running(g); });
  if (!node) return;
  if (!Confirm("Are you sure you want to resign this game [Y/N] ? ")) return;
  const char colour = node->WhitePlayer == me ? 'W' : 'B';
  const TurnEnd end{colour == 'W' ? GameOutcome::BlackWins : GameOutcome::WhiteWins, GameEnd::Resigned};
  // AnyMoveNumber stands where the other actions pass a count: a resignation holds whatever has
  // been moved since the list was drawn, on either side's turn.
  if (!EndGame(node->GameNumber, AnyMoveNumber, end.Outcome, nullptr, KeepHistoryStep(EndNote(end)))) {
    Notice("That game is over already.");
    return;
  }
  ShowEnd(end, colour);
}

void WithdrawGame(GameList& list, int16_t me) {
  const GameSummary* node =
      ChooseFrom(list, "Chose the game to withdraw : ", "You have no game waiting for an opponent",
                 [me](const GameSummary& g) { return OpenGameOf(g, me); });
  if (!node) return;
  if (!Confirm("Are you sure you want to withdraw this game [Y/N] ? ")) return;
  // Only while nobody has joined: a join stores black's move, so an open
  // game's move count 1 is what the step insists on.
  const TurnEnd end{GameOutcome::NoScore, GameEnd::Withdrawn};
  if (!EndGame(node->GameNumber, 1, end.Outcome, nullptr, KeepHistoryStep(EndNote(end)))) {
    Notice("Somebody joined that game meanwhile; it goes on.");
    return;
  }
  // OpenGameOf lets through only games in which he is White, hence the fixed colour.
  ShowEnd(end, 'W');
}

void ClaimDraw(GameList& list, int16_t me) {
  (void)me;
  std::vector<int> numbers;
  for (const GameSummary& g : list)
    if (Running(g) && g.MyMove) numbers.push_back(g.GameNumber);
  const std::vector<HistoryHeader> headers = ReadHistoryHeaders(numbers);
  // Headers are found by game number; a game that is not running or not on his move has no entry
  // in numbers and so is not offered.
  auto claimable = [&](const GameSummary& g) {
    for (size_t i = 0; i < numbers.size(); ++i)
      if (numbers[i] == g.GameNumber) return ClaimableDraw(headers[i]) != GameEnd::None;
    return false;
  };
  const GameSummary* node = ChooseFrom(list, "Chose the game to claim a draw in : ",
                                       "There is no game in which you can claim a draw", claimable);
  if (!node) return;
  const int n = node->GameNumber;
  // The offer rested on the list and a header; record and whole history are read anew, and the
  // claim must hold again on them before anything is stored.
  const GameRecord record = ReadGameRecord(n);
  const GameHistory history = ReadHistory(n);
  const GameEnd claim = HistoryMatches(history, record) && record.FinishedStamp == 0 ? ClaimableDraw(history)
                                                                                    : GameEnd::None;
  if (claim == GameEnd::None) {
    Notice("That game has changed since you opened it; nothing was stored.");
    return;
  }
  const TurnEnd end{GameOutcome::Draw, claim};
  const char colour = node->WhitePlayer == me ? 'W' : 'B';
  // The count just read goes along, so a move stored between that read and this step makes EndGame
  // refuse.
  if (!EndGame(n, record.MoveNumber, end.Outcome, nullptr, KeepHistoryStep(EndNote(end)))) {
    Notice("That game has changed since you opened it; nothing was stored.");
    return;
  }
  ShowEnd(end, colour);
}
