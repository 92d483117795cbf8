"""Three boards, two callers racing to join one open league game, over real
binkd and through the doors' screens: Alice opens a game on board A, open to
boards B and C; while A's mailer is down, Bob joins it on B and Carol on C.
When A's mailer comes back, A (the game's home) takes the join it applies
first: exactly one of the two plays on, the other board closes its copy, and
its caller is told "That game was joined on another board." on his next
visit, once; his score is untouched and his board archives no game."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import history_util as hu  # noqa: E402
import league_util as lu  # noqa: E402
import nodes_util as nu  # noqa: E402

NOTICE = "That game was joined on another board."


@unittest.skipUnless(os.path.exists(lu.BINKD), "binkd is not installed")
class JoinRace(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.top = tempfile.mkdtemp(prefix="zc-league-race-")
        self.a = lu.Board(self.top, "a", "2:5020/1", "Home Board")
        self.b = lu.Board(self.top, "b", "2:5020/2", "Far Board")
        self.c = lu.Board(self.top, "c", "2:5020/3", "Third Board")
        lu.link(self.a, self.b, "alpha-bravo-pair-secret", "session-pw-ab")
        lu.link(self.a, self.c, "alpha-charlie-pair-key", "session-pw-ac")
        for board in (self.a, self.b, self.c):
            board.cron = True
            board.write_settings()
        self.alice = self.a.dd.add_caller(1, "Alice", "Jones")
        self.callers = {self.b: (self.b.dd.add_caller(1, "Bob", "Smith"), "Bob Smith", "e7e5"),
                        self.c: (self.c.dd.add_caller(1, "Carol", "King"), "Carol King", "c7c5")}
        for board in (self.a, self.b, self.c):
            board.start_binkd()

    def tearDown(self):
        lu.close_all((self.a, self.b, self.c), self.top)

    def test_two_callers_race_to_join_and_exactly_one_wins(self):
        lu.open_game(self, self.a, self.alice, "e2e4")
        for board in (self.b, self.c):
            lu.wait_for(lambda: len(board.games()) == 1, "the open game on board " + board.name)
            lu.wait_for(lambda: board.stream_from(0, self.a)["next_in"] == 2, "the open game settled on " + board.name)
        self.a.stop_binkd()
        for board, (env, name, move) in self.callers.items():
            shown = lu.join_game(self, board, env, move)
            self.assertIn("Alice Jones @ Home Board", shown)
            self.assertEqual(board.games()[0]["move"], 2)
        self.a.start_binkd()
        lu.wait_for(lu.moved_to(self.a, 2), "a join on A")
        black = self.a.players_by_number()[self.a.games()[0]["black"]]
        self.assertIn(black, ("Bob Smith @ Far Board", "Carol King @ Third Board"))
        winner = self.b if black.startswith("Bob") else self.c
        loser = self.c if winner is self.b else self.b
        lu.wait_for(lambda: loser.games()[0]["finished"] != 0, "the losing board closing its copy")
        self.assertEqual(hu.read_histories(loser.dd)[0]["end"], "joined elsewhere")
        self.assertEqual(winner.games()[0]["finished"], 0)
        self.assertEqual(self.a.games()[0]["board"], winner.games()[0]["board"])

        # The loser is told once, on his next visit; his score is as it was.
        env, name, _ = self.callers[loser]
        told = lu.visit(self, loser, env, [(NOTICE, " "), (" Select : ", "Q")])
        self.assertEqual(told.count(NOTICE), 1)
        again = lu.visit(self, loser, env, [(" Select : ", "Q")])
        self.assertNotIn(NOTICE, again)
        self.assertEqual(loser.players()[name]["played"], 0)
        self.assertFalse(os.path.exists(loser.dd.file("GAMES.PGN")))
        # The winner never hears of it, and the game goes on between A and him.
        wenv, wname, wmove = self.callers[winner]
        self.assertNotIn(NOTICE, lu.visit(self, winner, wenv, [(" Select : ", "Q")]))
        lu.turn(self, self.a, self.alice, "g1f3")
        lu.wait_for(lu.moved_to(winner, 3), "Alice's move on the winner's board")
        self.assertEqual(self.a.games()[0]["board"], winner.games()[0]["board"])
        self.assertEqual(loser.games()[0]["move"], 2)
        # A took one join, and made no record for the caller who came second.
        self.assertEqual(sorted(self.a.players()), sorted(["Alice Jones", black]))


if __name__ == "__main__":
    unittest.main()
