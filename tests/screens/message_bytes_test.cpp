// What the opponent's screen receives of a stored message line.
#include <gtest/gtest.h>

#include <string>

#include "platform/stop.h"
#include "rules/board.h"
#include "screens/turn.h"
#include "tests/support/door_test.h"

namespace {

// A line stored by an older door, or written into the file by hand, is shown
// with '?' for each control byte; its code page 437 letters are sent as they are.
TEST(LineBytes, StoredMessagesAreShownWithoutTheirControlBytes) {
  TempDataDir dir;
  ChessBoard board;
  SetupBoard(board);
  int16_t moveNumber = 2;
  std::string message1 = "\x1b]0;owned\x07" "caf\x82";
  std::string message2 = std::string("\x1b[2J\x0c\x7f", 6);
  StartTestDoor(true, false, "\x1bN");  // no move, and no second try
  const std::string white = "Wanda", black = "Bert";
  try {
    TurnScreen(board, moveNumber, 'W', message1, message2, white, black);
  } catch (const DoorStop& stop) {
    ADD_FAILURE() << "stopped with " << stop.Code;
  }
  std::string sent = CallerBytes();
  EXPECT_NE(sent.find("?]0;owned?caf\x82\r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("?[2J??\r\n"), std::string::npos) << sent;
  // A plain caller's screen: no escape at all, no bell, no delete.
  for (char c : {'\x1b', '\x07', '\x7f'}) EXPECT_EQ(sent.find(c), std::string::npos) << int(c);
}

}  // namespace
