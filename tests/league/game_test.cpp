// Whole league games between boards in one process, and the mailer's faults.
#include "tests/league/league_fixture.h"

#include "store/pgn.h"
#include "store/plans.h"

namespace {

struct Game {
  int OnA = -1, OnB = -1;
  int Alice = -1, Bob = -1;
};

// Alice on A opens a game with e2e4; Bob on B joins it with e7e5.
Game OpenAndJoin(LeagueTest& t) {
  Game g;
  t.Use(t.A);
  g.Alice = FindOrAddPlayer("Alice Jones");
  g.OnA = OpenLeagueGame(g.Alice, "e2e4", 7);
  t.Round(t.A, t.B);
  g.Bob = FindOrAddPlayer("Bob Smith");
  g.OnB = 0;
  EXPECT_TRUE(LocalJoin(g.OnB, g.Bob, "e7e5"));
  t.Round(t.B, t.A);
  t.Round(t.A, t.B);  // the home board's word that the join stands
  return g;
}

// Plays text on the board of the side to move, then carries it over.
void Play(LeagueTest& t, const Game& g, bool onA, const std::string& text) {
  t.Use(onA ? t.A : t.B);
  ASSERT_TRUE(LocalMove(onA ? g.OnA : g.OnB, text)) << text;
  t.Round(onA ? t.A : t.B, onA ? t.B : t.A);
}

// A's MOVE of game g at moveNumber, as A signs it: its third event (OPEN 1, JOINED 2).
LeagueEvent MoveOfA(LeagueTest& t, const Game& g, int16_t moveNumber, WireMove move) {
  t.Use(t.A);
  LeagueEvent e;
  e.Kind = EventKind::Move;
  e.Origin = t.A.Settings.Address;
  e.Dest = t.B.Settings.Address;
  e.Game = ReadLeagueGame(g.OnA).Id;
  e.Seq = 3;
  e.Time = LeagueTestUtc;
  e.MoveNumber = moveNumber;
  e.Move = move;
  return e;
}

TEST_F(LeagueTest, AGameToMateAgreesOnBothBoardsAndIsScoredOnceOnEach) {
  Game g = OpenAndJoin(*this);
  Use(A);
  EXPECT_EQ(GetPlayerName(ReadGameRecord(g.OnA).BlackPlayer), "Bob Smith @ Far Board");
  for (auto [onA, move] : std::vector<std::pair<bool, std::string>>{
           {true, "f1c4"}, {false, "b8c6"}, {true, "d1h5"}, {false, "g8f6"}, {true, "h5f7"}})
    Play(*this, g, onA, move);
  Use(A);
  const GameRecord a = ReadGameRecord(g.OnA);
  const GameHistory ha = ReadHistory(g.OnA);
  const PlayerRecord alice = ReadPlayer(g.Alice);
  Use(B);
  const GameRecord b = ReadGameRecord(g.OnB);
  const GameHistory hb = ReadHistory(g.OnB);
  EXPECT_EQ(GetPlayerName(b.WhitePlayer), "Alice Jones @ Home Board");
  EXPECT_EQ(a.Board, b.Board);
  EXPECT_EQ(a.MoveNumber, 7);
  EXPECT_EQ(b.MoveNumber, 7);
  EXPECT_NE(a.FinishedStamp, 0);
  EXPECT_NE(b.FinishedStamp, 0);
  EXPECT_EQ(ha.Moves, hb.Moves);
  EXPECT_EQ(hb.End, GameEnd::Checkmate);
  EXPECT_EQ(hb.Result, GameResult::WhiteWon);
  EXPECT_EQ(alice.GamesPlayed, 1);
  EXPECT_EQ(alice.Score, 25);
  const PlayerRecord bob = ReadPlayer(g.Bob);
  EXPECT_EQ(bob.GamesPlayed, 1);
  // Once more through every step: nothing is applied or scored again.
  Round(A, B);
  Round(B, A);
  EXPECT_EQ(ReadPlayer(g.Bob).GamesPlayed, 1);
  Use(A);
  EXPECT_EQ(ReadPlayer(g.Alice).GamesPlayed, 1);
  // Both boards wrote the game to GAMES.PGN, with the same moves.
  EXPECT_NE(ReadText(A.Data + "/GAMES.PGN").find("4. Qxf7#"), std::string::npos);
  EXPECT_NE(ReadText(B.Data + "/GAMES.PGN").find("4. Qxf7#"), std::string::npos);
}

TEST_F(LeagueTest, RepeatsAndSwappedFilesGiveTheSameGame) {
  Game g = OpenAndJoin(*this);
  // A's move and then its message, in two files, delivered twice each and
  // in swapped order.
  Use(A);
  TakeSent(A, B);
  ASSERT_TRUE(LocalMove(g.OnA, "g1f3"));
  Sync(A);
  std::vector<std::string> first = TakeSent(A, B);
  ASSERT_TRUE(StoreMessages(g.OnA, 3, "Your move,", "my friend"));
  Sync(A);
  std::vector<std::string> second = TakeSent(A, B);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  Use(B);
  Drop(B, "x2.zcl", second[0]);
  Sync(B);  // the message waits for its move
  EXPECT_EQ(ReadGameRecord(g.OnB).MoveNumber, 2);
  EXPECT_EQ(ReadHeld().size(), 1u);
  Drop(B, "x1.zcl", first[0]);
  Drop(B, "x1.zcl.1", first[0]);
  Drop(B, "x3.zcl", second[0]);
  Sync(B);
  const GameRecord onB = ReadGameRecord(g.OnB);
  EXPECT_EQ(onB.MoveNumber, 3);
  EXPECT_EQ(onB.MessageLine1, "Your move,");
  EXPECT_EQ(onB.MessageLine2, "my friend");
  Use(A);
  EXPECT_EQ(ReadGameRecord(g.OnA).Board, onB.Board);
  Use(B);
  EXPECT_TRUE(ReadHeld().empty());
  EXPECT_EQ(ReadHistory(g.OnB).Moves.size(), 3u);
}

TEST_F(LeagueTest, WhatIsNeverAcknowledgedIsSentAgainOnlyAfterTheDelay) {
  Game g = OpenAndJoin(*this);
  Use(A);
  TakeSent(A, B);
  ASSERT_TRUE(LocalMove(g.OnA, "d2d4"));
  Sync(A);
  ASSERT_EQ(TakeSent(A, B).size(), 1u);  // lost on the way
  Sync(A);
  EXPECT_TRUE(TakeSent(A, B).empty());
  LeagueTestUtc += LeagueResendSeconds;
  Round(A, B);
  Use(B);
  EXPECT_EQ(ReadGameRecord(g.OnB).MoveNumber, 3);
  Round(B, A);  // the acknowledgement
  LeagueTestUtc += 2 * LeagueResendSeconds;
  Sync(A);
  EXPECT_TRUE(TakeSent(A, B).empty());
  for (auto& [k, out] : ReadOutbox()) EXPECT_EQ(out.State, OutFree) << k;
}

TEST_F(LeagueTest, AFileThatCannotBeBelievedGoesAsideWithNothingApplied) {
  Game g = OpenAndJoin(*this);
  Use(A);
  TakeSent(A, B);
  ASSERT_TRUE(LocalMove(g.OnA, "d2d4"));
  Sync(A);
  const std::string good = TakeSent(A, B).at(0);
  LeagueEvent move;
  std::string why;
  const std::string line = good.substr(good.find('\n') + 1, good.find("\nEND") - good.find('\n') - 1);
  ASSERT_TRUE(DecodeEventLine(line.substr(0, line.find('\n')), move, why)) << why;
  auto fileOf = [&](const std::string& l, const std::string& origin) {
    return "ZCLEAGUE 1 o=" + origin + " d=2:5020/2 e=1\n" + l + "\nEND\n";
  };
  LeagueEvent forged = move;
  forged.Move = WireMove{4, 4, 4, 5, 0};
  std::string damaged = good;
  damaged[damaged.find("m=d2d4") + 3] = '3';
  LeagueEvent forWhite = move;  // B's own board speaking for A's white player
  forWhite.Origin = B.Settings.Address;
  struct Case {
    std::string Name, Bytes, Reason;
  } cases[] = {
      {"cut.zcl", good.substr(0, good.size() - 4), "damaged"},
      {"flip.zcl", damaged, "signature"},
      {"wrongkey.zcl", fileOf(SignedEventLine(forged, "some-other-key-1234"), "2:5020/1"), "signature"},
      {"unknown.zcl", fileOf(SignedEventLine(forged, KeyAB()), "2:5020/9"), "not a league peer"},
      {"notfor.zcl", "ZCLEAGUE 1 o=2:5020/1 d=2:5020/7 e=0\nEND\n", "not this board"},
  };
  Use(B);
  for (const Case& c : cases) {
    Drop(B, c.Name, c.Bytes);
    Sync(B);
    EXPECT_FALSE(fs::exists(B.Inbound + "/" + c.Name)) << c.Name;
    EXPECT_EQ(ReadGameRecord(g.OnB).MoveNumber, 2) << c.Name;
    EXPECT_NE(ReadText(B.Data + "/ZCHESS.LOG").find(c.Name + " to league/bad/: "), std::string::npos) << c.Name;
  }
  const std::string log = ReadText(B.Data + "/ZCHESS.LOG");
  for (const Case& c : cases) {
    const size_t at = log.find(c.Name + " to league/bad/: ");
    EXPECT_NE(log.find(c.Reason, at), std::string::npos) << c.Name << ": " << log;
  }
  EXPECT_EQ(log.find(KeyAB()), std::string::npos);
  // The genuine file still applies afterwards.
  Drop(B, "good.zcl", good);
  Sync(B);
  EXPECT_EQ(ReadGameRecord(g.OnB).MoveNumber, 3);
}

TEST_F(LeagueTest, AnEventForAPlayerItsSenderDoesNotHostGoesAside) {
  Game g = OpenAndJoin(*this);
  // A speaks for black, Bob, whom B hosts: A's key holds, the claim does not.
  Use(A);
  LeagueEvent e;
  e.Kind = EventKind::Move;
  e.Origin = A.Settings.Address;
  e.Dest = B.Settings.Address;
  e.Game = LeagueGameId{A.Settings.Address, g.OnA, ReadLeagueGame(g.OnA).Id.Created};
  e.Seq = 3;
  e.MoveNumber = 3;
  e.Move = WireMove{2, 8, 3, 6, 0};
  Use(B);
  Drop(B, "speaks.zcl", "ZCLEAGUE 1 o=2:5020/1 d=2:5020/2 e=1\n" + SignedEventLine(e, KeyAB()) + "\nEND\n");
  Sync(B);
  EXPECT_EQ(ReadGameRecord(g.OnB).MoveNumber, 2);
  EXPECT_NE(ReadText(B.Data + "/ZCHESS.LOG").find("whom it does not host"), std::string::npos);
}

TEST_F(LeagueTest, AnIllegalMoveIsStoredNowhereAndTheRealOneStillApplies) {
  Game g = OpenAndJoin(*this);
  const LeagueEvent e = MoveOfA(*this, g, 2, WireMove{4, 2, 4, 5, 0});  // d2d5
  Use(B);
  Drop(B, "illegal.zcl", "ZCLEAGUE 1 o=2:5020/1 d=2:5020/2 e=1\n" + SignedEventLine(e, KeyAB()) + "\nEND\n");
  Sync(B);
  EXPECT_EQ(ReadGameRecord(g.OnB).MoveNumber, 2);
  EXPECT_NE(ReadText(B.Data + "/ZCHESS.LOG").find("refused: illegal move d2d5"), std::string::npos);
  // A's own move takes the same number; B's refusal of the forged one comes
  // to A only then, and must not stop A's from going.
  Use(A);
  ASSERT_TRUE(LocalMove(g.OnA, "d2d4"));
  ASSERT_GE(Carry(B, A), 1);
  Round(A, B);
  Use(A);
  EXPECT_NE(ReadText(A.Data + "/ZCHESS.LOG").find("refused an event 3 of game 0 that this board did not send"),
            std::string::npos);
  Use(B);
  EXPECT_EQ(ReadGameRecord(g.OnB).MoveNumber, 3);
  EXPECT_EQ(ReadGameRecord(g.OnB).Board, PackBoard([] {
              ChessBoard b;
              SetupBoard(b);
              for (const char* m : {"e2e4", "e7e5", "d2d4"})
                ValidateMove(b, m[0] - 'a' + 1, m[1] - '0', m[2] - 'a' + 1, m[3] - '0', true);
              return b;
            }()));
  // Once B acknowledges it, nothing of A's waits any more.
  Round(B, A);
  Use(A);
  for (auto& [k, out] : ReadOutbox()) EXPECT_EQ(out.State, OutFree) << k;
}

// A name or message from another board that holds control characters (an
// escape sequence would drive every caller's terminal that shows it) is
// stored with "?" for each.
TEST_F(LeagueTest, ControlCharactersFromAnotherBoardReachNoScreen) {
  Use(A);
  LeagueEvent open;
  open.Kind = EventKind::Open;
  open.Origin = A.Settings.Address;
  open.Dest = B.Settings.Address;
  open.Game = LeagueGameId{A.Settings.Address, 5, LeagueTestUtc};
  open.Seq = 1;
  open.Time = LeagueTestUtc;
  open.Player = "Eve\x1b[2J\x1b]0;owned\x07";
  open.Move = WireMove{5, 2, 5, 4, 0};
  LeagueEvent message = open;
  message.Kind = EventKind::Message;
  message.Seq = 2;
  message.MoveNumber = 1;
  message.Line1 = "\x1b[31mred\x1b[0m";
  message.Line2 = std::string("tab\there\x7f") + "\xb0\xdb";  // code page 437 glyphs stay
  Use(B);
  Drop(B, "ctl.zcl", "ZCLEAGUE 1 o=2:5020/1 d=2:5020/2 e=2\n" + SignedEventLine(open, KeyAB()) + "\n" +
                         SignedEventLine(message, KeyAB()) + "\nEND\n");
  Sync(B);
  ASSERT_EQ(GameCount(), 1);
  const GameRecord g = ReadGameRecord(0);
  EXPECT_EQ(GetPlayerName(g.WhitePlayer), "Eve?[2J?]0;owned? @ Home Board");
  EXPECT_EQ(g.MessageLine1, "?[31mred?[0m");
  EXPECT_EQ(g.MessageLine2, "tab?here?\xb0\xdb");
}

// A move to the last move number a game record holds ends the game drawn on
// the receiving board too, as the turn ends it on the mover's.
TEST_F(LeagueTest, AMoveToTheLastMoveNumberEndsDrawnOnTheOtherBoard) {
  Game g = OpenAndJoin(*this);
  for (const Board* b : {&A, &B}) {
    Use(*b);
    ASSERT_TRUE(PatchGameRecord(b == &A ? g.OnA : g.OnB, [](GameRecord& r) {
      r.MoveNumber = MaxMoveNumber - 1;  // white to move
      return true;
    }));
  }
  const LeagueEvent e = MoveOfA(*this, g, static_cast<int16_t>(MaxMoveNumber - 1), WireMove{7, 1, 6, 3, 0});  // g1f3
  Use(B);
  Drop(B, "last.zcl", "ZCLEAGUE 1 o=2:5020/1 d=2:5020/2 e=1\n" + SignedEventLine(e, KeyAB()) + "\nEND\n");
  Sync(B);
  const GameRecord r = ReadGameRecord(g.OnB);
  EXPECT_EQ(r.MoveNumber, MaxMoveNumber);
  EXPECT_NE(r.FinishedStamp, 0);
  EXPECT_EQ(ReadHistory(g.OnB).End, GameEnd::MoveLimit);
  EXPECT_EQ(ReadHistory(g.OnB).Result, GameResult::Drawn);
  EXPECT_EQ(ReadPlayer(g.Bob).GamesPlayed, 1);
}

TEST_F(LeagueTest, ADrawClaimedWithTheMoveEndsTheGameOnBothBoards) {
  Game g = OpenAndJoin(*this);
  // The knights go out and home twice: black's last move home makes the
  // position after 1. e4 e5 stand a third time, and Bob claims with it.
  for (int round = 0; round < 2; ++round)
    for (auto [onA, move] : std::vector<std::pair<bool, std::string>>{
             {true, "g1f3"}, {false, "g8f6"}, {true, "f3g1"}, {false, "f6g8"}})
      if (round == 0 || move != "f6g8") Play(*this, g, onA, move);
  Use(B);
  ASSERT_TRUE(LocalMoveClaiming(g.OnB, "f6g8"));
  Round(B, A);
  Round(A, B);
  for (const Board* b : {&A, &B}) {
    Use(*b);
    const int n = b == &A ? g.OnA : g.OnB;
    const GameRecord r = ReadGameRecord(n);
    const GameHistory h = ReadHistory(n);
    EXPECT_NE(r.FinishedStamp, 0) << b->Data;
    EXPECT_EQ(r.MoveNumber, 10) << b->Data << "\n" << ReadText(b->Data + "/ZCHESS.LOG");
    EXPECT_EQ(h.Moves.size(), 10u) << b->Data;
    EXPECT_EQ(h.End, GameEnd::Repetition) << b->Data;
    EXPECT_EQ(h.Result, GameResult::Drawn) << b->Data;
    EXPECT_EQ(ReadPlayer(b == &A ? g.Alice : g.Bob).GamesPlayed, 1) << b->Data;
  }
  Use(A);
  const std::string pgn = ReadText(A.Data + "/GAMES.PGN");
  EXPECT_NE(pgn.find("5. Ng1 Ng8\n{Drawn by threefold repetition, claimed.} 1/2-1/2"), std::string::npos) << pgn;
}

TEST_F(LeagueTest, AMoveClaimingADrawItDoesNotGiveIsStoredNowhere) {
  Game g = OpenAndJoin(*this);
  LeagueEvent e = MoveOfA(*this, g, 2, WireMove{7, 1, 6, 3, 0});  // g1f3, the position's first time
  e.End = static_cast<uint8_t>(GameEnd::Repetition);
  Use(B);
  Drop(B, "claim.zcl", "ZCLEAGUE 1 o=2:5020/1 d=2:5020/2 e=1\n" + SignedEventLine(e, KeyAB()) + "\nEND\n");
  Sync(B);
  EXPECT_EQ(ReadGameRecord(g.OnB).MoveNumber, 2);
  EXPECT_EQ(ReadGameRecord(g.OnB).FinishedStamp, 0);
  EXPECT_EQ(ReadPlayer(g.Bob).GamesPlayed, 0);
  EXPECT_NE(ReadText(B.Data + "/ZCHESS.LOG").find("refused: move g1f3 claims a draw that it does not give"),
            std::string::npos)
      << ReadText(B.Data + "/ZCHESS.LOG");
}

// A caller's planned answer to a move from another board is played on his
// own board as the move arrives, and goes back with his message as a move of
// his would; the plan itself never leaves his board.
TEST_F(LeagueTest, APlannedAnswerToAMoveFromAnotherBoard) {
  Game g = OpenAndJoin(*this);
  Use(B);
  auto line = [](std::vector<std::string> moves) {
    PlanLine l;
    for (const std::string& m : moves)
      l.push_back(HistoryMove{uint8_t(m[0] - 'a' + 1), uint8_t(m[1] - '0'), uint8_t(m[2] - 'a' + 1),
                              uint8_t(m[3] - '0'), 0});
    return l;
  };
  ASSERT_EQ(SavePlan(g.OnB, static_cast<int16_t>(g.Bob), 2, {line({"g1f3", "b8c6"}), line({"d2d4", "e5d4"})},
                     "Saw that coming", ""),
            PlanSave::Saved);
  Play(*this, g, true, "g1f3");  // carried to B, where the plan answers it
  Round(B, A);
  Use(B);
  const GameRecord b = ReadGameRecord(g.OnB);
  EXPECT_EQ(b.MoveNumber, 4);
  ASSERT_EQ(TakePlayedReplies(g.OnB, static_cast<int16_t>(g.Bob)).size(), 1u);
  Use(A);
  const GameRecord a = ReadGameRecord(g.OnA);
  EXPECT_EQ(a.MoveNumber, 4);
  EXPECT_EQ(a.Board, b.Board);
  EXPECT_EQ(a.MessageLine1, "Saw that coming");
  EXPECT_EQ(ReadHistory(g.OnA).Moves, ReadHistory(g.OnB).Moves);
  EXPECT_FALSE(std::filesystem::exists(A.Data + "/CPLANS.DAT")) << "the plan stays on Bob's board";
  // The game goes on from there as ever: Alice's next move reaches B.
  Play(*this, g, true, "f1c4");
  Use(B);
  EXPECT_EQ(ReadGameRecord(g.OnB).MoveNumber, 5);
}

TEST_F(LeagueTest, APlannedMateEndsTheGameOnBothBoards) {
  Game g = OpenAndJoin(*this);
  for (auto [onA, move] : std::vector<std::pair<bool, std::string>>{{true, "f1c4"}, {false, "b8c6"}, {true, "d1h5"}})
    Play(*this, g, onA, move);
  Use(A);
  const auto m = [](const char* t) {
    return HistoryMove{uint8_t(t[0] - 'a' + 1), uint8_t(t[1] - '0'), uint8_t(t[2] - 'a' + 1), uint8_t(t[3] - '0'), 0};
  };
  ASSERT_EQ(SavePlan(g.OnA, static_cast<int16_t>(g.Alice), 5, {PlanLine{m("g8f6"), m("h5f7")}}, "Mate", ""),
            PlanSave::Saved);
  Play(*this, g, false, "g8f6");  // carried to A, where the plan mates
  Round(A, B);
  for (const Board* b : {&A, &B}) {
    Use(*b);
    const int n = b == &A ? g.OnA : g.OnB;
    EXPECT_NE(ReadGameRecord(n).FinishedStamp, 0) << b->Data;
    EXPECT_EQ(ReadGameRecord(n).MoveNumber, 7) << b->Data;
    EXPECT_EQ(ReadHistory(n).End, GameEnd::Checkmate) << b->Data;
    EXPECT_EQ(ReadHistory(n).Result, GameResult::WhiteWon) << b->Data;
    EXPECT_EQ(ReadPlayer(b == &A ? g.Alice : g.Bob).GamesPlayed, 1) << b->Data;
    EXPECT_EQ(ReadGameRecord(n).MessageLine1, "Mate") << b->Data;
    EXPECT_NE(ReadText(b->Data + "/GAMES.PGN").find("4. Qxf7#"), std::string::npos) << b->Data;
  }
}

TEST_F(LeagueTest, ResignationAndADrawOfferTravel) {
  Game g = OpenAndJoin(*this);
  Use(A);
  ASSERT_TRUE(LocalMove(g.OnA, "g1f3", true));
  Round(A, B);
  Use(B);
  EXPECT_TRUE(DrawOfferStands(ReadHistory(g.OnB), 3, 'B'));
  // Bob resigns instead.
  auto keep = [](HistoryNote note) {
    return [note](int n, const GameRecord& b, const GameRecord& a) { KeepHistoryOrFail(n, b, a, note, GameTimeStamp()); };
  };
  HistoryNote note;
  note.End = GameEnd::Resigned;
  note.Result = GameResult::WhiteWon;
  ASSERT_TRUE(EndGame(g.OnB, AnyMoveNumber, GameOutcome::WhiteWins, nullptr, keep(note)));
  Round(B, A);
  Use(A);
  const GameRecord r = ReadGameRecord(g.OnA);
  EXPECT_NE(r.FinishedStamp, 0);
  EXPECT_EQ(ReadHistory(g.OnA).End, GameEnd::Resigned);
  EXPECT_EQ(ReadPlayer(g.Alice).GamesPlayed, 1);
}

TEST_F(LeagueTest, ALocalCallerIsNeverGivenARemotePlayersRecord) {
  Game g = OpenAndJoin(*this);
  Use(B);
  const int shadow = ReadGameRecord(g.OnB).WhitePlayer;
  const int local = FindOrAddPlayer("Alice Jones @ Home Board");
  EXPECT_NE(local, shadow);
  EXPECT_EQ(FindOrAddPlayer("Alice Jones @ Home Board"), local);
  EXPECT_TRUE(LeagueKeptElsewhere(shadow));
  EXPECT_FALSE(LeagueKeptElsewhere(local));
}

TEST_F(LeagueTest, TheHomeBoardsLimitTravelsAndOnlyTheBoardOnMoveDecidesTime) {
  Game g = OpenAndJoin(*this);
  // The menus of both boards show the game: each starts its clock.
  Use(A);
  GameRecord onA = ReadGameRecord(g.OnA);
  EXPECT_EQ(SeeGameClock(g.OnA, onA, 0).Verdict, ClockVerdict::Running);
  Use(B);
  GameRecord r = ReadGameRecord(g.OnB);
  SeeGameClock(g.OnB, r, 0);
  const GameClockRule onB = LeagueClockRule(g.OnB, r, 0);
  EXPECT_EQ(onB.DaysPerMove, 7);
  EXPECT_FALSE(onB.DecidedHere);  // white, hosted by A, is on move
  // Far past the limit, B shows the clock run down but does not end the game.
  ClockTime late{2026, 5, 5, 10, 30, 0};
  SetTestClock(&late);
  SeeGameClock(g.OnB, r, 0);
  EXPECT_EQ(ReadGameRecord(g.OnB).FinishedStamp, 0);
  Use(A);
  r = ReadGameRecord(g.OnA);
  EXPECT_TRUE(LeagueClockRule(g.OnA, r, 0).DecidedHere);
  SeeGameClock(g.OnA, r, 0);
  EXPECT_NE(ReadGameRecord(g.OnA).FinishedStamp, 0);
  Round(A, B);
  Use(B);
  EXPECT_NE(ReadGameRecord(g.OnB).FinishedStamp, 0);
  EXPECT_EQ(ReadHistory(g.OnB).End, GameEnd::LostOnTime);
}

TEST_F(LeagueTest, TwoCallersRaceToJoinAndExactlyOneWins) {
  WithThird();
  Use(A);
  const int alice = FindOrAddPlayer("Alice Jones");
  const int onA = OpenLeagueGame(alice, "e2e4");
  Sync(A);
  Carry(A, B);
  Carry(A, C);
  Sync(B);
  Sync(C);
  Use(B);
  ASSERT_TRUE(LocalJoin(0, FindOrAddPlayer("Bob Smith"), "e7e5"));
  Use(C);
  const int carol = FindOrAddPlayer("Carol King");
  ASSERT_TRUE(LocalJoin(0, carol, "c7c5"));
  Sync(B);
  Sync(C);
  Carry(B, A);
  Carry(C, A);
  Sync(A);
  Use(A);
  EXPECT_EQ(GetPlayerName(ReadGameRecord(onA).BlackPlayer), "Bob Smith @ Far Board");
  Carry(A, B);
  Carry(A, C);
  Sync(B);
  Sync(C);
  Use(B);
  EXPECT_EQ(ReadGameRecord(0).FinishedStamp, 0);
  Use(C);
  EXPECT_NE(ReadGameRecord(0).FinishedStamp, 0);
  EXPECT_EQ(ReadHistory(0).End, GameEnd::JoinedElsewhere);
  EXPECT_EQ(TakeLeagueNotices(carol), std::vector<std::string>{"That game was joined on another board."});
  EXPECT_TRUE(TakeLeagueNotices(carol).empty());
  EXPECT_EQ(ReadPlayer(carol).GamesPlayed, 0);
}

}  // namespace
