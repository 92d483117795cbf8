// Names fitted into a line: a player of another board keeps his board.
#include <gtest/gtest.h>

#include <string>

#include "screens/names.h"

namespace {

TEST(FitName, TheNameGivesWayNeverTheBoard) {
  const struct {
    const char* Name;
    size_t Room;
    bool Elsewhere;
    const char* Shown;
  } cases[] = {
      {"Alice Jones @ Home Board", 30, true, "Alice Jones @ Home Board"},   // fits
      {"Alice Jones @ Home Board", 18, true, "Alice @ Home Board"},
      {"Alice Jones @ Home Board", 14, true, "A @ Home Board"},             // one letter of his own
      {"Alice Jones @ Home Board", 13, true, "Alice Jones @"},              // the board cannot fit: cut
      {"Alice Jones @ Home Board", 18, false, "Alice Jones @ Home"},        // a name of this board is cut
      {"Alice @ Jones @ Far", 12, true, "Alice @ Far"},                     // the last " @ " is the board's
      {"Alice Jones @ Home Board", 19, true, "Alice @ Home Board"},         // no blank left before the board
      {"@ Far Board", 8, true, "@ Far Bo"},
  };
  for (const auto& c : cases) EXPECT_EQ(FitName(c.Name, c.Room, c.Elsewhere), c.Shown) << c.Name << " in " << c.Room;
}

TEST(FitName, TwoNamesShareTheRoomTheLongerGivingWayFirst) {
  const struct {
    std::string White, Black;
    bool WhiteElsewhere, BlackElsewhere;
    int Room;
    const char *ShownWhite, *ShownBlack;
  } cases[] = {
      {"Bob", "Carol King @ The Third Board", false, true, 30, "Bob", "Carol Kin @ The Third Board"},
      {"Alice Jones @ Home Board", "Bob Smith @ Far Board", true, true, 30, "Al @ Home Board", "Bob @ Far Board"},
      {"Alice Jones @ Home Board", "Bob Smith", true, false, 20, "Alice Jones", "Bob Smith"},
      {"Alice Jones", "Bob Smith", false, false, 40, "Alice Jones", "Bob Smith"},
  };
  for (const auto& c : cases) {
    std::string white = c.White, black = c.Black;
    FitNames(white, c.WhiteElsewhere, black, c.BlackElsewhere, c.Room);
    EXPECT_EQ(white, c.ShownWhite) << c.White << " / " << c.Black;
    EXPECT_EQ(black, c.ShownBlack) << c.White << " / " << c.Black;
    EXPECT_LE(white.size() + black.size(), static_cast<size_t>(c.Room));
  }
}

}  // namespace
