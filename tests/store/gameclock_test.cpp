// Time per move on the stored games: clocks started at first sight, a game at
// its limit and a minute past it in both colours, an open game withdrawn, and
// many processes seeing one overdue game at once scoring it exactly once.
#include <sys/wait.h>

#include "rules/board.h"
#include "store/gameclock.h"
#include "store/games.h"
#include "store/history.h"
#include "store/players.h"
#include "store_fixture.h"

namespace {

struct GameClockTest : StoreTest {
  int32_t Now = 0;
  void SetUp() override {
    StoreTest::SetUp();
    // Late in the month, so that the exact limits below lie within March.
    ClockTime t{1995, 3, 28, 10, 30, 0};
    SetTestClock(&t);
    Fresh();
  }

  // Empty data files with the two players.
  void Fresh() {
    for (const char* name : {"CGAMES.DAT", "CHISTORY.DAT", "CPLAYER.DAT"}) std::filesystem::remove(name);
    Now = GameTimeStamp();
    EnsurePlayerFile();
    FindOrAddPlayer("White Walter");  // 0
    FindOrAddPlayer("Black Bella");   // 1
    EnsureGameFile();
  }

  // Game 0 between players 0 and 1 at moveNumber (open: no black player).
  GameRecord WriteGame(int16_t moveNumber, bool open = false) {
    ChessBoard board;
    SetupBoard(board);
    int n = CreateGame(0, board, "", "");
    EXPECT_EQ(n, 0);
    PatchGameRecord(n, [&](GameRecord& g) {
      g.MoveNumber = moveNumber;
      g.BlackPlayer = open ? -1 : 1;
      g.CreatedStamp = 1234;
      return true;
    });
    return ReadGameRecord(n);
  }

  // A history for the game as it stands, its last move at lastMove and its
  // clock started under a limit at clockStart (0: never).
  void WriteHistory(const GameRecord& game, int32_t lastMove, int32_t clockStart) {
    UpdateHistory(0, [&](GameHistory& h) {
      h = HistoryFromRecord(game, lastMove);
      SetClockStart(h, clockStart);
      return true;
    });
  }

  static int32_t DaysAgo(int32_t now, int days, int minutes = 0) {
    // Stamp minutes are real minutes within one month (see SetUp).
    return now - days * 1440 - minutes;
  }
};

PlayerRecord Walter() { return ReadPlayer(0); }
PlayerRecord Bella() { return ReadPlayer(1); }

TEST_F(GameClockTest, AtTheLimitAndAMinutePastInBothColours) {
  for (int16_t move : {4, 5}) {
    SCOPED_TRACE(move % 2 == 0 ? "white to move" : "black to move");
    Fresh();
    GameRecord game = WriteGame(move);
    WriteHistory(game, DaysAgo(Now, 7), DaysAgo(Now, 20));
    ClockReading at = SeeGameClock(0, game, 7);
    EXPECT_EQ(at.Verdict, ClockVerdict::Running);
    EXPECT_EQ(at.MinutesLeft, 0);
    EXPECT_EQ(ReadGameRecord(0).FinishedStamp, 0);

    WriteHistory(game, DaysAgo(Now, 7, 1), DaysAgo(Now, 20));
    ClockReading past = SeeGameClock(0, game, 7);
    EXPECT_EQ(past.Verdict, ClockVerdict::None);  // what stands now: a finished game
    GameRecord stored = ReadGameRecord(0);
    EXPECT_NE(stored.FinishedStamp, 0);
    EXPECT_EQ(game.FinishedStamp, stored.FinishedStamp);
    EXPECT_EQ(stored.MoveNumber, move);  // the board and the move count stay as they were
    const bool whiteLost = move % 2 == 0;
    // The written score change: the winner to 25 above the average of 0 and 0.
    EXPECT_EQ(Walter().GamesPlayed, 1);
    EXPECT_EQ(Bella().GamesPlayed, 1);
    EXPECT_EQ(whiteLost ? Bella().Score : Walter().Score, 25);
    EXPECT_EQ(whiteLost ? Walter().Score : Bella().Score, 0);
    GameHistory h = ReadHistory(0);
    EXPECT_EQ(h.End, GameEnd::LostOnTime);
    EXPECT_EQ(h.Result, whiteLost ? GameResult::BlackWon : GameResult::WhiteWon);
    // Seen again: nothing more happens.
    SeeGameClock(0, game, 7);
    EXPECT_EQ(Walter().GamesPlayed, 1);
  }
}

TEST_F(GameClockTest, OpenGameNobodyJoinedIsWithdrawnWithoutAScore) {
  GameRecord game = WriteGame(1, true);
  WriteHistory(game, DaysAgo(Now, 3), DaysAgo(Now, 3));
  EXPECT_EQ(SeeGameClock(0, game, 3).Verdict, ClockVerdict::Running);
  EXPECT_EQ(ReadGameRecord(0).FinishedStamp, 0);
  WriteHistory(game, DaysAgo(Now, 3, 1), DaysAgo(Now, 3, 1));
  SeeGameClock(0, game, 3);
  EXPECT_NE(ReadGameRecord(0).FinishedStamp, 0);
  EXPECT_EQ(Walter().GamesPlayed, 0);
  EXPECT_EQ(Walter().Score, 0);
  EXPECT_EQ(ReadHistory(0).End, GameEnd::WithdrawnOnTime);
  EXPECT_EQ(ReadHistory(0).Result, GameResult::None);
}

// A game from before the setting (its last move long ago, its clock never
// started), one without any history, and one whose history is not its own
// (the board edited) all get the whole limit from the first run that sees them.
TEST_F(GameClockTest, ClockStartsAtFirstSight) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    Fresh();
    GameRecord game = WriteGame(6);
    if (kind == 0) WriteHistory(game, DaysAgo(Now, 60), 0);
    if (kind == 2) {
      WriteHistory(game, DaysAgo(Now, 60), DaysAgo(Now, 60));
      PatchGameRecord(0, [](GameRecord& g) {
        ChessBoard b = UnpackBoard(g.Board);
        b.At(1, 2) = EmptySquare();
        g.Board = PackBoard(b);
        return true;
      });
      game = ReadGameRecord(0);
    }
    ClockReading first = SeeGameClock(0, game, 7);
    EXPECT_EQ(first.Verdict, ClockVerdict::Running);
    EXPECT_EQ(first.MinutesLeft, 7 * 1440);
    EXPECT_EQ(ReadGameRecord(0).FinishedStamp, 0);
    GameHistory h = ReadHistory(0);
    EXPECT_TRUE(HistoryMatches(h, ReadGameRecord(0)));
    EXPECT_EQ(ClockStartOf(h), Now);
    // A day later the clock has run a day, from that first sight.
    AdvanceTestClock(24 * 3600);
    GameRecord again = ReadGameRecord(0);
    EXPECT_EQ(SeeGameClock(0, again, 7).MinutesLeft, 6 * 1440);
  }
}

// The player moved after this node read the game: the overdue reading it holds
// is stale, and the locked step finds the game moved on and ends nothing.
TEST_F(GameClockTest, AMoveMadeMeanwhileKeepsTheGameRunning) {
  GameRecord game = WriteGame(4);
  WriteHistory(game, DaysAgo(Now, 8), DaysAgo(Now, 30));
  const HistoryHeader stale = ReadHistoryHeaders({0})[0];
  GameRecord staleGame = game;
  PatchGameRecord(0, [](GameRecord& g) {
    g.MoveNumber = 5;
    return true;
  });
  GameRecord moved = ReadGameRecord(0);
  WriteHistory(moved, Now, DaysAgo(Now, 30));
  ClockReading clock = SeeGameClock(0, staleGame, stale, 7);
  EXPECT_EQ(ReadGameRecord(0).FinishedStamp, 0);
  EXPECT_EQ(Walter().GamesPlayed, 0);
  EXPECT_EQ(clock.Verdict, ClockVerdict::Running);
  EXPECT_EQ(clock.MinutesLeft, 7 * 1440);
  EXPECT_EQ(staleGame.MoveNumber, 5);  // the record handed in is the one that stands now
}

TEST_F(GameClockTest, NoLimitChangesNothing) {
  GameRecord game = WriteGame(4);
  WriteHistory(game, DaysAgo(Now, 300), DaysAgo(Now, 300));
  EXPECT_EQ(SeeGameClock(0, game, 0).Verdict, ClockVerdict::None);
  EXPECT_EQ(ReadGameRecord(0).FinishedStamp, 0);
  std::vector<GameRecord> all = ReadAllGames();
  EXPECT_EQ(SeeGameClocks({0}, all, 0)[0].Verdict, ClockVerdict::None);
  EXPECT_EQ(ReadGameRecord(0).FinishedStamp, 0);
}

// Eight processes see the same overdue game at the same moment: it is lost on
// time once, the winner scored once, whoever got there first.
TEST_F(GameClockTest, ManyNodesSeeingOneOverdueGameScoreItOnce) {
  GameRecord game = WriteGame(5);  // black to move, black loses
  WriteHistory(game, DaysAgo(Now, 10), DaysAgo(Now, 10));
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  constexpr int Nodes = 8;
  std::vector<pid_t> pids;
  for (int k = 0; k < Nodes; ++k) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) < 0) _exit(3);
      int code = 0;
      try {
        std::vector<GameRecord> all = ReadAllGames();
        SeeGameClocks({0}, all, 7);
        if (all[0].FinishedStamp == 0) code = 4;  // every node must see it finished afterwards
      } catch (...) {
        code = 5;
      }
      _exit(code);
    }
    pids.push_back(pid);
  }
  close(go[0]);
  close(go[1]);  // all start at once
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  GameRecord stored = ReadGameRecord(0);
  EXPECT_NE(stored.FinishedStamp, 0);
  EXPECT_EQ(Walter().GamesPlayed, 1);
  EXPECT_EQ(Bella().GamesPlayed, 1);
  EXPECT_EQ(Walter().Score, 25);
  EXPECT_EQ(Bella().Score, 0);
  EXPECT_EQ(ReadHistory(0).End, GameEnd::LostOnTime);
  EXPECT_EQ(ReadHistory(0).Result, GameResult::WhiteWon);
}

}  // namespace
