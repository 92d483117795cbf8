#include "league/apply.h"

#include <map>
#include <tuple>

#include "league/log.h"
#include "league/outgoing.h"
#include "league/records.h"
#include "league/settings.h"
#include "platform/files.h"
#include "platform/step.h"
#include "rules/claim.h"
#include "rules/moves.h"
#include "store/gameend.h"
#include "store/games.h"
#include "store/history.h"
#include "store/moveend.h"
#include "store/pgn.h"
#include "store/plans.h"
#include "store/players.h"
#include "store/record_bytes.h"

namespace {

using GameKey = std::tuple<uint16_t, uint16_t, uint16_t, uint16_t, int32_t, int64_t>;
GameKey KeyOf(const LeagueGameId& id) {
  return GameKey{id.Home.Zone, id.Home.Net, id.Home.Node, id.Home.Point, id.HomeGame, id.Created};
}
// League games homed elsewhere, by id. Only the league's step makes them,
// one run at a time (league/sync.h), and it keeps the map current as it does:
// read once per step, the map answers a miss (every OPEN is one) without
// reading CLEAGUE.DAT again.
std::map<GameKey, int> keptGames;
bool keptGamesRead = false;

void ReadKeptGames() {
  keptGames.clear();
  for (auto& [n, g] : ReadLeagueGames())
    if (!(g.Id.Home == League.Address)) keptGames[KeyOf(g.Id)] = n;
  keptGamesRead = true;
}

char SideToMove(int moveNumber) { return moveNumber % 2 != 0 ? 'B' : 'W'; }

ApplyOutcome Refused(const std::string& why) { return ApplyOutcome{ApplyResult::Refused, why}; }
ApplyOutcome Declined(const std::string& why) { return ApplyOutcome{ApplyResult::Declined, why}; }
ApplyOutcome Applied() { return ApplyOutcome{}; }

std::string MoveWords(const LeagueEvent& e) { return MoveText(e.Move); }

// A name or message from another board as this board's screens may show it:
// a control character (an escape sequence that would drive the callers'
// terminals) becomes "?"; code page 437's glyphs stay.
std::string Printable(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text;
}

// Sets the stream from the event's origin one on, with an acknowledgement owed.
void Consume(LeagueGame& game, const LeagueEvent& e) {
  GameStream* s = StreamFor(game, e.Origin, true);
  if (s == nullptr) return;
  if (s->NextIn == e.Seq) s->NextIn = e.Seq + 1;
  s->AckDue = true;
  if (s->RefusedSeq == e.Seq) s->RefusedSeq = s->RefusedTag = 0;
}

// The store step's work under the game's lock: the history, the stream and
// whatever more the event changes in the league game. A history that cannot
// be written fails the whole event, which is then applied by a later step.
UnderGameLock ApplyingStep(const LeagueEvent& e, const HistoryNote& note,
                           const std::function<void(LeagueGame&, const GameRecord& after)>& more = {}) {
  return [e, note, more](int n, const GameRecord& before, const GameRecord& after) {
    KeepHistoryOrFail(n, before, after, note, GameTimeStamp());
    PatchLeagueGame(n, [&](LeagueGame& game) {
      Consume(game, e);
      if (more) more(game, after);
      return true;
    });
  };
}

void ConsumeOnly(int n, const LeagueEvent& e) {
  PatchLeagueGame(n, [&](LeagueGame& game) {
    if (!game.Present) return false;
    Consume(game, e);
    return true;
  });
}


// The score his board last told for a remote player, when it is newer than
// the one kept: his record here shows what his own board counts. A score
// that is what the record holds already (every move of a game) writes
// nothing: scores only change as games end.
void ScoreHeard(int player, const LeagueEvent& e) {
  const RemotePlayer remote = ReadRemotePlayer(player);
  if (!remote.Present || remote.Board != e.Origin || e.Time < remote.HeardAt) return;
  bool changed = false;
  WithRecordFile("CPLAYER.DAT", PlayerRecordSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockRecords(file, LockKind::Exclusive, player, 1);
    if (player >= RecordCount(file)) return;
    uint8_t raw[PlayerRecordSize];
    ReadRecords(file, player, 1, raw);
    if (GetInt16(raw + 81) == e.GamesPlayed && GetInt16(raw + 83) == e.Score) return;
    PutInt16(raw + 81, e.GamesPlayed);
    PutInt16(raw + 83, e.Score);
    WriteRecord(file, player, raw);
    changed = true;
  });
  if (!changed) return;
  WithRecordFile(RemotePlayerFileName, RemotePlayerSize, RecordOpen::Existing, [&](RecordFile& file) {
    LockRecords(file, LockKind::Exclusive, player, 1);
    RemotePlayer updated = remote;
    updated.HeardAt = e.Time;
    uint8_t raw[RemotePlayerSize];
    EncodeRemotePlayer(updated, raw);
    WriteRecord(file, player, raw);
  });
}

std::string BoardNameOf(const FtnAddress& address) {
  const LeaguePeer* peer = FindPeer(address);
  return peer ? peer->BoardName : FtnAddressText(address);
}

// The move of the event made on board for side; false when it is not legal.
bool MakeMove(ChessBoard& board, char side, const WireMove& m) {
  if (board.At(m.FromFile, m.FromRank).Colour() != side) return false;
  const bool promotes = IsPromotionMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank);
  if (!promotes && m.Promotion != 0) return false;
  return ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, promotes && m.Promotion ? m.Promotion : 'Q');
}

ApplyOutcome ApplyOpen(const LeagueEvent& e) {
  if (e.Seq != 1) return Refused("an OPEN that is not its game's first event");
  ChessBoard board;
  SetupBoard(board);
  if (!MakeMove(board, 'W', e.Move)) return Refused("illegal first move " + MoveWords(e));
  const int white = RemotePlayerNumber(e.Origin, Printable(e.Player), BoardNameOf(e.Origin));
  if (white < 0) return Refused("the player file is full");
  ScoreHeard(white, e);
  const int n = CreateGame(static_cast<int16_t>(white), board, "", "", [&](int g, const GameRecord& before,
                                                                            const GameRecord& after) {
    KeepHistoryOrFail(g, before, after, HistoryNote{}, GameTimeStamp());
    PatchLeagueGame(g, [&](LeagueGame& game) {
      game = LeagueGame{};
      game.Present = true;
      game.CreatedStamp = after.CreatedStamp;
      game.WhitePlayer = after.WhitePlayer;
      game.Id = e.Game;
      game.WhiteBoard = e.Origin;
      game.DaysPerMove = e.DaysPerMove;
      Consume(game, e);
      return true;
    });
  });
  if (n < 0) return Refused("the game file is full");
  keptGames[KeyOf(e.Game)] = n;
  return Applied();
}

ApplyOutcome ApplyJoin(int n, const LeagueEvent& e) {
  const GameRecord record = ReadGameRecord(n);
  if (record.FinishedStamp != 0) {
    ConsumeOnly(n, e);
    return Declined("join of a game that is over (withdrawn)");
  }
  if (record.BlackPlayer != -1 || record.MoveNumber != 1) {
    ConsumeOnly(n, e);
    return Declined("join of a game already joined");
  }
  ChessBoard board = UnpackBoard(record.Board);
  if (!MakeMove(board, 'B', e.Move)) return Refused("illegal joining move " + MoveWords(e));
  const int black = RemotePlayerNumber(e.Origin, Printable(e.Player), BoardNameOf(e.Origin));
  if (black < 0) return Refused("the player file is full");
  ScoreHeard(black, e);
  const bool joined = JoinGameRecord(n, static_cast<int16_t>(black), board, 2, "", "",
                                     ApplyingStep(e, HistoryNote{}, [&](LeagueGame& game, const GameRecord&) {
                                       game.BlackBoard = e.Origin;
                                       // Every board it was announced to hears who took it.
                                       std::vector<FtnAddress> peers;
                                       for (const GameStream& s : game.Streams) peers.push_back(s.Peer);
                                       for (const FtnAddress& peer : peers) {
                                         LeagueEvent told;
                                         told.Kind = EventKind::Joined;
                                         told.Game = game.Id;
                                         told.Time = LeagueUtcNow();
                                         told.Board = e.Origin;
                                         told.Player = e.Player;
                                         QueueEvent(game, n, peer, told);
                                       }
                                     }));
  if (!joined) return Refused("the game changed while the join was stored");
  return Applied();
}

ApplyOutcome ApplyJoined(int n, const LeagueEvent& e) {
  const GameRecord record = ReadGameRecord(n);
  if (e.Board == League.Address || record.FinishedStamp != 0) {
    ConsumeOnly(n, e);
    return Applied();
  }
  const bool joinedHere = record.BlackPlayer >= 0 && !IsRemotePlayer(record.BlackPlayer);
  HistoryNote note;
  note.End = GameEnd::JoinedElsewhere;
  EndGame(n, AnyMoveNumber, GameOutcome::NoScore, nullptr,
          ApplyingStep(e, note, [&](LeagueGame& game, const GameRecord&) {
            game.BlackBoard = e.Board;
            game.Flags |= ClosedHere;
            if (joinedHere) game.Flags |= RaceLostNotice;
          }));
  return Applied();
}

// The answer the caller of this board planned to the move just applied is
// played in the same step, and goes to the other board as his own move would
// (his message with it), so a plan moves a game between boards on too.
void AnswerFromPlan(int n, const GameRecord& before, const GameRecord& after, bool offerDraw) {
  LeagueApplying = false;
  struct Restore {
    ~Restore() { LeagueApplying = true; }
  } restore;
  PlannedReply reply;
  FollowPlanAfterMove(n, before, after, offerDraw, reply);
  // An answer that ends the game stores its message in a step of its own,
  // which tells the other board; one that does not, with the move.
  if (reply.Played && !reply.End && (!reply.MessageLine1.empty() || !reply.MessageLine2.empty()))
    LeagueMessagesStored(n, ReadGameRecord(n));
}

ApplyOutcome ApplyMove(int n, const LeagueEvent& e) {
  const GameRecord record = ReadGameRecord(n);
  if (record.FinishedStamp != 0) {
    ConsumeOnly(n, e);
    return Declined("move " + MoveWords(e) + " for a game that is over here");
  }
  if (record.MoveNumber != e.MoveNumber)
    return Refused("move " + MoveWords(e) + " at move number " + std::to_string(e.MoveNumber) +
                   ", but the game here stands at " + std::to_string(record.MoveNumber));
  const char side = SideToMove(e.MoveNumber);
  const ChessBoard before = UnpackBoard(record.Board);
  ChessBoard after = before;
  if (!MakeMove(after, side, e.Move)) return Refused("illegal move " + MoveWords(e));
  ScoreHeard(side == 'W' ? record.WhitePlayer : record.BlackPlayer, e);
  const int32_t now = GameTimeStamp();
  const GameHistory history = UsableHistory(ReadHistory(n), record, now);
  std::optional<TurnEnd> end = EndAfterMove(before, after, side, history);
  // As the turn judges it: a record holds no move number past this one.
  if (!end && e.MoveNumber + 1 >= MaxMoveNumber) end = TurnEnd{GameOutcome::Draw, GameEnd::MoveLimit};
  if (!end && e.End != 0) {
    const MoveClaim claim = ClaimWithMove(before, e.Move.FromFile, e.Move.FromRank, e.Move.ToFile, e.Move.ToRank,
                                          e.Move.Promotion ? e.Move.Promotion : 'Q', history.PositionKeys, history.HalfmoveClock);
    const GameEnd given = claim == MoveClaim::Repetition ? GameEnd::Repetition
                          : claim == MoveClaim::FiftyMoves ? GameEnd::FiftyMoves : GameEnd::None;
    if (given == GameEnd::None || static_cast<uint8_t>(given) != e.End)
      return Refused("move " + MoveWords(e) + " claims a draw that it does not give");
    end = TurnEnd{GameOutcome::Draw, given};
  }
  if (end) {
    if (!EndGame(n, e.MoveNumber, end->Outcome, &after, ApplyingStep(e, EndNote(*end))))
      return Refused("the game changed while the move was stored");
    return Applied();
  }
  HistoryNote note;
  note.OfferDraw = e.OfferDraw;
  const UnderGameLock applying = ApplyingStep(e, note);
  GameRecord stored, moved;
  if (!StoreTurn(n, e.MoveNumber, after, static_cast<int16_t>(e.MoveNumber + 1), "", "",
                 [&](int g, const GameRecord& b, const GameRecord& a) {
                   applying(g, b, a);
                   stored = b;
                   moved = a;
                 }))
    return Refused("the game changed while the move was stored");
  AnswerFromPlan(n, stored, moved, e.OfferDraw);
  return Applied();
}

ApplyOutcome ApplyMessage(int n, const LeagueEvent& e) {
  if (!StoreMessages(n, e.MoveNumber, Printable(e.Line1), Printable(e.Line2))) {
    ConsumeOnly(n, e);
    return Declined("message for move " + std::to_string(e.MoveNumber) + ", but the game moved on");
  }
  ConsumeOnly(n, e);
  return Applied();
}

ApplyOutcome ApplyEnd(int n, const LeagueEvent& e) {
  const GameRecord record = ReadGameRecord(n);
  const GameEnd end = static_cast<GameEnd>(e.End);
  const GameResult result = static_cast<GameResult>(e.Result);
  if (record.FinishedStamp != 0) {
    ConsumeOnly(n, e);
    return Declined("end of a game that is over here already");
  }
  HistoryNote note;
  note.End = end;
  note.Result = result;
  GameOutcome outcome = GameOutcome::NoScore;
  int expected = record.MoveNumber;
  const char onMove = SideToMove(record.MoveNumber);
  const bool atMove = record.MoveNumber == e.MoveNumber;
  switch (end) {
    case GameEnd::Withdrawn:
    case GameEnd::WithdrawnOnTime:
      note.Result = GameResult::None;
      expected = AnyMoveNumber;  // a caller here may have joined it meanwhile
      break;
    case GameEnd::Resigned:
      if (result != GameResult::WhiteWon && result != GameResult::BlackWon) return Refused("a resignation without a winner");
      outcome = result == GameResult::WhiteWon ? GameOutcome::WhiteWins : GameOutcome::BlackWins;
      expected = AnyMoveNumber;  // a resignation may cross the other side's move
      break;
    case GameEnd::DrawAgreed:
    case GameEnd::Repetition:
    case GameEnd::FiftyMoves: {
      if (!atMove) return Refused("a draw at move number " + std::to_string(e.MoveNumber) + ", but the game here stands at " + std::to_string(record.MoveNumber));
      const GameHistory history = UsableHistory(ReadHistory(n), record, GameTimeStamp());
      if (end == GameEnd::DrawAgreed && !DrawOfferStands(history, record.MoveNumber, onMove))
        return Refused("a draw accepted where no offer stands");
      if (end != GameEnd::DrawAgreed && ClaimableDraw(history) != end) return Refused("a draw claimed that the position does not give");
      note.Result = GameResult::Drawn;
      outcome = GameOutcome::Draw;
      break;
    }
    case GameEnd::LostOnTime:
      if (!atMove) return Refused("a loss on time at move number " + std::to_string(e.MoveNumber) + ", but the game here stands at " + std::to_string(record.MoveNumber));
      outcome = onMove == 'W' ? GameOutcome::BlackWins : GameOutcome::WhiteWins;
      note.Result = onMove == 'W' ? GameResult::BlackWon : GameResult::WhiteWon;
      break;
    default: return Refused("an end that only the rules decide");
  }
  const int sender = BoardOf(ReadLeagueGame(n), 'W') == e.Origin ? record.WhitePlayer : record.BlackPlayer;
  ScoreHeard(sender, e);
  if (!EndGame(n, expected, outcome, nullptr, ApplyingStep(e, note, [&](LeagueGame& game, const GameRecord&) {
                 if (end == GameEnd::Withdrawn || end == GameEnd::WithdrawnOnTime) game.Flags |= ClosedHere;
               })))
    return Refused("the game changed while the end was stored");
  return Applied();
}

ApplyOutcome ApplyAck(const LeagueEvent& e) {
  const int n = FindLocalGame(e.Game);
  if (n < 0) return Declined("acknowledgement for a game not here");
  for (auto& [k, out] : ReadOutbox()) {
    if (out.State == OutFree || out.LocalGame != n || out.Peer != e.Origin) continue;
    if (out.Seq > e.Seq || (e.Refused && out.Seq != e.Seq && out.Seq >= e.Seq)) continue;
    // A refused event that its board acknowledges later was applied there
    // after all (what it refused was a forged copy): it is done with too.
    const bool refused = e.Refused && out.Seq == e.Seq;
    if (refused && out.State == OutRefused) continue;  // told already
    // A refusal names the event it refused: one of this number that is not
    // ours (forged in this board's name) says nothing of ours.
    const LeaguePeer* peer = FindPeer(out.Peer);
    if (refused && (peer == nullptr || EventTag(out.Body, peer->Key) != e.RefusedTag)) {
      LeagueLog(FtnAddressText(e.Origin) + " refused an event " + std::to_string(out.Seq) + " of game " +
                std::to_string(n) + " that this board did not send; its own is sent on");
      continue;
    }
    PatchOutEvent(k, [&](OutEvent& o) {
      o.State = refused ? OutRefused : OutFree;
      return true;
    });
    if (refused)
      LeagueLog(FtnAddressText(e.Origin) + " refused event " + std::to_string(out.Seq) + " of game " +
                std::to_string(n) + ": it is not sent again");
  }
  return Applied();
}

// Which side an event speaks for: its mover, its resigner, the side that
// offers or claims. 0 for events that speak for no side of a running game.
char SideSpokenFor(const LeagueEvent& e) {
  switch (e.Kind) {
    case EventKind::Move: return SideToMove(e.MoveNumber);
    case EventKind::Message: return SideToMove(e.MoveNumber - 1);
    case EventKind::End:
      if (e.End == static_cast<uint8_t>(GameEnd::Resigned))
        return e.Result == static_cast<uint8_t>(GameResult::WhiteWon) ? 'B' : 'W';
      if (e.End == static_cast<uint8_t>(GameEnd::Withdrawn) || e.End == static_cast<uint8_t>(GameEnd::WithdrawnOnTime))
        return 0;
      return SideToMove(e.MoveNumber);
    default: return 0;
  }
}

}  // namespace

void ForgetLocalGames() {
  keptGames.clear();
  keptGamesRead = false;
}

int FindLocalGame(const LeagueGameId& id) {
  if (id.Home == League.Address) {
    const LeagueGame g = ReadLeagueGame(id.HomeGame);
    return g.Present && g.Id == id ? id.HomeGame : -1;
  }
  if (!keptGamesRead) ReadKeptGames();
  auto at = keptGames.find(KeyOf(id));
  if (at == keptGames.end()) return -1;
  const LeagueGame g = ReadLeagueGame(at->second);
  if (g.Present && g.Id == id) return at->second;
  // Its record was taken over since (a finished game's, reused): read again.
  ReadKeptGames();
  at = keptGames.find(KeyOf(id));
  return at == keptGames.end() ? -1 : at->second;
}

std::string HostCheck(const LeagueEvent& e, bool beforeApplying) {
  const std::string origin = FtnAddressText(e.Origin);
  if (!(e.Dest == League.Address)) return "an event for " + FtnAddressText(e.Dest) + ", not this board";
  const bool fromHome = e.Origin == e.Game.Home;
  const bool homeEnd = e.Kind == EventKind::End && (e.End == static_cast<uint8_t>(GameEnd::Withdrawn) ||
                                                   e.End == static_cast<uint8_t>(GameEnd::WithdrawnOnTime));
  if ((e.Kind == EventKind::Open || e.Kind == EventKind::Joined || homeEnd) && !fromHome)
    return origin + " speaks for the white player of a game opened on " + FtnAddressText(e.Game.Home);
  if (e.Kind == EventKind::Join && !(e.Game.Home == League.Address))
    return origin + " joins a game that was not opened here";
  if (e.Kind == EventKind::Join && e.Game.Home == e.Origin) return origin + " joins its own game";
  const int n = FindLocalGame(e.Game);
  if (n < 0) return "";
  const LeagueGame game = ReadLeagueGame(n);
  if (e.Kind == EventKind::Ack) {
    LeagueGame copy = game;
    return StreamFor(copy, e.Origin, false) ? "" : origin + " acknowledges a game it was never sent";
  }
  const char side = SideSpokenFor(e);
  if (side == 0) return "";
  const FtnAddress host = BoardOf(game, side);
  // A side nobody has joined yet may be joined by an event before this one
  // in the same file; when this one is applied, it must have been.
  if (!IsSet(host) && beforeApplying) return "";
  if (!(host == e.Origin))
    return origin + " speaks for the " + (side == 'W' ? "white" : "black") + " player of game " +
           std::to_string(n) + ", whom it does not host";
  return "";
}

namespace {

ApplyOutcome ApplyInStep(const LeagueEvent& e) {
  if (e.Kind == EventKind::Ack) return ApplyAck(e);
  const std::string host = HostCheck(e, false);
  if (!host.empty()) return Refused(host);
  const int n = FindLocalGame(e.Game);
  if (n < 0) {
    if (e.Kind == EventKind::Open) return ApplyOpen(e);
    return ApplyOutcome{ApplyResult::Waits, ""};
  }
  LeagueGame game = ReadLeagueGame(n);
  GameStream* stream = StreamFor(game, e.Origin, false);
  const uint32_t next = stream ? stream->NextIn : 1;
  if (e.Seq < next) {
    PatchLeagueGame(n, [&](LeagueGame& g) {
      GameStream* s = StreamFor(g, e.Origin, true);
      if (s) s->AckDue = true;
      return s != nullptr;
    });
    return ApplyOutcome{ApplyResult::Repeat, ""};
  }
  if (e.Seq > next) return ApplyOutcome{ApplyResult::Waits, ""};
  ApplyOutcome outcome;
  switch (e.Kind) {
    case EventKind::Open: outcome = Declined("an OPEN for a game already here"); ConsumeOnly(n, e); break;
    case EventKind::Join: outcome = ApplyJoin(n, e); break;
    case EventKind::Joined: outcome = ApplyJoined(n, e); break;
    case EventKind::Move: outcome = ApplyMove(n, e); break;
    case EventKind::Message: outcome = ApplyMessage(n, e); break;
    case EventKind::End: outcome = ApplyEnd(n, e); break;
    case EventKind::Ack: break;
  }
  if (outcome.Result == ApplyResult::Refused)
    PatchLeagueGame(n, [&](LeagueGame& g) {
      GameStream* s = StreamFor(g, e.Origin, true);
      if (s == nullptr) return false;
      const LeaguePeer* peer = FindPeer(e.Origin);
      s->RefusedSeq = e.Seq;
      s->RefusedTag = peer ? EventTag(EventBody(e), peer->Key) : 0;
      return true;
    });
  return outcome;
}

}  // namespace

// One step: whatever the event stores, the league game's stream, the
// acknowledgement it owes and the events it makes land together or not at
// all, so a run killed anywhere never applies an event twice or loses one.
ApplyOutcome ApplyEvent(const LeagueEvent& e) {
  const bool wasApplying = LeagueApplying;
  LeagueApplying = true;
  struct Restore {
    bool Was;
    ~Restore() { LeagueApplying = Was; }
  } restore{wasApplying};
  ApplyOutcome outcome;
  RunStep([&] {
    NoteStep("event " + std::to_string(e.Seq) + " of " + FtnAddressText(e.Origin) + " for game " +
             FtnAddressText(e.Game.Home) + "#" + std::to_string(e.Game.HomeGame));
    outcome = ApplyInStep(e);
  });
  return outcome;
}
