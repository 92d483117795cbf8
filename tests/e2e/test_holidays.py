"""Holidays over real runs of the door at set dates (faketime, the clock of
the whole process moved to a day and hour): with three days a move and five
days of holiday a year, Alice goes away in the middle of her move; the clock
of her game stands still while she is away and runs again after it, while
the clock of a game without a holiday runs out; Bob's list says until when
she is away; she cannot take more days than she has left, and a move of hers
ends a holiday early, giving back the days not begun. CCALLERS.DAT, read
back, holds what the screens said, and the logon notice agrees."""

import datetime
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nodes_util as nu  # noqa: E402
import test_time_limit as tl  # noqa: E402
import visits_util as vu  # noqa: E402

T0 = datetime.datetime(2027, 3, 10, 12, 0)  # Alice's move and Carl's begin here
# Only the clock of dates is set: the door's waits keep real time. A door
# built with the sanitizers takes faketime's library before theirs.
FAKED = {"FAKETIME_DONT_FAKE_MONOTONIC": "1",
         "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"}


def at(days=0, hours=0):
    return T0 + datetime.timedelta(days=days, hours=hours)


class Holidays(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.faketime = shutil.which("faketime")
        self.assertIsNotNone(self.faketime, "faketime is not installed (bash .ci/deps)")
        self.dd = nu.DataDir()
        self.addCleanup(self.dd.remove)
        self.dd.write("Chess.Cfg", nu.chess_cfg("Test Chess Club", "1", self.dd.path) +
                      b"DaysPerMove=3\r\nVacationDays=5\r\n")
        board = nu.start_board()
        # Game 0: Alice (white) to move against Bob; game 1: Bob (white) against Carl, Carl to move.
        self.dd.write("CGAMES.DAT", nu.encode_game(board, 0, created=1000, white=0, black=1) +
                      nu.encode_game(board, 1, created=1001, white=1, black=2))
        self.dd.write("CPLAYER.DAT", b"".join(nu.encode_player(n) for n in ("Alice Able", "Bob Baker", "Carl Cole")))
        games = nu.read_games(self.dd)
        self.dd.write("CHISTORY.DAT", b"".join(tl.history(g, tl.stamp(T0), tl.stamp(T0)) for g in games))
        self.callers = {"ALICE": (1, "ALICE", "ABLE"), "BOB": (2, "BOB", "BAKER"), "CARL": (3, "CARL", "COLE")}

    def visit(self, who, when, steps):
        """A visit at the date when: each step waits for its text and sends its
        keys; Q at the menu ends it. The visit's whole text."""
        node, first, last = self.callers[who]
        env = self.dd.add_caller(node, first, last)
        env.update(FAKED)
        d = nu.Door(self.dd.path, env=env, prefix=[self.faketime, "-f", when.strftime("@%Y-%m-%d %H:%M:%S")])
        try:
            for text, keys in steps + [(" Select : ", "Q")]:
                self.assertEqual(d.expect(text, 20), text, "%s waiting for %r:\n%s" % (who, text, d.tail()))
                if keys:
                    d.send(keys)
            self.assertEqual(d.wait(30), 0, d.tail())
            self.assertEqual(d.stderr(), "")
            return d.text()
        finally:
            d.cleanup()

    def menu(self, who, when):
        text = self.visit(who, when, [])
        return text[text.rfind("Games you are involved in"):]

    def alice(self):
        rec = self.dd.read("CCALLERS.DAT")[:vu.CALLER_SIZE]
        return vu.decode_caller(rec)

    def notice(self, when):
        tool = os.path.join(os.path.dirname(nu.ZCHESS), "tools", "zchess-notice")
        env = dict(os.environ, TK_DROPFILE="dorinfo1.def", **FAKED)
        run = subprocess.run([self.faketime, "-f", when.strftime("@%Y-%m-%d %H:%M:%S"), tool], cwd=self.dd.path,
                             env=env, capture_output=True, timeout=20, stdin=subprocess.DEVNULL)
        self.assertEqual(run.returncode, 0, run.stderr)
        return nu.plain(run.stdout).replace("\r\n", "\n")

    def test_clocks_stand_still_while_she_is_away(self):
        # A day into her move Alice goes away for three days, until 14 March at noon.
        text = self.visit("ALICE", at(days=1), [(" Select : ", "A"), ("How many days off [1..5]", "3\r"),
                                                ("Waiting ...", " ")])
        self.assertIn("You have 5 days of holiday left this year.", text)
        self.assertIn("Enjoy it: your games' clocks stand still until 03-14-27.", text)
        self.assertIn("0: Alice Able vs Bob Baker  (On holiday until 03-14-27)", self.menu("BOB", at(days=1)))
        holiday = self.alice()
        self.assertEqual(holiday["holidays"], [(tl.stamp(at(days=1)), tl.stamp(at(days=4)))])
        self.assertEqual((holiday["year"], holiday["used"]), (2027, 3))

        # Two days later the clock still says what it said when she left; Carl's ran out.
        self.assertIn("0: Alice Able vs Bob Baker  (Your Move, 2 days left)", self.menu("ALICE", at(days=3)))
        self.assertEqual(self.notice(at(days=3)),
                         "Zephyr Chess: it is your move in 1 game (2 days left). You are on holiday until\n"
                         "03-14-27.\n")
        bob = self.menu("BOB", at(days=3, hours=1))
        self.assertIn("0: Alice Able vs Bob Baker  (On holiday until 03-14-27)", bob)
        self.assertIn("1: Bob Baker vs Carl Cole  (Won on time)", bob)

        # Back on the 14th, her clock runs again: a day later one day is left.
        self.assertIn("0: Alice Able vs Bob Baker  (Your Move, 1 day left)", self.menu("ALICE", at(days=5)))
        self.assertNotIn("On holiday", self.menu("BOB", at(days=5)))
        games = nu.read_games(self.dd)
        self.assertEqual(games[0]["finished"], 0)
        self.assertNotEqual(games[1]["finished"], 0)

        # Two days are left this year: three are refused, two taken, and her
        # move two hours later ends the holiday with one day spent.
        text = self.visit("ALICE", at(days=5), [(" Select : ", "A"), ("How many days off [1..2]", "3\r"),
                                                ("That is not a number of days from 1 to 2.", " ")])
        self.assertIn("You have 2 days of holiday left this year.", text)
        self.visit("ALICE", at(days=5), [(" Select : ", "A"), ("How many days off [1..2]", "2\r"),
                                         ("until 03-17-27.", ""), ("Waiting ...", " ")])
        self.assertIn("<A>way till 03-17-27", self.menu("ALICE", at(days=5, hours=1)))
        self.visit("ALICE", at(days=5, hours=2), [(" Select : ", "T"), ("(Q or return to quit) ?", "A"),
                                                  ("Move :", "e2e4\r"), ("Message (Y/N) ?", "N")])
        holiday = self.alice()
        self.assertEqual(len(holiday["holidays"]), 2)
        start, end = holiday["holidays"][1]
        self.assertEqual(start, tl.stamp(at(days=5)))
        self.assertIn(end - tl.stamp(at(days=5, hours=2)), (0, 1), "ended at her move")
        self.assertEqual(holiday["used"], 4)
        text = self.visit("ALICE", at(days=5, hours=3), [(" Select : ", "A"), ("[1..1]", "\r")])
        self.assertIn("You have 1 day of holiday left this year.", text)
        # Bob's move now has its whole three days.
        self.assertIn("0: Alice Able vs Bob Baker  (Your Move, 3 days left)", self.menu("BOB", at(days=5, hours=2)))


if __name__ == "__main__":
    unittest.main()
