"""Planned answers over real runs of the door: Anna plans her answer on her
node, Bob moves on his and sees it played at once with her message; the game
file, the history, the plan file and zchess-pgn (read by pgn-extract) agree on
both moves. Bob's move made on two nodes at the same moment is stored once and
answered once. A planned mate ends the game, scored, in GAMES.PGN."""

import os
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import history_util as hu  # noqa: E402
import nodes_util as nu  # noqa: E402
import visits_util as vu  # noqa: E402

ANNA, BOB = 0, 1


class Planned(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.dd = nu.DataDir()
        self.addCleanup(self.dd.remove)
        self.dd.write("CPLAYER.DAT", nu.encode_player("Anna Able") + nu.encode_player("Bob Baker"))
        self.nodes = {ANNA: (1, "ANNA", "ABLE"), BOB: (2, "BOB", "BAKER")}

    def door(self, who, node=None):
        n, first, last = self.nodes[who]
        d = nu.Door(self.dd.path, env=self.dd.add_caller(node or n, first, last))
        self.addCleanup(d.cleanup)
        return d

    def visit(self, who, steps):
        d = self.door(who)
        for text, keys in steps + [(" Select : ", "Q")]:
            self.assertEqual(d.expect(text, 20), text, "waiting for %r:\n%s" % (text, d.tail()))
            if keys:
                d.send(keys)
        self.assertEqual(d.wait(30), 0, d.tail())
        self.assertEqual(d.stderr(), "")
        return d.text()

    def opening(self, white_move, black_move=None):
        """Anna starts the game with white_move; Bob joins with black_move."""
        self.visit(ANNA, [(" Select : ", "S"), ("[Y/N] ? ", "Y"), ("Move :", white_move + "\r"),
                          ("Message (Y/N) ?", "N")])
        if black_move:
            self.visit(BOB, [(" Select : ", "J"), ("] ? ", "A"), ("Move :", nu.mirrored(black_move) + "\r"),
                             ("Message (Y/N) ?", "N")])

    def state(self):
        games = nu.read_games(self.dd)
        histories = hu.read_histories(self.dd)
        for g, h in zip(games, histories):
            self.assertTrue(hu.follows(h, g), "the history does not follow the record")
        return games, histories

    def nf3(self):
        self.visit(ANNA, [(" Select : ", "T"), ("(Q or return to quit) ?", "A"), ("Move :", "g1f3\r"),
                          ("Message (Y/N) ?", "N")])

    def test_a_plan_played_at_his_move(self):
        self.opening("e2e4", "e7e5")
        self.nf3()
        # Anna, waiting for Bob's second move, plans 2...Nc6 3. Bb5 and 2...d6 3. d4.
        text = self.visit(ANNA, [(" Select : ", "P"), ("(Q or return to quit) ?", "A"), (" Select (return to leave) : ", "N"),
                                 ("His move 2... :", "b8c6\r"), ("Your answer :", "f1b5\r"), ("His move 3... :", "\r"),
                                 (" Select (return to leave) : ", "N"), ("His move 2... :", "d7d6\r"),
                                 ("Your answer :", "d2d4\r"), ("His move 3... :", "\r"),
                                 (" Select (return to leave) : ", "M"), (":", "The Spanish it is.\r"), (":", "\r"),
                                 (" Select (return to leave) : ", "\r")])
        self.assertIn("A  2... Nc6 3. Bb5", text)
        self.assertIn("B  2... d6 3. d4", text)
        plan = vu.decode_plan(self.dd.read("CPLANS.DAT")[:vu.PLAN_SIZE])
        self.assertEqual((plan["planner"], plan["colour"], plan["lines"], plan["move"]), (ANNA, "W", 2, 3))
        # Bob's view of the game before his move shows nothing of it.
        look = self.visit(BOB, [(" Select : ", "V"), ("Possible games to view", ""), ("Select : ", "A"),
                                ("Waiting ...", " ")])
        self.assertNotIn("Spanish", look)
        self.assertNotIn("planned", look)
        # Bob plays 2...Nc6 (b8c6 is g1f3 on his turned board): answered at once.
        text = self.visit(BOB, [(" Select : ", "T"), ("(Q or return to quit) ?", "A"), ("Move :", "g1f3\r"),
                                ("It is your move again. Waiting ...", " ")])
        self.assertIn("Your opponent planned his answer:", text)
        self.assertIn("3. Bb5", text)
        self.assertIn("The Spanish it is.", text)
        self.assertNotIn("Message (Y/N)", text)
        games, histories = self.state()
        self.assertEqual(games[0]["move"], 5)
        self.assertEqual(games[0]["msg1"], "The Spanish it is.")
        self.assertEqual(histories[0]["moves"], ["e2e4", "e7e5", "g1f3", "b8c6", "f1b5"])
        plan = vu.decode_plan(self.dd.read("CPLANS.DAT")[:vu.PLAN_SIZE])
        self.assertEqual((plan["lines"], plan["played"]), (0, 1), "the line is played out; the answer to be shown")
        # zchess-pgn writes both moves, and pgn-extract reaches the stored board.
        pgn = subprocess.run([hu.pgn_tool(), self.dd.path], capture_output=True, timeout=30)
        self.assertEqual(pgn.returncode, 0, pgn.stderr)
        self.assertIn("1. e4 e5 2. Nf3 Nc6 3. Bb5", pgn.stdout.decode().replace("\n", " "))
        self.assertEqual(hu.replay(self, pgn.stdout.decode()), [hu.placement(games[0]["board"])])
        # Anna is told when she opens the game; then it is Bob's move again.
        text = self.visit(ANNA, [(" Select : ", "P"), ("(Q or return to quit) ?", "A"),
                                 (" Select (return to leave) : ", "\r")])
        self.assertIn("Your planned answer was played: 2... Nc6 3. Bb5", text)

    def test_his_move_on_two_nodes_at_once(self):
        self.opening("e2e4", "e7e5")
        self.nf3()
        self.visit(ANNA, [(" Select : ", "P"), ("(Q or return to quit) ?", "A"), (" Select (return to leave) : ", "N"),
                          ("His move 2... :", "b8c6\r"), ("Your answer :", "f1b5\r"), ("His move 3... :", "\r"),
                          (" Select (return to leave) : ", "\r")])
        # Bob on two nodes, both at the move prompt of the same game.
        doors = [self.door(BOB, node) for node in (2, 3)]
        for d in doors:
            for text, keys in ((" Select : ", "T"), ("(Q or return to quit) ?", "A")):
                self.assertEqual(d.expect(text, 20), text, d.tail())
                d.send(keys)
            self.assertEqual(d.expect("Move :", 20), "Move :", d.tail())
        go = threading.Barrier(2)

        def move(d):
            go.wait()
            d.send("g1f3\r")

        threads = [threading.Thread(target=move, args=(d,)) for d in doors]
        for t in threads:
            t.start()
        for t in threads:
            t.join(30)
        seen = []
        for d in doors:
            got = d.expect(["It is your move again. Waiting ...", "nothing was stored."], 20)
            seen.append(got)
            d.send(" ")
            self.assertEqual(d.expect(" Select : ", 20), " Select : ", d.tail())
            d.send("Q")
            self.assertEqual(d.wait(30), 0)
        self.assertEqual(sorted(seen), ["It is your move again. Waiting ...", "nothing was stored."])
        games, histories = self.state()
        self.assertEqual(histories[0]["moves"], ["e2e4", "e7e5", "g1f3", "b8c6", "f1b5"])
        self.assertEqual(games[0]["move"], 5)

    def test_a_planned_mate(self):
        self.opening("f2f3", "e7e5")
        # Bob plans 2. g4 Qh4#; his board is turned: g2g4 is b7b5, d8h4 is e1a5.
        self.visit(BOB, [(" Select : ", "P"), ("(Q or return to quit) ?", "A"), (" Select (return to leave) : ", "N"),
                         ("His move 2. :", "b7b5\r"), ("Your answer :", "e1a5\r"), ("His move 3. :", "\r"),
                         (" Select (return to leave) : ", "\r")])
        text = self.visit(ANNA, [(" Select : ", "T"), ("(Q or return to quit) ?", "A"), ("Move :", "g2g4\r"),
                                 ("You lost. Perhaps checkers is more your speed...", ""), ("Waiting ...", " ")])
        self.assertIn("2... Qh4#", text)
        games, histories = self.state()
        self.assertNotEqual(games[0]["finished"], 0)
        self.assertEqual((histories[0]["end"], histories[0]["result"]), ("mate", "0-1"))
        pgn = self.dd.read("GAMES.PGN").decode("latin-1")
        self.assertIn("1. f3 e5 2. g4 Qh4# 0-1", pgn)
        self.assertEqual(hu.replay(self, pgn), [hu.placement(games[0]["board"])])
        players = nu.read_players(self.dd)
        self.assertEqual([p["played"] for p in players], [1, 1])
        self.assertGreater(players[BOB]["score"], players[ANNA]["score"])
        self.assertEqual(vu.decode_plan(self.dd.read("CPLANS.DAT")[vu.PLAN_SIZE:2 * vu.PLAN_SIZE]), None,
                         "the game's end dropped the plan")


if __name__ == "__main__":
    unittest.main()
