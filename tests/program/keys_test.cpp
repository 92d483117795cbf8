// The Delete key at the door's line prompts, as each kind of client sends it:
// the move prompt and the message lines take it as they take Backspace.
#include <gtest/gtest.h>

#include <string>

#include "store/games.h"
#include "tests/program/door_process.h"
#include "tests/support/door_test.h"

namespace {

struct DeleteForm {
  const char* Client;
  std::string Bytes;
};

// A square's byte in the stored board: file-major, one byte a square.
uint8_t StoredSquare(const GameRecord& game, int file, int rank) { return game.Board[(file - 1) * 8 + (rank - 1)]; }

TEST(DeleteKey, CorrectsTheMoveAndTheMessageAsBackspaceDoes) {
  const DeleteForm forms[] = {
      {"xterm, PuTTY, the Linux console (ESC [3~)", "\x1b[3~"},
      {"the same with a modifier (ESC [3;5~)", "\x1b[3;5~"},
      {"SyncTERM, NetRunner (DEL)", "\x7f"},
      {"AT386 and SCO-style consoles (ESC [P)", "\x1b[P"},
  };
  for (const DeleteForm& form : forms) {
    SCOPED_TRACE(form.Client);
    TempDataDir dir;
    WriteWholeFile("Chess.Cfg", ChessCfgText("Club", "1", dir.Path, "FALSE", "100"));
    WriteWholeFile("dorinfo1.def", DropFileText("WANDA", "WHITE", true, 20, 60));
    DoorProcess door = StartDoor(dir.Path, {}, {}, DoorChannel::Socket);
    ASSERT_TRUE(Expect(door, " Select : ")) << door.Plain;
    Send(door, "S");
    ASSERT_TRUE(Expect(door, "[Y/N] ? ")) << door.Plain;
    Send(door, "Y");
    ASSERT_TRUE(Expect(door, "Move :")) << door.Plain;
    // f2f4, the 4 deleted, then 3: without the delete the 3 is refused and
    // f2f4 is played.
    Send(door, "f2f4" + form.Bytes + "3\r");
    ASSERT_TRUE(Expect(door, "Message (Y/N) ?")) << door.Plain;
    Send(door, "Y");
    ASSERT_TRUE(Expect(door, ":")) << door.Plain;
    Send(door, "Hellp" + form.Bytes + "o\r");
    ASSERT_TRUE(Expect(door, ":")) << door.Plain;
    Send(door, "x" + form.Bytes + form.Bytes + "ok\r");
    ASSERT_TRUE(Expect(door, " Select : ")) << door.Plain;
    Send(door, "Q");
    EXPECT_EQ(Finish(door), 0);
    std::vector<GameRecord> games = ReadAllGames();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_NE(StoredSquare(games[0], 6, 3), 0) << "no pawn on f3";
    EXPECT_EQ(StoredSquare(games[0], 6, 4), 0) << "the pawn went to f4";
    EXPECT_EQ(games[0].MessageLine1, "Hello");
    // A delete on an empty line does nothing.
    EXPECT_EQ(games[0].MessageLine2, "ok");
  }
}

}  // namespace
