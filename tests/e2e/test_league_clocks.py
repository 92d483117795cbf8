"""Two league boards whose clocks stand 25 hours apart (board A at UTC+14,
board B at UTC-11), over real binkd and through the doors' screens. The
game's time per move is its home board's (one day on A, though B's own
setting is three), the times on the wire are UTC, and the loss on time is
decided once, by the board of the player on move: when Bob's day has run out
on both boards' clocks, A only shows it; Bob's own board B ends the game,
and A takes the end from B, each board scoring it once."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import history_util as hu  # noqa: E402
import league_util as lu  # noqa: E402

TWO_DAYS = 2 * 24 * 60


@unittest.skipUnless(os.path.exists(lu.BINKD), "binkd is not installed")
class Clocks(unittest.TestCase):
    def setUp(self):
        def set_up(board):
            board.cron = True
            board.days_per_move = {"a": 1, "b": 3}[board.name]
        # POSIX zone strings, so that no zone database is needed.
        lu.home_and_far(self, "zc-league-clocks-", "alpha-bravo-pair-secret", set_up, tz=("KIR-14", "SST11"))

    def tearDown(self):
        lu.close_all((self.a, self.b), self.top)

    def test_the_player_on_moves_board_decides_his_time_once(self):
        lu.open_game(self, self.a, self.alice, "e2e4")
        lu.wait_for(lambda: len(self.b.games()) == 1, "the open game on board B")
        lu.join_game(self, self.b, self.bob, "e7e5")
        lu.wait_for(lu.moved_to(self.a, 2), "Bob's join on A")
        shown = lu.turn(self, self.a, self.alice, "g1f3")
        self.assertIn("You have 1 day for each move", shown)
        lu.wait_for(lu.moved_to(self.b, 3), "Alice's move on B")
        # On B, a day apart from A by its clock, Bob has the home board's one day, all of it.
        menu = lu.visit(self, self.b, self.bob, [(" Select : ", "Q")])
        self.assertTrue("(Your Move, 1 day left)" in menu or "(Your Move, 23 hours left)" in menu, menu)
        played = lu.turn(self, self.b, self.bob, "b8c6", black=True)
        self.assertIn("You have 1 day for each move", played)
        lu.wait_for(lu.moved_to(self.a, 4), "Bob's move on A")
        lu.turn(self, self.a, self.alice, "f1b5")
        lu.wait_for(lu.moved_to(self.b, 5), "Alice's move on B")
        self.assertEqual([g["finished"] for g in self.a.games() + self.b.games()], [0, 0])

        # Two days later by A's clock, Bob still not moved: A shows it, and ends nothing.
        lu.age_history(self.a.dd, 0, TWO_DAYS)
        lu.visit(self, self.a, self.alice, [(" Select : ", "Q")])
        self.assertEqual(self.a.games()[0]["finished"], 0)
        self.a.tool()
        self.assertEqual(self.a.games()[0]["finished"], 0)
        # By B's clock too: Bob's own board ends the game, and tells A.
        lu.age_history(self.b.dd, 0, TWO_DAYS)
        lu.visit(self, self.b, self.bob, [(" Select : ", "Q")])
        self.assertNotEqual(self.b.games()[0]["finished"], 0)
        lu.wait_for(lambda: self.a.games()[0]["finished"] != 0, "the loss on time on A")
        for board in (self.a, self.b):
            h = hu.read_histories(board.dd)[0]
            self.assertEqual((h["end"], h["result"]), ("lost on time", "1-0"), board.name)
        self.assertEqual((self.a.players()["Alice Jones"]["played"], self.a.players()["Alice Jones"]["score"]), (1, 25))
        self.assertEqual(self.b.players()["Bob Smith"]["played"], 1)
        # Visits and league steps later, nothing is scored again.
        lu.visit(self, self.a, self.alice, [(" Select : ", "Q")])
        lu.visit(self, self.b, self.bob, [(" Select : ", "Q")])
        self.a.tool()
        self.b.tool()
        self.assertEqual(self.a.players()["Alice Jones"]["played"], 1)
        self.assertEqual(self.b.players()["Bob Smith"]["played"], 1)
        for board in (self.a, self.b):
            with open(board.dd.file("GAMES.PGN"), encoding="latin-1") as f:
                self.assertEqual(f.read().count("[Event "), 1)


if __name__ == "__main__":
    unittest.main()
