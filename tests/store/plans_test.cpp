// Planned replies: what a plan may hold, and the step that plays a planned
// answer together with the opponent's move, against the game file, the
// history, GAMES.PGN and the scores.
#include "store/plans.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "rules/moves.h"
#include "rules/fen.h"
#include "rules/san.h"
#include "store/gameend.h"
#include "store/games.h"
#include "store/history.h"
#include "store/players.h"
#include "store_fixture.h"
#include "tests/support/door_test.h"

namespace {

using PlansTest = StoreTest;

constexpr int16_t Anna = 0, Bob = 1;

HistoryMove M(const std::string& text) {
  HistoryMove m;
  m.FromFile = static_cast<uint8_t>(text[0] - 'a' + 1);
  m.FromRank = static_cast<uint8_t>(text[1] - '0');
  m.ToFile = static_cast<uint8_t>(text[2] - 'a' + 1);
  m.ToRank = static_cast<uint8_t>(text[3] - '0');
  m.Promotion = text.size() > 4 ? static_cast<char>(text[4] & ~0x20) : 0;
  return m;
}

PlanLine Line(const std::vector<std::string>& moves) {
  PlanLine line;
  for (const std::string& m : moves) line.push_back(M(m));
  return line;
}

// Game 0: Anna white, Bob black, at the start (or at fen), move number moveNumber.
void NewGame(const std::string& fen = "", int16_t moveNumber = 0) {
  GameRecord g;
  ChessBoard board;
  if (fen.empty()) {
    SetupBoard(board);
  } else {
    FenPosition pos;
    std::string error;
    ASSERT_TRUE(ReadFen(fen, pos, error)) << error;
    board = pos.Board;
  }
  g.Board = PackBoard(board);
  g.MoveNumber = moveNumber;
  g.CreatedStamp = 8000000;
  g.WhitePlayer = Anna;
  g.BlackPlayer = Bob;
  WriteGameFile("CGAMES.DAT", {g});
  WritePlayerFile("CPLAYER.DAT", {{"Anna", 0, 100}, {"Bob", 0, 100}});
}

// The side to move plays text in game 0, through the step a turn takes.
bool Play(const std::string& text, PlannedReply& reply, bool offerDraw = false) {
  GameRecord record = ReadGameRecord(0);
  ChessBoard board = UnpackBoard(record.Board);
  const char side = record.MoveNumber % 2 ? 'B' : 'W';
  const HistoryMove m = M(text);
  EXPECT_EQ(board.At(m.FromFile, m.FromRank).Colour(), side) << text;
  EXPECT_TRUE(ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true, m.Promotion ? m.Promotion : 'Q'))
      << text;
  HistoryNote note;
  note.OfferDraw = offerDraw;
  return StoreTurnFollowingPlan(0, record.MoveNumber, board, static_cast<int16_t>(record.MoveNumber + 1), note,
                                reply);
}

// The board after the side to move plays text in game 0 as it now stands.
ChessBoard After(const std::string& text) {
  ChessBoard board = UnpackBoard(ReadGameRecord(0).Board);
  const HistoryMove m = M(text);
  EXPECT_TRUE(ValidateMove(board, m.FromFile, m.FromRank, m.ToFile, m.ToRank, true)) << text;
  return board;
}

void Play(const std::vector<std::string>& moves) {
  for (const std::string& m : moves) {
    PlannedReply reply;
    ASSERT_TRUE(Play(m, reply)) << m;
    ASSERT_FALSE(reply.Played) << m;
  }
}

// The moves of game 0's history as squares ("e2e4").
std::vector<std::string> HistoryMoves() {
  std::vector<std::string> out;
  for (const HistoryMove& m : ReadHistory(0).Moves)
    out.push_back(SquareName(m.FromFile, m.FromRank) + SquareName(m.ToFile, m.ToRank) +
                  (m.Promotion ? std::string(1, static_cast<char>(m.Promotion | 0x20)) : ""));
  return out;
}

// CGAMES.DAT, CHISTORY.DAT and the plan agree on the position.
void ExpectFilesAgree() {
  const GameRecord record = ReadGameRecord(0);
  const GameHistory history = ReadHistory(0);
  EXPECT_TRUE(HistoryMatches(history, record));
  EXPECT_EQ(history.CurrentBoard, record.Board);
}

TEST(PlanRecord, WritesAndReadsBackAndRefusesDamage) {
  GamePlan plan;
  plan.Present = true;
  plan.CreatedStamp = 1234567;
  plan.WhitePlayer = 3;
  plan.Planner = 7;
  plan.PlannerColour = 'B';
  plan.MoveNumber = 41;
  ChessBoard board;
  SetupBoard(board);
  plan.Board = PackBoard(board);
  plan.MessageLine1 = std::string(90, 'x');  // cut to the field
  plan.MessageLine2 = "see you";
  for (int i = 0; i < PlanMaxLines; ++i) plan.Lines.push_back(Line({"e2e4", "e7e5", "g1f3", "b8c6"}));
  plan.Lines.back() = Line({"a7a8q", "h2h1n"});
  plan.Played = {{40, M("e2e4"), M("e7e5")}, {42, M("g1f3"), M("b8c6")}};
  std::vector<uint8_t> raw(PlanRecordSize);
  EncodePlan(plan, raw.data());
  GamePlan back = DecodePlan(raw.data());
  ASSERT_TRUE(back.Present);
  EXPECT_EQ(back.MessageLine1, std::string(80, 'x'));
  plan.MessageLine1.resize(80);
  EXPECT_EQ(back.Lines, plan.Lines);
  EXPECT_EQ(back.Played, plan.Played);
  EXPECT_EQ(back.Board, plan.Board);
  EXPECT_EQ(back.CreatedStamp, plan.CreatedStamp);
  EXPECT_EQ(back.Planner, 7);
  EXPECT_EQ(back.PlannerColour, 'B');
  EXPECT_EQ(back.MoveNumber, 41);

  // Each damage reads as no plan: the mark, a byte under the checksum, and
  // fields out of range sealed with a good checksum.
  struct Damage {
    const char* What;
    size_t Offset;
    uint8_t Value;
    bool Reseal;
  } damages[] = {
      {"mark", 0, 'X', false},     {"message byte", 100, 'y', false}, {"colour", 12, 'G', true},
      {"line count", 13, 9, true}, {"odd line", 242, 3, true},        {"long line", 242, 18, true},
      {"played count", 506, 9, true}, {"bit 15 of a move", 251, 0x80, true},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = raw;
    bad[d.Offset] = d.Value;
    if (d.Reseal) {
      const uint32_t crc = Crc32(bad.data(), 636);
      for (int i = 0; i < 4; ++i) bad[636 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    EXPECT_FALSE(DecodePlan(bad.data()).Present) << d.What;
  }
}


struct ProblemCase {
  const char* Name;
  const char* Fen;  // the position the plan waits at; the planner's opponent to move
  std::vector<std::vector<std::string>> Lines;
  bool Taken;
};

const char* const kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

const std::vector<ProblemCase> kProblems = {
    {"APair", kAfterE4, {{"e7e5", "g1f3"}}, true},
    {"PairsAndALine", kAfterE4, {{"e7e5", "g1f3"}, {"c7c5", "g1f3", "d7d6", "d2d4"}, {"e7e6", "d2d4"}}, true},
    // Lines that share his move give the same answer to it, then part.
    {"LinesPartAfterTheAnswer", kAfterE4, {{"e7e5", "g1f3", "b8c6", "f1b5"}, {"e7e5", "g1f3", "d7d6", "d2d4"}}, true},
    {"TwoAnswersToOneMove", kAfterE4, {{"e7e5", "g1f3"}, {"e7e5", "f1c4"}}, false},
    {"TwoAnswersFurtherOn", kAfterE4, {{"e7e5", "g1f3", "b8c6", "f1b5"}, {"e7e5", "g1f3", "b8c6", "f1c4"}}, false},
    {"HisMoveIllegal", kAfterE4, {{"e7e4", "g1f3"}}, false},
    {"HisMoveIsMine", kAfterE4, {{"g1f3", "e7e5"}}, false},
    {"AnswerIllegal", kAfterE4, {{"e7e5", "e4e5"}}, false},
    {"HisMoveWithoutAnswer", kAfterE4, {{"e7e5"}}, false},
    {"OddLine", kAfterE4, {{"e7e5", "g1f3", "b8c6"}}, false},
    {"NoLine", kAfterE4, {}, false},
    {"LongestLine", kAfterE4,
     {{"g8f6", "b1c3", "f6g8", "c3b1", "g8f6", "b1c3", "f6g8", "c3b1", "g8f6", "b1c3", "f6g8", "c3b1", "g8f6", "b1c3",
       "f6g8", "c3b1"}},
     true},
    {"LineTooLong", kAfterE4,
     {{"g8f6", "b1c3", "f6g8", "c3b1", "g8f6", "b1c3", "f6g8", "c3b1", "g8f6", "b1c3", "f6g8", "c3b1", "g8f6", "b1c3",
       "f6g8", "c3b1", "g8f6", "b1c3"}},
     false},
    {"TooManyLines", kAfterE4,
     {{"a7a6", "d2d4"}, {"b7b6", "d2d4"}, {"c7c6", "d2d4"}, {"d7d6", "d2d4"}, {"e7e6", "d2d4"}, {"f7f6", "d2d4"},
      {"g7g6", "d2d4"}, {"h7h6", "d2d4"}, {"a7a5", "d2d4"}},
     false},
    // An answer that mates ends the line; nothing may follow it.
    {"MateEndsTheLine", "rnbqkbnr/pppp1ppp/8/4p3/8/5P2/PPPPP1PP/RNBQKBNR w KQkq - 0 2", {{"g2g4", "d8h4"}}, true},
    {"NothingAfterMate", "rnbqkbnr/pppp1ppp/8/4p3/8/5P2/PPPPP1PP/RNBQKBNR w KQkq - 0 2",
     {{"g2g4", "d8h4", "e1f2", "h4f2"}}, false},
    // A promotion names its piece; a queen when it names none.
    {"PromotionToAKnight", "8/1P6/8/8/8/8/6pk/4K3 b - - 0 1", {{"h2h3", "b7b8n"}}, true},
    {"PromotionWithoutPiece", "8/1P6/8/8/8/8/6pk/4K3 b - - 0 1", {{"h2h3", "b7b8"}}, true},
    {"PieceOnAMoveThatDoesNotPromote", "8/1P6/8/8/8/8/6pk/4K3 b - - 0 1", {{"h2h3", "e1e2q"}}, false},
};

class PlanProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(PlanProblems, Judged) {
  const ProblemCase& c = GetParam();
  FenPosition pos;
  std::string error;
  ASSERT_TRUE(ReadFen(c.Fen, pos, error)) << error;
  std::vector<PlanLine> lines;
  for (const auto& l : c.Lines) lines.push_back(Line(l));
  const std::string problem = PlanProblem(pos.Board, pos.SideToMove == 'W' ? 'B' : 'W', lines);
  EXPECT_EQ(problem.empty(), c.Taken) << problem;
  if (std::string(c.Name) == "PromotionWithoutPiece") {
    EXPECT_EQ(lines[0][1].Promotion, 'Q');
  }
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanProblems, ::testing::ValuesIn(kProblems),
                         [](const auto& info) { return std::string(info.param.Name); });

// 1. e4: Anna plans "1...e5 2. Nf3, and 2...Nc6 3. Bb5", "1...c5 2. Nf3".
void AnnaPlans() {
  NewGame();
  Play({"e2e4"});
  ASSERT_EQ(SavePlan(0, Anna, 1, {Line({"e7e5", "g1f3", "b8c6", "f1b5"}), Line({"c7c5", "g1f3"})}, "Got you",
                     "ha"),
            PlanSave::Saved);
}

TEST_F(PlansTest, APlanPlayedAlongItsLine) {
  AnnaPlans();
  PlannedReply reply;
  ASSERT_TRUE(Play("e7e5", reply));
  ASSERT_TRUE(reply.Played);
  EXPECT_EQ(reply.Move, M("e7e5"));
  EXPECT_EQ(reply.Reply, M("g1f3"));
  EXPECT_EQ(reply.MoveNumber, 3);
  EXPECT_FALSE(reply.End);
  EXPECT_EQ(reply.MessageLine1, "Got you");
  // The game stands after the answer, with Anna's message for Bob.
  GameRecord record = ReadGameRecord(0);
  EXPECT_EQ(record.MoveNumber, 3);
  EXPECT_EQ(record.MessageLine1, "Got you");
  EXPECT_EQ(record.MessageLine2, "ha");
  EXPECT_EQ(HistoryMoves(), (std::vector<std::string>{"e2e4", "e7e5", "g1f3"}));
  ExpectFilesAgree();
  // Anna is shown what was played; the line goes on at Bob's next move.
  GamePlan anna = PlanOf(0, Anna);
  ASSERT_TRUE(anna.Present);
  EXPECT_EQ(anna.Lines, (std::vector<PlanLine>{Line({"b8c6", "f1b5"})}));
  EXPECT_EQ(anna.Played, (std::vector<PlayedReply>{{1, M("e7e5"), M("g1f3")}}));
  EXPECT_FALSE(PlanOf(0, Bob).Present) << "Bob has no plan, and sees none of Anna's";

  ASSERT_TRUE(Play("b8c6", reply));
  ASSERT_TRUE(reply.Played);
  EXPECT_EQ(reply.Reply, M("f1b5"));
  EXPECT_EQ(HistoryMoves(), (std::vector<std::string>{"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"}));
  ExpectFilesAgree();
  anna = PlanOf(0, Anna);
  EXPECT_TRUE(anna.Lines.empty()) << "the line is played out";
  EXPECT_EQ(anna.Played.size(), 2u);
  EXPECT_EQ(TakePlayedReplies(0, Anna).size(), 2u);
  EXPECT_TRUE(TakePlayedReplies(0, Anna).empty()) << "shown once";
  EXPECT_FALSE(PlanOf(0, Anna).Present);
  // Bob plays on as ever, and nothing answers him now.
  ASSERT_TRUE(Play("a7a6", reply));
  EXPECT_FALSE(reply.Played);
  EXPECT_EQ(ReadGameRecord(0).MoveNumber, 6);
}

TEST_F(PlansTest, AnotherMoveDropsThePlan) {
  AnnaPlans();
  PlannedReply reply;
  ASSERT_TRUE(Play("d7d5", reply));
  EXPECT_FALSE(reply.Played);
  EXPECT_EQ(ReadGameRecord(0).MoveNumber, 2);
  EXPECT_FALSE(PlanOf(0, Anna).Present);
  EXPECT_FALSE(ReadPlan(0, 'W').Present) << "the record is cleared, not left behind";
  // Had Bob gone back and played e5 later, nothing would answer it.
  Play({"g1f3", "b8c6"});
  EXPECT_EQ(ReadGameRecord(0).MoveNumber, 4);
}

TEST_F(PlansTest, AMoveWithADrawOfferIsLeftToThePlanner) {
  AnnaPlans();
  PlannedReply reply;
  ASSERT_TRUE(Play("e7e5", reply, true));
  EXPECT_FALSE(reply.Played);
  EXPECT_EQ(ReadGameRecord(0).MoveNumber, 2);
  EXPECT_EQ(ReadHistory(0).DrawOfferBy, 'B');
  EXPECT_FALSE(PlanOf(0, Anna).Present);
}

// A record whose answer the rules refuse after his move (written so by hand,
// or by a door that judged otherwise): his move is stored alone and the plan
// goes.
TEST_F(PlansTest, AnAnswerTheRulesRefuseIsNotPlayed) {
  NewGame();
  Play({"e2e4"});
  GameRecord record = ReadGameRecord(0);
  GamePlan plan;
  plan.Present = true;
  plan.CreatedStamp = record.CreatedStamp;
  plan.WhitePlayer = record.WhitePlayer;
  plan.Planner = Anna;
  plan.PlannerColour = 'W';
  plan.MoveNumber = 1;
  plan.Board = record.Board;
  plan.Lines = {Line({"e7e5", "e4e5"}), Line({"d7d5", "e4d5"})};
  std::vector<uint8_t> raw(2 * PlanRecordSize);  // white's plan of game 0 is record 0
  EncodePlan(plan, raw.data());
  WriteWholeFile("CPLANS.DAT", std::string(raw.begin(), raw.end()));
  ASSERT_TRUE(PlanOf(0, Anna).Present);
  PlannedReply reply;
  ASSERT_TRUE(Play("e7e5", reply));
  EXPECT_FALSE(reply.Played);
  EXPECT_EQ(ReadGameRecord(0).MoveNumber, 2);
  EXPECT_EQ(HistoryMoves(), (std::vector<std::string>{"e2e4", "e7e5"}));
  EXPECT_FALSE(PlanOf(0, Anna).Present);
  ExpectFilesAgree();
}

// The game left the plan without a move being stored: an edit of the board
// (even at the same move number), or the plan's game replaced by a new one.
TEST_F(PlansTest, AChangedGameLeavesThePlan) {
  AnnaPlans();
  GameRecord asRead = ReadGameRecord(0);
  ChessBoard edited = UnpackBoard(asRead.Board);
  edited.At(1, 7) = EmptySquare();  // the sysop takes a pawn off a7
  ASSERT_TRUE(SaveEditedGame(0, asRead, edited, 1, 0, false));
  EXPECT_FALSE(PlanOf(0, Anna).Present);
  PlannedReply reply;
  ASSERT_TRUE(Play("e7e5", reply));
  EXPECT_FALSE(reply.Played);
  EXPECT_EQ(ReadGameRecord(0).MoveNumber, 2);
}

TEST_F(PlansTest, OnlyTheWaitingPlayerPlansAndOnlyAtTheGamesPosition) {
  NewGame();
  const std::vector<PlanLine> lines = {Line({"e2e4", "e7e5"})};
  // Bob waits for white's first move at move 0.
  EXPECT_EQ(SavePlan(0, Anna, 0, lines, "", ""), PlanSave::GameMovedOn) << "Anna is to move";
  EXPECT_EQ(SavePlan(0, 5, 0, lines, "", ""), PlanSave::GameMovedOn) << "not a player of the game";
  EXPECT_EQ(SavePlan(0, Bob, 1, lines, "", ""), PlanSave::GameMovedOn) << "a move number the game is not at";
  EXPECT_FALSE(std::filesystem::exists("CPLANS.DAT")) << "no plan saved, no file made";
  EXPECT_EQ(SavePlan(0, Bob, 0, {Line({"e2e5", "e7e5"})}, "", ""), PlanSave::NotValid);
  EXPECT_EQ(SavePlan(0, Bob, 0, lines, "", ""), PlanSave::Saved);
  // A second save takes the place of the first; a cancel drops it.
  EXPECT_EQ(SavePlan(0, Bob, 0, {Line({"d2d4", "d7d5"})}, "", ""), PlanSave::Saved);
  EXPECT_EQ(PlanOf(0, Bob).Lines, (std::vector<PlanLine>{Line({"d2d4", "d7d5"})}));
  EXPECT_FALSE(CancelPlan(0, Anna));
  EXPECT_TRUE(CancelPlan(0, Bob));
  EXPECT_FALSE(CancelPlan(0, Bob));
  EXPECT_FALSE(PlanOf(0, Bob).Present);
  PlannedReply reply;
  ASSERT_TRUE(Play("d2d4", reply));
  EXPECT_FALSE(reply.Played);
}

// Fool's mate, planned: Bob's answer mates, and the one step scores the game,
// finishes it, writes GAMES.PGN with both moves and drops the plans.
TEST_F(PlansTest, APlannedAnswerThatMates) {
  NewGame();
  Play({"f2f3", "e7e5"});
  ASSERT_EQ(SavePlan(0, Bob, 2, {Line({"g2g4", "d8h4"})}, "Checkmate, I think.", ""), PlanSave::Saved);
  PlannedReply reply;
  ASSERT_TRUE(Play("g2g4", reply));
  ASSERT_TRUE(reply.Played);
  ASSERT_TRUE(reply.End);
  EXPECT_EQ(reply.End->Outcome, GameOutcome::BlackWins);
  EXPECT_EQ(reply.End->End, GameEnd::Checkmate);
  const GameRecord record = ReadGameRecord(0);
  EXPECT_NE(record.FinishedStamp, 0);
  EXPECT_EQ(record.MoveNumber, 4);
  EXPECT_EQ(record.MessageLine1, "Checkmate, I think.");
  const GameHistory history = ReadHistory(0);
  EXPECT_EQ(history.End, GameEnd::Checkmate);
  EXPECT_EQ(history.Result, GameResult::BlackWon);
  EXPECT_EQ(HistoryMoves(), (std::vector<std::string>{"f2f3", "e7e5", "g2g4", "d8h4"}));
  const std::string pgn = ReadWholeFile("GAMES.PGN");
  EXPECT_NE(pgn.find("1. f3 e5 2. g4 Qh4# 0-1"), std::string::npos) << pgn;
  EXPECT_EQ(ReadPlayer(Bob).GamesPlayed, 1);
  EXPECT_GT(ReadPlayer(Bob).Score, ReadPlayer(Anna).Score);
  EXPECT_FALSE(ReadPlan(0, 'B').Present);
  EXPECT_FALSE(PlanOf(0, Bob).Present);
}

// The answer counts the positions of the history as it stands with his move
// in it: here it brings the start a fifth time, and the game is drawn.
TEST_F(PlansTest, APlannedAnswerJudgedWithTheMoveBeforeIt) {
  NewGame();
  for (int i = 0; i < 3; ++i) Play({"g1f3", "g8f6", "f3g1", "f6g8"});
  Play({"g1f3", "g8f6"});
  ASSERT_EQ(SavePlan(0, Bob, 14, {Line({"f3g1", "f6g8"})}, "", ""), PlanSave::Saved);
  PlannedReply reply;
  ASSERT_TRUE(Play("f3g1", reply));
  ASSERT_TRUE(reply.Played);
  ASSERT_TRUE(reply.End);
  EXPECT_EQ(reply.End->End, GameEnd::FivefoldRepetition);
  EXPECT_NE(ReadGameRecord(0).FinishedStamp, 0);
  EXPECT_EQ(ReadHistory(0).End, GameEnd::FivefoldRepetition);
  EXPECT_EQ(ReadHistory(0).Moves.size(), 16u);
}

TEST_F(PlansTest, AGamesEndDropsBothPlans) {
  AnnaPlans();
  ASSERT_TRUE(EndGame(0, AnyMoveNumber, GameOutcome::WhiteWins));  // Bob resigns
  EXPECT_FALSE(ReadPlan(0, 'W').Present);
  EXPECT_FALSE(PlanOf(0, Anna).Present);
}

TEST_F(PlansTest, GamesWithoutPlansMakeNoPlanFile) {
  NewGame();
  Play({"e2e4", "e7e5", "g1f3"});
  ASSERT_TRUE(EndGame(0, AnyMoveNumber, GameOutcome::Draw));
  EXPECT_FALSE(std::filesystem::exists("CPLANS.DAT"));
}

// Runs work in n children at once, released together; their exit codes.
std::vector<int> AtOnce(int n, const std::function<int(int)>& work) {
  int go[2];
  EXPECT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < n; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      char c;
      (void)!read(go[0], &c, 1);
      _exit(work(i));
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);  // every child's read returns at once
  std::vector<int> codes;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
  }
  return codes;
}

// Bob's move reaches the door on several nodes at once: one of them stores
// it, the plan's answer is played exactly once, and the rest are refused.
TEST_F(PlansTest, TwoNodesMovingAtOnce) {
  AnnaPlans();
  // Every node read the game at move 1 and made the move on that board.
  const ChessBoard board = After("e7e5");
  const std::vector<int> codes = AtOnce(6, [&](int) {
    try {
      PlannedReply reply;
      if (!StoreTurnFollowingPlan(0, 1, board, 2, HistoryNote{}, reply)) return 1;
      return reply.Played ? 0 : 2;
    } catch (const DoorStop&) {
      return 3;
    }
  });
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1), 5);
  EXPECT_EQ(HistoryMoves(), (std::vector<std::string>{"e2e4", "e7e5", "g1f3"}));
  EXPECT_EQ(PlanOf(0, Anna).Played.size(), 1u);
  ExpectFilesAgree();
}

// Anna saves a new plan while Bob moves: either her plan is in place before
// his move and answers it, or his move comes first and her save is refused.
TEST_F(PlansTest, APlanSavedWhileTheOpponentMoves) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    NewGame();
    std::filesystem::remove("CHISTORY.DAT");
    std::filesystem::remove("CPLANS.DAT");
    Play({"e2e4"});
    const ChessBoard board = After("e7e5");
    const std::vector<int> codes = AtOnce(2, [&](int i) {
      try {
        if (i == 0) return SavePlan(0, Anna, 1, {Line({"e7e5", "g1f3"})}, "", "") == PlanSave::Saved ? 10 : 11;
        PlannedReply reply;
        if (!StoreTurnFollowingPlan(0, 1, board, 2, HistoryNote{}, reply)) return 1;
        return reply.Played ? 20 : 21;
      } catch (const DoorStop&) {
        return 3;
      }
    });
    const bool savedFirst = codes[0] == 10;
    EXPECT_EQ(codes[1], savedFirst ? 20 : 21);
    EXPECT_EQ(ReadGameRecord(0).MoveNumber, savedFirst ? 3 : 2);
    EXPECT_EQ(HistoryMoves().size(), savedFirst ? 3u : 2u);
    EXPECT_TRUE(PlanOf(0, Anna).Lines.empty());
    ExpectFilesAgree();
  }
}

}  // namespace
