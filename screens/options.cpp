/*
 * Holds the two sets of settings and lays a caller's own choices over the board's.
 */
#include "screens/options.h"

#include "store/callers.h"

ChessOptionsRecord ChessOptions;
ChessOptionsRecord BoardOptions;

namespace {

bool Chosen(OwnChoice choice, bool board) { return choice == OwnChoice::Board ? board : choice == OwnChoice::Yes; }

}  // namespace

ChessOptionsRecord OptionsFor(const ChessOptionsRecord& board, const CallerRecord& own) {
  ChessOptionsRecord options = board;
  // Without a record of his own a caller gets the board's settings; Chosen does the same for each
  // choice left at Board.
  if (!own.Present) return options;
  options.StandardCoordinates = Chosen(own.Coordinates, board.StandardCoordinates);
  options.MyMoveFirst = Chosen(own.MyMoveFirst, board.MyMoveFirst);
  options.ConfirmMoves = Chosen(own.ConfirmMoves, board.ConfirmMoves);
  return options;
}
