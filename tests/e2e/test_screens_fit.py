"""The crowded screens on a real 80 x 24 terminal (pyte): two callers play a
game whose knights go out and back twice, every move with a two-line message,
under DaysPerMove. White's turn then shows the board with black's two lines,
the time left (beside the board) and the claim question; his menu, with five games of his own
and one open game, offers every added action. The join, and the view of the
finished game, are looked at on a plain caller's screen. Every board keeps
its label row on the top line and its bottom frame, and every menu its title."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zcdoor  # noqa: E402

LINES = 24
SETTINGS = "DaysPerMove=7\r\nCoordinates=Standard\r\n"
# White's and black's knights out and back twice: the start stands a third time.
PLIES = ["g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"]
LABELS = "    A   B   C   D   E   F   G   H"
BLACK_LABELS = "    H   G   F   E   D   C   B   A"


def message(ply):
    who = "white" if ply % 2 == 0 else "black"
    return ("Move %d from %s: a message of two lines, each nearly as wide as the screen." % (ply + 1, who),
            "Second line of move %d, so the opponent has two full lines under the board." % (ply + 1))


class ScreensFit(unittest.TestCase):
    def setUp(self):
        self.tmp = zcdoor.make_data_dir()
        self.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name
        self.white = zcdoor.Caller(self.dir, 1, "enigma", "wanda", "white")
        self.black = zcdoor.Caller(self.dir, 2, "enigma", "bert", "black", ansi=False)
        for caller in (self.white, self.black):
            with open(caller.cfg, "a", newline="") as f:
                f.write(SETTINGS)

    def door(self, caller):
        d = zcdoor.Door(self.dir, caller, "socket", lines=LINES)
        self.addCleanup(d.kill)
        return d

    def rows(self, d):
        return [row.rstrip() for row in d.screen.display]

    def check_board(self, d, ansi, labels=LABELS):
        """The whole board from the top line: labels, frame, each rank, bottom frame."""
        rows = self.rows(d)
        self.assertEqual(len(rows), LINES)
        self.assertEqual(rows[0][:len(labels)], labels, d.text())
        top = "  \u250c" + "\u2500" * 32 + "\u2510" if ansi else "  +" + "-" * 32 + "+"
        self.assertEqual(rows[1][:len(top)], top)
        ranks = [rows[r][0] for r in range(3, 18, 2)]
        self.assertEqual(sorted(ranks), list("12345678"), d.text())
        bottom = 19 if ansi else 18
        self.assertEqual(rows[bottom], "  \u2514" + "\u2500" * 32 + "\u2518" if ansi
                         else "  +" + "-" * 32 + "+             Pawn  (P) : 1", d.text())
        return rows

    def check_menu(self, d):
        rows = self.rows(d)
        self.assertEqual(rows[0].strip(), "Zephyr Chess : Test Chess Club", d.text())
        self.assertIn(" Select :", rows)
        return rows

    def visit(self, caller, steps):
        d = self.door(caller)
        for text, keys in steps:
            d.expect_screen(text)
            d.send(keys)
        d.expect_screen(" Select : ")
        self.check_menu(d)
        d.send("Q")
        self.assertEqual(d.finish(), 0)
        return d

    def move_with_message(self, ply):
        line1, line2 = message(ply)
        return [("Move :", PLIES[ply] + "\r"), ("Message (Y/N) ?", "Y" + line1 + "\r" + line2 + "\r")]

    def test_crowded_screens_fit_24_lines(self):
        # The opening: white starts, black joins (his plain screen checked at the move prompt).
        self.visit(self.white, [(" Select : ", "S"), ("[Y/N] ? ", "Y")] + self.move_with_message(0))
        d = self.door(self.black)
        d.expect_screen(" Select : ")
        d.send("J")
        d.expect_screen("] ? ")
        d.send("A")
        d.expect_screen("Move :")
        rows = self.check_board(d, False, BLACK_LABELS)
        self.assertEqual(rows[19:23], list(message(0)) + ["You are black", "Move :"])
        d.send(PLIES[1] + "\r")
        d.expect_screen("Message (Y/N) ?")
        line1, line2 = message(1)
        d.send("Y" + line1 + "\r" + line2 + "\r")
        d.expect_screen(" Select : ")
        d.send("Q")
        self.assertEqual(d.finish(), 0)
        for ply in range(2, len(PLIES)):
            caller = self.white if ply % 2 == 0 else self.black
            self.visit(caller, [(" Select : ", "T"), ("(Q or return to quit) ?", "A")] + self.move_with_message(ply))
        # Four more games of white's own, waiting for black, and one of black's.
        for _ in range(4):
            self.visit(self.white, [(" Select : ", "S"), ("[Y/N] ? ", "Y"), ("Move :", "e2e4\r"),
                                    ("Message (Y/N) ?", "N")])
        self.visit(self.black, [(" Select : ", "S"), ("[Y/N] ? ", "Y"), ("Move :", "d2d4\r"),
                                ("Message (Y/N) ?", "N")])

        d = self.door(self.white)
        d.expect_screen(" Select : ")
        rows = self.check_menu(d)
        # Stamps are whole minutes: the move just made leaves 7 days, or 6 and some hours.
        self.assertRegex(rows[2], r"^     0: Wanda White vs Bert Black  \(Your Move, [67] days left\)$")
        self.assertEqual(rows[3:7], ["     %d: Wanda White vs No One  (His Move)" % n for n in range(1, 5)])
        self.assertIn("    <O>ffer a draw  <D>raw claim  <G>ive up (resign)  <W>ithdraw  <H>istory", rows)
        d.send("T")
        d.expect_screen("(Q or return to quit) ?")
        d.send("A")
        d.expect_screen("Claim a draw (Y/N) ?")
        rows = self.check_board(d, True)
        self.assertEqual(rows[20:24], list(message(7)) + ["You are white",
                                                          "This position has stood three times. Claim a draw (Y/N) ?"])
        # The time left stands beside the board, right of the labels and the frame.
        self.assertEqual(rows[0][39:], "You have 7 days for each move;")
        self.assertRegex(rows[1][39:], r"^[67] days left for this one\.$")
        d.send("Y")
        d.expect_screen("Round and round we go.")
        d.send(" ")
        d.expect_screen(" Select : ")
        d.send("Q")
        self.assertEqual(d.finish(), 0)

        # Black looks at the finished game: its last message under the board.
        d = self.door(self.black)
        d.expect_screen(" Select : ")
        d.send("V")
        d.expect_screen("Possible games to view")
        d.send("A")
        d.expect_screen("Waiting ...")
        rows = self.check_board(d, False)  # white to move: seen from white's side
        self.assertEqual(rows[19:24], list(message(7)) + ["Press any key to continue", "", "Waiting ..."])
        d.send(" ")
        d.expect_screen(" Select : ")
        d.send("Q")
        self.assertEqual(d.finish(), 0)
        games = zcdoor.read_games(self.dir)
        self.assertEqual([g["move"] for g in games], [8, 1, 1, 1, 1, 1])
        self.assertNotEqual(games[0]["finished"], 0)


if __name__ == "__main__":
    unittest.main()
