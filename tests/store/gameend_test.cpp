// The one step that ends a game: the ending move, the finish and the score
// change at once, exactly once, whoever else looks at the game meanwhile.
#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "rules/board.h"
#include "rules/moves.h"
#include "platform/files.h"
#include "platform/step.h"
#include "store/gameend.h"
#include "store/games.h"
#include "store/history.h"
#include "store/pgn.h"
#include "store/players.h"
#include "store_fixture.h"
#include "tests/support/door_test.h"

namespace {

using GameEndTest = StoreTest;

constexpr int32_t Now1995 = 8176950;  // the fixture's clock

ChessBoard EmptyBoard() {
  ChessBoard b;
  for (int f = 1; f <= 8; ++f)
    for (int r = 1; r <= 8; ++r) b.At(f, r) = EmptySquare();
  return b;
}

// Black king g8 behind his pawns; white's rook on a1, or on a8 giving mate.
ChessBoard BackRank(bool mated) {
  ChessBoard b = EmptyBoard();
  b.At(7, 8) = MakeSquare('B', 'K', '2');
  for (int f = 6; f <= 8; ++f) b.At(f, 7) = MakeSquare('B', 'P', '1');
  b.At(7, 1) = MakeSquare('W', 'K', '2');
  b.At(1, mated ? 8 : 1) = MakeSquare('W', 'R', '9');
  return b;
}

void WriteGame(const ChessBoard& board, int16_t move, int16_t white, int16_t black,
               const std::string& message = "old words") {
  GameRecord g;
  g.Board = PackBoard(board);
  g.MoveNumber = move;
  g.MessageLine1 = message;
  g.MessageLine2 = message;
  g.CreatedStamp = 1000;
  g.WhitePlayer = white;
  g.BlackPlayer = black;
  g.Reserved = 0x5A;
  Bytes r(GameRecordSize);
  EncodeGameRecord(g, r.data());
  WriteBytes("CGAMES.DAT", r);
}

void WritePlayers(const std::vector<PlayerRecord>& players) { WritePlayerFile("CPLAYER.DAT", players); }

struct OutcomeCase {
  GameOutcome Outcome;
  int16_t WhiteScore, BlackScore, Played;
};

// Each outcome scores the record's own players (white 1, black 2; record 0 is
// someone else), stores the ending move with empty lines and finishes the
// game; a second call for the same end, or a stale one, changes nothing.
TEST_F(GameEndTest, EndsTheGameWithItsMoveAndScoresItOnce) {
  const OutcomeCase cases[] = {
      {GameOutcome::WhiteWins, 125, 87, 1},
      {GameOutcome::BlackWins, 87, 125, 1},
      {GameOutcome::Draw, 100, 100, 1},
      {GameOutcome::NoScore, 100, 100, 0},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Outcome));
    WritePlayers({{"Other", 4, 40}, {"White", 0, 100}, {"Black", 0, 100}});
    WriteGame(BackRank(false), 10, 1, 2);
    EXPECT_FALSE(EndGame(0, 9, c.Outcome, nullptr));  // the game is at move 10
    const ChessBoard mate = BackRank(true);
    ASSERT_TRUE(EndGame(0, 10, c.Outcome, &mate));
    GameRecord g = ReadGameRecord(0);
    EXPECT_EQ(g.MoveNumber, 11);
    EXPECT_EQ(UnpackBoard(g.Board), mate);
    EXPECT_EQ(g.MessageLine1, "");
    EXPECT_EQ(g.MessageLine2, "");
    EXPECT_EQ(g.FinishedStamp, Now1995);
    EXPECT_EQ(g.CreatedStamp, 1000);
    EXPECT_EQ(g.Reserved, 0x5A);
    std::vector<PlayerRecord> p = ReadAllPlayers();
    EXPECT_EQ(p[1].Score, c.WhiteScore);
    EXPECT_EQ(p[2].Score, c.BlackScore);
    EXPECT_EQ(p[1].GamesPlayed, c.Played);
    EXPECT_EQ(p[2].GamesPlayed, c.Played);
    EXPECT_EQ(p[0].Score, 40);

    const Bytes games = ReadBytes("CGAMES.DAT"), players = ReadBytes("CPLAYER.DAT");
    EXPECT_FALSE(EndGame(0, 11, c.Outcome, nullptr));
    EXPECT_FALSE(EndGame(0, AnyMoveNumber, GameOutcome::Draw, nullptr));
    EXPECT_FALSE(EndGame(0, 10, c.Outcome, &mate));
    EXPECT_EQ(ReadBytes("CGAMES.DAT"), games);
    EXPECT_EQ(ReadBytes("CPLAYER.DAT"), players);
  }
}

// A mate against a player number with no record, or against -1 (an open game
// a sysop moved on): the game is finished, the player who exists counts it.
TEST_F(GameEndTest, AGameAgainstNobodyIsFinishedWithoutAScore) {
  for (int16_t nobody : {int16_t{5000}, int16_t{-1}, int16_t{2}}) {
    SCOPED_TRACE(nobody);
    WritePlayers({{"Ann", 3, 30}, {"Bob", 4, 40}});
    WriteGame(BackRank(true), 11, 1, nobody);
    EXPECT_TRUE(EndGame(0, 11, GameOutcome::WhiteWins));
    EXPECT_NE(ReadGameRecord(0).FinishedStamp, 0);
    std::vector<PlayerRecord> p = ReadAllPlayers();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].GamesPlayed, 5);
    EXPECT_EQ(p[1].Score, 40);
    EXPECT_EQ(p[0].GamesPlayed, 3);
  }
  WriteGame(BackRank(true), 11, -1, -1);
  std::filesystem::remove("CPLAYER.DAT");  // nobody to score: the file is not needed
  EXPECT_TRUE(EndGame(0, 11, GameOutcome::BlackWins));
}

// A failure before anything is written (here the player file is missing)
// leaves the game running with its move, for the next run to finish.
TEST_F(GameEndTest, AFailureOnThePlayerFileLeavesTheGameRunning) {
  WriteGame(BackRank(false), 10, 0, 1);
  const Bytes before = ReadBytes("CGAMES.DAT");
  const ChessBoard mate = BackRank(true);
  EXPECT_EQ(RunTimeErrorOf([&] { EndGame(0, 10, GameOutcome::WhiteWins, &mate); }), 2);
  EXPECT_EQ(ReadBytes("CGAMES.DAT"), before);
}

pid_t HoldLock(const char* file, int& release);

// The player file kept locked by another program past the wait: the mating
// move, its history, the scores and the archive are all left unwritten, so
// the history is never left ahead of its record.
TEST_F(GameEndTest, APlayerFileLockedTooLongLeavesRecordAndHistoryAsTheyWere) {
  WritePlayers({{"White", 0, 100}, {"Black", 0, 100}});
  WriteGame(BackRank(false), 10, 0, 1);
  UpdateHistory(0, [](GameHistory& h) {
    h = HistoryFromRecord(ReadGameRecord(0), 1000);
    return true;
  });
  const Bytes games = ReadBytes("CGAMES.DAT"), histories = ReadBytes("CHISTORY.DAT");
  int release = -1;
  const pid_t holder = HoldLock("CPLAYER.DAT", release);
  ASSERT_GT(holder, 0);
  const int oldWait = LockWaitMs;
  LockWaitMs = 300;
  const ChessBoard mate = BackRank(true);
  EXPECT_EQ(RunTimeErrorOf([&] {
              EndGame(0, 10, GameOutcome::WhiteWins, &mate, [](int n, const GameRecord& before, const GameRecord& after) {
                KeepHistoryOrFail(n, before, after, HistoryNote{GameEnd::Checkmate, GameResult::WhiteWon}, 2000);
              });
            }),
            5);
  LockWaitMs = oldWait;
  char c = 1;
  ASSERT_EQ(write(release, &c, 1), 1);
  close(release);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(ReadBytes("CGAMES.DAT"), games);
  EXPECT_EQ(ReadBytes("CHISTORY.DAT"), histories);
  EXPECT_FALSE(std::filesystem::exists("GAMES.PGN"));
  EXPECT_TRUE(HistoryMatches(ReadHistory(0), ReadGameRecord(0)));
}

// How many games GAMES.PGN holds (each begins with its Event tag).
int GamesInPgn() {
  const Bytes b = ReadBytes("GAMES.PGN");
  const std::string text(b.begin(), b.end());
  int n = 0;
  for (size_t at = text.find("[Event "); at != std::string::npos; at = text.find("[Event ", at + 1)) ++n;
  return n;
}

std::string PgnText() {
  const Bytes b = ReadBytes("GAMES.PGN");
  return std::string(b.begin(), b.end());
}

// Every end is in GAMES.PGN once, whatever ended the game; an end refused
// (stale, or of a finished game) adds nothing.
TEST_F(GameEndTest, EveryEndIsInGamesPgnOnce) {
  WritePlayers({{"White", 0, 100}, {"Black", 0, 100}});
  int ends = 0;
  for (GameOutcome outcome : {GameOutcome::WhiteWins, GameOutcome::Draw, GameOutcome::NoScore}) {
    WriteGame(BackRank(false), 10, 0, 1);
    const ChessBoard mate = BackRank(true);
    ASSERT_TRUE(EndGame(0, 10, outcome, &mate));
    EXPECT_EQ(GamesInPgn(), ++ends);
    EXPECT_FALSE(EndGame(0, 11, outcome));
    EXPECT_FALSE(EndGame(0, 10, outcome, &mate));
    EXPECT_EQ(GamesInPgn(), ends);
  }
  EXPECT_NE(PgnText().find("[White \"White\"]\n[Black \"Black\"]\n[Result \"1-0\"]"), std::string::npos);
  EXPECT_EQ(PgnText().substr(PgnText().size() - 2), "\n\n");
}

struct TornCase {
  const char* Name;
  std::string Tail;
  int64_t Start;  // where the tail begins in the file
  int64_t Torn;   // TornTailStart's answer
};

const std::string WholeGame =
    "[Event \"B\"]\n[Site \"?\"]\n[Result \"1-0\"]\n\n1. f3 e5 2. g4 Qh4# {comment} 0-1\n\n";

TEST(TornTail, FindsTheGameAnOlderRunTore) {
  const int64_t w = static_cast<int64_t>(WholeGame.size());
  const TornCase cases[] = {
      {"empty file", "", 0, -1},
      {"one whole game", WholeGame, 0, -1},
      {"two whole games", WholeGame + WholeGame, 0, -1},
      {"torn in the tags", WholeGame + "[Event \"B\"]\n[Si", 0, w},
      {"torn after the tags", WholeGame + "[Event \"B\"]\n[Result \"*\"]\n\n", 0, w},
      {"torn in the moves", WholeGame + "[Event \"B\"]\n\n1. e4 e5 2. N", 0, w},
      {"torn before the result", WholeGame + "[Event \"B\"]\n\n1. e4 e5\n", 0, w},
      {"only a torn game", "[Event \"B\"]\n[Site", 0, 0},
      {"the last blank line missing", WholeGame + WholeGame.substr(0, WholeGame.size() - 1), 0, -1},
      {"a torn game deep in a large file", "xx\n\n" + WholeGame + "[Event \"B\"", 5000, 5000 + 4 + w},
      {"ends in text of someone else's", WholeGame + "my own notes", 0, -1},
      {"a line of someone else's after a game", WholeGame + "[Event \"B\"]\n\n1-0\n\nnotes", 0, -1},
  };
  for (const TornCase& c : cases) EXPECT_EQ(TornTailStart(c.Tail, c.Start), c.Torn) << c.Name;
}

// The next end cuts off the torn game an older run left, and writes its
// own whole after the last whole game.
TEST_F(GameEndTest, ATornGamesPgnIsMendedByTheNextEnd) {
  WritePlayers({{"White", 0, 100}, {"Black", 0, 100}});
  WriteWholeFile("GAMES.PGN", WholeGame + "[Event \"B\"]\n[Site \"torn");
  WriteGame(BackRank(true), 11, 0, 1);
  ASSERT_TRUE(EndGame(0, 11, GameOutcome::WhiteWins));
  const std::string text = PgnText();
  EXPECT_EQ(text.substr(0, WholeGame.size() + 8), WholeGame + "[Event \"");
  EXPECT_EQ(GamesInPgn(), 2);
  EXPECT_EQ(text.find("torn"), std::string::npos);
  EXPECT_EQ(TornTailStart(text, 0), -1);
}

int GamesInEarlier(const std::string& text) {
  int n = 0;
  for (size_t at = text.find("[Event "); at != std::string::npos; at = text.find("[Event ", at + 1)) ++n;
  return n;
}

std::vector<std::string> PgnFailures;
void NotePgnFailure(const std::string& file, const std::string&) { PgnFailures.push_back(file); }

// A disk too full for the game's entry: the end and its scores are stored,
// GAMES.PGN stays as it was and the failure is told; the entry comes with the
// next step that can write it, in the order the games ended.
TEST_F(GameEndTest, AFullDiskOwesTheEntryAndTheNextStepWritesIt) {
  WritePlayers({{"White", 0, 100}, {"Black", 0, 100}});
  std::string earlier;
  while (earlier.size() < 20000) earlier += WholeGame;  // larger than any other file the end writes
  WriteWholeFile("GAMES.PGN", earlier);
  WriteGame(BackRank(true), 11, 0, 1);
  PgnFailures.clear();
  StepAppendFailedHook = NotePgnFailure;
  {
    DiskFullAt full(static_cast<long long>(earlier.size()) + 20);
    EXPECT_TRUE(EndGame(0, 11, GameOutcome::WhiteWins));
  }
  EXPECT_EQ(PgnText(), earlier);
  EXPECT_NE(ReadGameRecord(0).FinishedStamp, 0);
  EXPECT_EQ(ReadAllPlayers()[0].Score, 125);
  EXPECT_EQ(PgnFailures, std::vector<std::string>{"GAMES.PGN"});
  // The next game's end: both entries, the owed one first.
  WriteGame(BackRank(true), 11, 1, 0);
  EXPECT_TRUE(EndGame(0, 11, GameOutcome::WhiteWins));
  const std::string text = PgnText().substr(earlier.size());
  EXPECT_EQ(GamesInPgn(), GamesInEarlier(earlier) + 2);
  EXPECT_NE(text.find("[White \"White\"]"), std::string::npos);
  EXPECT_LT(text.find("[White \"White\"]"), text.find("[White \"Black\"]"));
  EXPECT_EQ(PgnFailures.size(), 1u);
  StepAppendFailedHook = nullptr;
}

// Holds an exclusive lock on the whole of file until told to let go (a byte
// on release), in a process of its own, as another node would.
pid_t HoldLock(const char* file, int& release) {
  int ready[2], go[2];
  if (pipe(ready) != 0 || pipe(go) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(file, O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLK, &fl) != 0) _exit(3);
    char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(4);
    if (read(go[0], &c, 1) < 0) _exit(5);
    _exit(0);
  }
  char c;
  if (read(ready[0], &c, 1) != 1) return -1;
  close(ready[0]);
  close(ready[1]);
  close(go[0]);
  release = go[1];
  return pid;
}

// The pid of a process holding a lock on record n of CGAMES.DAT, or 0.
pid_t GameLockHolder(int n) {
  int fd = open("CGAMES.DAT", O_RDONLY);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(n) * GameRecordSize;
  fl.l_len = GameRecordSize;
  pid_t holder = (fd >= 0 && fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) ? fl.l_pid : 0;
  if (fd >= 0) close(fd);
  return holder;
}

// Runs body in a child process; its exit code (body's result), 99 on a stop.
pid_t InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  return pid;
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The race that scored a mate twice: the winner's node has the mating move in
// hand while the player file is locked elsewhere, and the loser opens the game
// just then. The loser's node must see the game either as it was before the
// mate or finished, never mated and running: one score change.
TEST_F(GameEndTest, TheLosersOpenDuringTheWinnersStepScoresNothing) {
  WritePlayers({{"White", 0, 100}, {"Black", 0, 100}});
  WriteGame(BackRank(false), 10, 0, 1);
  int release = -1;
  pid_t holder = HoldLock("CPLAYER.DAT", release);
  ASSERT_GT(holder, 0);
  pid_t winner = InChild([] {
    const ChessBoard mate = BackRank(true);
    return EndGame(0, 10, GameOutcome::WhiteWins, &mate) ? 0 : 1;
  });
  // Wait until the winner is inside the step (the game record locked).
  for (int k = 0; k < 400 && GameLockHolder(0) != winner; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(GameLockHolder(0), winner);
  // What the loser's turn does on opening: read the game, and finish it when
  // it is running with his side mated on the board.
  pid_t loser = InChild([] {
    GameRecord g = ReadGameRecord(0);
    if (g.FinishedStamp != 0) return 0;
    if (!IsCheckmate(UnpackBoard(g.Board), 'B')) return 2;
    return EndGame(0, g.MoveNumber, GameOutcome::WhiteWins) ? 1 : 3;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  char c = 1;
  ASSERT_EQ(write(release, &c, 1), 1);
  close(release);
  EXPECT_EQ(ExitCodeOf(winner), 0);
  EXPECT_EQ(ExitCodeOf(loser), 0) << "1: scored again; 2: saw the game before the mate";
  EXPECT_EQ(ExitCodeOf(holder), 0);
  std::vector<PlayerRecord> p = ReadAllPlayers();
  EXPECT_EQ(p[0].Score, 125);
  EXPECT_EQ(p[1].Score, 87);
  EXPECT_EQ(p[0].GamesPlayed, 1);
  EXPECT_EQ(p[1].GamesPlayed, 1);
  EXPECT_EQ(ReadGameRecord(0).FinishedStamp, Now1995);
}

// The file's limit: record 32,767 is the last a game may take; a start that
// would need record 32,768 writes nothing.
TEST_F(GameEndTest, NoGameBeyondRecord32767) {
  GameRecord running;
  running.MoveNumber = 4;
  running.WhitePlayer = 0;
  running.BlackPlayer = 1;
  Bytes one(GameRecordSize);
  EncodeGameRecord(running, one.data());
  Bytes file;
  file.reserve(32768 * GameRecordSize);
  for (int k = 0; k < 32767; ++k) Append(file, one);
  WriteBytes("CGAMES.DAT", file);
  ChessBoard start;
  SetupBoard(start);
  EXPECT_EQ(ChooseNewGameRecord(Now1995), 32767);
  EXPECT_EQ(CreateGame(3, start, "", ""), 32767);
  EXPECT_EQ(ReadGameRecord(32767).WhitePlayer, 3);
  const Bytes full = ReadBytes("CGAMES.DAT");
  EXPECT_EQ(full.size(), 32768 * GameRecordSize);
  EXPECT_GT(ChooseNewGameRecord(Now1995), MaxGameRecord);
  EXPECT_EQ(CreateGame(4, start, "", ""), -1);
  EXPECT_EQ(ReadBytes("CGAMES.DAT"), full);

  // A file grown beyond by other means: the records past 32,767 are not
  // addressable, so no list ever shows a number beyond it (or a negative one).
  Bytes grown = full;
  Append(grown, one);
  WriteBytes("CGAMES.DAT", grown);
  EXPECT_EQ(GameCount(), 32768);
  EXPECT_EQ(ReadAllGames().size(), 32768u);
  EXPECT_EQ(CreateGame(4, start, "", ""), -1);
}

// The message follows the stored move, only while no one has moved since;
// a finished game takes it too (the mating move's message).
TEST_F(GameEndTest, MessagesAreStoredOnlyOnTheMoveTheyBelongTo) {
  WriteGame(BackRank(true), 11, 0, 1, "");
  EXPECT_TRUE(EndGame(0, 11, GameOutcome::NoScore));
  EXPECT_FALSE(StoreMessages(0, 10, "late", "words"));
  EXPECT_EQ(ReadGameRecord(0).MessageLine1, "");
  EXPECT_TRUE(StoreMessages(0, 11, "good game", std::string(90, 'x')));
  GameRecord g = ReadGameRecord(0);
  EXPECT_EQ(g.MessageLine1, "good game");
  EXPECT_EQ(g.MessageLine2, std::string(80, 'x'));
  EXPECT_EQ(g.MoveNumber, 11);
  EXPECT_EQ(g.FinishedStamp, Now1995);
}

}  // namespace
