// One move by one player: choosing the game, the move entry, storing the
// position and scoring a game that ended with it.
#include "screens/turn.h"

#include <cctype>
#include <string>

#include "door/bbs/session.h"
#include "door/term/input.h"
#include "door/term/output.h"
#include "platform/cp437.h"
#include "platform/step.h"
#include "rules/claim.h"
#include "rules/moves.h"
#include "rules/san.h"
#include "screens/chooser.h"
#include "rules/draws.h"
#include "screens/busy.h"
#include "screens/display.h"
#include "screens/gameend.h"
#include "screens/options.h"
#include "screens/plans.h"
#include "screens/timeleft.h"
#include "store/callers.h"
#include "store/gameclock.h"
#include "store/gameend.h"
#include "store/games.h"
#include "store/players.h"
#include "store/scan.h"

namespace {

constexpr char kEscape = 27, kReturn = 13, kBackspace = 8, kDelete = 127;

char UpperKey() { return static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey()))); }

// Reads upper-cased keys until one of the accepted set arrives.
char KeyFrom(const std::string& accepted) {
  for (;;) {
    char key = UpperKey();
    if (accepted.find(key) != std::string::npos) return key;
  }
}

void WriteGameLine(const GameSummary& node, char letter, const PlayerNames& names) {
  DoorWrite(0, 14, 0, std::string("  <") + letter + "> ");
  DoorWrite(0, 14, 0, NameOf(names, node.WhitePlayer));
  DoorWrite(0, 14, 0, " vs ");
  DoorWrite(0, 14, 0, NameOf(names, node.BlackPlayer));
  DoorWriteLn(0, 14, 0, "");
}

// Offers the games on the caller's move; the chosen node, or none.
GameSummary* ChooseGame(GameList& list) {
  std::vector<GameSummary*> offered;
  const PlayerNames names = ReadPlayerNames(PlayersOf(list));
  DoorWriteLn(0, 4, 0, "Chose the game to play : ");
  for (GameSummary& node : list)
    if (node.MyMove) offered.push_back(&node);
  if (offered.empty()) {
    DoorWriteLn(0, 7, 0, "Sorry you have taken all your turns in your current games");
    DoorWriteLn(0, 7, 0, "");
    DoorWriteLn(0, 7, 0, "Waiting ...");
    GetKey();
    return nullptr;
  }
  int chosen = ChooseEntry(
      static_cast<int>(offered.size()), [&](int i, char letter) { WriteGameLine(*offered[i], letter, names); },
      [](char last, bool more) {
        DoorWriteLn(0, 7, 0, "");
        DoorWrite(0, 7, 0, std::string("Which Game [A..") + last +
                               (more ? "] (space for more, Q or return to quit) ?" : "] (Q or return to quit) ?"));
      },
      "\r\x1bQ");
  return chosen < 0 ? nullptr : offered[chosen];
}

// A game found ended on the board when it is opened: a mate of either side
// (white tested first, as the written turn does), or the caller to move with
// no legal move. An unfinished game in such a position was left so by a run
// that stopped between its store and its finish; opening it finishes it. A
// dead position (a sysop's edit can make one) ends it too.
std::optional<TurnEnd> OutcomeOnOpening(const ChessBoard& board, char colour) {
  std::optional<TurnEnd> outcome;
  if (IsCheckmate(board, 'W')) outcome = TurnEnd{GameOutcome::BlackWins, GameEnd::Checkmate};
  if (IsCheckmate(board, 'B')) outcome = TurnEnd{GameOutcome::WhiteWins, GameEnd::Checkmate};
  if (!outcome && IsStalemate(board, colour)) outcome = TurnEnd{GameOutcome::Draw, GameEnd::Stalemate};
  if (!outcome && IsDeadPosition(board)) outcome = TurnEnd{GameOutcome::Draw, GameEnd::DeadPosition};
  return outcome;
}

// A question on the move prompt's line, wiped once answered; the key, one of accepted.
char AskOnPromptLine(const std::string& question, const std::string& accepted) {
  DoorWrite(0, 15, 0, "\r" + question);
  const char key = KeyFrom(accepted);
  DoorWrite(0, 15, 0, "\r" + std::string(question.size(), ' ') + "\r");
  return key;
}

const char kOfferQuestion[] = "Your opponent offers a draw. Do you accept it (Y/N) ? ";

// The draw claim the caller may make before his move, as a question.
std::string ClaimQuestion(GameEnd claim) {
  if (claim == GameEnd::Repetition) return "This position has stood three times. Claim a draw (Y/N) ? ";
  return "Fifty moves without a capture or a pawn move. Claim a draw (Y/N) ? ";
}

// The draw the caller may claim with the move he has just typed, as a question.
std::string ClaimWithMoveQuestion(MoveClaim claim) {
  if (claim == MoveClaim::Repetition) return "This move makes the position stand a third time. Claim a draw (Y/N) ? ";
  return "Fifty moves by each side now, no capture or pawn move. Claim a draw (Y/N) ? ";
}

const char kChanged[] = "That game has changed since you opened it; nothing was stored.";
const char kOver[] = "That game is over already; there is no move left to make.";
const char kMovedOn[] = "That game has changed since the menu was drawn; please choose it again.";
const char kOutOfTime[] = "The time for that move ran out: the game is lost on time.";

// Under a time limit, the line the turn screen shows under the player's colour.
std::string TurnClockLine;

void Notice(const std::string& text) {
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 7, 0, text);
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
}

// The mover's two-line message for his opponent, typed after the move.
void AskForMessage(std::string& new1, std::string& new2) {
  DoorWrite(0, 15, 0, "Do you want to leave your opponent a Message (Y/N) ?");
  char key = KeyFrom(std::string(1, kEscape) + "\rYN");
  if (key != kReturn && key != 'Y') return;
  DoorWriteLn(0, 15, 0, "");
  DoorWrite(0, 15, 0, ":");
  new1 = InputLine(0, 79);
  DoorWrite(0, 15, 0, ":");
  new2 = InputLine(0, 79);
  DoorWriteLn(0, 15, 0, "Thanks for that, now back to the rat race...");
}

// What the mover sees after his move: the new position and the opponent's plight.
void AfterMove(const ChessBoard& board, int16_t moveNumber, char colour, char opponent,
               const std::string& whiteName, const std::string& blackName, std::string& new1,
               std::string& new2) {
  DoorWriteLn(0, 15, 0, "");
  DrawBoard(board, colour, moveNumber, whiteName, blackName);
  if (InCheck(board, opponent)) {
    DoorWrite(0, 15, 0, "He is in check ");
    if (IsCheckmate(board, opponent)) DoorWrite(0, 15, 0, "He is in Checkmate.");
    DoorWriteLn(0, 15, 0, "");
  } else if (IsStalemate(board, opponent)) {
    DoorWriteLn(0, 15, 0, "Stupid Stupid. It is Stalemate!");
  }
  AskForMessage(new1, new2);
}

// Asks whether to try again after a refused entry; true for "Y".
bool TryAgain(const std::string& accepted) {
  DoorWrite(0, 15, 0, "\rInvalid move, Try again (Y/N) ? ");
  char key = KeyFrom(accepted);
  DoorWrite(0, 15, 0, "\r" + std::string(32, ' '));
  return key == 'Y';
}

void Echo(const std::string& text) { DoorWrite(0, 15, 0, text); }

const char* SideText(char colour) { return colour == 'B' ? "You are black" : "You are white"; }
uint8_t SideColour(char colour) { return colour == 'B' ? 14 : 15; }

// The lines under the board before the move, a row each: the messages, the
// side, the time left, the check (or a game over on opening: its line and
// the end's text), and the row of the move prompt, which the offer, claim and
// promotion questions share. Where they would push the board's top off the
// caller's screen, the time left stands beside the board first (at its top
// right, in two lines), then the side, then the check. over: the caller to
// move is mated or stalemated.
BoardAside TurnAside(const std::string& shown1, const std::string& shown2, char colour, bool checked, bool over) {
  int rows = RowsOfText(shown1) + RowsOfText(shown2) + 1 + RowsOfText(TurnClockLine) + (checked || over ? 1 : 0) +
             (over ? 1 : 0) + 1;
  const int room = CallerScreenRows() - BoardRows();
  BoardAside aside;
  const size_t cut = TurnClockLine.find("; ");
  if (rows > room && cut != std::string::npos) {
    SetAside(aside, AsideClockRow, TurnClockLine.substr(0, cut + 1), 11);
    SetAside(aside, AsideClockRow + 1, TurnClockLine.substr(cut + 2), 11);
    rows -= RowsOfText(TurnClockLine);
  }
  if (rows > room) {
    SetAside(aside, AsideSideRow, SideText(colour), SideColour(colour));
    --rows;
  }
  if (rows > room && checked && !over) SetAside(aside, AsideWarningRow, "You are in Check.", 12);
  return aside;
}

bool IsMoveLetter(char key) { return (key >= 'A' && key <= 'H') || (key >= 'a' && key <= 'h'); }

// Turns a typed letter-and-digit pair (in either order) into board numbers.
void SquareNumbers(char a, char b, int& file, int& rank) {
  char letter = (a >= 'A' && a <= 'H') ? a : b;
  char digit = (a >= '0' && a <= '9') ? a : b;
  file = letter - 'A' + 1;
  rank = digit - '0';
}

}  // namespace

std::optional<GameOutcome> OutcomeAfterMove(const ChessBoard& board, char mover) {
  const char opponent = mover == 'W' ? 'B' : 'W';
  if (IsCheckmate(board, opponent)) return mover == 'W' ? GameOutcome::WhiteWins : GameOutcome::BlackWins;
  if (IsStalemate(board, opponent)) return GameOutcome::Draw;
  return std::nullopt;
}

void ShowGameEnd(GameOutcome outcome, char colour) {
  if (outcome == GameOutcome::Draw) {
    DoorWriteLn(0, 14, 0, "Stalemate. What a half-baked match!");
    DoorWrite(0, 7, 0, "Waiting ...");
    GetKey();  // the menu would clear the result at once
  } else if (outcome == GameOutcome::WhiteWins || outcome == GameOutcome::BlackWins) {
    const bool won = (outcome == GameOutcome::WhiteWins) == (colour == 'W');
    if (won) DoorWriteLn(0, 15, 0, "Congratulations YOU WON. What a smart dude!");
    else DoorWriteLn(0, 15, 0, "You lost. Perhaps checkers is more your speed...");
    DoorWrite(0, 14, 0, "Waiting ...");
    GetKey();
  }
}

void StoreMessageOrSay(int gameNumber, int16_t moveNumber, const std::string& message1,
                       const std::string& message2) {
  if (message1.empty() && message2.empty()) return;  // the move stored both lines empty
  UnstoredWork unstored(kMessageNotStored);
  if (!StoreMessages(gameNumber, moveNumber, message1, message2))
    Notice("Your move is stored, but the game moved on before your message could be.");
}

namespace {

// What the mover sees when his opponent had planned his answer to the move:
// the position after it, the answer and the planner's message, and the end
// it brought, if any. No message is asked for: the move it would go with is
// answered already.
void ShowPlannedAnswer(const ChessBoard& afterMove, const PlannedReply& reply, char colour,
                       const std::string& whiteName, const std::string& blackName) {
  ChessBoard board = afterMove;
  const HistoryMove& m = reply.Reply;
  const std::string answer = PlanLineText(board, static_cast<int16_t>(reply.MoveNumber - 1), {m});
  ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, m.Promotion ? m.Promotion : 'Q');
  BoardAside aside;
  SetAside(aside, AsideClockRow, "Your opponent planned his answer:", 11);
  SetAside(aside, AsideClockRow + 1, answer, 14);
  DoorWriteLn(0, 15, 0, "");
  DrawBoard(board, colour, reply.MoveNumber, whiteName, blackName, aside);
  if (!reply.MessageLine1.empty()) DoorWriteLn(0, 15, 0, ControlBytesShown(reply.MessageLine1));
  if (!reply.MessageLine2.empty()) DoorWriteLn(0, 15, 0, ControlBytesShown(reply.MessageLine2));
  if (reply.End) {
    ShowEnd(*reply.End, colour);
    return;
  }
  DoorWrite(0, 7, 0, "It is your move again. Waiting ...");
  GetKey();
}

// The answers the caller's own plan played in game n since he last looked,
// told before the board is shown.
void TellPlayedAnswers(int n, int16_t playerNumber) {
  const std::vector<std::string> played = TakePlayedRepliesText(n, playerNumber);
  if (played.empty()) return;
  DoorWriteLn(0, 15, 0, "");
  for (const std::string& line : played) DoorWriteLn(0, 14, 0, line);
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
}

// The move is stored the moment it is made (with the game's end, when it ends
// the game, in one step); the message follows in a second step. The game's
// history goes with each store; a standing draw offer and a draw the caller
// may claim are put to him with the board, before his move.
void PlayTurn(GameList& list, int16_t playerNumber, bool offerDraw) {
  if (list.empty()) {
    DoorWriteLn(0, 1, 0, "You are not involved in any games yet");
    DoorWriteLn(0, 1, 0, "");
    DoorWriteLn(0, 3, 0, "Press any key to continue");
    GetKey();
    return;
  }
  if (offerDraw) DoorWriteLn(0, 14, 0, "Your move will come with the offer of a draw.");
  GameSummary* node = ChooseGame(list);
  if (node == nullptr) return;
  // The move count the menu showed: a store is refused if the game moved on
  // since then (the same caller on another line, or a sysop's repair).
  const int16_t listed = node->MoveNumber;
  const int n = node->GameNumber;
  GameRecord record = ReadGameRecord(n);
  if (record.FinishedStamp != 0) {  // ended on another node since the menu was drawn
    Notice(kOver);
    return;
  }
  if (record.MoveNumber != listed) {  // told before he types a move that could not be stored
    Notice(kMovedOn);
    return;
  }
  // The limit may have passed since the menu: opening the game is seeing it.
  const ClockReading clock = SeeGameClock(n, record, ChessOptions.DaysPerMove);
  if (record.FinishedStamp != 0) {
    Notice(kOutOfTime);
    return;
  }
  if (record.MoveNumber >= MaxMoveNumber) {  // a record already at the last move it can hold
    const TurnEnd end{GameOutcome::Draw, GameEnd::MoveLimit};
    if (!EndGame(n, record.MoveNumber, end.Outcome, nullptr, KeepHistoryStep(EndNote(end)))) {
      Notice(kOver);
      return;
    }
    ShowEnd(end, node->WhitePlayer == playerNumber ? 'W' : 'B');
    return;
  }
  TurnClockLine = clock.Verdict != ClockVerdict::Running ? "" :
      "You have " + DaysText(GameDaysPerMove(n, record, ChessOptions.DaysPerMove)) + " for each move; " +
      TimeLeftText(clock.MinutesLeft) + " for this one.";
  const GameHistory history = UsableHistory(ReadHistory(n), record, GameTimeStamp());
  ChessBoard board = UnpackBoard(record.Board);
  const ChessBoard before = board;
  node->MoveNumber = record.MoveNumber;
  const char colour = node->WhitePlayer == playerNumber ? 'W' : 'B';
  const int16_t old = node->MoveNumber;
  std::optional<TurnEnd> outcome;
  bool stored = false, ended = false;
  PlannedReply reply;
  const std::string callerName = GetPlayerName(playerNumber);
  MoveStore store = [&](const ChessBoard& after, int16_t moveNumber) {
    if (listed != old) return false;
    outcome = EndAfterMove(before, after, colour, history);
    // A record holds no move number past this one: the game ends there.
    if (!outcome && moveNumber >= MaxMoveNumber) outcome = TurnEnd{GameOutcome::Draw, GameEnd::MoveLimit};
    // The draw claimed with the move that brings it, asked before it is stored.
    int ff, fr, tf, tr;
    char promotion = 0;
    if (!outcome && FindMoveBetween(before, colour, after, ff, fr, tf, tr, promotion)) {
      const MoveClaim claim = ClaimWithMove(before, ff, fr, tf, tr, promotion ? promotion : 'Q',
                                            history.PositionKeys, history.HalfmoveClock);
      if (claim != MoveClaim::None && AskOnPromptLine(ClaimWithMoveQuestion(claim), "\x1BNY") == 'Y')
        outcome = TurnEnd{GameOutcome::Draw, claim == MoveClaim::Repetition ? GameEnd::Repetition : GameEnd::FiftyMoves};
    }
    UnstoredWork unstored(kMoveNotStored);
    // The move, the planned answer it may bring and the end of the mover's
    // holiday are one step.
    RunStep([&] {
      if (outcome) {
        stored = ended = EndGame(n, old, outcome->Outcome, &after, KeepHistoryStep(EndNote(*outcome)));
      } else {
        HistoryNote note;
        note.OfferDraw = offerDraw;
        stored = StoreTurnFollowingPlan(n, old, after, moveNumber, note, reply);
      }
      if (stored) EndHoliday(playerNumber, callerName);
    });
    return stored;
  };
  bool decided = false;  // a draw accepted or claimed instead of the move
  BeforeMove ask = [&] {
    if (listed != old) return true;  // the store will refuse; the move prompt says so after
    GameEnd draw = GameEnd::None;
    if (DrawOfferStands(history, old, colour) && AskOnPromptLine(kOfferQuestion, "\x1BNY") == 'Y')
      draw = GameEnd::DrawAgreed;
    const GameEnd claim = draw == GameEnd::None ? ClaimableDraw(history) : GameEnd::None;
    if (claim != GameEnd::None && AskOnPromptLine(ClaimQuestion(claim), "\x1BNY") == 'Y') draw = claim;
    if (draw == GameEnd::None) return true;
    decided = true;
    outcome = TurnEnd{GameOutcome::Draw, draw};
    ended = EndGame(n, old, GameOutcome::Draw, nullptr, KeepHistoryStep(EndNote(*outcome)));
    return false;
  };
  TellPlayedAnswers(n, playerNumber);
  const std::string whiteName = GetPlayerName(node->WhitePlayer), blackName = GetPlayerName(node->BlackPlayer);
  TurnScreen(board, node->MoveNumber, colour, node->MessageLine1, node->MessageLine2, whiteName, blackName, store,
             ask, [&] { return reply.Played; });
  TurnClockLine.clear();
  const bool moved = node->MoveNumber != old;
  if ((moved && !stored) || (decided && !ended)) {
    Notice(kChanged);
    return;
  }
  if (moved && reply.Played) {
    ShowPlannedAnswer(board, reply, colour, whiteName, blackName);
    return;
  }
  if (moved) {
    StoreMessageOrSay(n, node->MoveNumber, node->MessageLine1, node->MessageLine2);
  } else if (!decided) {
    outcome = OutcomeOnOpening(board, colour);
    if (outcome) ended = EndGame(n, old, outcome->Outcome, nullptr, KeepHistoryStep(EndNote(*outcome)));
  }
  if (ended) {
    ShowEnd(*outcome, colour);
  }
}

}  // namespace

void TakeTurn(GameList& list, int16_t playerNumber) { PlayTurn(list, playerNumber, false); }

void TakeTurnOfferingDraw(GameList& list, int16_t playerNumber) { PlayTurn(list, playerNumber, true); }

char AskPromotion() {
  const char key = AskOnPromptLine("Promote to <Q>ueen, <R>ook, <B>ishop or k<N>ight (Enter for a queen) ? ",
                                   "\rQRBN");
  return key == kReturn ? 'Q' : key;
}

void TurnScreen(ChessBoard& board, int16_t& moveNumber, char colour, std::string& message1,
                std::string& message2, const std::string& whiteName, const std::string& blackName,
                const MoveStore& store, const BeforeMove& beforeMove, const TurnOver& turnOver) {
  std::string new1, new2;
  const char opponent = colour == 'W' ? 'B' : 'W';
  // A message stored by an older door may hold control bytes: shown, not obeyed.
  const std::string shown1 = ControlBytesShown(message1), shown2 = ControlBytesShown(message2);
  const bool checked = InCheck(board, colour);
  const bool mated = checked && IsCheckmate(board, colour);
  const bool stalemated = !checked && IsStalemate(board, colour);
  const BoardAside aside = TurnAside(shown1, shown2, colour, checked, mated || stalemated);
  DrawBoard(board, colour, moveNumber, whiteName, blackName, aside);
  if (!message1.empty()) DoorWriteLn(0, 15, 0, shown1);
  if (!message2.empty()) DoorWriteLn(0, 15, 0, shown2);
  if (aside.Text[AsideSideRow].empty()) DoorWriteLn(0, SideColour(colour), 0, SideText(colour));
  if (!TurnClockLine.empty() && aside.Text[AsideClockRow].empty()) DoorWriteLn(0, 11, 0, TurnClockLine);
  if (checked) {
    if (mated) {
      DoorWriteLn(0, 11, 0, "You are in checkmate! You can not have a move, Sorry.");
      return;
    }
    if (aside.Text[AsideWarningRow].empty()) DoorWriteLn(0, 12, 0, "You are in Check.");
  } else if (stalemated) {
    // Without this every entry would be refused and the game could never end.
    DoorWriteLn(0, 11, 0, "You are in stalemate! You can not have a move, Sorry.");
    return;
  }
  if (beforeMove && !beforeMove()) {
    message1.clear();
    message2.clear();
    return;
  }
  const std::string yesNoReturn = std::string(1, kEscape) + "\rNY";
  const std::string yesNo = std::string(1, kEscape) + "NY";
  bool moved = false;
  for (;;) {
    DoorWrite(0, 15, 0, "\rMove :" + std::string(6, ' ') + std::string(5, kBackspace));
    std::optional<MoveEntry> move = ReadMoveEntry(board, colour);
    if (!move || board.At(move->FromFile, move->FromRank).Colour() != colour) {
      if (TryAgain(yesNoReturn)) continue;
      break;
    }
    // The piece is asked for only once the move is known to be legal.
    char promoteTo = 'Q';
    if (IsPromotionMove(board, move->FromFile, move->FromRank, move->ToFile, move->ToRank) &&
        ValidateMove(board, move->FromFile, move->FromRank, move->ToFile, move->ToRank, false))
      promoteTo = AskPromotion();
    ChessBoard tried = board;
    if (ValidateMove(tried, move->FromFile, move->FromRank, move->ToFile, move->ToRank, true, promoteTo)) {
      // The caller's own setting: every move asked about before it is made.
      if (ChessOptions.ConfirmMoves && AskOnPromptLine("Make this move (Y/N) ? ", "\x1BNY") != 'Y') continue;
      board = tried;
      moved = true;
      break;
    }
    if (!TryAgain(yesNo)) break;
  }
  if (moved) {
    ++moveNumber;
    if (store && !store(board, moveNumber)) {
      DoorWriteLn(0, 15, 0, "");
      message1.clear();
      message2.clear();
      return;
    }
    if (turnOver && turnOver()) {
      message1.clear();
      message2.clear();
      return;
    }
    AfterMove(board, moveNumber, colour, opponent, whiteName, blackName, new1, new2);
  } else {
    DoorWriteLn(0, 15, 0, "");
  }
  message1 = Cut(new1, 80);
  message2 = Cut(new2, 80);
}

std::optional<MoveEntry> ReadMoveEntry(const ChessBoard& board, char colour) {
  (void)board;
  std::string text;
  bool firstDigit = false, firstLetter = false, secondDigit = false, secondLetter = false;
  for (;;) {
    char key = GetKey();
    if (key == kEscape) return std::nullopt;
    if (key == kReturn) break;
    if (key == kBackspace || key == kDelete) {
      if (firstDigit && firstLetter && !secondDigit && !secondLetter) Echo("\b \b");
      if (!text.empty()) {
        char lastChar = text.back();
        if (lastChar >= '0' && lastChar <= '9') (secondDigit ? secondDigit : firstDigit) = false;
        else if (lastChar >= 'A' && lastChar <= 'H') (secondLetter ? secondLetter : firstLetter) = false;
        text.pop_back();
        Echo("\b \b");
      }
    } else if (key >= '0' && key <= '9') {
      if (!firstDigit) {
        text += key;
        Echo(std::string(1, key));
        firstDigit = true;
        if (firstLetter) Echo("-");
      } else if (firstLetter && !secondDigit) {
        text += key;
        Echo(std::string(1, key));
        secondDigit = true;
      }
    } else if (IsMoveLetter(key)) {
      key = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
      if (!firstLetter) {
        text += key;
        Echo(std::string(1, key));
        firstLetter = true;
        if (firstDigit) Echo("-");
      } else if (firstDigit && !secondLetter) {
        text += key;
        Echo(std::string(1, key));
        secondLetter = true;
      }
    }
  }
  if (text.size() != 4) return std::nullopt;
  MoveEntry m{};
  SquareNumbers(text[0], text[1], m.FromFile, m.FromRank);
  SquareNumbers(text[2], text[3], m.ToFile, m.ToRank);
  // Black types the labels of his turned board: mirrored as written, or the
  // real squares when the board is labelled with them.
  if (colour == 'B' && !ChessOptions.StandardCoordinates) {
    m.FromFile = MirrorSquare(m.FromFile);
    m.FromRank = MirrorSquare(m.FromRank);
    m.ToFile = MirrorSquare(m.ToFile);
    m.ToRank = MirrorSquare(m.ToRank);
  }
  for (int n : {m.FromFile, m.FromRank, m.ToFile, m.ToRank})
    if (n < 1 || n > 8) return std::nullopt;
  return m;
}
