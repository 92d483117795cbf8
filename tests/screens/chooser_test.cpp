// The game choosers past Z: the turn, join and view choosers offer a long list
// in pages of 26 letters, space showing the next page, so that every game on
// the list can be chosen and no letter is offered that cannot be.
#include <gtest/gtest.h>

#include "platform/port.h"
#include "screens/chooser.h"
#include "screens/gameend.h"
#include "screens/startjoin.h"
#include "screens/turn.h"
#include "screens/view.h"
#include "session/menu.h"
#include "tests/screens/turn_support.h"

using namespace playtest;

namespace {

constexpr int kGames = 30;

// Alice (player 0) and P01-P30 (players 1-30).
void WriteAliceAndThirty() {
  std::vector<std::string> names{"Alice"};
  for (int i = 1; i <= kGames; ++i) names.push_back((i < 10 ? "P0" : "P") + std::to_string(i));
  WritePlayers(names);
}

// Game i is Alice's against player i + 1, white to move; or P(i + 1)'s
// waiting for black.
void WriteThirtyGames(bool open) {
  std::vector<GameRecord> games;
  for (int i = 0; i < kGames; ++i)
    games.push_back(open ? Game(StartBoard(), static_cast<int16_t>(i + 1), -1, 1)
                         : Game(StartBoard(), 0, static_cast<int16_t>(i + 1), 2));
  WriteGames(games);
}

// No letter past Z is ever offered, on any page.
void ExpectOnlyLetters(const std::string& out) {
  for (const char* bad : {"<[>", "[  ", "  [ - ", "<\\>", "<a>"}) EXPECT_EQ(out.find(bad), std::string::npos) << bad;
}

TEST(Choosers, TurnChooserPagesAndTheLastGameCanBeTaken) {
  TempDataDir dir;
  WriteAliceAndThirty();
  WriteThirtyGames(false);
  std::string out = RunAction("Alice", " De2e4\rN", [](GameList& l, int16_t p) { TakeTurn(l, p); });
  EXPECT_NE(out.find("  <Z> Alice vs P26\n\nWhich Game [A..Z] (space for more, Q or return to quit) ?\n"
                     "  <A> Alice vs P27\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  <D> Alice vs P30\n\nWhich Game [A..D] (Q or return to quit) ?"), std::string::npos);
  ExpectOnlyLetters(out);
  for (int i = 0; i < kGames; ++i) EXPECT_EQ(ReadGameRecord(i).MoveNumber, i == 29 ? 3 : 2) << "game " << i;
}

TEST(Choosers, JoinChooserPagesAndTheLastGameCanBeJoined) {
  TempDataDir dir;
  WriteAliceAndThirty();
  WriteThirtyGames(true);
  std::string out = RunAction("Alice", " De2e4\rN", [](GameList& l, int16_t p) { JoinGame(l, p); });
  EXPECT_NE(out.find("Z  P26 vs No One\n\nWhich game do you want to join [A..Z] (space for more) ? \n"
                     "A  P27 vs No One\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("D  P30 vs No One\n\nWhich game do you want to join [A..D] ? "), std::string::npos);
  ExpectOnlyLetters(out);
  for (int i = 0; i < kGames; ++i) EXPECT_EQ(ReadGameRecord(i).BlackPlayer, i == 29 ? 0 : -1) << "game " << i;
}

TEST(Choosers, ViewChooserPagesAndShowsTheChosenGame) {
  TempDataDir dir;
  WriteAliceAndThirty();
  WriteThirtyGames(false);
  std::string out = RunAction("Alice", " Dx", [](GameList& l, int16_t p) { ViewMyGame(l, p); });
  EXPECT_NE(out.find("  Z - Alice vs P26  (My move)\nSelect (space for more) : \n  A - Alice vs P27"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  D - Alice vs P30  (My move)\nSelect : "), std::string::npos);
  ExpectOnlyLetters(out);
  EXPECT_NE(out.find("P30", out.find("Select : ")), std::string::npos) << "the board of the last game";
}

// Resigning and withdrawing choose as the turn does: 26 to a page, space for
// the next, and the thirtieth game can be chosen; no letter past Z.
TEST(Choosers, ResignAndWithdrawChoosersPage) {
  struct Case {
    const char* Name;
    bool Open;  // Alice's open games to withdraw, or her running games to resign
    void (*Action)(GameList&, int16_t);
    int16_t Ended;  // the game the chosen one is
  } cases[] = {
      {"resign", false, ResignGame, 29},
      {"withdraw", true, WithdrawGame, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDataDir dir;
    WriteAliceAndThirty();
    std::vector<GameRecord> games;
    for (int i = 0; i < kGames; ++i)
      games.push_back(c.Open ? Game(StartBoard(), 0, -1, 1) : Game(StartBoard(), 0, static_cast<int16_t>(i + 1), 2));
    WriteGames(games);
    std::string out = RunAction("Alice", " DY ", c.Action);
    const std::string black26 = c.Open ? "No One" : "P26", black27 = c.Open ? "No One" : "P27";
    EXPECT_NE(out.find("  <Z> Alice vs " + black26 + "\n\nWhich Game [A..Z] (space for more, Q or return to quit) ?\n"
                       "  <A> Alice vs " + black27 + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n\nWhich Game [A..D] (Q or return to quit) ?"), std::string::npos);
    ExpectOnlyLetters(out);
    for (int i = 0; i < kGames; ++i) EXPECT_EQ(ReadGameRecord(i).FinishedStamp != 0, i == c.Ended) << "game " << i;
  }
}

// The pages' keys: letters of the page shown, space for the next page (nothing
// on the last), and the quit keys on any page.
TEST(Choosers, PageKeys) {
  struct Case {
    const char* Name;
    int Count;
    std::string Keys;
    int Chosen;
    int Asked;  // prompts shown
  } cases[] = {
      {"one page as always", 26, "Z", 25, 1},
      {"space on the only page does nothing", 3, " [C", 2, 1},
      {"second page's first letter", 27, " A", 26, 2},
      {"letter past the second page's last is ignored", 30, " EQ", -1, 2},
      {"third page", 60, "  H", 59, 3},
      {"quit on the first page", 60, "\r", -1, 1},
      {"escape on the second page", 60, " \x1b", -1, 2},
      {"space on the last page does nothing", 30, "  B", 27, 2},
  };
  for (const auto& c : cases) {
    StartTestDoor(true, false, c.Keys);
    int asked = 0;
    int chosen = -2;
    RunScreen([&] {
      chosen = ChooseEntry(c.Count, [](int, char) {}, [&](char, bool) { ++asked; }, "\r\x1bQ");
    });
    EXPECT_EQ(chosen, c.Chosen) << c.Name;
    EXPECT_EQ(asked, c.Asked) << c.Name;
    EXPECT_FALSE(PortCharWaiting()) << c.Name << ": keys left unread";
  }
}

}  // namespace
