// The PGN writer and zchess-pgn, with pgn-extract as the independent reader:
// it must read every game without a complaint, write the same moves in its
// own SAN, and reach the board stored in CGAMES.DAT.
#include "store/pgn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/support/door_test.h"
#include "tests/support/played_game.h"
#include "tests/tools/tool_run.h"
#include "rules/draws.h"
#include "rules/moves.h"
#include "store/games.h"
#include "store/players.h"

namespace {

std::string PgnExtract() {
  for (const char* p : {"/usr/games/pgn-extract", "/usr/bin/pgn-extract"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

const std::string kTool = ToolPath("pgn");

// Marks a game that stopped on the board as ended the way the door ends it.
void FinishOnBoard(PlayedGame& g) {
  const char side = g.Record.MoveNumber % 2 ? 'B' : 'W';
  g.Record.FinishedStamp = g.Record.CreatedStamp + 100;
  if (IsCheckmate(g.Board, side)) {
    g.History.End = GameEnd::Checkmate;
    g.History.Result = side == 'W' ? GameResult::BlackWon : GameResult::WhiteWon;
  } else if (IsStalemate(g.Board, side)) {
    g.History.End = GameEnd::Stalemate;
    g.History.Result = GameResult::Drawn;
  } else {
    g.History.End = GameEnd::DeadPosition;
    g.History.Result = GameResult::Drawn;
  }
}

// The SAN moves of a PGN text, without move numbers, comments and results.
std::vector<std::vector<std::string>> MovesOf(const std::string& pgn) {
  std::vector<std::vector<std::string>> games;
  std::istringstream in(pgn);
  std::string line;
  bool inMoves = false;
  int comment = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      if (inMoves || games.empty()) games.emplace_back();
      inMoves = false;
      continue;
    }
    std::istringstream words(line);
    for (std::string w; words >> w;) {
      if (w[0] == '{') ++comment;
      if (comment) {
        if (w.back() == '}') --comment;
        continue;
      }
      inMoves = true;
      if (w == "*" || w == "1-0" || w == "0-1" || w == "1/2-1/2") continue;
      const size_t dot = w.find_last_of('.');
      if (dot != std::string::npos) w = w.substr(dot + 1);
      if (!w.empty()) games.back().push_back(w);
    }
  }
  return games;
}

// Each game's final placement as pgn-extract -F gives it: its closing FEN
// comment, or for a game without moves the FEN tag it starts from.
std::vector<std::string> FinalPlacements(const std::string& pgn) {
  std::vector<std::string> out;
  for (size_t at = pgn.find("[Event "); at != std::string::npos;) {
    const size_t next = pgn.find("[Event ", at + 1);
    const std::string game = pgn.substr(at, next == std::string::npos ? std::string::npos : next - at);
    size_t mark = game.rfind("{ \""), skip = 3;
    if (mark == std::string::npos) mark = game.find("[FEN \""), skip = 6;
    if (mark == std::string::npos) out.push_back("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
    else out.push_back(game.substr(mark + skip, game.find(' ', mark + skip) - mark - skip));
    at = next;
  }
  return out;
}

struct DataDir : ::testing::Test {
  TempDataDir Dir;
  std::vector<PlayedGame> Games;

  void Store() {
    std::vector<GameRecord> records;
    for (const PlayedGame& g : Games) records.push_back(g.Record);
    WriteGameFile("CGAMES.DAT", records);
    WritePlayerFile("CPLAYER.DAT", {{"Anna Smith", 0, 0}, {"Bob \"The Rook\" Jones", 0, 0}});
    std::string bytes;
    std::vector<uint8_t> raw(HistoryRecordSize);
    for (const PlayedGame& g : Games) {
      if (g.History.Present) EncodeHistory(g.History, raw.data());
      else std::fill(raw.begin(), raw.end(), 0);
      bytes.append(reinterpret_cast<const char*>(raw.data()), raw.size());
    }
    WriteWholeFile("CHISTORY.DAT", bytes);
    WriteWholeFile("Chess.Cfg", "The Test Board\r\nA\r\n.\r\nFALSE\r\n100\r\n");
  }

  // Checks the tool's output of every stored game with pgn-extract.
  void CheckWithPgnExtract(const std::string& pgn) {
    const std::string reader = PgnExtract();
    ASSERT_FALSE(reader.empty()) << "pgn-extract is not installed (bash .ci/deps)";
    WriteWholeFile("out.pgn", pgn);
    const ShellRun replay = Shell(reader + " -s --quiet -F -w1000 out.pgn");
    EXPECT_EQ(replay.Status, 0);
    EXPECT_EQ(replay.Err, "") << pgn;
    const auto ours = MovesOf(pgn), theirs = MovesOf(replay.Out);
    ASSERT_EQ(ours.size(), Games.size());
    ASSERT_EQ(theirs.size(), Games.size());
    const std::vector<std::string> finals = FinalPlacements(replay.Out);
    ASSERT_EQ(finals.size(), Games.size()) << replay.Out;
    for (size_t i = 0; i < Games.size(); ++i) {
      EXPECT_EQ(ours[i], theirs[i]) << "game " << i;
      EXPECT_EQ(finals[i], Placement(UnpackBoard(Games[i].Record.Board))) << "game " << i;
    }
  }
};

TEST(PgnText, FoolsMateInFull) {
  PlayedGame g = StartPlayedGame(0, 1, 8176950);
  for (const char* m : {"f2f3", "e7e5", "g2g4", "d8h4"}) ASSERT_TRUE(PlayMove(g, m));
  FinishOnBoard(g);
  EXPECT_EQ(GamePgn(g.Record, g.History, {"The Board", "?", "Anna", "Bob"}),
            "[Event \"The Board\"]\n[Site \"?\"]\n[Date \"1995.03.05\"]\n[Round \"-\"]\n"
            "[White \"Anna\"]\n[Black \"Bob\"]\n[Result \"0-1\"]\n\n"
            "1. f3 e5 2. g4 Qh4# 0-1\n\n");
}

TEST(PgnText, DatesFromTheDoorsStamps) {
  EXPECT_EQ(PgnDate(8176950), "1995.03.05");
  // 31 December 2026 at 23:59 and 1 January 2027 at 00:00.
  const int32_t dec31 = 46 * 535680 + (12 * 31 + 31) * 1440 + 23 * 60 + 59;
  EXPECT_EQ(PgnDate(dec31), "2026.12.31");
  EXPECT_EQ(PgnDate(46 * 535680 + (11 * 31 + 30) * 1440), "2026.11.30");
  EXPECT_EQ(PgnDate(46 * 535680 + (10 * 31 + 31) * 1440), "2026.10.31");
  EXPECT_EQ(PgnDate(47 * 535680 + 32 * 1440), "2027.01.01");
  EXPECT_EQ(PgnDate(0), "????.??.??");
  EXPECT_EQ(PgnDate(-5), "????.??.??");
}

TEST(PgnText, ResignationAndTheEndComment) {
  PlayedGame g = StartPlayedGame(0, 1, 8176950);
  ASSERT_TRUE(PlayMove(g, "e2e4"));
  g.Record.FinishedStamp = 8177000;
  g.History.End = GameEnd::Resigned;
  g.History.Result = GameResult::WhiteWon;
  const std::string pgn = GamePgn(g.Record, g.History, {"B", "", "", ""});
  EXPECT_NE(pgn.find("[Result \"1-0\"]"), std::string::npos);
  EXPECT_NE(pgn.find("[Site \"?\"]"), std::string::npos);
  EXPECT_NE(pgn.find("[White \"?\"]"), std::string::npos);
  EXPECT_NE(pgn.find("1. e4 {Black resigns.} 1-0\n"), std::string::npos) << pgn;
  // The same game still running has no result and no comment.
  g.Record.FinishedStamp = 0;
  EXPECT_NE(GamePgn(g.Record, g.History, {}).find("1. e4 *\n"), std::string::npos);
}

TEST(PgnText, AGameWithoutAHistoryIsItsPosition) {
  PlayedGame g = StartPlayedGame(0, 1, 8176950);
  for (const char* m : {"e2e4", "e7e5", "g1f3"}) ASSERT_TRUE(PlayMove(g, m));
  const std::string pgn = GamePgn(g.Record, GameHistory{}, {"B", "", "A", "B"});
  EXPECT_NE(pgn.find("[SetUp \"1\"]\n[FEN \"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 0 2\"]\n\n*\n"),
            std::string::npos)
      << pgn;
  // A history of another game in the same record counts as none.
  PlayedGame other = g;
  other.History.CreatedStamp = 1;
  EXPECT_EQ(GamePgn(other.Record, other.History, {"B", "", "A", "B"}), pgn);
}

TEST_F(DataDir, RandomGamesReadBackByPgnExtract) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    PlayedGame g = StartPlayedGame(0, 1, 8176950 + static_cast<int32_t>(seed));
    if (PlayRandomMoves(g, seed, 40 + static_cast<int>(seed) * 25)) FinishOnBoard(g);
    Games.push_back(g);
  }
  Store();
  const ShellRun run = Shell(kTool + " " + Dir.Path);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  CheckWithPgnExtract(run.Out);
  EXPECT_NE(run.Out.find("[Event \"The Test Board\"]"), std::string::npos);
  EXPECT_NE(run.Out.find("[Black \"Bob \\\"The Rook\\\" Jones\"]"), std::string::npos);
}

TEST_F(DataDir, SetUpGamesUnderpromotionAndGamesWithoutHistory) {
  // An edited game: black to move at the 31st ply (move 16), with a castling right left.
  PlayedGame edited = SetUpPlayedGame("r3k3/6P1/8/8/8/8/5p2/4K2R b Kq - 0 1", 31, 0, 1, 8176950);
  for (const char* m : {"f2f1r", "e1f1", "a8a1", "f1g2", "e8d7", "g7g8n"}) ASSERT_TRUE(PlayMove(edited, m)) << m;
  Games.push_back(edited);
  // Knight promotion with mate.
  PlayedGame mate = SetUpPlayedGame("6nb/5Ppk/6pp/8/8/8/8/K7 w - - 0 1", 60, 1, 0, 8176950);
  ASSERT_TRUE(PlayMove(mate, "f7f8n"));
  FinishOnBoard(mate);
  Games.push_back(mate);
  // Made by a door without histories, and one whose history lags behind.
  PlayedGame old = StartPlayedGame(1, 0, 8176950);
  for (const char* m : {"d2d4", "d7d5", "c2c4"}) ASSERT_TRUE(PlayMove(old, m));
  old.History = GameHistory{};
  Games.push_back(old);
  PlayedGame lagging = StartPlayedGame(0, 1, 8176950);
  ASSERT_TRUE(PlayMove(lagging, "e2e4"));
  const GameHistory behind = lagging.History;
  ASSERT_TRUE(PlayMove(lagging, "c7c5"));
  lagging.History = behind;
  Games.push_back(lagging);
  Store();
  const ShellRun run = Shell("cd " + Dir.Path + " && " + kTool);
  EXPECT_EQ(run.Status, 0);
  CheckWithPgnExtract(run.Out);
  EXPECT_NE(run.Out.find("16... f1=R+ 17. Kxf1 Ra1+ 18. Kg2 Kd7 19. g8=N *"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("g8=N"), std::string::npos);
  EXPECT_NE(run.Out.find("31. f8=N# 1-0"), std::string::npos) << run.Out;
}

TEST_F(DataDir, ChosenGamesInTheOrderAskedAndNothingChanged) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    PlayedGame g = StartPlayedGame(0, 1, 8176950);
    PlayRandomMoves(g, seed, 10 * static_cast<int>(seed));
    Games.push_back(g);
  }
  Store();
  std::filesystem::remove("CHISTORY.DAT");
  std::vector<std::string> before;
  for (const auto& e : std::filesystem::directory_iterator(Dir.Path)) before.push_back(ReadWholeFile(e.path()));
  const ShellRun two = Shell(kTool + " " + Dir.Path + " 2 0");
  EXPECT_EQ(two.Status, 0);
  const ShellRun all = Shell(kTool + " " + Dir.Path);
  const size_t second = all.Out.find("[Event", 1), third = all.Out.find("[Event", second + 1);
  EXPECT_EQ(two.Out, all.Out.substr(third) + all.Out.substr(0, second));
  std::vector<std::string> after;
  for (const auto& e : std::filesystem::directory_iterator(Dir.Path)) after.push_back(ReadWholeFile(e.path()));
  EXPECT_EQ(after, before);  // no file changed, none added (not even CHISTORY.DAT)
}

// How many bytes each file was read for, from strace's record of a run: the
// descriptor openat gave a name, and what read and pread64 returned on it
// until it was closed.
std::map<std::string, long long> BytesReadByFile(const std::string& trace) {
  std::map<std::string, long long> bytes;
  std::map<std::string, std::string> open;  // "pid fd" -> file name
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    // "PID  name(fd, ...) = result", the process number padded with blanks.
    const size_t call = line.find_first_not_of(' ', line.find(' ')), paren = line.find('(');
    const size_t eq = line.rfind(" = ");
    if (call == std::string::npos || paren == std::string::npos || paren < call || eq == std::string::npos) continue;
    const std::string pid = line.substr(0, line.find(' ')), name = line.substr(call, paren - call);
    const long long result = std::atoll(line.c_str() + eq + 3);
    if (name == "openat" && result >= 0) {
      const size_t q = line.find('"'), e = line.find('"', q + 1);
      open[pid + " " + std::to_string(result)] = std::filesystem::path(line.substr(q + 1, e - q - 1)).filename();
      continue;
    }
    const std::string fd = pid + " " + std::to_string(std::atoll(line.c_str() + paren + 1));
    if (!open.count(fd)) continue;
    if (name == "close") open.erase(fd);
    else if ((name == "read" || name == "pread64") && result > 0) bytes[open[fd]] += result;
  }
  return bytes;
}

// Each file of the directory by name, with its size and modification time.
std::map<std::string, std::pair<uintmax_t, long long>> Listing(const std::string& dir) {
  std::map<std::string, std::pair<uintmax_t, long long>> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out[e.path().filename()] = {e.file_size(), e.last_write_time().time_since_epoch().count()};
  return out;
}

void PutRecordAt(const char* name, int n, const GameRecord& record) {
  uint8_t raw[GameRecordSize];
  EncodeGameRecord(record, raw);
  const int fd = open(name, O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, raw, sizeof raw, static_cast<off_t>(n) * static_cast<off_t>(GameRecordSize)),
            static_cast<ssize_t>(sizeof raw));
  close(fd);
}

// A CGAMES.DAT grown to 2 GiB (sparse: records past the written ones are
// zeros) and a CPLAYER.DAT past its last player number: the tool prints the
// numbered games only, reads no record beyond the last numbered one of either
// file, tells each file once on standard error, and changes nothing (no
// ZCHESS.LOG appears).
TEST_F(DataDir, FilesPastTheLastNumberedRecordAreReadNoFurther) {
  PlayedGame first = StartPlayedGame(0, 1, 8176950);
  ASSERT_TRUE(PlayMove(first, "e2e4"));
  Games.push_back(first);
  Store();
  PlayedGame last = StartPlayedGame(1, 0, 8176950);
  ASSERT_TRUE(PlayMove(last, "d2d4"));
  PutRecordAt("CGAMES.DAT", MaxGameRecord, last.Record);  // the last game with a number
  PlayedGame beyond = StartPlayedGame(1, 1, 8176950);
  PutRecordAt("CGAMES.DAT", MaxGameRecord + 1, beyond.Record);  // no number a screen could show
  const off_t gameFile = off_t{2} << 30;
  ASSERT_EQ(truncate("CGAMES.DAT", gameFile), 0);
  const int players = MaxPlayerRecord + 1 + 2000;
  ASSERT_EQ(truncate("CPLAYER.DAT", static_cast<off_t>(players) * static_cast<off_t>(PlayerRecordSize)), 0);
  const auto before = Listing(Dir.Path);
  const std::string trace = std::filesystem::temp_directory_path() / ("zc-pgn-trace-" + std::to_string(getpid()));
  // LeakSanitizer, in a sanitized build, cannot look at a traced process at its exit.
  const ShellRun run = Shell("ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 strace -f -qq --seccomp-bpf -o " + trace +
                             " -e trace=openat,close,read,pread64 " + kTool + " " + Dir.Path);
  const std::string traced = ReadWholeFile(trace);
  std::filesystem::remove(trace);
  ASSERT_FALSE(traced.empty()) << "strace is not installed (bash .ci/deps): " << run.Err;
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "zchess-pgn: CGAMES.DAT holds " + std::to_string(gameFile / off_t{GameRecordSize}) +
                         " records; only the first 32768 can be numbered, and the rest are left alone\n"
                         "zchess-pgn: CPLAYER.DAT holds " + std::to_string(players) +
                         " records; only the first 32768 can be numbered, and the rest are left alone\n");
  const std::map<std::string, long long> read = BytesReadByFile(traced);
  ASSERT_TRUE(read.count("CGAMES.DAT")) << traced.substr(0, 4000);
  EXPECT_LE(read.at("CGAMES.DAT"), (MaxGameRecord + 1) * static_cast<long long>(GameRecordSize));
  EXPECT_LE(read.at("CPLAYER.DAT"), (MaxPlayerRecord + 1) * static_cast<long long>(PlayerRecordSize));
  // Games 0 to 32767: the first as played, the zeros between, the last numbered one.
  size_t games = 0;
  for (size_t at = run.Out.find("[Event "); at != std::string::npos; at = run.Out.find("[Event ", at + 1)) ++games;
  EXPECT_EQ(games, static_cast<size_t>(MaxGameRecord + 1));
  EXPECT_NE(run.Out.find("1. e4 *\n"), std::string::npos);
  const size_t tail = run.Out.rfind("[Event ");
  EXPECT_NE(run.Out.find("[White \"Bob \\\"The Rook\\\" Jones\"]\n[Black \"Anna Smith\"]", tail), std::string::npos)
      << run.Out.substr(tail);
  EXPECT_EQ(Listing(Dir.Path), before);
  // Asked for by number: the last numbered game is there, the one past it is not.
  const ShellRun numbered = Shell(kTool + " " + Dir.Path + " " + std::to_string(MaxGameRecord));
  EXPECT_EQ(numbered.Status, 0);
  EXPECT_NE(numbered.Out.find("[White \"Bob \\\"The Rook\\\" Jones\"]"), std::string::npos) << numbered.Out;
  const ShellRun past = Shell(kTool + " " + Dir.Path + " " + std::to_string(MaxGameRecord + 1));
  EXPECT_EQ(past.Status, 1);
  EXPECT_EQ(past.Out, "");
  EXPECT_NE(past.Err.find("zchess-pgn: no game 32768\n"), std::string::npos) << past.Err;
  EXPECT_EQ(Listing(Dir.Path), before);
}

TEST_F(DataDir, RefusalsOnStandardError) {
  Games.push_back(StartPlayedGame(0, 1, 8176950));
  Store();
  struct Case {
    std::string Args;
    int Status;
  } cases[] = {
      {Dir.Path + " 1", 1},            // no such game
      {Dir.Path + " x2", 2},           // not a number
      {"/nonexistent/dir", 1},
      {Dir.Path + "/Chess.Cfg", 1},    // not a directory
  };
  for (const Case& c : cases) {
    const ShellRun run = Shell(kTool + " " + c.Args);
    EXPECT_EQ(run.Status, c.Status) << c.Args;
    EXPECT_EQ(run.Out, "") << c.Args;
    EXPECT_NE(run.Err.find("zchess-pgn"), std::string::npos) << c.Args;
  }
  std::filesystem::create_directory("empty");
  EXPECT_EQ(Shell(kTool + " " + Dir.Path + "/empty").Status, 1);
  EXPECT_FALSE(std::filesystem::exists("empty/CGAMES.DAT"));
}

TEST_F(DataDir, EventAndSiteAsTheDoorWritesThem) {
  PlayedGame g = StartPlayedGame(0, 1, 8176950);
  ASSERT_TRUE(PlayMove(g, "e2e4"));
  Games.push_back(g);
  Store();
  struct Case {
    std::string Args, Event, Site;
  } cases[] = {
      {"", "The Test Board", "?"},
      // The board's name as the drop file gives it, in capitals as the door keeps it.
      {"--site 'VERTRAUEN BBS'", "The Test Board", "VERTRAUEN BBS"},
      {"--site='VERTRAUEN BBS' --event 'The Unknown Board'", "The Unknown Board", "VERTRAUEN BBS"},
      {"--event= --site=", "?", "?"},
      {"--site 'A \"quoted\" name'", "The Test Board", "A \\\"quoted\\\" name"},
  };
  for (const Case& c : cases) {
    const ShellRun run = Shell(kTool + " " + c.Args + " " + Dir.Path);
    EXPECT_EQ(run.Status, 0) << c.Args << ": " << run.Err;
    EXPECT_EQ(run.Out.rfind("[Event \"" + c.Event + "\"]\n[Site \"" + c.Site + "\"]\n", 0), 0u)
        << c.Args << ":\n" << run.Out;
  }
  // "--" ends the options: a directory named like one is still a directory.
  std::filesystem::create_directory("--site");
  std::filesystem::copy_file("CGAMES.DAT", "--site/CGAMES.DAT");
  const ShellRun dashed = Shell("cd " + Dir.Path + " && " + kTool + " -- --site 0");
  EXPECT_EQ(dashed.Status, 0) << dashed.Err;
  EXPECT_EQ(dashed.Out.rfind("[Event \"?\"]\n[Site \"?\"]\n", 0), 0u) << dashed.Out;
}

TEST_F(DataDir, HelpVersionAndBadOptions) {
  Games.push_back(StartPlayedGame(0, 1, 8176950));
  Store();
  for (const std::string& args : {std::string("--help"), std::string("-h"), Dir.Path + " 0 --help"}) {
    const ShellRun run = Shell(kTool + " " + args);
    EXPECT_EQ(run.Status, 0) << args;
    EXPECT_EQ(run.Err, "") << args;
    EXPECT_EQ(run.Out.rfind("Usage: zchess-pgn ", 0), 0u) << args << ": " << run.Out;
  }
  for (const char* args : {"--version", "-V"}) {
    const ShellRun run = Shell(kTool + " " + args);
    EXPECT_EQ(run.Status, 0) << args;
    EXPECT_EQ(run.Out, "zchess-pgn (Zephyr Chess) " + ProjectVersion() + "\n") << args;
  }
  for (const char* args : {"--fast", "--site", "-x 0", "--event"}) {
    const ShellRun run = Shell("cd " + Dir.Path + " && " + kTool + " " + args);
    EXPECT_EQ(run.Status, 2) << args;
    EXPECT_EQ(run.Out, "") << args;
    EXPECT_EQ(run.Err.rfind("usage: zchess-pgn ", 0), 0u) << args << ": " << run.Err;
  }
}

}  // namespace
