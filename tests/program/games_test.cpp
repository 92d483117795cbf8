// Whole games played through the door: two callers on their own drop files take
// turns in alternating runs of zchess, as a board's callers would on different days.
#include <gtest/gtest.h>

#include <utility>

#include "store/games.h"
#include "store/players.h"
#include "tests/program/door_process.h"
#include "tests/support/door_test.h"

namespace {

using Script = std::vector<std::pair<std::string, std::string>>;  // wait for, then type

// Black types the labels of his own view, which is the board turned around.
std::string Mirrored(const std::string& move) {
  std::string out = move;
  for (size_t i = 0; i + 1 < out.size(); i += 2) {
    out[i] = static_cast<char>('a' + ('h' - out[i]));
    out[i + 1] = static_cast<char>('1' + ('8' - out[i + 1]));
  }
  return out;
}

class TwoCallers : public ::testing::Test {
 protected:
  TempDataDir dir;
  void SetUp() override {
    WriteWholeFile("Chess.Cfg", ChessCfgText("Test Chess Club", "1", dir.Path, "FALSE", "200"));
    WriteWholeFile("dorinfo1.def", DropFileText("WANDA", "WHITE", true, 20, 60));
    WriteWholeFile("dorinfo2.def", DropFileText("bert", "black", false, 20, 60));
  }

  // One visit of a caller: waits for each prompt and answers it, then quits from
  // the menu; the run must end normally.
  std::string Visit(int caller, const Script& script) {
    DoorProcess door = StartDoor(dir.Path, {}, {"TK_DROPFILE=dorinfo" + std::to_string(caller) + ".def"},
                                 DoorChannel::Socket);
    for (const auto& [wait, keys] : script) {
      if (!Expect(door, wait)) {
        ADD_FAILURE() << "caller " << caller << " never saw \"" << wait << "\"; last screen bytes:\n"
                      << door.Plain.substr(door.Plain.size() > 1500 ? door.Plain.size() - 1500 : 0);
        Finish(door, 2000);
        return door.Plain;
      }
      Send(door, keys);
    }
    EXPECT_TRUE(Expect(door, " Select : ")) << door.Plain;
    Send(door, "Q");
    EXPECT_EQ(Finish(door), 0);
    return StripAnsi(door.Seen);
  }

  // A move of a running game: T, the first game offered, the move, no message.
  std::string Turn(int caller, const std::string& move) {
    std::string typed = caller == 2 ? Mirrored(move) : move;
    return Visit(caller, {{" Select : ", "T"}, {"(Q or return to quit) ?", "A"}, {"Move :", typed + "\r"},
                          {"Message (Y/N) ?", "N"}});
  }
};

TEST_F(TwoCallers, FoolsMateIsScoredAsAWinForBlack) {
  std::string w1 = Visit(1, {{" Select : ", "S"}, {"[Y/N] ? ", "Y"}, {"Move :", "f2f3\r"},
                             {"Message (Y/N) ?", "N"}});
  EXPECT_NE(w1.find("Fossil Detected...."), std::string::npos);
  std::string b1 = Visit(2, {{"Games Needing players", ""}, {"Wanda White vs No One", ""}, {" Select : ", "J"},
                             {"] ? ", "A"}, {"Move :", Mirrored("e7e5") + "\r"}, {"Message (Y/N) ?", "Y"},
                             {":", "Your move, Wanda\r"}, {":", "Good luck\r"},
                             {"Thanks for that, now back to the rat race...", ""}});
  // White sees black's message above the board on his next turn.
  std::string w2 = Visit(1, {{"Wanda White vs Bert Black  (Your Move)", "T"}, {"(Q or return to quit) ?", "A"},
                             {"Your move, Wanda", ""}, {"Good luck", ""}, {"Move :", "g2g4\r"},
                             {"Message (Y/N) ?", "N"}});
  std::string b2 = Visit(2, {{" Select : ", "T"}, {"(Q or return to quit) ?", "A"},
                             {"Move :", Mirrored("d8h4") + "\r"}, {"He is in Checkmate.", ""},
                             {"Message (Y/N) ?", "N"}, {"Congratulations YOU WON. What a smart dude!", ""},
                             {"Waiting ...", " "}});
  // The game list says how the game ended, from the loser's side.
  std::string w3 = Visit(1, {{"Wanda White vs Bert Black  (Lost by mate)", ""}});

  std::vector<GameRecord> games = ReadAllGames();
  ASSERT_EQ(games.size(), 1u);
  EXPECT_NE(games[0].FinishedStamp, 0);
  EXPECT_EQ(games[0].MoveNumber, 4);
  EXPECT_EQ(games[0].WhitePlayer, 0);
  EXPECT_EQ(games[0].BlackPlayer, 1);
  std::vector<PlayerRecord> players = ReadAllPlayers();
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].PlayerName, "Wanda White");
  EXPECT_EQ(players[0].GamesPlayed, 1);
  EXPECT_EQ(players[0].Score, 0);
  EXPECT_EQ(players[1].PlayerName, "Bert Black");
  EXPECT_EQ(players[1].GamesPlayed, 1);
  EXPECT_EQ(players[1].Score, 25);
}

// Sam Loyd's ten-move stalemate: every black piece is still on the board.
TEST_F(TwoCallers, StalemateGivesBothPlayersTheAverage) {
  PlayerRecord white{"Wanda White", 3, 40}, black{"Bert Black", 5, 10};
  std::string bytes(2 * PlayerRecordSize, '\0');
  EncodePlayerRecord(white, reinterpret_cast<uint8_t*>(bytes.data()));
  EncodePlayerRecord(black, reinterpret_cast<uint8_t*>(bytes.data()) + PlayerRecordSize);
  WriteWholeFile("CPLAYER.DAT", bytes);

  const std::vector<std::string> moves{"e2e3", "a7a5", "d1h5", "a8a6", "h5a5", "h7h5", "h2h4",
                                       "a6h6", "a5c7", "f7f6", "c7d7", "e8f7", "d7b7", "d8d3",
                                       "b7b8", "d3h7", "b8c8", "f7g6"};
  Visit(1, {{" Select : ", "S"}, {"[Y/N] ? ", "Y"}, {"Move :", moves[0] + "\r"}, {"Message (Y/N) ?", "N"}});
  Visit(2, {{" Select : ", "J"}, {"] ? ", "A"}, {"Move :", Mirrored(moves[1]) + "\r"}, {"Message (Y/N) ?", "N"}});
  for (size_t i = 2; i < moves.size(); ++i) {
    SCOPED_TRACE("ply " + std::to_string(i + 1) + " " + moves[i]);
    std::string seen = Turn(i % 2 == 0 ? 1 : 2, moves[i]);
    ASSERT_EQ(seen.find("Invalid move"), std::string::npos);
    ASSERT_EQ(ReadAllGames().at(0).MoveNumber, static_cast<int16_t>(i + 1));
  }
  std::string last = Visit(1, {{" Select : ", "T"}, {"(Q or return to quit) ?", "A"}, {"Move :", "c8e6\r"},
                               {"Stupid Stupid. It is Stalemate!", ""}, {"Message (Y/N) ?", "N"},
                               {"Stalemate. What a half-baked match!", ""}, {"Waiting ...", " "}});
  EXPECT_EQ(last.find("He is in check"), std::string::npos);
  EXPECT_EQ(last.find("YOU WON"), std::string::npos);

  std::vector<GameRecord> games = ReadAllGames();
  ASSERT_EQ(games.size(), 1u);
  EXPECT_NE(games[0].FinishedStamp, 0);
  EXPECT_EQ(games[0].MoveNumber, 19);
  std::vector<PlayerRecord> players = ReadAllPlayers();
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].Score, 25);
  EXPECT_EQ(players[1].Score, 25);
  EXPECT_EQ(players[0].GamesPlayed, 4);
  EXPECT_EQ(players[1].GamesPlayed, 6);
}

}  // namespace
