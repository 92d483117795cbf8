"""A league game between two boards on this machine, carried by real binkd.

Callers play through the doors' screens, one zchess process a visit: Alice on
board A opens a league game, Bob on board B joins it, and they play to a mate,
with a message on the way. Both boards' CGAMES.DAT and histories must then
agree move for move, each board's GAMES.PGN must hold the game once (read by
pgn-extract), each board must have scored the end once, and no key may reach
a log."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import history_util as hu  # noqa: E402
import league_util as lu  # noqa: E402

KEY = "correct-horse-battery-staple"
# How B's callers see board A: long enough that a menu line of Alice's game
# would run past 80 columns unless her own name gave way to her board.
HOME = "The Home Board Of The Northern Circle"


@unittest.skipUnless(os.path.exists(lu.BINKD), "binkd is not installed")
class League(unittest.TestCase):
    def setUp(self):
        lu.home_and_far(self, "zc-league-", KEY, lambda board: setattr(board, "cron", True),
                        names=(HOME, "Far Board"))

    def tearDown(self):
        lu.close_all((self.a, self.b), self.top)

    def test_a_league_game_to_mate_through_binkd(self):
        shown = lu.open_game(self, self.a, self.alice, "e2e4")
        self.assertIn("Open it to callers of other boards too (Y/N) ? ", shown)
        lu.wait_for(lambda: len(self.b.games()) == 1, "the open game on board B")
        joined = lu.join_game(self, self.b, self.bob, "e7e5")
        self.assertIn("Alice Jones @ " + HOME, joined)
        lu.wait_for(lu.moved_to(self.a, 2), "Bob's join on board A")
        plays = [(self.a, self.alice, "f1c4", None), (self.b, self.bob, "b8c6", ("Watch your", "queen, Alice")),
                 (self.a, self.alice, "d1h5", None), (self.b, self.bob, "g8f6", None)]
        for k, (board, env, move, message) in enumerate(plays):
            other = self.b if board is self.a else self.a
            lu.turn(self, board, env, move, black=board is self.b, message=message)
            lu.wait_for(lu.moved_to(other, k + 3), "move %s on the other board" % move)
            if message:
                lu.wait_for(lambda: other.games()[0]["msg1"] == message[0], "the message on the other board")
                self.assertEqual(other.games()[0]["msg2"], message[1])
        mate = lu.turn(self, self.a, self.alice, "h5f7", end="YOU WON")
        self.assertIn("Bob Smith @ Far Board", mate)
        lu.wait_for(lambda: all(g["finished"] != 0 for g in self.b.games()), "the mate on board B")
        ga, gb = self.a.games()[0], self.b.games()[0]
        self.assertEqual(ga["board"], gb["board"])
        self.assertEqual((ga["move"], gb["move"]), (7, 7))
        ha, hb = hu.read_histories(self.a.dd)[0], hu.read_histories(self.b.dd)[0]
        self.assertEqual(ha["moves"], ["e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6", "h5f7"])
        self.assertEqual(ha["moves"], hb["moves"])
        self.assertEqual((ha["end"], hb["end"]), ("mate", "mate"))
        # Each board scored its own player's end once.
        self.assertEqual((self.a.players()["Alice Jones"]["played"], self.a.players()["Alice Jones"]["score"]), (1, 25))
        self.assertEqual(self.b.players()["Bob Smith"]["played"], 1)
        # Bob's next visit: the mate shows, and his score stays counted once;
        # the game's line keeps to one row, with Alice's board.
        seen = lu.visit(self, self.b, self.bob, [(" Select : ", "Q")])
        game_lines = [line for line in seen.split("\r\n") if " vs " in line]
        self.assertTrue(game_lines and all(len(line) <= 79 for line in game_lines), game_lines)
        self.assertTrue(all("@ " + HOME + " vs " in line for line in game_lines), game_lines)
        self.assertEqual(self.b.players()["Bob Smith"]["played"], 1)
        # pgn-extract reads both boards' GAMES.PGN, one game each, to the same final position.
        finals = []
        for board in (self.a, self.b):
            with open(board.dd.file("GAMES.PGN"), encoding="latin-1") as f:
                text = f.read()
            self.assertEqual(text.count("[Event "), 1, text)
            self.assertIn("4. Qxf7#", text)
            finals.append(hu.replay(self, text))
        self.assertEqual(finals[0], finals[1])
        self.assertEqual(len(finals[0]), 1)
        # Every event was acknowledged: nothing waits in either outbox.
        for board in (self.a, self.b):
            lu.wait_for(lambda: all(e["state"] == 0 for e in board.outbox()), "every event acknowledged")
        self.assertNotIn(KEY, self.a.log() + self.b.log() + self.a.binkd_log() + self.b.binkd_log())


if __name__ == "__main__":
    unittest.main()
