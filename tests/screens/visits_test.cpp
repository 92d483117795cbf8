// Between visits, through the menu as callers use it: each caller's own
// settings changing his screens and nobody else's, the draw claimed with the
// move, planned answers made, played and shown, holidays taken, shown to the
// opponent and ended by a move, and the menu keys only where they apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "rules/fen.h"
#include "screens/holiday.h"
#include "screens/options.h"
#include "store/callers.h"
#include "store/history.h"
#include "store/plans.h"
#include "tests/screens/turn_support.h"
#include "tests/support/played_game.h"

using namespace playtest;

namespace {

// One visit of the named caller through the menu, the board's settings as
// given (every visit is a run of its own: the caller's own choices never
// carry over to the next caller), later seconds after the test clock's
// 12-29-91 12:00:30. The caller's transcript and his last screen.
struct Visit {
  std::string Out;
  std::vector<std::string> Rows;
};

Visit VisitAs(const std::string& name, const std::string& keys, const ChessOptionsRecord& board = {},
              int later = 0) {
  StartCaller(false, keys, name);
  if (later > 0) AdvanceTestClock(later);
  ChessOptions = board;
  RunScreen([] { MainMenu(); });
  EXPECT_FALSE(PortCharWaiting()) << "keys left unread";
  Visit v;
  v.Out = Readable(CallerBytes());
  v.Rows = LocalRows();
  return v;
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The square's text in game n: "BP8".
std::string At(int n, const std::string& square) {
  return BoardOf(n).At(square[0] - 'a' + 1, square[1] - '0').Str();
}

// The last menu of a transcript: from its title on.
std::string LastMenu(const std::string& out) {
  const size_t at = out.rfind("Zephyr Chess : Test Board");
  return at == std::string::npos ? "" : out.substr(at);
}

// The own games listed in a menu text, in order: "0: Carl vs Bob  (His Move)".
std::vector<std::string> OwnLines(const std::string& menu) {
  std::vector<std::string> out;
  const size_t from = menu.find("Games you are involved in\n"), to = menu.find("Games Needing players");
  if (from == std::string::npos || to == std::string::npos) return out;
  for (const std::string& line : Lines(menu.substr(from, to - from)))
    if (line.rfind("    ", 0) == 0) out.push_back(line.substr(line.find_first_not_of(' ')));
  return out;
}

// Carl 0, Alice 1, Bob 2. Game 0: Carl (W) v Bob, Carl to move. Game 1:
// Alice (W) v Bob, Bob to move. Game 2: Bob (W) v Alice after 1. e4, Alice to move.
void ThreeGames() {
  WritePlayers({"Carl", "Alice", "Bob"});
  ChessBoard afterE4 = StartBoard();
  Clear(afterE4, "e2");
  Put(afterE4, "e4", "WP8");
  ChessBoard afterNf3 = StartBoard();
  Clear(afterNf3, "g1");
  Put(afterNf3, "f3", "WN9");
  WriteGames({Game(StartBoard(), 0, 2, 0), Game(afterNf3, 1, 2, 1), Game(afterE4, 2, 1, 1)});
}

TEST(OwnSettings, HisGamesOnMoveFirstForHimAlone) {
  TempDataDir dir;
  ThreeGames();
  const Visit before = VisitAs("Alice", "Q");
  EXPECT_EQ(OwnLines(LastMenu(before.Out)),
            (std::vector<std::string>{"1: Alice vs Bob  (His Move)", "2: Bob vs Alice  (Your Move)"}));
  const Visit set = VisitAs("Alice", "MF\rQ");
  EXPECT_TRUE(Has(set.Out, "<F>irst your games on your move : Yes")) << set.Out;
  EXPECT_EQ(OwnLines(LastMenu(set.Out)),
            (std::vector<std::string>{"2: Bob vs Alice  (Your Move)", "1: Alice vs Bob  (His Move)"}));
  // Kept for her next visit; Bob's list stays in file order.
  EXPECT_EQ(OwnLines(LastMenu(VisitAs("Alice", "Q").Out)).front(), "2: Bob vs Alice  (Your Move)");
  EXPECT_EQ(OwnLines(LastMenu(VisitAs("Bob", "Q").Out)),
            (std::vector<std::string>{"0: Carl vs Bob  (His Move)", "1: Alice vs Bob  (Your Move)",
                                      "2: Bob vs Alice  (His Move)"}));
  // The board's MyMoveFirst=Yes is her default no more, his still.
  ChessOptionsRecord board;
  board.MyMoveFirst = true;
  EXPECT_EQ(OwnLines(LastMenu(VisitAs("Bob", "Q", board).Out)).front(), "1: Alice vs Bob  (Your Move)");
  VisitAs("Alice", "MFF\rQ", board);  // off, then on again: now her own Yes
  VisitAs("Alice", "MB\rQ", board);   // back to the board's
  EXPECT_EQ(ReadCaller(1, "Alice").MyMoveFirst, OwnChoice::Board);
}

TEST(OwnSettings, CoordinatesForHimAlone) {
  TempDataDir dir;
  ThreeGames();
  VisitAs("Alice", "MC\rQ");
  EXPECT_EQ(ReadCaller(1, "Alice").Coordinates, OwnChoice::Yes);
  // Alice, black in game 2, reads real squares and types them: e7e5.
  const Visit alice = VisitAs("Alice", "TAe7e5\rNQ");
  EXPECT_TRUE(Has(alice.Out, "    H   G   F   E   D   C   B   A")) << alice.Out;
  EXPECT_EQ(At(2, "e5"), "BP8");
  // Bob, black in game 1, still has the board's mirrored labels: d2d4 is his e7e5.
  const Visit bob = VisitAs("Bob", "TAd2d4\rNQ");
  EXPECT_FALSE(Has(bob.Out, "    H   G   F   E   D   C   B   A"));
  EXPECT_EQ(At(1, "e5"), "BP8");
}

TEST(OwnSettings, EachMoveAskedForHimAlone) {
  TempDataDir dir;
  ThreeGames();
  VisitAs("Alice", "MA\rQ");
  // N takes her back to the move prompt; the move she then confirms is stored.
  const Visit alice = VisitAs("Alice", "TAd2d4\rNd2d3\rYNQ");
  EXPECT_EQ(CountOf(alice.Out, "<CR>Make this move (Y/N) ? "), 2) << alice.Out;
  EXPECT_EQ(At(2, "e6"), "BP9");  // her d2d3 is the real e7-e6
  EXPECT_EQ(ReadGameRecord(2).MoveNumber, 2);
  const Visit bob = VisitAs("Bob", "TAd2d4\rNQ");
  EXPECT_FALSE(Has(bob.Out, "Make this move")) << bob.Out;
  EXPECT_EQ(ReadGameRecord(1).MoveNumber, 2);
}

TEST(OwnSettings, TheBoardsSettingIsTheDefault) {
  TempDataDir dir;
  ThreeGames();
  ChessOptionsRecord board;
  board.ConfirmMoves = true;
  const Visit bob = VisitAs("Bob", "TAd2d4\rYNQ", board);
  EXPECT_TRUE(Has(bob.Out, "Make this move (Y/N) ? "));
  const Visit own = VisitAs("Bob", "MA\rQ", board);  // his own No
  EXPECT_TRUE(Has(own.Out, "<A>sk before each move is made  : No          (the board's: Yes)")) << own.Out;
  ThreeGames();  // game 1 on his move again
  const Visit again = VisitAs("Bob", "TAd2d4\rNQ", board);
  EXPECT_FALSE(Has(again.Out, "Make this move")) << again.Out;
  EXPECT_EQ(ReadGameRecord(1).MoveNumber, 2);
}

// The games with histories, written as the door keeps them.
void StoreGames(const std::vector<PlayedGame>& games) {
  std::vector<GameRecord> records;
  for (const PlayedGame& g : games) records.push_back(g.Record);
  WriteGames(records);
  for (size_t n = 0; n < games.size(); ++n) {
    const GameHistory h = games[n].History;
    UpdateHistory(static_cast<int>(n), [&](GameHistory& stored) {
      stored = h;
      return true;
    });
  }
}

// Alice (0, white) and Bob (1): the knights out and home, then out again and
// white's home; Bob's ...Ng8 would bring the start a third time.
PlayedGame KnightsDance() {
  PlayedGame g = StartPlayedGame(0, 1, 100);
  for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"}) EXPECT_TRUE(PlayMove(g, m));
  return g;
}

TEST(ClaimWithTheMove, TheThirdTimeClaimedAsTheMoveIsMade) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  StoreGames({KnightsDance()});
  // Bob's board is mirrored: his f6g8 is typed c3b1.
  const Visit bob = VisitAs("Bob", "TAc3b1\rYN Q");
  EXPECT_TRUE(Has(bob.Out, "<CR>This move makes the position stand a third time. Claim a draw (Y/N) ? ")) << bob.Out;
  // As after a mate, his message may go with the move that ended the game.
  EXPECT_TRUE(Has(bob.Out, "Message (Y/N) ?"));
  EXPECT_TRUE(Has(bob.Out, "Round and round we go. The draw by repetition is yours."));
  const GameRecord g = ReadGameRecord(0);
  EXPECT_NE(g.FinishedStamp, 0);
  EXPECT_EQ(g.MoveNumber, 8) << "the move is made, and the game ends with it";
  const GameHistory h = ReadHistory(0);
  EXPECT_EQ(h.End, GameEnd::Repetition);
  EXPECT_EQ(h.Result, GameResult::Drawn);
  EXPECT_EQ(h.Moves.size(), 8u);
  const std::string pgn = ReadWholeFile("GAMES.PGN");
  EXPECT_TRUE(Has(pgn, "4. Ng1 Ng8\n{Drawn by threefold repetition, claimed.} 1/2-1/2")) << pgn;
  EXPECT_EQ(ReadPlayer(0).GamesPlayed, 1);
}

TEST(ClaimWithTheMove, DeclinedTheMoveGoesOn) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  StoreGames({KnightsDance()});
  const Visit bob = VisitAs("Bob", "TAc3b1\rNNQ");
  EXPECT_TRUE(Has(bob.Out, "Claim a draw (Y/N) ? "));
  EXPECT_TRUE(Has(bob.Out, "Message (Y/N) ?"));
  EXPECT_EQ(ReadGameRecord(0).FinishedStamp, 0);
  EXPECT_EQ(ReadGameRecord(0).MoveNumber, 8);
  // Now Alice may claim before her move, as before.
  const Visit alice = VisitAs("Alice", "TAY Q");
  EXPECT_TRUE(Has(alice.Out, "This position has stood three times. Claim a draw (Y/N) ? "));
  EXPECT_EQ(ReadHistory(0).End, GameEnd::Repetition);
  EXPECT_EQ(ReadGameRecord(0).MoveNumber, 8);
}

TEST(ClaimWithTheMove, TheFiftiethMove) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  PlayedGame g = SetUpPlayedGame("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", 120, 0, 1, 100);
  g.History.HalfmoveClock = 99;
  StoreGames({g});
  const Visit alice = VisitAs("Alice", "TAa1a7\rYN Q");
  EXPECT_TRUE(Has(alice.Out, "Fifty moves by each side now, no capture or pawn move. Claim a draw (Y/N) ? "))
      << alice.Out;
  EXPECT_EQ(ReadHistory(0).End, GameEnd::FiftyMoves);
  EXPECT_EQ(At(0, "a7"), "WR9");
  // A pawn move on the fiftieth offers nothing.
  TempDataDir again;
  WritePlayers({"Alice", "Bob"});
  StoreGames({g});
  const Visit pawn = VisitAs("Alice", "TAe2e3\rNQ");
  EXPECT_FALSE(Has(pawn.Out, "Claim a draw"));
  EXPECT_EQ(ReadGameRecord(0).FinishedStamp, 0);
}

// Alice (0, white) after 1. e4 plans "1...e5 2. Nf3" and "1...c5 2. Nf3 d6 3. d4".
void AlicePlans() {
  WritePlayers({"Alice", "Bob"});
  PlayedGame g = StartPlayedGame(0, 1, 100);
  EXPECT_TRUE(PlayMove(g, "e2e4"));
  StoreGames({g});
  const Visit plan = VisitAs("Alice", std::string("PA") + "Ne7e5\rg1f3\r\r" + "Nc7c5\rg1f3\rd7d6\rd2d4\r\r" +
                                          "MGot you\r\r\rQ");
  EXPECT_TRUE(Has(plan.Out, "Your answers, waiting for his move 1...:")) << plan.Out;
  EXPECT_TRUE(Has(plan.Out, "  A  1... e5 2. Nf3")) << plan.Out;
  EXPECT_TRUE(Has(plan.Out, "  B  1... c5 2. Nf3 d6 3. d4"));
}

TEST(PlannedAnswers, MadeOnTheMenuAndPlayedAtHisMove) {
  TempDataDir dir;
  AlicePlans();
  const GamePlan plan = PlanOf(0, 0);
  ASSERT_EQ(plan.Lines.size(), 2u);
  EXPECT_EQ(plan.MessageLine1, "Got you");
  // Bob looks at the game first: nothing of the plan is his to see.
  const Visit look = VisitAs("Bob", "VA Q");
  EXPECT_FALSE(Has(look.Out, "lanned")) << look.Out;
  EXPECT_FALSE(Has(look.Out, "Got you"));
  EXPECT_FALSE(Has(look.Out, "<P>"));
  // His 1...e5 (typed d2d4 on his mirrored board) is answered at once.
  const Visit bob = VisitAs("Bob", "TAd2d4\r Q");
  EXPECT_TRUE(Has(bob.Out, "Your opponent planned his answer:")) << bob.Out;
  EXPECT_TRUE(Has(bob.Out, "2. Nf3"));
  EXPECT_TRUE(Has(bob.Out, "Got you\nIt is your move again. Waiting ..."));
  EXPECT_FALSE(Has(bob.Out, "Message (Y/N)"));
  EXPECT_TRUE(Has(LastMenu(bob.Out), "0: Alice vs Bob  (Your Move)"));
  const GameRecord g = ReadGameRecord(0);
  EXPECT_EQ(g.MoveNumber, 3);
  EXPECT_EQ(g.MessageLine1, "Got you");
  const GameHistory h = ReadHistory(0);
  EXPECT_TRUE(HistoryMatches(h, g));
  ASSERT_EQ(h.Moves.size(), 3u);
  // Alice waits for Bob again: no line of hers goes on, one answer to be shown.
  const GamePlan after = PlanOf(0, 0);
  EXPECT_TRUE(after.Lines.empty());
  EXPECT_EQ(after.Played.size(), 1u);
  EXPECT_TRUE(Has(LastMenu(VisitAs("Alice", "Q").Out), "<P>lan answers"));
}

TEST(PlannedAnswers, ThePlannerIsShownWhatWasPlayed) {
  TempDataDir dir;
  AlicePlans();
  VisitAs("Bob", "TAd2d4\r Q");  // 1...e5 2. Nf3
  VisitAs("Bob", "TAg1f3\rNQ");  // 2...Nc6 (his b8c6 is g1f3 mirrored): nothing planned for it
  const Visit alice = VisitAs("Alice", "TA \x1bNQ");
  EXPECT_TRUE(Has(alice.Out, "Your planned answer was played: 1... e5 2. Nf3\nWaiting ...")) << alice.Out;
  EXPECT_TRUE(PlanOf(0, 0).Played.empty()) << "shown once";
  const Visit again = VisitAs("Alice", "TA\x1bNQ");
  EXPECT_FALSE(Has(again.Out, "Your planned answer was played"));
}

TEST(PlannedAnswers, AnotherMoveDropsThePlan) {
  TempDataDir dir;
  AlicePlans();
  const Visit bob = VisitAs("Bob", "TAe2e3\rNQ");  // 1...d6 on his mirrored board
  EXPECT_TRUE(Has(bob.Out, "Message (Y/N) ?"));
  EXPECT_FALSE(Has(bob.Out, "planned"));
  EXPECT_EQ(ReadGameRecord(0).MoveNumber, 2);
  EXPECT_FALSE(PlanOf(0, 0).Present);
}

TEST(PlannedAnswers, CancelledByThePlanner) {
  TempDataDir dir;
  AlicePlans();
  const Visit cancel = VisitAs("Alice", "PAC\rQ");
  EXPECT_TRUE(Has(cancel.Out, "No answers planned for his move 1... yet.")) << cancel.Out;
  EXPECT_FALSE(PlanOf(0, 0).Present);
  VisitAs("Bob", "TAd2d4\rNQ");
  EXPECT_EQ(ReadGameRecord(0).MoveNumber, 2);
}

TEST(PlannedAnswers, APlannedMate) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  PlayedGame g = StartPlayedGame(0, 1, 100);
  EXPECT_TRUE(PlayMove(g, "f2f3"));
  EXPECT_TRUE(PlayMove(g, "e7e5"));
  StoreGames({g});
  // Bob (black, mirrored) plans 2. g4 Qh4#: his board names g2g4 as b7b5 and d8h4 as e1a5.
  const Visit planned = VisitAs("Bob", "PANb7b5\re1a5\r\r\rQ");
  EXPECT_TRUE(Has(planned.Out, "  A  2. g4 Qh4#")) << planned.Out;
  ASSERT_EQ(PlanOf(0, 1).Lines.size(), 1u);
  const Visit alice = VisitAs("Alice", "TAg2g4\r Q");
  EXPECT_TRUE(Has(alice.Out, "Your opponent planned his answer:")) << alice.Out;
  EXPECT_TRUE(Has(alice.Out, "2... Qh4#"));
  EXPECT_TRUE(Has(alice.Out, "You lost. Perhaps checkers is more your speed..."));
  EXPECT_NE(ReadGameRecord(0).FinishedStamp, 0);
  EXPECT_EQ(ReadHistory(0).End, GameEnd::Checkmate);
  EXPECT_TRUE(Has(ReadWholeFile("GAMES.PGN"), "1. f3 e5 2. g4 Qh4# 0-1"));
  EXPECT_GT(ReadPlayer(1).Score, ReadPlayer(0).Score);
}

TEST(PlannedAnswers, AnIllegalLineIsRefusedAsItIsTyped) {
  TempDataDir dir;
  AlicePlans();
  // Two answers to 1...e5: refused, the plan as it was.
  const Visit twice = VisitAs("Alice", "PANe7e5\rf1c4\r\r \rQ");
  EXPECT_TRUE(Has(twice.Out, "Not planned: two answers to the same move.")) << twice.Out;
  EXPECT_EQ(PlanOf(0, 0).Lines.size(), 2u);
  // A move the rules refuse is asked again.
  const Visit wrong = VisitAs("Alice", "PANe7e4\rN\r\rQ");
  EXPECT_TRUE(Has(wrong.Out, "Not a legal move there. Again (Y/N) ? ")) << wrong.Out;
}

TEST(Holidays, TakenShownToTheOpponentAndEndedByAMove) {
  TempDataDir dir;
  ThreeGames();
  ChessOptionsRecord board;
  board.VacationDays = 10;
  board.DaysPerMove = 3;
  const Visit take = VisitAs("Alice", "A3\r Q", board);
  EXPECT_TRUE(Has(take.Out, "You have 10 days of holiday left this year.")) << take.Out;
  // The test clock stands at 12-29-91 12:00: three days on is 01-01-92.
  EXPECT_TRUE(Has(take.Out, "Enjoy it: your games' clocks stand still until 01-01-92."));
  EXPECT_TRUE(Has(LastMenu(take.Out), "<A>way  <M>ine")) << "a full line names each in a word";
  // Bob waits for Alice in game 2.
  const Visit bob = VisitAs("Bob", "Q", board);
  EXPECT_TRUE(Has(LastMenu(bob.Out), "2: Bob vs Alice  (On holiday until 01-01-92)")) << bob.Out;
  EXPECT_TRUE(Has(LastMenu(bob.Out), "0: Carl vs Bob  (His Move)"));
  // Her move ends it at once; two of her three days come back.
  VisitAs("Alice", "TAd2d4\rNQ", board);
  EXPECT_EQ(HolidayAt(ReadCaller(1, "Alice"), GameTimeStamp()).From, 0);
  EXPECT_EQ(HolidayDaysLeft(ReadCaller(1, "Alice"), 10, GameTimeStamp()), 9);
  EXPECT_FALSE(Has(LastMenu(VisitAs("Bob", "Q", board).Out), "On holiday"));
}

TEST(Holidays, DaysUsedUpAndBackEarly) {
  TempDataDir dir;
  ThreeGames();
  ChessOptionsRecord board;
  board.VacationDays = 2;
  const Visit tooMany = VisitAs("Alice", "A3\r Q", board);
  EXPECT_TRUE(Has(tooMany.Out, "That is not a number of days from 1 to 2.")) << tooMany.Out;
  VisitAs("Alice", "A2\r Q", board);
  const Visit back = VisitAs("Alice", "AY Q", board);
  EXPECT_TRUE(Has(back.Out, "You are on holiday until 12-31-91.")) << back.Out;
  EXPECT_TRUE(Has(back.Out, "Welcome back: the clocks of your games run again."));
  EXPECT_TRUE(Has(back.Out, "You have 1 day of holiday left this year."));
  VisitAs("Alice", "A1\r Q", board);
  const Visit used = VisitAs("Alice", "A Q", board, 86400 + 60);  // the day is over, still in 1991
  EXPECT_TRUE(Has(used.Out, "You have no days of holiday left this year.")) << used.Out;
  const Visit newYear = VisitAs("Alice", "A\rQ", board, 3 * 86400);  // 1992
  EXPECT_TRUE(Has(newYear.Out, "You have 2 days of holiday left this year.")) << newYear.Out;
}

TEST(MenuKeys, OnlyWhereTheyApply) {
  TempDataDir dir;
  WritePlayers({"Alice", "Bob"});
  WriteGames({});
  ChessOptionsRecord board;
  board.VacationDays = 5;
  // No games: the written menu, no added line.
  const Visit none = VisitAs("Alice", "Q", board);
  EXPECT_TRUE(Has(none.Out, "<L>ist all the games in progress\n    <Q>uit")) << none.Out;
  // A finished game only: still none of the caller's own actions.
  WriteGames({Game(StartBoard(), 0, 1, 2, "", "", 5000)});
  const std::string finished = LastMenu(VisitAs("Alice", "Q", board).Out);
  for (const char* key : {"<P>", "<A>", "<M>"}) EXPECT_FALSE(Has(finished, key)) << key << finished;
  // A game on Bob's move: plans, holidays (the board has them) and her settings.
  WriteGames({Game(StartBoard(), 0, 1, 1)});
  const std::string waiting = LastMenu(VisitAs("Alice", "Q", board).Out);
  EXPECT_TRUE(Has(waiting, "<P>lan answers")) << waiting;
  EXPECT_TRUE(Has(waiting, "<A>way on holiday"));
  EXPECT_TRUE(Has(waiting, "<M>y settings"));
  // Her move: nothing to plan; no VacationDays: no holidays.
  const std::string mine = LastMenu(VisitAs("Bob", "Q").Out);
  EXPECT_FALSE(Has(mine, "<P>")) << mine;
  EXPECT_FALSE(Has(mine, "<A>"));
  EXPECT_TRUE(Has(mine, "<M>y settings"));
  // The keys not shown are not taken either.
  const Visit ignored = VisitAs("Bob", "PAQ");
  EXPECT_FALSE(Has(ignored.Out, "Holidays:"));
  EXPECT_FALSE(Has(ignored.Out, "Chose the game to plan"));
}

}  // namespace
