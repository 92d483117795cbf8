// MyMoveFirst=Yes: the caller's games on his move lead his list, then his other
// games, each part in file order; the letters of the screens follow that order.
#include <gtest/gtest.h>

#include "screens/turn.h"
#include "screens/view.h"
#include "screens/options.h"
#include "tests/screens/turn_support.h"

using namespace playtest;

namespace {

// Alice's games: 0 his move, 1 hers, 2 finished, 3 hers, 5 his move; 4 is
// Bob's open game.
void WriteMixedGames() {
  WritePlayers({"Alice", "Bob", "Carl"});
  const ChessBoard b = StartBoard();
  WriteGames({Game(b, 0, 1, 1), Game(b, 1, 0, 1), Game(b, 0, 1, 6, "", "", 5000), Game(b, 0, 2, 2),
              Game(b, 1, -1, 1), Game(b, 2, 0, 4)});
}

std::vector<int> Numbers(const GameList& list) {
  std::vector<int> out;
  for (const GameSummary& node : list) out.push_back(node.GameNumber);
  return out;
}

// The numbers of the listed games in the order the screen shows them.
std::vector<int> ShownOrder(const std::string& readable) {
  std::vector<int> out;
  for (const std::string& line : Lines(readable))
    if (line.size() > 7 && line.compare(0, 4, "    ") == 0 && line[6] == ':') out.push_back(std::stoi(line.substr(4, 2)));
  return out;
}

GameList MenuList(bool myMoveFirst, const std::string& keys = "") {
  StartCaller(false, keys);
  ChessOptions = ChessOptionsRecord{};
  ChessOptions.MyMoveFirst = myMoveFirst;
  GameList list;
  RunScreen([&] { list = BuildGameList(); });
  return list;
}

}  // namespace

TEST(MyMoveFirst, GamesOnTheCallersMoveLeadTheList) {
  for (bool first : {false, true}) {
    SCOPED_TRACE(first ? "MyMoveFirst=Yes" : "written");
    TempDataDir dir;
    WriteMixedGames();
    GameList list = MenuList(first);
    std::vector<int> want = first ? std::vector<int>{1, 3, 0, 2, 5, 4} : std::vector<int>{0, 1, 2, 3, 5, 4};
    EXPECT_EQ(Numbers(list), want);
    EXPECT_EQ(ShownOrder(Readable(CallerBytes())), want);
    for (const GameSummary& node : list) EXPECT_EQ(node.MyMove, node.GameNumber == 1 || node.GameNumber == 3);
  }
}

// The turn's letters and the view's letters name the games in the order shown.
TEST(MyMoveFirst, LettersFollowTheOrderShown) {
  TempDataDir dir;
  WriteMixedGames();
  GameList list = MenuList(true, "B\x1bN");
  CallerBytes();
  RunScreen([&] { TakeTurn(list, PlayerNumber); });
  std::string turn = Readable(CallerBytes());
  EXPECT_EQ(turn.substr(0, turn.find("Which")),
            "Chose the game to play : \n  <A> Bob vs Alice\n  <B> Alice vs Carl\n\n");
  // B is game 3: Alice is white there, with Carl as black.
  EXPECT_NE(turn.find("You are white"), std::string::npos);
  EXPECT_NE(turn.find("Carl"), std::string::npos);

  list = MenuList(true, "Ex");
  CallerBytes();
  RunScreen([&] { ViewMyGame(list, PlayerNumber); });
  std::string view = Readable(CallerBytes());
  EXPECT_NE(view.find("  A - Bob vs Alice  (My move)\n  B - Alice vs Carl  (My move)\n"
                      "  C - Alice vs Bob  (His move)\n  D - Alice vs Bob  (Finished)\n"
                      "  E - Carl vs Alice  (His move)\n  F - Bob vs No One  (His move)\n"),
            std::string::npos)
      << view;
  // E is game 5, Carl against Alice at move 4.
  EXPECT_NE(view.find("Move No  : 4"), std::string::npos);
}
