/*
 * Turns local steps of a league game into numbered outbox events, one for each receiving board.
 * InstallLeague puts these functions into the store's hooks; a step then checks that the league
 * game beside record n belongs to the same game, builds an event and hands it to QueueEvent, which
 * takes the next number from the peer's stream. Those numbers live in the LeagueGame that
 * PatchLeagueGame passes in, so a change that queued an event must return true, or the same
 * numbers would be given out again. While LeagueApplying is set, the step and message hooks return
 * at once.
 */
#include "league/outgoing.h"

#include "league/log.h"
#include "league/records.h"
#include "league/settings.h"
#include "league/wire.h"
#include "rules/san.h"
#include "store/players.h"

bool LeagueApplying = false;
bool LeagueEventsMade = false;

namespace {

// Counts moves already made: 0 gives 'W', 1 gives 'B'.
char SideToMove(int16_t moveNumber) { return moveNumber % 2 != 0 ? 'B' : 'W'; }

// The hooks get no move, only the position before and after it, so the move is worked out from the
// difference.
WireMove MoveBetween(const PackedBoard& before, char side, const PackedBoard& after) {
  int ff = 0, fr = 0, tf = 0, tr = 0;
  char promotion = 0;
  FindMoveBetween(UnpackBoard(before), side, UnpackBoard(after), ff, fr, tf, tr, promotion);
  return WireMove{uint8_t(ff), uint8_t(fr), uint8_t(tf), uint8_t(tr), promotion};
}

// The ends a board tells the other: those its own player or its own clock
// decides. Mates and the draws the rules make, each board finds itself.
bool EndIsTold(GameEnd end) {
  switch (end) {
    case GameEnd::Resigned:
    case GameEnd::DrawAgreed:
    case GameEnd::Repetition:
    case GameEnd::FiftyMoves:
    case GameEnd::Withdrawn:
    case GameEnd::LostOnTime:
    case GameEnd::WithdrawnOnTime: return true;
    default: return false;
  }
}

// Every board the game was announced to: the streams of an open game.
template <typename Each>
void ForEveryStream(LeagueGame& game, Each each) {
  // The peers are copied first because each may call QueueEvent, which can add to game.Streams and
  // so invalidate a loop over it.
  std::vector<FtnAddress> peers;
  for (const GameStream& s : game.Streams) peers.push_back(s.Peer);
  for (const FtnAddress& p : peers) each(p);
}

// Origin, Dest and Seq are left to QueueEvent, which knows the peer.
LeagueEvent NewEvent(EventKind kind, const LeagueGame& game) {
  LeagueEvent e;
  e.Kind = kind;
  e.Game = game.Id;
  e.Time = LeagueUtcNow();
  return e;
}

}  // namespace

// While a game is open the black side's address is unset, so callers test it with IsSet before
// sending there.
FtnAddress BoardOf(const LeagueGame& game, char side) { return side == 'W' ? game.WhiteBoard : game.BlackBoard; }

// A number outside the player file gives an empty name and zero scores, not an error.
PlayerOnWire PlayerForWire(int n) {
  PlayerOnWire p;
  if (n < 0 || n >= PlayerCount()) return p;
  PlayerRecord r = ReadPlayer(n);
  p.Name = r.PlayerName;
  p.Score = r.Score;
  p.GamesPlayed = r.GamesPlayed < 0 ? 0 : r.GamesPlayed;
  return p;
}

// Takes the event by value, so a caller can queue one event for several peers and each copy gets
// its own Dest and Seq.
void QueueEvent(LeagueGame& game, int n, const FtnAddress& peer, LeagueEvent e) {
  GameStream* stream = StreamFor(game, peer, true);
  if (stream == nullptr) {
    LeagueLog("game " + std::to_string(n) + ": no room for another board's stream; nothing sent to " +
              FtnAddressText(peer));
    return;
  }
  e.Origin = League.Address;
  e.Dest = peer;
  // The number is used up only in memory here; it lasts once the caller's change returns true.
  e.Seq = stream->NextOut++;
  OutEvent out;
  out.State = OutWaiting;
  out.Kind = e.Kind;
  out.LocalGame = static_cast<int16_t>(n);
  out.Peer = peer;
  out.Seq = e.Seq;
  out.MadeAt = e.Time;
  out.Body = EventBody(e);
  AddOutEvent(out);
  LeagueEventsMade = true;
}

// Tries a join first, then a move, then an end. A move that also finishes the game is therefore
// told as a move, not as a separate end.
void LeagueGameStep(int n, const GameRecord& before, const GameRecord& after, const HistoryNote& note, int32_t) {
  // A first look that spares ordinary games the exclusive lock; the match is tested again below,
  // since the record may change before that lock is held.
  if (LeagueApplying || !LeagueGameMatches(ReadLeagueGame(n), after.CreatedStamp, after.WhitePlayer)) return;
  const FtnAddress me = League.Address;
  PatchLeagueGame(n, [&](LeagueGame& game) {
    if (!LeagueGameMatches(game, after.CreatedStamp, after.WhitePlayer)) return false;
    // Black joins by making a move: BlackPlayer goes from -1 to a player number while MoveNumber
    // goes, say, from 1 to 2.
    if (before.BlackPlayer == -1 && after.BlackPlayer >= 0 && after.MoveNumber == before.MoveNumber + 1) {
      game.BlackBoard = me;
      if (game.Id.Home == me) {
        // A caller of the home board joined: the others hear that it is taken.
        ForEveryStream(game, [&](const FtnAddress& peer) {
          LeagueEvent e = NewEvent(EventKind::Joined, game);
          e.Board = me;
          e.Player = PlayerForWire(after.BlackPlayer).Name;
          QueueEvent(game, n, peer, e);
        });
        return true;
      }
      // The game's home is another board, so the join goes there alone, with the move and the
      // player's score.
      const PlayerOnWire black = PlayerForWire(after.BlackPlayer);
      LeagueEvent e = NewEvent(EventKind::Join, game);
      e.Player = black.Name;
      e.Score = black.Score;
      e.GamesPlayed = black.GamesPlayed;
      e.Move = MoveBetween(before.Board, 'B', after.Board);
      QueueEvent(game, n, game.Id.Home, e);
      return true;
    }
    if (after.MoveNumber == before.MoveNumber + 1) {
      // The count before the step tells who moved; the count after it would name the opponent.
      const char mover = SideToMove(before.MoveNumber);
      const FtnAddress other = BoardOf(game, mover == 'W' ? 'B' : 'W');
      // Only the board hosting the mover reports the move, and a game with both players here sends
      // nothing.
      if (BoardOf(game, mover) != me || !IsSet(other) || other == me) return false;
      const PlayerOnWire p = PlayerForWire(mover == 'W' ? after.WhitePlayer : after.BlackPlayer);
      LeagueEvent e = NewEvent(EventKind::Move, game);
      e.MoveNumber = before.MoveNumber;
      e.Move = MoveBetween(before.Board, mover, after.Board);
      e.OfferDraw = note.OfferDraw;
      // A draw claimed with the move travels with it (the other board's rules
      // end no game there by themselves).
      if (after.FinishedStamp != 0 && (note.End == GameEnd::Repetition || note.End == GameEnd::FiftyMoves))
        e.End = static_cast<uint8_t>(note.End);
      e.Score = p.Score;
      e.GamesPlayed = p.GamesPlayed;
      QueueEvent(game, n, other, e);
      return true;
    }
    // Only the step that takes the game from unfinished to finished counts, so later changes to a
    // finished game send no second end.
    if (before.FinishedStamp != 0 || after.FinishedStamp == 0 || !EndIsTold(note.End)) return false;
    LeagueEvent e = NewEvent(EventKind::End, game);
    e.MoveNumber = before.MoveNumber;
    e.End = static_cast<uint8_t>(note.End);
    e.Result = static_cast<uint8_t>(note.Result);
    if (!IsSet(game.BlackBoard)) {  // an open game: every board it was announced to
      ForEveryStream(game, [&](const FtnAddress& peer) { QueueEvent(game, n, peer, e); });
      return true;
    }
    const bool whiteHere = game.WhiteBoard == me;
    const PlayerOnWire p = PlayerForWire(whiteHere ? after.WhitePlayer : after.BlackPlayer);
    e.Score = p.Score;
    e.GamesPlayed = p.GamesPlayed;
    const FtnAddress other = whiteHere ? game.BlackBoard : game.WhiteBoard;
    if (other == me) return false;
    QueueEvent(game, n, other, e);
    return true;
  });
}

void LeagueMessagesStored(int n, const GameRecord& record) {
  if (LeagueApplying || record.MoveNumber < 1) return;
  if (!LeagueGameMatches(ReadLeagueGame(n), record.CreatedStamp, record.WhitePlayer)) return;
  const FtnAddress me = League.Address;
  PatchLeagueGame(n, [&](LeagueGame& game) {
    if (!LeagueGameMatches(game, record.CreatedStamp, record.WhitePlayer)) return false;
    // The move is already counted when its messages are stored, so the writer is found one count
    // back: MoveNumber 5 gives 4, which is White.
    const char mover = SideToMove(static_cast<int16_t>(record.MoveNumber - 1));
    if (BoardOf(game, mover) != me) return false;
    LeagueEvent e = NewEvent(EventKind::Message, game);
    // This is the count after the move, while a Move event carries the count before it: the
    // message for move event 4 carries 5.
    e.MoveNumber = record.MoveNumber;
    e.Line1 = record.MessageLine1;
    e.Line2 = record.MessageLine2;
    if (!IsSet(game.BlackBoard)) {
      ForEveryStream(game, [&](const FtnAddress& peer) { QueueEvent(game, n, peer, e); });
      return true;
    }
    const FtnAddress other = BoardOf(game, mover == 'W' ? 'B' : 'W');
    if (other == me) return false;
    QueueEvent(game, n, other, e);
    return true;
  });
}

UnderGameLock LeagueOpenStep(const UnderGameLock& inner, int daysPerMove) {
  return [inner, daysPerMove](int n, const GameRecord& before, const GameRecord& after) {
    if (inner) inner(n, before, after);
    PatchLeagueGame(n, [&](LeagueGame& game) {
      // Record n may still hold an earlier league game; starting from an empty one drops its
      // streams and their numbers.
      game = LeagueGame{};
      game.Present = true;
      game.CreatedStamp = after.CreatedStamp;
      game.WhitePlayer = after.WhitePlayer;
      game.Id = LeagueGameId{League.Address, n, LeagueUtcNow()};
      game.WhiteBoard = League.Address;
      game.DaysPerMove = static_cast<int16_t>(daysPerMove);
      // White's first move is already on after.Board, so it is compared with a freshly set up
      // starting position.
      ChessBoard start;
      SetupBoard(start);
      const PlayerOnWire white = PlayerForWire(after.WhitePlayer);
      for (const LeaguePeer& peer : League.Peers) {
        LeagueEvent e = NewEvent(EventKind::Open, game);
        e.Player = white.Name;
        e.Score = white.Score;
        e.GamesPlayed = white.GamesPlayed;
        e.DaysPerMove = game.DaysPerMove;
        e.Move = MoveBetween(PackBoard(start), 'W', after.Board);
        // Queueing also creates the peer's stream, and these streams are later the list of boards
        // that hear of a join or an end.
        QueueEvent(game, n, peer.Address, e);
      }
      return true;
    });
  };
}

// A player is kept elsewhere when CREMOTE.DAT has a present record under the same number.
bool LeagueKeptElsewhere(int n) { return ReadRemotePlayer(n).Present; }

// A league game's limit is the home board's; it is ended on time by the
// board hosting the player on move (for an open game, the home board).
GameClockRule LeagueClockRule(int n, const GameRecord& record, int daysPerMove) {
  const LeagueGame game = ReadLeagueGame(n);
  // Other games keep the limit passed in, and this board ends them.
  if (!LeagueGameMatches(game, record.CreatedStamp, record.WhitePlayer)) return GameClockRule{daysPerMove, true};
  const FtnAddress onMove = IsSet(game.BlackBoard) ? BoardOf(game, SideToMove(record.MoveNumber)) : game.Id.Home;
  return GameClockRule{game.DaysPerMove, onMove == League.Address};
}

void InstallLeague() {
  // Without an active league no hook is set.
  if (!LeagueActive) return;
  GameStepHook = LeagueGameStep;
  MessagesStoredHook = LeagueMessagesStored;
  PlayerKeptElsewhere = LeagueKeptElsewhere;
  GameClockRuleHook = LeagueClockRule;
  ClocksPerGame = true;
}
