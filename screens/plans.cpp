/*
 * Lets a player prepare answers to moves his opponent has not made yet, and shows him which were
 * played. PlanReplies offers the games that pass CanPlan, reads the chosen one afresh and loops
 * over the plan screen, keeping lines and message as working copies. A new line goes from TypeLine
 * through PlanProblem to SavePlan, and joins the working copy only once stored. Moves become text
 * by being replayed on a copy of a board, since SAN depends on the position before each move.
 */
#include "screens/plans.h"

#include <cctype>

#include "door/term/input.h"
#include "door/term/output.h"
#include "rules/moves.h"
#include "rules/san.h"
#include "screens/busy.h"
#include "screens/chooser.h"
#include "screens/display.h"
#include "screens/turn.h"
#include "store/games.h"
#include "store/players.h"
#include "store/scan.h"

namespace {

constexpr char kEscape = 27, kReturn = 13;

char UpperKey() { return static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey()))); }

// Move numbers count single moves from 0, so even ones are white's and odd ones black's.
char SideAt(int moveNumber) { return moveNumber % 2 != 0 ? 'B' : 'W'; }

void Notice(const std::string& text) {
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 7, 0, text);
  DoorWrite(0, 7, 0, "Waiting ...");
  GetKey();
}

// A move's number as a line of moves shows it before the move: "14." for
// white's, "14..." for black's.
std::string MoveNumberText(int moveNumber) {
  // 26 gives "14." and 27 gives "14...".
  return std::to_string(moveNumber / 2 + 1) + (moveNumber % 2 ? "..." : ".");
}

// Plain squares such as "e7e8q" need no position, so they serve where a move cannot be replayed
// for its SAN.
std::string Squares(const HistoryMove& m) {
  std::string text = SquareName(m.FromFile, m.FromRank) + SquareName(m.ToFile, m.ToRank);
  if (m.Promotion) text += static_cast<char>(std::tolower(static_cast<unsigned char>(m.Promotion)));
  return text;
}

// The words of text after lead in rows of at most 79 columns, broken at
// spaces, the rows after the first indented as far as lead is long.
std::vector<std::string> Wrapped(const std::string& lead, const std::string& text) {
  std::vector<std::string> rows;
  std::string row = lead;
  bool first = true;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    // While first is true the row holds only its lead or indent, so a word too long for any row is
    // still placed there instead of leaving an empty row. A row of 75 and a word of 4 would make
    // 80 with the space, so that word starts a new row.
    if (!first && row.size() + 1 + word.size() > 79) {
      rows.push_back(row);
      row = std::string(lead.size(), ' ');
      first = true;
    }
    row += (first ? "" : " ") + word;
    first = false;
  }
  rows.push_back(row);
  return rows;
}

// The game's state as the plan screen needs it, read when it is opened.
struct PlanGame {
  int Number = 0;
  // Stays as read when the game was chosen; its MoveNumber goes to SavePlan with each save, which
  // is how a game that has moved on is noticed.
  GameRecord Record;
  char Colour = 'W';  // the planner's
  std::string White, Black;
};

// The plan screen of one game: its lines, the message, and the keys.
void WritePlanScreen(const PlanGame& g, const std::vector<PlanLine>& lines, const std::string& m1,
                     const std::string& m2, const std::vector<std::string>& played) {
  const ChessBoard board = UnpackBoard(g.Record.Board);
  std::vector<std::string> rows;
  for (const std::string& p : played)
    for (const std::string& r : Wrapped("", p)) rows.push_back(r);
  rows.push_back("");
  if (lines.empty()) {
    rows.push_back("No answers planned for his move " + MoveNumberText(g.Record.MoveNumber) + " yet.");
  } else {
    rows.push_back("Your answers, waiting for his move " + MoveNumberText(g.Record.MoveNumber) + ":");
    // The letters only label the lines; PlanReplies takes no key as the choice of a line.
    for (size_t i = 0; i < lines.size(); ++i)
      for (const std::string& r : Wrapped("  " + std::string(1, static_cast<char>('A' + i)) + "  ",
                                          PlanLineText(board, g.Record.MoveNumber, lines[i])))
        rows.push_back(r);
  }
  rows.push_back("");
  rows.push_back(m1.empty() && m2.empty() ? "No message goes with your answers." : "Your message with each answer:");
  ClearScreen();
  DoorWriteLn(0, 15, 0, "Planned answers in game " + std::to_string(g.Number) + ": " + g.White + " vs " + g.Black);
  for (const std::string& r : rows) DoorWriteLn(0, 7, 0, r);
  if (!m1.empty()) DoorWriteLn(0, 14, 0, m1);
  if (!m2.empty()) DoorWriteLn(0, 14, 0, m2);
  DoorWriteLn(0, 15, 0, "");
  DoorWrite(0, 15, 0, "    <");
  DoorWrite(0, 14, 0, "N");
  DoorWrite(0, 15, 0, ">ew line  <");
  DoorWrite(0, 14, 0, "M");
  DoorWrite(0, 15, 0, ">essage");
  if (!lines.empty()) {
    DoorWrite(0, 15, 0, "  <");
    DoorWrite(0, 14, 0, "C");
    DoorWrite(0, 15, 0, ">ancel the plan");
  }
  DoorWriteLn(0, 15, 0, "");
  DoorWrite(0, 14, 0, " Select (return to leave) : ");
}

// Reads one move of side on board, typed as at the move prompt (the
// planner's own labels); none for an empty or given-up entry. A move the
// rules refuse is asked again.
std::optional<HistoryMove> ReadPlannedMove(ChessBoard& board, char side, char planner, const std::string& prompt) {
  // The board is the caller's own: an accepted move is made on it before returning, so the next
  // call starts from the new position. A given-up entry leaves it as it was.
  for (;;) {
    // Eight blanks wipe what is left of a refused entry, and eight backspaces bring the cursor
    // back to the end of the prompt.
    DoorWrite(0, 15, 0, "\r" + prompt + std::string(8, ' ') + std::string(8, '\b'));
    const std::optional<MoveEntry> m = ReadMoveEntry(board, planner);
    if (!m) return std::nullopt;
    // The colour is checked here because the planner types both sides' moves in turn. The last
    // argument false only tries the move; true, below, makes it.
    if (board.At(m->FromFile, m->FromRank).Colour() == side &&
        ValidateMove(board, m->FromFile, m->FromRank, m->ToFile, m->ToRank, false)) {
      char promotion = 0;
      // Asked before the move is made, while the pawn still stands on its starting square.
      if (IsPromotionMove(board, m->FromFile, m->FromRank, m->ToFile, m->ToRank)) promotion = AskPromotion();
      // The 'Q' only fills the argument when no piece was chosen; the move returned keeps its 0.
      ValidateMove(board, m->FromFile, m->FromRank, m->ToFile, m->ToRank, true, promotion ? promotion : 'Q');
      return HistoryMove{static_cast<uint8_t>(m->FromFile), static_cast<uint8_t>(m->FromRank),
                         static_cast<uint8_t>(m->ToFile), static_cast<uint8_t>(m->ToRank), promotion};
    }
    DoorWrite(0, 15, 0, "\rNot a legal move there. Again (Y/N) ? ");
    char key;
    do key = UpperKey();
    while (key != 'Y' && key != 'N' && key != kEscape && key != kReturn);
    // Forty blanks cover the 38 characters of the question, so the next prompt starts on a clean
    // row.
    DoorWrite(0, 15, 0, "\r" + std::string(40, ' '));
    if (key != 'Y') return std::nullopt;
  }
}

// A new line typed move by move on the board as it goes along; empty when
// given up. An answer left untyped ends the line before his move.
PlanLine TypeLine(const PlanGame& g) {
  ChessBoard board = UnpackBoard(g.Record.Board);
  int moveNumber = g.Record.MoveNumber;
  PlanLine line;
  const char other = g.Colour == 'W' ? 'B' : 'W';
  while (line.size() < static_cast<size_t>(PlanMaxPlies)) {
    DrawBoard(board, g.Colour, static_cast<int16_t>(moveNumber), g.White, g.Black);
    // Replayed from the record's position, because board has already moved on past the line's
    // moves.
    const std::string sofar = PlanLineText(UnpackBoard(g.Record.Board), g.Record.MoveNumber, line);
    // The line so far, its end when it is longer than the row.
    DoorWriteLn(0, 14, 0, sofar.empty() ? "A new line: his move, your answer, his next move ... (return ends it)"
                                        : Wrapped("", sofar).back());
    // The opponent is on move when a line begins, so even places are his moves and odd ones the
    // planner's answers.
    const bool his = line.size() % 2 == 0;
    const std::optional<HistoryMove> m =
        ReadPlannedMove(board, his ? other : g.Colour, g.Colour,
                        his ? "His move " + MoveNumberText(moveNumber) + " : " : "Your answer : ");
    if (!m) break;
    line.push_back(*m);
    ++moveNumber;
  }
  // A line must end with an answer: three moves typed become two, and a lone move of his leaves
  // the line empty, which PlanReplies takes as given up.
  if (line.size() % 2 != 0) line.pop_back();
  DoorWriteLn(0, 15, 0, "");
  return line;
}

}  // namespace

bool CanPlan(const GameSummary& node, int16_t playerNumber) {
  // Judges by the list's summary, which may be older than the stored game, so PlanReplies checks
  // the record again after the choice.
  return !node.NeedsPlayer && !node.Finished && !node.MyMove && node.WhitePlayer >= 0 && node.BlackPlayer >= 0 &&
         (node.WhitePlayer == playerNumber || node.BlackPlayer == playerNumber);
}

std::string PlanLineText(const ChessBoard& start, int16_t moveNumber, const PlanLine& line) {
  ChessBoard board = start;
  std::string text;
  int at = moveNumber;
  for (size_t k = 0; k < line.size(); ++k, ++at) {
    const HistoryMove& m = line[k];
    const char side = SideAt(at);
    if (k == 0 || side == 'W') text += (text.empty() ? "" : " ") + MoveNumberText(at) + " ";
    else text += " ";
    if (board.At(m.FromFile, m.FromRank).Colour() != side ||
        !ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, false)) {
      // The refused move is not made, so the moves after it are tried on the position before it.
      text += Squares(m);  // a line the rules no longer take is shown as typed
      continue;
    }
    text += MoveSan(board, side, m.FromFile, m.FromRank, m.ToFile, m.ToRank, m.Promotion);
    // Made only after MoveSan, which needs the position before the move.
    ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, m.Promotion ? m.Promotion : 'Q');
  }
  return text;
}

std::vector<std::string> TakePlayedRepliesText(int n, int16_t planner) {
  std::vector<std::string> out;
  // Taking the replies marks them as shown, so each one must yield a line of text below, even when
  // the history cannot place it.
  const std::vector<PlayedReply> played = TakePlayedReplies(n, planner);
  if (played.empty()) return out;
  const GameHistory history = ReadHistory(n);
  for (const PlayedReply& p : played) {
    // The position before his move, replayed from the history when it holds both moves.
    const int at = p.MoveNumber - history.StartMoveNumber;
    std::string pair;
    if (history.Present && at >= 0 && static_cast<size_t>(at) + 1 < history.Moves.size() &&
        history.Moves[static_cast<size_t>(at)] == p.Move && history.Moves[static_cast<size_t>(at) + 1] == p.Reply) {
      ChessBoard board = UnpackBoard(history.StartBoard);
      int number = history.StartMoveNumber;
      // Plays the moves before his, so that board and number end just where the pair begins.
      for (int i = 0; i < at; ++i, ++number) {
        const HistoryMove& m = history.Moves[static_cast<size_t>(i)];
        ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, m.Promotion ? m.Promotion : 'Q');
      }
      pair = PlanLineText(board, static_cast<int16_t>(number), {p.Move, p.Reply});
    } else {
      pair = MoveNumberText(p.MoveNumber) + " " + Squares(p.Move) + " " + Squares(p.Reply);
    }
    out.push_back("Your planned answer was played: " + pair);
  }
  return out;
}

void PlanReplies(GameList& list, int16_t playerNumber) {
  // These point into list, which must stay unchanged while they are in use.
  std::vector<const GameSummary*> offered;
  DoorWriteLn(0, 4, 0, "Chose the game to plan your answers in : ");
  for (const GameSummary& node : list)
    if (CanPlan(node, playerNumber)) offered.push_back(&node);
  if (offered.empty()) {
    DoorWriteLn(0, 7, 0, "You have no game waiting for your opponent's move");
    DoorWriteLn(0, 7, 0, "");
    DoorWrite(0, 7, 0, "Waiting ...");
    GetKey();
    return;
  }
  const PlayerNames names = ReadPlayerNames(PlayersOf(list));
  const int chosen = ChooseEntry(
      static_cast<int>(offered.size()),
      [&](int i, char letter) {
        DoorWrite(0, 14, 0, std::string("  <") + letter + "> ");
        DoorWriteLn(0, 14, 0, NameOf(names, offered[i]->WhitePlayer) + " vs " + NameOf(names, offered[i]->BlackPlayer));
      },
      [](char last, bool more) {
        DoorWriteLn(0, 7, 0, "");
        DoorWrite(0, 7, 0, std::string("Which Game [A..") + last +
                               (more ? "] (space for more, Q or return to quit) ?" : "] (Q or return to quit) ?"));
      },
      "\r\x1bQ");
  if (chosen < 0) return;
  PlanGame g;
  g.Number = offered[static_cast<size_t>(chosen)]->GameNumber;
  g.Record = ReadGameRecord(g.Number);
  // Not white means black here, since CanPlan let through only games in which he has one of the
  // two sides.
  g.Colour = g.Record.WhitePlayer == playerNumber ? 'W' : 'B';
  g.White = NameOf(names, g.Record.WhitePlayer);
  g.Black = NameOf(names, g.Record.BlackPlayer);
  // The game as it now stands must still wait for the opponent.
  if (g.Record.FinishedStamp != 0 || SideAt(g.Record.MoveNumber) == g.Colour) {
    Notice("That game has changed since the menu was drawn; please choose it again.");
    return;
  }
  // Comes after the check above: taken earlier, the answers would count as shown although the
  // screen never opened.
  std::vector<std::string> played = TakePlayedRepliesText(g.Number, playerNumber);
  GamePlan plan = PlanOf(g.Number, playerNumber);
  std::vector<PlanLine> lines = plan.Lines;
  std::string m1 = plan.MessageLine1, m2 = plan.MessageLine2;
  // Reads m1 and m2 by reference, so it stores the message as it stands at the call. False makes
  // the loop's callers leave the screen, as the move number held in g no longer fits the game.
  auto save = [&](std::vector<PlanLine> next) {
    UnstoredWork unstored(kPlanNotStored);
    const PlanSave saved = SavePlan(g.Number, playerNumber, g.Record.MoveNumber, next, m1, m2);
    if (saved == PlanSave::Saved) lines = next;
    else if (saved == PlanSave::GameMovedOn) Notice("That game has moved on: your plan was not stored.");
    return saved == PlanSave::Saved;
  };
  for (;;) {
    WritePlanScreen(g, lines, m1, m2, played);
    played.clear();  // shown once
    const char key = UpperKey();
    if (key == kReturn || key == kEscape || key == 'Q') break;
    if (key == 'N') {
      // Tested before typing starts, so that nobody enters a whole line in vain.
      if (lines.size() >= static_cast<size_t>(PlanMaxLines)) {
        Notice("A plan holds at most " + std::to_string(PlanMaxLines) + " lines.");
        continue;
      }
      const PlanLine line = TypeLine(g);
      if (line.empty()) continue;
      std::vector<PlanLine> next = lines;
      next.push_back(line);
      // Gets the old lines together with the new one, so the plan is judged as a whole before it
      // is stored.
      const std::string problem = PlanProblem(UnpackBoard(g.Record.Board), g.Colour, next);
      if (!problem.empty()) {
        Notice("Not planned: " + problem + ".");
        continue;
      }
      if (!save(next)) return;
    } else if (key == 'M') {
      DoorWriteLn(0, 15, 0, "");
      DoorWriteLn(0, 15, 0, "Your message goes with each answer the plan plays:");
      DoorWrite(0, 15, 0, ":");
      m1 = InputLine(0, 79);
      DoorWrite(0, 15, 0, ":");
      m2 = InputLine(0, 79);
      // With no line planned yet, the message waits in m1 and m2 and is stored along with the
      // first line.
      if (!lines.empty() && !save(lines)) return;
    } else if (key == 'C' && !lines.empty()) {
      UnstoredWork unstored(kPlanNotStored);
      CancelPlan(g.Number, playerNumber);
      // The message is left in place, so a line added after this is stored with it.
      lines.clear();
    }
  }
  DoorWriteLn(0, 15, 0, "");
}
