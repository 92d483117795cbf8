#include "store/pgn.h"

#include <cstdio>
#include <vector>

#include "platform/files.h"
#include "rules/draws.h"
#include "rules/fen.h"
#include "rules/moves.h"
#include "rules/san.h"
#include "platform/step.h"
#include "platform/stop.h"
#include "platform/sysoplog.h"
#include "store/games.h"
#include "store/players.h"
#include "platform/fileparts.h"

namespace {

char SideAt(int moveNumber) { return moveNumber % 2 != 0 ? 'B' : 'W'; }

// Tag values are quoted: quotes and backslashes are escaped, and control
// characters (never part of a name or title) are left out.
std::string TagValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) continue;
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string Tag(const char* name, const std::string& value) {
  return std::string("[") + name + " \"" + TagValue(value) + "\"]\n";
}

bool IsStandardStart(const PackedBoard& board) {
  ChessBoard start;
  SetupBoard(start);
  return board == PackBoard(start);
}

// The moves in SAN, when every one of them is legal in turn and they end on
// the record's board; empty otherwise (then the game is written as a position).
bool ReplaySan(const GameHistory& h, const GameRecord& record, std::vector<std::string>& san) {
  ChessBoard board = UnpackBoard(h.StartBoard);
  int moveNumber = h.StartMoveNumber;
  for (const HistoryMove& m : h.Moves) {
    const char side = SideAt(moveNumber);
    if (board.At(m.FromFile, m.FromRank).Colour() != side) return false;
    ChessBoard trial = board;
    if (!ValidateMove(trial, m.FromFile, m.FromRank, m.ToFile, m.ToRank, false)) return false;
    san.push_back(MoveSan(board, side, m.FromFile, m.FromRank, m.ToFile, m.ToRank, m.Promotion));
    ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, m.Promotion ? m.Promotion : 'Q');
    ++moveNumber;
  }
  return PackBoard(board) == record.Board;
}

// Who the history says ended the game, in words for the closing comment.
std::string EndComment(const GameHistory& h) {
  const char* loser = h.Result == GameResult::WhiteWon ? "Black" : "White";
  switch (h.End) {
    case GameEnd::Resigned: return std::string(loser) + " resigns.";
    case GameEnd::DrawAgreed: return "Drawn by agreement.";
    case GameEnd::Stalemate: return "Drawn by stalemate.";
    case GameEnd::Repetition: return "Drawn by threefold repetition, claimed.";
    case GameEnd::FivefoldRepetition: return "Drawn by fivefold repetition.";
    case GameEnd::FiftyMoves: return "Drawn by the 50-move rule, claimed.";
    case GameEnd::SeventyFiveMoves: return "Drawn by the 75-move rule.";
    case GameEnd::DeadPosition: return "Drawn: no mate is possible.";
    case GameEnd::Withdrawn: return "Withdrawn before anyone joined.";
    case GameEnd::LostOnTime: return std::string(loser) + " lost on time.";
    case GameEnd::WithdrawnOnTime: return "Withdrawn: nobody joined in time.";
    case GameEnd::MoveLimit: return "Drawn: the last move a game record holds was reached.";
    case GameEnd::JoinedElsewhere: return "Joined first on another board.";
    case GameEnd::Checkmate:
    case GameEnd::None: break;
  }
  return "";
}

// Joins the tokens into lines of at most 79 characters.
std::string Wrap(const std::vector<std::string>& tokens) {
  std::string out, line;
  for (const std::string& t : tokens) {
    if (!line.empty() && line.size() + 1 + t.size() > 79) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + t;
  }
  return out + line + "\n";
}

}  // namespace

std::string PgnDate(int32_t stamp) {
  if (stamp <= 0) return "????.??.??";
  int year = stamp / 535680 + 1980;
  int dayCode = stamp % 535680 / 1440;  // month * 31 + day
  // 31 December is 403, past the 372 days a year is counted with.
  if (dayCode < 32) {
    dayCode += 372;
    --year;
  }
  int month = dayCode / 31, day = dayCode % 31;
  // The 31st of a month is counted as day 0 of the next.
  if (day == 0) {
    --month;
    day = 31;
  }
  if (month < 1 || month > 12 || day < 1 || year < 1980) return "????.??.??";
  char text[16];
  std::snprintf(text, sizeof text, "%04d.%02d.%02d", year % 10000, month, day);
  return text;
}

std::string PgnResult(const GameRecord& record, const GameHistory& history) {
  if (record.FinishedStamp == 0) return "*";
  if (HistoryMatches(history, record) && history.End != GameEnd::None) {
    switch (history.Result) {
      case GameResult::WhiteWon: return "1-0";
      case GameResult::BlackWon: return "0-1";
      case GameResult::Drawn: return "1/2-1/2";
      case GameResult::None: return "*";
    }
  }
  const ChessBoard board = UnpackBoard(record.Board);
  const char side = SideAt(record.MoveNumber);
  if (IsCheckmate(board, side)) return side == 'W' ? "0-1" : "1-0";
  if (IsCheckmate(board, side == 'W' ? 'B' : 'W')) return side == 'W' ? "1-0" : "0-1";
  if (IsStalemate(board, side) || IsDeadPosition(board)) return "1/2-1/2";
  return "*";
}

std::string GamePgn(const GameRecord& record, const GameHistory& history, const PgnTags& tags) {
  std::vector<std::string> san;
  const bool moves = HistoryMatches(history, record) && ReplaySan(history, record, san);
  if (!moves) san.clear();
  const PackedBoard start = moves ? history.StartBoard : record.Board;
  const int startMove = moves ? history.StartMoveNumber : record.MoveNumber;
  const std::string result = PgnResult(record, history);
  std::string out;
  out += Tag("Event", tags.Event.empty() ? "?" : tags.Event);
  out += Tag("Site", tags.Site.empty() ? "?" : tags.Site);
  out += Tag("Date", PgnDate(record.CreatedStamp));
  out += Tag("Round", "-");
  out += Tag("White", tags.White.empty() ? "?" : tags.White);
  out += Tag("Black", tags.Black.empty() ? "?" : tags.Black);
  out += Tag("Result", result);
  if (startMove != 0 || !IsStandardStart(start)) {
    out += Tag("SetUp", "1");
    out += Tag("FEN", WriteFen(UnpackBoard(start), SideAt(startMove), 0, startMove / 2 + 1));
  }
  out += "\n";
  std::vector<std::string> tokens;
  for (size_t i = 0; i < san.size(); ++i) {
    const int number = startMove + static_cast<int>(i);
    if (number % 2 == 0) tokens.push_back(std::to_string(number / 2 + 1) + ".");
    else if (i == 0) tokens.push_back(std::to_string(number / 2 + 1) + "...");
    tokens.push_back(san[i]);
  }
  if (moves && record.FinishedStamp != 0) {
    const std::string comment = EndComment(history);
    if (!comment.empty()) tokens.push_back("{" + comment + "}");
  }
  tokens.push_back(result);
  return out + Wrap(tokens) + "\n";
}

std::string PgnEventText;
std::string PgnSiteText;

namespace {

const char* const GamesFileName = "GAMES.PGN";
// How far back from its end GAMES.PGN is read to find where its last whole
// game ends: more than the longest game this door writes.
constexpr int64_t TailBytes = 64 * 1024;

}  // namespace

int64_t TornTailStart(const std::string& tail, int64_t tailStart) {
  // The last game this door began writing: its Event tag after a blank line,
  // or at the very start of the file.
  const std::string event = "[Event \"";
  size_t begun = tail.rfind("\n\n" + event);
  if (begun != std::string::npos) begun += 2;
  else if (tailStart == 0 && tail.compare(0, event.size(), event) == 0) begun = 0;
  else return -1;  // nothing of this door's at the end
  // Whole when its tags, a blank line and its moves are there: the moves end
  // with the blank line after them, or at least with the result's line end.
  // Whatever follows a whole game is someone else's, and stays.
  const size_t tagsEnd = tail.find("\n\n", begun);
  if (tagsEnd != std::string::npos) {
    std::string moves = tail.substr(tagsEnd + 2);
    if (moves.find("\n\n") != std::string::npos) return -1;
    if (!moves.empty() && moves.back() == '\n') {
      moves.pop_back();
      const size_t space = moves.find_last_of(" \n");
      const std::string last = moves.substr(space == std::string::npos ? 0 : space + 1);
      if (last == "1-0" || last == "0-1" || last == "1/2-1/2" || last == "*") return -1;
    }
  }
  return tailStart + static_cast<int64_t>(begun);
}

// Cuts off a torn game at the end of GAMES.PGN (held under its lock); the
// separator the next game needs after what the file ends with.
std::string MendTail(const RecordFile& file) {
  const int64_t length = FileLength(file);
  const int64_t start = length > TailBytes ? length - TailBytes : 0;
  std::string tail(static_cast<size_t>(length - start), '\0');
  if (!tail.empty()) ReadFileBytes(file, start, tail.size(), reinterpret_cast<uint8_t*>(tail.data()));
  const int64_t torn = TornTailStart(tail, start);
  if (torn >= 0) {
    ReportToSysop("GAMES.PGN ended in a torn game; it is cut off at byte " + std::to_string(torn));
    CutFile(file, torn);
    return "";
  }
  if (!tail.empty() && tail.back() != '\n') return "\n\n";
  if (tail.size() >= 2 && tail.compare(tail.size() - 2, 2, "\n\n") != 0) return "\n";
  return "";
}

// Under the lock of the step that appends: a game an older run tore (a full
// disk, a kill mid-write) is cut off first, so the next game is not glued to
// it. A file that ends otherwise (edited by hand) keeps its end, and the new
// game is set apart from it by a blank line.
void AppendGamesPgn(const std::string& text) {
  RunStep([&] {
    std::string separator;
    // A GAMES.PGN that cannot be opened (a link in its place) is told when the
    // step is written, and its entry stays owed to it.
    try {
      WithRecordFile(GamesFileName, 1, RecordOpen::CreateIfMissing, [&](RecordFile& file) {
        LockWholeFile(file, LockKind::Exclusive);
        separator = MendTail(file);
      });
    } catch (const DoorStop& stop) {
      if (!stop.RunTimeError) throw;
    }
    AppendTextLocked(GamesFileName, separator + text);
  });
}

namespace {

// "?" for no player, as PGN writes an unknown name; also where the player
// file is missing, since a game's end is stored without it.
std::string PgnName(int n) {
  if (n < 0) return "?";
  try {
    return GetPlayerName(n);
  } catch (const DoorStop& stop) {
    if (!stop.RunTimeError || stop.Code != 2) throw;
    return "?";
  }
}

// A player this board keeps the games of: a record that another board keeps
// (PlayerKeptElsewhere) plays his games there.
bool PlaysHere(int n) { return n >= 0 && !(PlayerKeptElsewhere && PlayerKeptElsewhere(n)); }

}  // namespace

void ArchiveFinishedGame(int n) {
  RunStep([&] {
    const GameRecord record = ReadGameRecord(n);
    const GameHistory history = ReadHistory(n);
    // A copy of a game between other boards' players, or one closed because
    // it was joined on another board, was never played here.
    if (!PlaysHere(record.WhitePlayer) && !PlaysHere(record.BlackPlayer)) return;
    if (HistoryMatches(history, record) && history.End == GameEnd::JoinedElsewhere) return;
    PgnTags tags{PgnEventText, PgnSiteText, PgnName(record.WhitePlayer), PgnName(record.BlackPlayer)};
    AppendGamesPgn(GamePgn(record, history, tags));
  });
}
