"""Coordinates=Standard over a real run: two callers play the opening of a game,
black typing the real squares of his moves, and every board the caller's
terminal shows is read back from the rendered screen by its own labels (the
letter above a column, the number beside a row) and compared with the position
the test tracks itself. A bad named setting on the same Chess.Cfg is one line on
standard error and the door still runs."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zcdoor  # noqa: E402

PLIES = ["e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "d2d3", "f8c5"]
SETTINGS = "DaysPerMove=x\r\nCoordinates=Standard\r\n"


def start_position():
    board = {}
    for i, piece in enumerate("RNBQKBNR"):
        f = "abcdefgh"[i]
        board[f + "1"], board[f + "8"] = "W" + piece, "B" + piece
        board[f + "2"], board[f + "7"] = "WP", "BP"
    return board


def labelled_board(text):
    """The pieces of the last board on the screen, each named by the labels the
    screen itself prints; also the column and row labels as shown."""
    rows = text.split("\n")
    tops = [at for at, line in enumerate(rows)
            if line.startswith("    ") and len(line.split()) >= 8
            and all(len(w) == 1 and w in "ABCDEFGH" for w in line.split()[:8])]
    if not tops:
        raise AssertionError("no board on the screen:\n" + text)
    top = tops[-1]
    columns = {c: ch.lower() for c, ch in enumerate(rows[top]) if ch in "ABCDEFGH"}
    board, row_labels = {}, ""
    for at in range(top + 1, len(rows)):
        line = rows[at]
        if len(line) < 36 or not line[0].isdigit() or line[1] != " " or line[2] not in "\u2502|":
            continue
        row_labels += line[0]
        plain = line[2] == "|"
        for c, letter in columns.items():
            cell = line[c - 1:c + 3]  # the label stands over the second character of its square
            if plain:
                piece = cell.strip(" :-")
                colour = rows[at - 1][c - 1:c + 3].strip(" :-")
                code = colour + piece
            else:
                code = cell[1:3].strip()
            if code:
                board[letter + line[0]] = code
    return board, "".join(columns[c] for c in sorted(columns)), row_labels


class StandardCoordinates(unittest.TestCase):
    def setUp(self):
        self.tmp = zcdoor.make_data_dir()
        self.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name
        self.white = zcdoor.Caller(self.dir, 1, "enigma", "wanda", "white")
        self.black = zcdoor.Caller(self.dir, 2, "enigma", "bert", "black", ansi=False)
        for caller in (self.white, self.black):
            with open(caller.cfg, "a", newline="") as f:
                f.write(SETTINGS)

    def check(self, text, colour, board, what):
        shown, columns, rows = labelled_board(text)
        self.assertEqual(shown, board, "%s\n%s" % (what, text))
        self.assertEqual(columns, "abcdefgh" if colour == "W" else "hgfedcba", what)
        self.assertEqual(rows, "87654321" if colour == "W" else "12345678", what)

    def test_black_plays_real_squares(self):
        board = start_position()
        for ply, move in enumerate(PLIES):
            colour = "W" if ply % 2 == 0 else "B"
            caller = self.white if colour == "W" else self.black
            d = zcdoor.Door(self.dir, caller, "socket")
            self.addCleanup(d.kill)
            d.expect_screen(" Select : ")
            d.send("S" if ply == 0 else "J" if ply == 1 else "T")
            d.expect_screen("?")
            d.send("Y" if ply == 0 else "A")
            self.check(d.expect_screen("Move :"), colour, board, "before ply %d" % (ply + 1))
            d.send(move + "\r")
            after = d.expect_screen("Message (Y/N) ?")
            self.assertNotIn("Invalid move", after)
            board[move[2:]] = board.pop(move[:2])
            self.check(after, colour, board, "after ply %d %s" % (ply + 1, move))
            d.send("N")
            d.expect_screen(" Select : ")
            d.send("Q")
            self.assertEqual(d.finish(), 0)
            self.assertEqual(d.stderr(), "zchess: %s line 6: DaysPerMove must be a number of days "
                                         "from 1 to 365, not \"x\"; ignored\n" % caller.cfg)
        games = zcdoor.read_games(self.dir)
        self.assertEqual(len(games), 1)
        self.assertEqual(games[0]["move"], len(PLIES))


if __name__ == "__main__":
    unittest.main()
