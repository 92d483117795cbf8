// The history screen's pages and the marks that say how a game ended.
#include "screens/history.h"

#include <gtest/gtest.h>

#include "door/bbs/session.h"
#include "platform/port.h"
#include "platform/stop.h"
#include "tests/screens/view_support.h"
#include "tests/support/played_game.h"

using namespace viewtest;

namespace {

// A decisive result is read against the caller's colour: WhiteWon by mate gives "(Won by mate)" to
// 'W' and "(Lost by mate)" to 'B'. A resignation belongs to the loser, so BlackWon means white
// resigned. The last row casts 200 to a value outside the named ends, which must fall back to
// "(Finished)".
TEST(EndMarks, FromTheCallersSide) {
  struct Case {
    GameEnd End;
    GameResult Result;
    char Colour;
    const char* Mark;
  } cases[] = {
      {GameEnd::Checkmate, GameResult::WhiteWon, 'W', "(Won by mate)"},
      {GameEnd::Checkmate, GameResult::WhiteWon, 'B', "(Lost by mate)"},
      {GameEnd::Checkmate, GameResult::BlackWon, 'B', "(Won by mate)"},
      {GameEnd::Resigned, GameResult::BlackWon, 'W', "(You resigned)"},
      {GameEnd::Resigned, GameResult::BlackWon, 'B', "(He resigned)"},
      {GameEnd::DrawAgreed, GameResult::Drawn, 'W', "(Drawn by agreement)"},
      {GameEnd::Stalemate, GameResult::Drawn, 'B', "(Drawn by stalemate)"},
      {GameEnd::Repetition, GameResult::Drawn, 'W', "(Drawn by repetition)"},
      {GameEnd::FivefoldRepetition, GameResult::Drawn, 'W', "(Drawn by repetition)"},
      {GameEnd::FiftyMoves, GameResult::Drawn, 'W', "(Drawn, 50-move rule)"},
      {GameEnd::SeventyFiveMoves, GameResult::Drawn, 'W', "(Drawn, 75-move rule)"},
      {GameEnd::DeadPosition, GameResult::Drawn, 'B', "(Drawn, dead position)"},
      {GameEnd::Withdrawn, GameResult::None, 'W', "(Withdrawn)"},
      {GameEnd::LostOnTime, GameResult::WhiteWon, 'B', "(Lost on time)"},
      {GameEnd::LostOnTime, GameResult::WhiteWon, 'W', "(Won on time)"},
      {GameEnd::WithdrawnOnTime, GameResult::None, 'W', "(Withdrawn on time)"},
      {GameEnd::None, GameResult::None, 'W', "(Finished)"},
      {static_cast<GameEnd>(200), GameResult::None, 'W', "(Finished)"},
  };
  for (const Case& c : cases) EXPECT_EQ(EndMark(c.End, c.Result, c.Colour), c.Mark);
}

// Nine half-moves leave the fifth pair without black's reply, so the last move line stops after
// "5. O-O" and the closing line names black.
TEST(HistoryPagesText, MovesThreeToALineWithTheirNumbers) {
  PlayedGame g = StartPlayedGame(0, 1, 100);
  for (const char* m : {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5c6", "d7c6", "e1g1"})
    ASSERT_TRUE(PlayMove(g, m));
  const auto pages = HistoryPages(g.Record, g.History, "Anna", "Bob");
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<std::string> want = {
      "Moves of the game between Anna and Bob",
      "",
      "   1. e4      e5           2. Nf3     Nc6          3. Bb5     a6",
      "   4. Bxc6    dxc6         5. O-O",
      "Black to move.",
  };
  EXPECT_EQ(pages[0], want);
}

// The same positions come back again and again, yet the moves are still accepted and the game
// stays open, so the last page ends with whose turn it is.
TEST(HistoryPagesText, LongGamesFillPagesThatFitTheScreen) {
  PlayedGame g = StartPlayedGame(0, 1, 100);
  // 200 full moves of knights going out and back.
  for (int i = 0; i < 100; ++i)
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) ASSERT_TRUE(PlayMove(g, m));
  // With two names of 40 letters the full heading would take 26 + 40 + 5 + 40 = 111 columns, so
  // the names have to be shortened to pass the 79-column check below.
  const auto pages = HistoryPages(g.Record, g.History, std::string(40, 'W'), std::string(40, 'B'));
  size_t moveLines = 0;
  for (const auto& page : pages) {
    EXPECT_LE(page.size(), static_cast<size_t>(HistoryPageRows));
    EXPECT_EQ(page[0], pages[0][0]);
    for (const std::string& line : page) EXPECT_LE(line.size(), 79u) << line;
    // A move line has its number right-aligned to four columns, which puts the first ". " at index
    // 4; the comparison adds 1 for such a line and 0 for a heading.
    for (const std::string& line : page) moveLines += line.find(". ") == 4;
  }
  EXPECT_EQ(moveLines, 67u);  // 200 moves, three to a line
  EXPECT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages.back().back(), "White to move.");
  // The first page holds 19 move lines, moves 1 to 57, so the second opens with 58 under its
  // heading and blank line. Even moves bring the knight home, hence Ng1.
  EXPECT_EQ(pages[1][2].substr(0, 9), "  58. Ng1");
}

TEST(HistoryPagesText, SetUpGamesStartWhereTheEditLeftThem) {
  // The 60 counts half-moves already played: 60 / 2 + 1 = 31, the number shown, although the
  // position text itself ends in move 1.
  PlayedGame g = SetUpPlayedGame("6nb/5Ppk/6pp/8/8/8/8/K7 w - - 0 1", 60, 0, 1, 100);
  ASSERT_TRUE(PlayMove(g, "a1b1"));
  ASSERT_TRUE(PlayMove(g, "h8g7") == false);  // the pawn stands there
  const auto pages = HistoryPages(g.Record, g.History, "A", "B");
  EXPECT_EQ(pages[0][2], "The game was set up at move 31; the moves from there:");
  // The whole line is compared, so the refused bishop move must not have been recorded as black's
  // reply.
  EXPECT_EQ(pages[0][3], "  31. Kb1");
}

TEST(HistoryPagesText, EndsAndGamesWithoutAHistory) {
  PlayedGame g = StartPlayedGame(0, 1, 100);
  ASSERT_TRUE(PlayMove(g, "e2e4"));
  g.Record.FinishedStamp = 200;
  g.History.End = GameEnd::Resigned;
  g.History.Result = GameResult::WhiteWon;
  EXPECT_EQ(HistoryPages(g.Record, g.History, "A", "B")[0].back(), "Black resigned.");
  // An empty history leaves only the record to go by: its FinishedStamp still tells that the game
  // is over, but not how.
  const auto none = HistoryPages(g.Record, GameHistory{}, "A", "B");
  EXPECT_EQ(none[0][2], "No moves were kept for this game; only its position is known.");
  EXPECT_EQ(none[0].back(), "The game is finished.");
  // Here a history exists but holds no moves, which reads differently from having no history.
  PlayedGame fresh = StartPlayedGame(0, -1, 100);
  EXPECT_EQ(HistoryPages(fresh.Record, fresh.History, "A", "No One")[0][2], "No moves yet.");
}

struct HistoryScreen : ::testing::Test {
  TempDataDir Dir;
  // Runs the screen on scripted keys and returns what the caller was sent. The keys must match the
  // prompts exactly, pauses included, because a key left over fails the test.
  std::string Run(const std::string& keys) {
    StartTestDoor(true, true, keys);
    AnsiMode = true;
    try {
      ChooseGameHistory();
    } catch (const DoorStop& stop) {
      ADD_FAILURE() << "stopped with " << stop.Code;
    }
    EXPECT_FALSE(PortCharWaiting()) << "keys left unread";
    return Readable(CallerBytes());
  }
  // A game's place in the vector becomes its number, shared by its record and its history. Games
  // whose history is not Present get a record only.
  void Store(const std::vector<PlayedGame>& games) {
    std::vector<GameRecord> records;
    for (const PlayedGame& g : games) {
      records.push_back(g.Record);
      const GameHistory h = g.History;
      const int n = static_cast<int>(records.size()) - 1;
      if (h.Present)
        UpdateHistory(n, [&](GameHistory& stored) {
          stored = h;
          return true;
        });
    }
    WriteGames(records);
    WritePlayers("CPLAYER.DAT", {Player("Anna", 0, 0), Player("Bob", 0, 0)});
  }
};

TEST_F(HistoryScreen, AskedByNumberAndPagedUntilQ) {
  PlayedGame shortGame = StartPlayedGame(0, 1, 100);
  ASSERT_TRUE(PlayMove(shortGame, "d2d4"));
  PlayedGame longGame = StartPlayedGame(1, 0, 100);
  for (int i = 0; i < 60; ++i)
    for (const char* m : {"b1c3", "b8c6", "c3b1", "c6b8"}) ASSERT_TRUE(PlayMove(longGame, m));
  Store({shortGame, longGame});
  const std::string one = Run("0\r ");
  EXPECT_NE(one.find("Which game number do you want the moves of [0..1] ? "), std::string::npos);
  EXPECT_NE(one.find("Moves of the game between Anna and Bob"), std::string::npos);
  EXPECT_NE(one.find("   1. d4"), std::string::npos);
  EXPECT_NE(one.find("Waiting ..."), std::string::npos);
  // 120 moves take three pages; Q on the second stops there.
  const std::string two = Run("1\r q");
  EXPECT_NE(two.find("Moves of the game between Bob and Anna"), std::string::npos);
  EXPECT_NE(two.find("  58. Nb1"), std::string::npos);
  EXPECT_EQ(two.find(" 115. Nc3"), std::string::npos);
  EXPECT_EQ(two.find("Waiting ..."), std::string::npos);
  // The question for the number holds the only question mark, so it was asked once and not again
  // after q.
  EXPECT_EQ(static_cast<int>(std::count(two.begin(), two.end(), '?')), 1);
}

TEST_F(HistoryScreen, NumbersThatNameNoGame) {
  Store({StartPlayedGame(0, 1, 100)});
  EXPECT_NE(Run("7\r ").find("There is no game with that number."), std::string::npos);
  // An empty entry or a letter must not turn into 0, because game 0 exists and would be shown. The
  // capital M matches the heading but not the question, which says "the moves of".
  EXPECT_EQ(Run("\r").find("Moves of"), std::string::npos);
  EXPECT_EQ(Run("x\r").find("Moves of"), std::string::npos);
}

TEST_F(HistoryScreen, NoGamesAtAll) {
  WriteGames({});
  EXPECT_NE(Run(" ").find("Sorry there are no games to look at"), std::string::npos);
}

}  // namespace
