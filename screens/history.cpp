/*
 * Writes out the moves of a game in numbered algebraic lines, with a last sentence on how it
 * stands, and names the way a finished game ended for the lists. For a display, record and history
 * are read first, the history is replayed from its start position to get the notation, and the
 * lines are cut into pages of limited height. If history and record disagree, or one move does not
 * fit, no moves are shown and the last sentence rests on the record alone.
 */
#include "screens/history.h"

#include <cctype>
#include <cstdio>

#include "door/term/input.h"
#include "door/term/output.h"
#include "rules/moves.h"
#include "rules/san.h"
#include "screens/gamelist.h"
#include "store/players.h"

namespace {

constexpr char kEscape = 27;
constexpr int MovesPerLine = 3;

// A draw or an unknown result is neither Won nor Lost, so one is not the opposite of the other and
// Decided asks both.
bool Won(GameResult result, char colour) {
  return (result == GameResult::WhiteWon && colour == 'W') || (result == GameResult::BlackWon && colour == 'B');
}

bool Lost(GameResult result, char colour) {
  return (result == GameResult::WhiteWon && colour == 'B') || (result == GameResult::BlackWon && colour == 'W');
}

// The winner's or loser's words for a decided game.
std::string Decided(GameResult result, char colour, const char* won, const char* lost, const char* other) {
  if (Won(result, colour)) return won;
  if (Lost(result, colour)) return lost;
  return other;
}

// The moves in SAN from the history's start; stops at a move that does not
// fit the position (then the history is not the game's and no moves show).
bool SanMoves(const GameHistory& h, std::vector<std::string>& out) {
  // On failure out keeps the moves written so far; HistoryPages then leaves them unused.
  ChessBoard board = UnpackBoard(h.StartBoard);
  int moveNumber = h.StartMoveNumber;
  for (const HistoryMove& m : h.Moves) {
    const char side = moveNumber % 2 ? 'B' : 'W';
    // The check runs on a copy: MoveSan below needs the board as it was before the move, and only
    // the second ValidateMove plays it there.
    ChessBoard trial = board;
    if (board.At(m.FromFile, m.FromRank).Colour() != side ||
        !ValidateMove(trial, m.FromFile, m.FromRank, m.ToFile, m.ToRank, false))
      return false;
    out.push_back(MoveSan(board, side, m.FromFile, m.FromRank, m.ToFile, m.ToRank, m.Promotion));
    ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, m.Promotion ? m.Promotion : 'Q');
    ++moveNumber;
  }
  return true;
}

// "  12. Nf3     Nc6     " and its like, three full moves a line.
std::vector<std::string> MoveLines(const std::vector<std::string>& san, int startMove) {
  std::vector<std::string> lines;
  std::string line;
  int onLine = 0;
  for (size_t i = 0; i < san.size(); ++i) {
    const int ply = startMove + static_cast<int>(i);
    char cell[32];
    // Starting at 23, the first move is Black's: 23 / 2 + 1 gives "  12. ..." and the code goes on
    // to add Black's move; 24 then opens cell 13. A line breaks only here, so Black's reply stays
    // beside White's move. With moves of up to 8 characters a full line has 3 * (14 + 10) = 72
    // columns.
    if (ply % 2 == 0 || i == 0) {
      if (onLine == MovesPerLine) {
        lines.push_back(line);
        line.clear();
        onLine = 0;
      }
      std::snprintf(cell, sizeof cell, "%4d. %-8s", ply / 2 + 1, ply % 2 == 0 ? san[i].c_str() : "...");
      line += cell;
      ++onLine;
      if (ply % 2 == 0) continue;
    }
    std::snprintf(cell, sizeof cell, "%-8s  ", san[i].c_str());
    line += cell;
  }
  if (!line.empty()) lines.push_back(line);
  for (std::string& l : lines)
    while (!l.empty() && l.back() == ' ') l.pop_back();
  return lines;
}

// How the game stands, in words for the last line.
std::string Standing(const GameRecord& record, const GameHistory& h, bool known) {
  if (record.FinishedStamp == 0) return record.MoveNumber % 2 ? "Black to move." : "White to move.";
  // From here on h is used, which says something about this game only if it matched the record.
  if (!known) return "The game is finished.";
  // Any result but WhiteWon makes White the loser, so these two words serve only the ends that
  // have a winner.
  const char* loser = h.Result == GameResult::WhiteWon ? "Black" : "White";
  const char* winner = h.Result == GameResult::WhiteWon ? "White" : "Black";
  switch (h.End) {
    case GameEnd::Checkmate: return std::string(winner) + " won by checkmate.";
    case GameEnd::Resigned: return std::string(loser) + " resigned.";
    case GameEnd::DrawAgreed: return "Drawn by agreement.";
    case GameEnd::Stalemate: return "Drawn by stalemate.";
    case GameEnd::Repetition: return "Drawn by threefold repetition, claimed.";
    case GameEnd::FivefoldRepetition: return "Drawn by fivefold repetition.";
    case GameEnd::FiftyMoves: return "Drawn by the 50-move rule, claimed.";
    case GameEnd::SeventyFiveMoves: return "Drawn by the 75-move rule.";
    case GameEnd::DeadPosition: return "Drawn: neither side can mate.";
    case GameEnd::Withdrawn: return "Withdrawn before anyone joined.";
    case GameEnd::LostOnTime: return std::string(loser) + " lost on time.";
    case GameEnd::WithdrawnOnTime: return "Withdrawn: nobody joined in time.";
    case GameEnd::MoveLimit: return "Drawn: the last move a game record holds was reached.";
    case GameEnd::JoinedElsewhere: return "Joined first by a caller of another board.";
    case GameEnd::None: break;
  }
  // The switch has no default, so an end without a case is worded like None.
  return "The game is finished.";
}

// HistoryPageRows counts strings, not screen rows, so a text that wrapped on an 80-column screen
// would make a page taller than counted.
std::string Cut79(const std::string& text) { return text.size() > 79 ? text.substr(0, 79) : text; }

char UpperKey() { return static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey()))); }

}  // namespace

// colour is the reader's side: after WhiteWon by resignation 'W' gets "(He resigned)" and 'B'
// "(You resigned)"; with no winner in result it is "(Resigned)".
std::string EndMark(GameEnd end, GameResult result, char colour) {
  switch (end) {
    case GameEnd::Checkmate: return Decided(result, colour, "(Won by mate)", "(Lost by mate)", "(Mate)");
    case GameEnd::Resigned: return Decided(result, colour, "(He resigned)", "(You resigned)", "(Resigned)");
    case GameEnd::DrawAgreed: return "(Drawn by agreement)";
    case GameEnd::Stalemate: return "(Drawn by stalemate)";
    case GameEnd::Repetition:
    case GameEnd::FivefoldRepetition: return "(Drawn by repetition)";
    case GameEnd::FiftyMoves: return "(Drawn, 50-move rule)";
    case GameEnd::SeventyFiveMoves: return "(Drawn, 75-move rule)";
    case GameEnd::DeadPosition: return "(Drawn, dead position)";
    case GameEnd::Withdrawn: return "(Withdrawn)";
    case GameEnd::LostOnTime: return Decided(result, colour, "(Won on time)", "(Lost on time)", "(Lost on time)");
    case GameEnd::WithdrawnOnTime: return "(Withdrawn on time)";
    case GameEnd::MoveLimit: return "(Drawn, move limit)";
    case GameEnd::JoinedElsewhere: return "(Joined on another board)";
    case GameEnd::None: break;
  }
  return "(Finished)";
}

std::vector<std::vector<std::string>> HistoryPages(const GameRecord& record, const GameHistory& history,
                                                   const std::string& whiteName, const std::string& blackName) {
  std::vector<std::string> san;
  // The match is tested first, so a history that is not this game's is not replayed.
  const bool known = HistoryMatches(history, record) && SanMoves(history, san);
  std::vector<std::string> body;
  if (!known) {
    body.push_back("No moves were kept for this game; only its position is known.");
  } else {
    if (history.Flags & HistorySetUp)
      body.push_back("The game was set up at move " + std::to_string(history.StartMoveNumber / 2 + 1) +
                     "; the moves from there:");
    const std::vector<std::string> lines = MoveLines(san, history.StartMoveNumber);
    body.insert(body.end(), lines.begin(), lines.end());
    if (san.empty()) body.push_back("No moves yet.");
  }
  // Added in every case, so body is never empty and there is at least one page.
  body.push_back(Standing(record, history, known));
  const std::string title = Cut79("Moves of the game between " + whiteName + " and " + blackName);
  std::vector<std::vector<std::string>> pages;
  for (size_t at = 0; at < body.size();) {
    // Title and blank line count as rows, so HistoryPageRows must be above 2; otherwise no body
    // line would be taken and the outer loop would not end.
    std::vector<std::string> page{title, ""};
    while (at < body.size() && static_cast<int>(page.size()) < HistoryPageRows) page.push_back(Cut79(body[at++]));
    pages.push_back(page);
  }
  return pages;
}

bool AnyMovesToShow(const std::vector<int>& numbers, const std::vector<const GameRecord*>& records) {
  // Headers alone decide, without a replay, so this can be true for a history whose moves SanMoves
  // then rejects. numbers[i] and records[i] must be the same game.
  const std::vector<HistoryHeader> headers = ReadHistoryHeaders(numbers);
  for (size_t i = 0; i < headers.size(); ++i)
    if (headers[i].MoveCount > 0 && HistoryMatches(headers[i], *records[i])) return true;
  return false;
}

void ShowGameHistory(int n) {
  const GameRecord record = ReadGameRecord(n);
  const GameHistory history = ReadHistory(n);
  const auto pages = HistoryPages(record, history, GetPlayerName(record.WhitePlayer), GetPlayerName(record.BlackPlayer));
  for (size_t p = 0; p < pages.size(); ++p) {
    ClearScreen();
    for (size_t i = 0; i < pages[p].size(); ++i) DoorWriteLn(0, i == 0 ? 14 : 15, 0, pages[p][i]);
    DoorWriteLn(0, 15, 0, "");
    if (p + 1 < pages.size()) {
      DoorWrite(0, 7, 0, "Press any key for the next page, Q to stop ");
      const char key = UpperKey();
      if (key == 'Q' || key == kEscape) return;
    } else {
      DoorWrite(0, 7, 0, "Waiting ...");
      GetKey();
    }
  }
}

void ChooseGameHistory() {
  const int count = GameCount();
  // Without this the prompt would offer the range 0..-1.
  if (count == 0) {
    DoorWriteLn(0, 15, 0, "Sorry there are no games to look at");
    DoorWriteLn(0, 15, 0, "");
    DoorWrite(0, 7, 0, "Waiting ...");
    GetKey();
    return;
  }
  DoorWrite(0, 15, 0, "Which game number do you want the moves of [0.." + std::to_string(count - 1) + "] ? ");
  const std::string text = InputLine(0, 5);
  int n = 0;
  bool digits = !text.empty();
  for (char c : text) {
    if (c < '0' || c > '9') digits = false;
    else n = n * 10 + (c - '0');
  }
  if (!digits) return;
  // A minus sign is no digit and has already led out above, so only the upper end needs a test.
  if (n >= count) {
    DoorWriteLn(0, 15, 0, "");
    DoorWriteLn(0, 15, 0, "There is no game with that number.");
    DoorWrite(0, 7, 0, "Waiting ...");
    GetKey();
    return;
  }
  ShowGameHistory(n);
}
