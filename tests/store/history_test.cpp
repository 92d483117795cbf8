// CHISTORY.DAT: the record layout, damaged records, growing the file, and how
// a history follows (or stops following) its game record.
#include "store/history.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "rules/draws.h"
#include "rules/moves.h"
#include "store/games.h"
#include "store_fixture.h"

namespace {

// Files and ranks count from 1, so "e2e4" becomes 5, 2, 5, 4. The text needs at least four
// characters; a fifth names the promotion piece and is made upper case by clearing bit 20h, as in
// 'n' to 'N'. Without one, text[4] is the closing zero.
HistoryMove Move(const char* text) {
  HistoryMove m;
  m.FromFile = static_cast<uint8_t>(text[0] - 'a' + 1);
  m.FromRank = static_cast<uint8_t>(text[1] - '0');
  m.ToFile = static_cast<uint8_t>(text[2] - 'a' + 1);
  m.ToRank = static_cast<uint8_t>(text[3] - '0');
  m.Promotion = text[4] ? static_cast<char>(text[4] & ~0x20) : 0;
  return m;
}

// A game as a history follows it: the board, the move count and the history.
struct Played {
  ChessBoard Board;
  int16_t MoveNumber = 0;
  GameHistory History;
};

// Created stamp 1234 and white player 0 are the same values RecordOf uses. HistoryMatches compares
// both, so the two helpers must be changed together.
Played NewGame() {
  Played p;
  SetupBoard(p.Board);
  GameRecord record;
  record.Board = PackBoard(p.Board);
  record.CreatedStamp = 1234;
  record.WhitePlayer = 0;
  p.History = HistoryFromRecord(record, 1234);
  return p;
}

// An even move count means white is to move. The assertion leaves only this function on an illegal
// move, not the calling test, so later checks then run on a shorter game.
void Play(Played& p, const std::vector<const char*>& moves, int32_t stamp = 5000) {
  for (const char* text : moves) {
    const HistoryMove m = Move(text);
    const char mover = p.MoveNumber % 2 ? 'B' : 'W';
    // ValidateMove carries the move out on p.Board, so the position before it has to be copied
    // first; AddHistoryMove needs both.
    const ChessBoard before = p.Board;
    ASSERT_TRUE(ValidateMove(p.Board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true,
                             m.Promotion ? m.Promotion : 'Q')) << text;
    ++p.MoveNumber;
    AddHistoryMove(p.History, before, m, mover, p.Board, stamp);
  }
}

// The capture on d5 sets the halfmove clock to 0 and the knight move makes it 1. The other fields
// are set by hand to values that differ from their defaults, so a field lost in the round trip is
// noticed.
GameHistory Sample() {
  Played p = NewGame();
  Play(p, {"e2e4", "d7d5", "e4d5", "g8f6"}, 777);
  p.History.DrawOfferBy = 'B';
  p.History.DrawOfferMove = 4;
  p.History.End = GameEnd::Resigned;
  p.History.Result = GameResult::WhiteWon;
  p.History.Reserved[3] = 9;
  // This move is added without being played, only to have a promotion in the list. The boards and
  // keys therefore describe the position after four moves, while the list holds five.
  p.History.Moves.push_back(Move("a7a8n"));
  return p.History;
}

TEST(HistoryRecord, EncodesAndDecodesEveryField) {
  const GameHistory h = Sample();
  std::vector<uint8_t> raw(HistoryRecordSize);
  EncodeHistory(h, raw.data());
  EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "ZCH1");
  const GameHistory back = DecodeHistory(raw.data());
  ASSERT_TRUE(back.Present);
  EXPECT_EQ(back.CreatedStamp, 1234);
  EXPECT_EQ(back.WhitePlayer, 0);
  EXPECT_EQ(back.StartMoveNumber, 0);
  EXPECT_EQ(back.HalfmoveClock, 1);
  EXPECT_EQ(back.End, GameEnd::Resigned);
  EXPECT_EQ(back.Result, GameResult::WhiteWon);
  EXPECT_EQ(back.DrawOfferBy, 'B');
  EXPECT_EQ(back.DrawOfferMove, 4);
  EXPECT_EQ(back.LastMoveStamp, 777);
  EXPECT_EQ(back.Reserved[3], 9);
  EXPECT_EQ(back.StartBoard, h.StartBoard);
  EXPECT_EQ(back.CurrentBoard, h.CurrentBoard);
  EXPECT_EQ(back.PositionKeys, h.PositionKeys);
  EXPECT_EQ(back.Moves, h.Moves);
  EXPECT_EQ(back.Moves.back().Promotion, 'N');
  // Fixed places the time limits and other readers rely on.
  EXPECT_EQ(raw[18], static_cast<uint8_t>(GameEnd::Resigned));
  EXPECT_EQ(raw[20], 'B');
  // The stamp is stored low byte first: 777 is 0309h, so byte 24 holds 9 and byte 25 holds 3.
  EXPECT_EQ(raw[24] | raw[25] << 8, 777);
}

// Decoding reports damage through Present and raises no error. Bytes 13 and 16 belong to the move
// and position counts: 7Fh in the high byte of the move count makes it far too large, and 80h
// makes it negative.
TEST(HistoryRecord, DamagedRecordsAreNoHistory) {
  std::vector<uint8_t> good(HistoryRecordSize);
  EncodeHistory(Sample(), good.data());
  struct Damage {
    const char* Name;
    size_t At;
    uint8_t Value;
    bool Sealed;  // the checksum made to fit the damage, so the later checks see it
  } cases[] = {
      {"magic", 0, 'X', true},
      {"a move's spare bit", 1401, 0x80, true},
      {"a move's promotion code", 1401, 0x70, true},
      {"move count over the capacity", 13, 0x7F, true},
      {"negative move count", 13, 0x80, true},
      {"no position key", 16, 0, true},
      {"position count over the capacity", 16, 200, true},
      {"a board byte, unsealed", 70, 0x55, false},
      {"the checksum", 61, 0x00, false},
  };
  for (const Damage& d : cases) {
    std::vector<uint8_t> raw = good;
    // If the byte already holds the wanted value, the next value is used, so each case really
    // changes the record.
    raw[d.At] = raw[d.At] == d.Value ? static_cast<uint8_t>(d.Value + 1) : d.Value;
    // Without a new checksum the record would be refused for that alone, and the case would say
    // nothing about the check it is named after.
    if (d.Sealed) SealHistoryRecord(raw.data());
    EXPECT_FALSE(DecodeHistory(raw.data()).Present) << d.Name;
  }
  // A sealed change no check covers is taken as written.
  std::vector<uint8_t> raw = good;
  // Board contents are not judged when decoding, only protected by the checksum. A reader that
  // needs a believable position has to compare it with the game record.
  raw[70] = 0x0A;
  SealHistoryRecord(raw.data());
  EXPECT_TRUE(DecodeHistory(raw.data()).Present);
  std::vector<uint8_t> zero(HistoryRecordSize);
  EXPECT_FALSE(DecodeHistory(zero.data()).Present);
}

using HistoryFile = StoreTest;

// Unlike the game file, a missing history file or an index outside it is no run-time error,
// because a game can go on without a history. Results of ReadHistories stand in the order of the
// numbers asked for, so [1] is record 3.
TEST_F(HistoryFile, MissingShortAndTornFilesReadAsNoHistory) {
  EXPECT_FALSE(ReadHistory(0).Present);
  EXPECT_FALSE(ReadHistories({0, 3})[1].Present);
  std::vector<uint8_t> raw(HistoryRecordSize);
  EncodeHistory(Sample(), raw.data());
  Bytes torn(raw.begin(), raw.end());
  torn.resize(HistoryRecordSize + 100, 0xEE);  // a record and a torn tail
  WriteBytes("CHISTORY.DAT", torn);
  EXPECT_TRUE(ReadHistory(0).Present);
  EXPECT_FALSE(ReadHistory(1).Present);
  EXPECT_FALSE(ReadHistory(-1).Present);
}

// The callback gets the stored history, changes it in place and returns whether to write it.
// Writing record 3 behind a single record makes four, and the skipped records 1 and 2 must read as
// absent rather than as damaged games.
TEST_F(HistoryFile, WritingFarOutGrowsTheFileWithEmptyRecords) {
  UpdateHistory(0, [](GameHistory& h) {
    h = Sample();
    return true;
  });
  UpdateHistory(3, [](GameHistory& h) {
    EXPECT_FALSE(h.Present);
    h = Sample();
    h.LastMoveStamp = 42;
    return true;
  });
  EXPECT_EQ(std::filesystem::file_size("CHISTORY.DAT"), 4 * HistoryRecordSize);
  const std::vector<GameHistory> all = ReadHistories({0, 1, 2, 3});
  EXPECT_TRUE(all[0].Present);
  EXPECT_FALSE(all[1].Present);
  EXPECT_FALSE(all[2].Present);
  EXPECT_EQ(all[3].LastMoveStamp, 42);
  // A change that declines writes nothing.
  const Bytes before = ReadBytes("CHISTORY.DAT");
  // The file is compared as a whole, because h was changed before the callback returned false and
  // that change must not reach the disk.
  UpdateHistory(1, [](GameHistory& h) {
    h = Sample();
    return false;
  });
  EXPECT_EQ(ReadBytes("CHISTORY.DAT"), before);
}

TEST_F(HistoryFile, FoundInAnyLetterCase) {
  UpdateHistory(0, [](GameHistory& h) {
    h = Sample();
    return true;
  });
  std::filesystem::rename("CHISTORY.DAT", "chistory.dat");
  EXPECT_TRUE(ReadHistory(0).Present);
  UpdateHistory(1, [](GameHistory& h) {
    h = Sample();
    return true;
  });
  // If the second update had created a new upper-case file, the histories would be split over two
  // files. The check relies on a file system that tells letter case apart.
  EXPECT_FALSE(std::filesystem::exists("CHISTORY.DAT"));
  EXPECT_EQ(std::filesystem::file_size("chistory.dat"), 2 * HistoryRecordSize);
}

// Builds the game record that belongs to p. The finished stamp keeps its default, so tests that
// need an ended game set it themselves.
GameRecord RecordOf(const Played& p) {
  GameRecord r;
  r.Board = PackBoard(p.Board);
  r.MoveNumber = p.MoveNumber;
  r.CreatedStamp = 1234;
  r.WhitePlayer = 0;
  r.BlackPlayer = 1;
  return r;
}

// Each variant breaks one of the four things compared: created stamp, board, move number and white
// player. The created stamp and the player catch a record reused for another game, the board and
// the number a game that went on without its history.
TEST(HistoryFollowsRecord, MatchesOnlyTheSameGameInTheSamePosition) {
  Played p = NewGame();
  Play(p, {"e2e4", "e7e5"});
  const GameRecord record = RecordOf(p);
  EXPECT_TRUE(HistoryMatches(p.History, record));
  GameRecord reused = record;
  reused.CreatedStamp = 99;
  GameRecord edited = record;
  edited.Board[0] = 0;  // the rook on a1 taken off
  GameRecord moved = record;
  moved.MoveNumber = 3;
  GameRecord otherWhite = record;
  otherWhite.WhitePlayer = 5;
  for (const GameRecord* r : {&reused, &edited, &moved, &otherWhite}) {
    EXPECT_FALSE(HistoryMatches(p.History, *r));
    // A history that does not fit is replaced by an empty one starting at the record's own
    // position and move number, stamped with the time passed in. That new history must match the
    // record, or it would be thrown away again at the next use.
    const GameHistory fresh = UsableHistory(p.History, *r, 6000);
    EXPECT_TRUE(fresh.Moves.empty());
    EXPECT_EQ(fresh.StartMoveNumber, r->MoveNumber);
    EXPECT_EQ(fresh.StartBoard, r->Board);
    EXPECT_EQ(fresh.Flags & HistorySetUp, HistorySetUp);
    EXPECT_EQ(fresh.LastMoveStamp, 6000);
    EXPECT_TRUE(HistoryMatches(fresh, *r));
  }
  EXPECT_EQ(UsableHistory(p.History, record, 6000).Moves.size(), 2u);
}

// The game record decides whether a game is over. With a finished stamp of 0 the end and result in
// the history are dropped although the history still matches; with any stamp such as 5 they are
// kept.
TEST(HistoryFollowsRecord, AGameSetRunningAgainLosesItsEnd) {
  Played p = NewGame();
  Play(p, {"e2e4"});
  p.History.End = GameEnd::Checkmate;
  p.History.Result = GameResult::BlackWon;
  GameRecord record = RecordOf(p);
  record.FinishedStamp = 0;
  const GameHistory running = UsableHistory(p.History, record, 1);
  EXPECT_EQ(running.End, GameEnd::None);
  EXPECT_EQ(running.Result, GameResult::None);
  record.FinishedStamp = 5;
  EXPECT_EQ(UsableHistory(p.History, record, 1).End, GameEnd::Checkmate);
}

TEST(HistoryMoves, AStandardStartNeedsNoSetUp) {
  EXPECT_EQ(NewGame().History.Flags & HistorySetUp, 0);
  EXPECT_EQ(NewGame().History.PositionKeys.size(), 1u);
}

// The current position counts as its own first appearance. Each round of four knight moves
// restores it, so one round gives 2, two give 3 and four give 5.
TEST(HistoryMoves, RepetitionsCountFromTheStoredKeys) {
  Played p = NewGame();
  EXPECT_EQ(CurrentRepetitions(p.History), 1);
  Play(p, {"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_EQ(CurrentRepetitions(p.History), 2);
  Play(p, {"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_EQ(CurrentRepetitions(p.History), 3);
  Play(p, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_EQ(CurrentRepetitions(p.History), 5);
  // A pawn move starts the count again.
  Play(p, {"e2e4"});
  EXPECT_EQ(CurrentRepetitions(p.History), 1);
  // No earlier position can return after a pawn move, so the old keys are dropped and only the new
  // position's key remains.
  EXPECT_EQ(p.History.PositionKeys.size(), 1u);
}

// Rooks that went out and came back stand where they stood, without the
// right to castle: the first position never comes back.
TEST(HistoryMoves, RepetitionWithCastlingRightsLost) {
  Played p = NewGame();
  Play(p, {"a2a4", "a7a5"});
  // After the first round the rooks are home but have moved, so the position is new and counts 1.
  // Rounds two and three bring it to 3, rounds four and five to 5; had castling rights been left
  // out of the key, each count would be one higher.
  const std::vector<const char*> rooks = {"a1a2", "a8a7", "a2a1", "a7a8"};
  Play(p, rooks);
  EXPECT_EQ(CurrentRepetitions(p.History), 1);
  Play(p, rooks);
  Play(p, rooks);
  EXPECT_EQ(CurrentRepetitions(p.History), 3);
  Play(p, rooks);
  Play(p, rooks);
  EXPECT_EQ(CurrentRepetitions(p.History), 5);
}

// After 1. e4 Nf6 2. e5 d5 white may take en passant; the position after the
// knights' dance back is the same placement without that chance.
TEST(HistoryMoves, RepetitionWithAnEnPassantChanceGone) {
  Played p = NewGame();
  Play(p, {"e2e4", "g8f6", "e4e5", "d7d5"});
  // The first dance ends with a count of 1 because the key of the position before it included the
  // en passant chance. Two more dances repeat the position without it and give 3.
  const std::vector<const char*> dance = {"g1f3", "f6g8", "f3g1", "g8f6"};
  Play(p, dance);
  EXPECT_EQ(CurrentRepetitions(p.History), 1);
  Play(p, dance);
  Play(p, dance);
  EXPECT_EQ(CurrentRepetitions(p.History), 3);
}

TEST(HistoryMoves, TheHalfmoveClockAndItsResets) {
  Played p = NewGame();
  Play(p, {"b1c3"});
  EXPECT_EQ(p.History.HalfmoveClock, 1);
  Play(p, {"d7d5"});
  EXPECT_EQ(p.History.HalfmoveClock, 0);
  Play(p, {"c3d5"});  // a capture
  EXPECT_EQ(p.History.HalfmoveClock, 0);
  const std::vector<const char*> dance = {"g1f3", "g8f6", "f3g1", "f6g8"};
  // Each round is four moves without a capture or pawn move, so 25 rounds bring the clock from 0
  // to 100. Twelve more rounds and two single moves add 50, giving 150. The history only counts;
  // it does not stop the game at either limit.
  for (int i = 0; i < 25; ++i) Play(p, {"d5c3", "b8c6", "c3d5", "c6b8"});
  EXPECT_EQ(p.History.HalfmoveClock, FiftyMovePlies);
  for (int i = 0; i < 12; ++i) Play(p, dance);
  Play(p, {"d5c3", "b8c6"});
  EXPECT_EQ(p.History.HalfmoveClock, SeventyFiveMovePlies);
  // Only the positions the rules can still need are kept, the newest last.
  EXPECT_EQ(p.History.PositionKeys.size(), static_cast<size_t>(HistoryMaxPositions));
  // The side in the key follows from the move count: 3 + 100 + 48 + 2 = 153 is odd, so the next to
  // move is 'B'.
  EXPECT_EQ(p.History.PositionKeys.back(), PositionHash(p.Board, 'B'));
  std::vector<uint8_t> raw(HistoryRecordSize);
  EncodeHistory(p.History, raw.data());
  EXPECT_EQ(DecodeHistory(raw.data()).PositionKeys, p.History.PositionKeys);
}

// An offer stands only for the other side and only at the move number it was made at, so white's
// offer at 1 can be answered by black at 1 and by nobody at 2.
TEST(HistoryMoves, AMoveLetsTheOfferLapseAndStampsTheTime) {
  Played p = NewGame();
  Play(p, {"e2e4"});
  p.History.DrawOfferBy = 'W';
  p.History.DrawOfferMove = 1;
  EXPECT_TRUE(DrawOfferStands(p.History, 1, 'B'));
  EXPECT_FALSE(DrawOfferStands(p.History, 1, 'W'));
  EXPECT_FALSE(DrawOfferStands(p.History, 2, 'B'));
  Play(p, {"e7e5"}, 9999);
  EXPECT_FALSE(DrawOfferStands(p.History, 2, 'W'));
  // The move also clears the field itself, so an old offer cannot come back to life when move
  // numbers are compared later.
  EXPECT_EQ(p.History.DrawOfferBy, 0);
  EXPECT_EQ(p.History.LastMoveStamp, 9999);
  EXPECT_EQ(p.History.CurrentBoard, PackBoard(p.Board));
}

TEST(HistoryMoves, AFullMoveListStartsAgainFromThePositionReached) {
  Played p = NewGame();
  const std::vector<const char*> dance = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int i = 0; i < HistoryMaxMoves / 4; ++i) Play(p, dance);
  // The loop plays whole rounds of four, so this holds only while HistoryMaxMoves is a multiple of
  // 4. The next move must be the first that does not fit.
  ASSERT_EQ(p.History.Moves.size(), static_cast<size_t>(HistoryMaxMoves));
  // Taken before the pawn move, since the new list starts from the position in which that move is
  // played.
  const PackedBoard reached = PackBoard(p.Board);
  Play(p, {"e2e4"});
  EXPECT_EQ(p.History.Moves.size(), 1u);
  // The moves already dropped are kept as a number, so the start number plus the one listed move
  // still agrees with the record. The set-up flag is expected even though the knights are back on
  // their home squares.
  EXPECT_EQ(p.History.StartMoveNumber, HistoryMaxMoves);
  EXPECT_EQ(p.History.StartBoard, reached);
  EXPECT_EQ(p.History.Flags & HistorySetUp, HistorySetUp);
  EXPECT_TRUE(HistoryMatches(p.History, RecordOf(p)));
}

}  // namespace

namespace {

// A finished game on record 0 with its history, for the header readers.
GameRecord StoreFinishedGame() {
  Played p = NewGame();
  Play(p, {"f2f3", "e7e5", "g2g4", "d8h4"});
  p.History.End = GameEnd::Checkmate;
  p.History.Result = GameResult::BlackWon;
  GameRecord record = RecordOf(p);
  record.FinishedStamp = 8000;
  UpdateHistory(0, [&](GameHistory& h) {
    h = p.History;
    return true;
  });
  return record;
}

// EndOfGame trusts a header only if the record is finished and still holds the position the header
// describes. A reopened game, an edited board and an absent header all give None, so a list of
// games never shows an end that belongs to something else.
TEST_F(HistoryFile, HeadersAloneTellHowAGameEnded) {
  const GameRecord record = StoreFinishedGame();
  const std::vector<HistoryHeader> headers = ReadHistoryHeaders({0, 1, -1});
  ASSERT_TRUE(headers[0].Present);
  EXPECT_FALSE(headers[1].Present);
  EXPECT_FALSE(headers[2].Present);
  EXPECT_EQ(headers[0].MoveCount, 4);
  EXPECT_EQ(headers[0].Result, GameResult::BlackWon);
  EXPECT_EQ(EndOfGame(headers[0], record), GameEnd::Checkmate);
  GameRecord running = record;
  running.FinishedStamp = 0;
  EXPECT_EQ(EndOfGame(headers[0], running), GameEnd::None);
  GameRecord edited = record;
  edited.Board[0] = 0;
  EXPECT_EQ(EndOfGame(headers[0], edited), GameEnd::None);
  EXPECT_EQ(EndOfGame(HistoryHeader{}, record), GameEnd::None);
}

// A damaged body loses the moves but not the header; a damaged header loses both.
TEST_F(HistoryFile, HeaderAndBodyAreCheckedApart) {
  StoreFinishedGame();
  Bytes file = ReadBytes("CHISTORY.DAT");
  // Flipping a bit changes the byte whatever its value. Byte 1400 lies among the moves, and byte
  // 20, damaged further down, is the draw offer in the header.
  file[1400] ^= 0x01;
  WriteBytes("CHISTORY.DAT", file);
  EXPECT_FALSE(ReadHistory(0).Present);
  EXPECT_TRUE(ReadHistoryHeaders({0})[0].Present);
  file[20] ^= 0x01;
  WriteBytes("CHISTORY.DAT", file);
  EXPECT_FALSE(ReadHistoryHeaders({0})[0].Present);
}

}  // namespace

#include "store/gameend.h"
#include "store/players.h"

namespace {

// Builds the callback that the store functions run with the game record before and after their
// change. The note is copied into it because the default argument is a temporary that is gone when
// the callback runs. The time is read at the call, so it follows the test clock.
UnderGameLock Keep(const HistoryNote& note = {}) {
  return [note](int n, const GameRecord& before, const GameRecord& after) {
    KeepHistory(n, before, after, note, GameTimeStamp());
  };
}

// The board is taken by value, so the caller's position stays as it was unless the result is
// assigned back. EXPECT is used because an ASSERT cannot leave a function that returns a value.
ChessBoard After(ChessBoard board, const char* move, char promotion = 'Q') {
  const HistoryMove m = Move(move);
  EXPECT_TRUE(ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, promotion)) << move;
  return board;
}

// The tests that follow use player numbers 0 to 4, hence five names.
struct LockedSteps : StoreTest {
  void SetUp() override {
    StoreTest::SetUp();
    EnsureGameFile();
    EnsurePlayerFile();
    for (const char* name : {"A", "B", "C", "D", "E"}) FindOrAddPlayer(name);
  }
};

TEST_F(LockedSteps, CreateJoinTurnAndEndKeepTheHistoryBesideTheRecord) {
  EnsureGameFile();
  ChessBoard board;
  SetupBoard(board);
  board = After(board, "e2e4");
  const int n = CreateGame(3, board, "hi", "", Keep());
  ASSERT_EQ(n, 0);
  GameHistory h = ReadHistory(n);
  ASSERT_TRUE(h.Present);
  EXPECT_TRUE(HistoryMatches(h, ReadGameRecord(n)));
  // No move is handed to KeepHistory; it has only the two records and the note, so the move is
  // worked out from the change between the boards. For a new game the comparison starts from the
  // standard position.
  EXPECT_EQ(h.Moves, std::vector<HistoryMove>{Move("e2e4")});
  EXPECT_EQ(h.Flags & HistorySetUp, 0);
  EXPECT_EQ(h.LastMoveStamp, GameTimeStamp());

  board = After(board, "e7e5");
  ASSERT_TRUE(JoinGameRecord(n, 4, board, 2, "", "", Keep()));
  board = After(board, "g1f3");
  // The last value in the note offers a draw together with the move. White makes the offer and the
  // game stands at 3 afterwards, so black can accept it at 3.
  ASSERT_TRUE(StoreTurn(n, 2, board, 3, "", "", Keep({GameEnd::None, GameResult::None, true})));
  h = ReadHistory(n);
  EXPECT_EQ(h.Moves.size(), 3u);
  EXPECT_TRUE(DrawOfferStands(h, 3, 'B'));
  // A refused store writes no history either.
  board = After(board, "b8c6");
  EXPECT_FALSE(StoreTurn(n, 2, board, 4, "", "", Keep()));
  EXPECT_EQ(ReadHistory(n).Moves.size(), 3u);

  // Accepting the offer: an end without a move.
  EXPECT_TRUE(EndGame(n, 3, GameOutcome::Draw, nullptr, Keep({GameEnd::DrawAgreed, GameResult::Drawn})));
  const GameRecord record = ReadGameRecord(n);
  h = ReadHistory(n);
  EXPECT_NE(record.FinishedStamp, 0);
  // Ending without a board leaves position and move number alone, so the history still fits the
  // record after the end was added to it.
  EXPECT_TRUE(HistoryMatches(h, record));
  EXPECT_EQ(h.End, GameEnd::DrawAgreed);
  EXPECT_EQ(h.DrawOfferBy, 0);
  // Done once only: a second end changes nothing.
  EXPECT_FALSE(EndGame(n, AnyMoveNumber, GameOutcome::WhiteWins, nullptr, Keep({GameEnd::Resigned, GameResult::WhiteWon})));
  // AnyMoveNumber switches off the check for a stale number, so the second end was refused because
  // the game was already finished.
  EXPECT_EQ(ReadHistory(n).End, GameEnd::DrawAgreed);
}

TEST_F(LockedSteps, AMatingMoveAndAnUnderpromotionAreStoredWithTheEnd) {
  EnsureGameFile();
  ChessBoard board;
  SetupBoard(board);
  board = After(board, "f2f3");
  const int n = CreateGame(0, board, "", "", Keep());
  board = After(board, "e7e5");
  ASSERT_TRUE(JoinGameRecord(n, 1, board, 2, "", "", Keep()));
  board = After(board, "g2g4");
  ASSERT_TRUE(StoreTurn(n, 2, board, 3, "", "", Keep()));
  board = After(board, "d8h4");
  // Passing the board stores the mating move and the end in one step. The number 3 is the one
  // before that move, as with StoreTurn.
  ASSERT_TRUE(EndGame(n, 3, GameOutcome::BlackWins, &board, Keep({GameEnd::Checkmate, GameResult::BlackWon})));
  const GameHistory h = ReadHistory(n);
  EXPECT_EQ(h.Moves.back(), Move("d8h4"));
  EXPECT_EQ(h.End, GameEnd::Checkmate);
  EXPECT_EQ(h.Result, GameResult::BlackWon);
  EXPECT_TRUE(HistoryMatches(h, ReadGameRecord(n)));
}

// A game the written door played on, or the sysop edited, goes on with a
// history that starts from the stored position.
TEST_F(LockedSteps, AGameChangedBehindTheHistoryStartsAgainFromItsPosition) {
  EnsureGameFile();
  ChessBoard board;
  SetupBoard(board);
  board = After(board, "d2d4");
  const int n = CreateGame(0, board, "", "", Keep());
  board = After(board, "d7d5");
  ASSERT_TRUE(JoinGameRecord(n, 1, board, 2, "", "", Keep()));
  // Two moves stored without a history, as the written door stores them.
  board = After(board, "c2c4");
  board = After(board, "e7e6");
  // This call takes no callback, so the history stays at two moves while the record goes to 4. The
  // mismatch comes to light at the next StoreTurn.
  WriteGameBoard(board, n, 4, "", "");
  const ChessBoard reached = board;
  board = After(board, "b1c3");
  // The record before this turn no longer fits the history, so a new one is started from that
  // record, with start number 4, and b1c3 becomes its first move. The moves c2c4 and e7e6 are not
  // reconstructed.
  ASSERT_TRUE(StoreTurn(n, 4, board, 5, "", "", Keep()));
  const GameHistory h = ReadHistory(n);
  EXPECT_EQ(h.Flags & HistorySetUp, HistorySetUp);
  EXPECT_EQ(h.StartMoveNumber, 4);
  EXPECT_EQ(h.StartBoard, PackBoard(reached));
  EXPECT_EQ(h.Moves, std::vector<HistoryMove>{Move("b1c3")});
  EXPECT_TRUE(HistoryMatches(h, ReadGameRecord(n)));
}

// A finished record reused for a new game gets a new history.
TEST_F(LockedSteps, AReusedRecordStartsANewHistory) {
  EnsureGameFile();
  ChessBoard board;
  SetupBoard(board);
  board = After(board, "e2e4");
  const int n = CreateGame(0, board, "", "", Keep());
  ASSERT_TRUE(EndGame(n, 1, GameOutcome::NoScore, nullptr, Keep({GameEnd::Withdrawn, GameResult::None})));
  EXPECT_EQ(ReadHistory(n).End, GameEnd::Withdrawn);
  // One month later by the stamp's calendar is 31 * 1440 = 44640 minutes, more than the 20160
  // needed for reuse, so CreateGame must return the same record number.
  ClockTime later{1995, 4, 5, 10, 30, 0};
  SetTestClock(&later);
  SetupBoard(board);
  board = After(board, "c2c4");
  ASSERT_EQ(CreateGame(2, board, "", "", Keep()), n);
  const GameHistory h = ReadHistory(n);
  // Had the old history been continued, the withdrawal and the move e2e4 would still be there. The
  // new created stamp and white player show that this is another game.
  EXPECT_EQ(h.End, GameEnd::None);
  EXPECT_EQ(h.Moves, std::vector<HistoryMove>{Move("c2c4")});
  EXPECT_EQ(h.WhitePlayer, 2);
  EXPECT_TRUE(HistoryMatches(h, ReadGameRecord(n)));
}

}  // namespace

namespace {

// A game ended without a move (a resignation) takes no move afterwards, from
// a node that opened it before the end.
TEST_F(LockedSteps, NoTurnIsStoredInAGameEndedWithoutAMove) {
  ChessBoard board;
  SetupBoard(board);
  board = After(board, "e2e4");
  const int n = CreateGame(0, board, "", "", Keep());
  board = After(board, "e7e5");
  ASSERT_TRUE(JoinGameRecord(n, 1, board, 2, "", "", Keep()));
  // Without a board the move number stays at 2. The turn below therefore passes the number check,
  // and only the finished stamp can refuse it.
  ASSERT_TRUE(EndGame(n, AnyMoveNumber, GameOutcome::BlackWins, nullptr, Keep({GameEnd::Resigned, GameResult::BlackWon})));
  // Both files are saved, since a refused turn must leave neither a changed record nor a history
  // that runs ahead of it.
  const Bytes games = ReadBytes("CGAMES.DAT"), history = ReadBytes("CHISTORY.DAT");
  EXPECT_FALSE(StoreTurn(n, 2, After(board, "g1f3"), 3, "", "", Keep()));
  EXPECT_EQ(ReadBytes("CGAMES.DAT"), games);
  EXPECT_EQ(ReadBytes("CHISTORY.DAT"), history);
}

}  // namespace
