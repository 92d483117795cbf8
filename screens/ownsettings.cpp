/*
 * Lets a caller change three settings for himself and puts them into force for his visit.
 * ChangeOwnSettings edits a copy of his record and redraws the screen after each key, with
 * OptionsFor turning the choices into the values in force. On leaving, the copy is compared with
 * the record as read, stored if it differs, and laid over BoardOptions into ChessOptions.
 * TakeOwnSettings does that last step alone, from the stored record.
 */
#include "screens/ownsettings.h"

#include <cctype>
#include <string>

#include "door/term/input.h"
#include "door/term/output.h"
#include "screens/busy.h"
#include "screens/options.h"
#include "store/callers.h"
#include "store/players.h"

namespace {

constexpr char kEscape = 27, kReturn = 13;

// The caller's record, a fresh one when he has none.
CallerRecord OwnRecord(int16_t playerNumber) {
  CallerRecord own = ReadCaller(playerNumber, GetPlayerName(playerNumber));
  // OptionsFor ignores the choices of a record that is not Present, so without this a caller with
  // no record would press keys and see nothing change.
  own.Present = true;
  return own;
}

// His answer that differs from what the setting now is: a choice of his own
// from then on, even where it comes back to the board's.
OwnChoice Turned(bool now) { return now ? OwnChoice::No : OwnChoice::Yes; }

void WriteSetting(char letter, const std::string& rest, const std::string& value, const std::string& board,
                  OwnChoice choice) {
  DoorWrite(0, 15, 0, "    <");
  DoorWrite(0, 14, 0, std::string(1, letter));
  DoorWrite(0, 15, 0, rest);
  DoorWrite(0, 14, 0, value);
  // Pads the value to 12 columns so that the remarks line up: "Standard" gets 4 blanks. A value
  // must not be longer than 12, as the unsigned subtraction would wrap.
  DoorWriteLn(0, 7, 0, std::string(12 - value.size(), ' ') +
                           (choice == OwnChoice::Board ? "(the board's)" : "(the board's: " + board + ")"));
}

void WriteScreen(const CallerRecord& own) {
  // Starts from BoardOptions, because ChessOptions may already hold this caller's choices.
  const ChessOptionsRecord now = OptionsFor(BoardOptions, own);
  auto yesNo = [](bool v) { return std::string(v ? "Yes" : "No"); };
  auto coordinates = [](bool standard) { return std::string(standard ? "Standard" : "Mirrored"); };
  ClearScreen();
  DoorWriteLn(0, 15, 0, "Your own settings, for your visits only");
  DoorWriteLn(0, 15, 0, "");
  WriteSetting('C', ">oordinates of Black's board  : ", coordinates(now.StandardCoordinates),
               coordinates(BoardOptions.StandardCoordinates), own.Coordinates);
  WriteSetting('F', ">irst your games on your move : ", yesNo(now.MyMoveFirst), yesNo(BoardOptions.MyMoveFirst),
               own.MyMoveFirst);
  WriteSetting('A', ">sk before each move is made  : ", yesNo(now.ConfirmMoves), yesNo(BoardOptions.ConfirmMoves),
               own.ConfirmMoves);
  DoorWrite(0, 15, 0, "    <");
  DoorWrite(0, 14, 0, "B");
  DoorWriteLn(0, 15, 0, ">ack to the board's settings");
  DoorWriteLn(0, 15, 0, "");
  DoorWriteLn(0, 7, 0, "Standard labels Black's board with the real squares (he types e7e5 for his");
  DoorWriteLn(0, 7, 0, "king's pawn); Mirrored labels it as White's (he types d2d4).");
  DoorWriteLn(0, 15, 0, "");
  DoorWrite(0, 14, 0, " Change which (return when done) ? ");
}

}  // namespace

void TakeOwnSettings(int16_t playerNumber) {
  ChessOptions = OptionsFor(BoardOptions, ReadCaller(playerNumber, GetPlayerName(playerNumber)));
}

void ChangeOwnSettings(int16_t playerNumber) {
  const CallerRecord asRead = OwnRecord(playerNumber);
  CallerRecord own = asRead;
  for (;;) {
    WriteScreen(own);
    // Worked out anew for each key, since Turned reverses the value in force. With the board at
    // Yes and no choice made, C gives No and a second C gives his own Yes; only B goes back to
    // following the board.
    const ChessOptionsRecord now = OptionsFor(BoardOptions, own);
    const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(GetKey())));
    if (key == 'C') own.Coordinates = Turned(now.StandardCoordinates);
    else if (key == 'F') own.MyMoveFirst = Turned(now.MyMoveFirst);
    else if (key == 'A') own.ConfirmMoves = Turned(now.ConfirmMoves);
    else if (key == 'B') own.Coordinates = own.MyMoveFirst = own.ConfirmMoves = OwnChoice::Board;
    else if (key == kReturn || key == kEscape || key == 'Q') break;
  }
  DoorWriteLn(0, 15, 0, "");
  // A setting turned twice from Board is now a choice of his own and is stored, though its value
  // looks the same; one turned twice from his own Yes is unchanged.
  if (own.Coordinates != asRead.Coordinates || own.MyMoveFirst != asRead.MyMoveFirst ||
      own.ConfirmMoves != asRead.ConfirmMoves) {
    UnstoredWork unstored(kSettingsNotStored);
    SaveOwnChoices(playerNumber, GetPlayerName(playerNumber), own.Coordinates, own.MyMoveFirst, own.ConfirmMoves);
  }
  ChessOptions = OptionsFor(BoardOptions, own);
}
