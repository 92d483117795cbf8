"""What the mailer does wrong, over real binkd, in one league game between
boards A and B played through the doors' screens:

- a file delivered twice (a mailer sending again what it sent);
- a damaged file (a byte changed, a file cut short) before the genuine one;
- binkd killed (SIGKILL, sessions and all) in a session, on the sending side
  and on the receiving side, while a long file holds the session open;
- two files in swapped order (a move, then a resignation; the resignation
  arrives first and waits for the move).

After each, both boards hold the same game, every event was applied once,
nothing was believed from a file that cannot be, and the end is scored once
on each board."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import history_util as hu  # noqa: E402
import league_util as lu  # noqa: E402
import nodes_util as nu  # noqa: E402

KEY = "alpha-bravo-pair-secret"
RATE = 30000  # bytes a second for the long file: a session of a few seconds
LONG = 120000


@unittest.skipUnless(os.path.exists(lu.BINKD), "binkd is not installed")
class MailerFaults(unittest.TestCase):
    def setUp(self):
        def set_up(board):
            board.rate = RATE
            board.cron = True
        lu.home_and_far(self, "zc-league-faults-", KEY, set_up)
        self.hold = os.path.join(self.top, "held")
        os.makedirs(self.hold)

    def tearDown(self):
        lu.close_all((self.a, self.b), self.top)

    # ---- helpers ----

    def other(self, board):
        return self.b if board is self.a else self.a

    def spooled(self, board):
        spool = board.dd.file("league/spool")
        return sorted(os.path.join(spool, n) for n in os.listdir(spool)) if os.path.isdir(spool) else []

    def held_move(self, board, env, move, black):
        """The move made with board's binkd stopped; its file taken out of the
        spool (so that nothing sends it) and returned with its bytes."""
        board.stop_binkd()
        before = set(self.spooled(board))
        lu.turn(self, board, env, move, black=black)
        made = [p for p in self.spooled(board) if p not in before]
        self.assertEqual(len(made), 1, made)
        return self.take_out(board, made[0])

    def take_out(self, board, path):
        with open(path, "rb") as f:
            data = f.read()
        # The mailer no longer has it listed: the flow file is rewritten without it.
        with lu.busy_flag(board, self.other(board)):
            flow = board.flow_file(self.other(board))
            with open(flow) as f:
                lines = [l for l in f if l.strip() != "^" + path]
            with open(flow, "w") as f:
                f.writelines(lines)
            kept = os.path.join(self.hold, os.path.basename(path))
            os.rename(path, kept)
        return kept, data

    def deliver(self, sender, name, data):
        """data sent by sender's binkd under name; waits until it has gone."""
        path = os.path.join(self.hold, name)
        with open(path, "wb") as f:
            f.write(data)
        lu.queue_file(sender, self.other(sender), path)
        lu.wait_for(lambda: not os.path.exists(path), "%s sent" % name)

    def long_file(self, sender):
        """A long file listed first for the other board: it keeps the next
        session going for a few seconds."""
        path = os.path.join(self.hold, "filler.big")
        with open(path, "wb") as f:
            f.write(os.urandom(LONG))
        lu.queue_file(sender, self.other(sender), path)
        return path

    def in_session(self, receiver):
        """True while the receiver's binkd holds a part of a file in its temp inbound."""
        return any(n.endswith(".dt") for n in os.listdir(receiver.temp))

    def agree(self, moves):
        for board in (self.a, self.b):
            lu.wait_for(lu.moved_to(board, moves), "move %d on %s" % (moves, board.name))
        ga, gb = self.a.games()[0], self.b.games()[0]
        self.assertEqual((ga["board"], ga["move"]), (gb["board"], gb["move"]))
        self.assertEqual(ga["move"], moves)
        ha, hb = hu.read_histories(self.a.dd)[0], hu.read_histories(self.b.dd)[0]
        self.assertEqual(len(ha["moves"]), moves)
        self.assertEqual(ha["moves"], hb["moves"])

    def acknowledged(self):
        for board in (self.a, self.b):
            lu.wait_for(lambda: all(e["state"] == 0 for e in board.outbox()), "every event of %s acknowledged" % board.name)

    # ---- the game ----

    def test_a_game_through_a_mailer_that_repeats_damages_dies_and_reorders(self):
        lu.open_game(self, self.a, self.alice, "e2e4")
        lu.wait_for(lambda: len(self.b.games()) == 1, "the open game on board B")
        lu.join_game(self, self.b, self.bob, "e7e5")
        self.agree(2)

        # A file delivered twice: the second copy changes nothing.
        kept, data = self.held_move(self.a, self.alice, "g1f3", black=False)
        name = os.path.basename(kept)
        os.unlink(kept)
        self.a.start_binkd()
        self.deliver(self.a, name, data)
        self.agree(3)
        self.deliver(self.a, name, data)
        lu.wait_for(lambda: not os.path.exists(os.path.join(self.b.inbound, name)), "the second copy taken")
        self.b.tool()
        self.agree(3)
        self.assertEqual(self.b.bad_files(), [])
        self.assertNotIn("refused", self.b.log())

        # A damaged file: a byte changed, and the file cut short; then the genuine one.
        kept, data = self.held_move(self.b, self.bob, "b8c6", black=True)
        os.unlink(kept)
        self.b.start_binkd()
        at = data.index(b" m=") + 4
        flipped = data[:at] + (b"5" if data[at:at + 1] != b"5" else b"6") + data[at + 1:]
        self.deliver(self.b, "bad00001.zcl", flipped)
        self.deliver(self.b, "bad00002.zcl", data[:len(data) // 2])
        lu.wait_for(lambda: len(self.a.bad_files()) == 2, "both damaged files moved aside on A")
        log = self.a.log()
        self.assertIn("bad00001.zcl to league/bad/: the signature of an event of 2:5020/2 fails", log)
        self.assertIn("bad00002.zcl to league/bad/: damaged", log)
        self.assertEqual(self.a.games()[0]["move"], 3)
        self.deliver(self.b, "00000fed.zcl", data)
        self.agree(4)

        # binkd killed on the sending side in the middle of a session.
        self.a.stop_binkd()
        filler = self.long_file(self.a)
        lu.turn(self, self.a, self.alice, "f1b5")
        self.a.start_binkd()
        lu.wait_for(lambda: self.in_session(self.b), "the long file under way to B")
        self.a.kill_binkd()
        self.assertTrue(os.path.exists(filler))
        self.a.start_binkd()
        lu.wait_for(lambda: not os.path.exists(filler), "the long file sent after all", timeout=120)
        self.agree(5)

        # binkd killed on the receiving side in the middle of a session.
        self.b.stop_binkd()
        filler = self.long_file(self.b)
        lu.turn(self, self.b, self.bob, "a7a6", black=True)
        self.b.start_binkd()
        lu.wait_for(lambda: self.in_session(self.a), "the long file under way to A")
        self.a.kill_binkd()
        self.a.start_binkd()
        lu.wait_for(lambda: not os.path.exists(filler), "the long file sent after all", timeout=120)
        self.agree(6)
        self.acknowledged()

        # Two files in swapped order: a move, then a resignation that comes first.
        kept, move_file = self.held_move(self.a, self.alice, "b5a4", black=False)
        lu.visit(self, self.a, self.alice, [(" Select : ", "G"), ("quit) ?", "A"), ("[Y/N] ? ", "Y"),
                                            ("Waiting ...", " "), (" Select : ", "Q")])
        self.a.start_binkd()
        lu.wait_for(lambda: any(r[0] == 1 for r in nu.records(self.b.dd.read("CHELD.DAT"), 2048)),
                    "the resignation waiting on B for its move")
        self.assertEqual(self.b.games()[0]["move"], 6)
        self.assertEqual(self.b.games()[0]["finished"], 0)
        self.deliver(self.a, "0000beef.zcl", move_file)
        self.agree(7)
        lu.wait_for(lambda: self.b.games()[0]["finished"] != 0, "the resignation applied on B")
        self.assertEqual(hu.read_histories(self.b.dd)[0]["end"], "resigned")
        self.assertEqual(hu.read_histories(self.b.dd)[0]["result"], "0-1")
        self.assertFalse(any(r[0] == 1 for r in nu.records(self.b.dd.read("CHELD.DAT"), 2048)))
        self.acknowledged()

        # Each board scored its own player's end once; each archived the game once.
        self.assertEqual(self.a.players()["Alice Jones"]["played"], 1)
        self.assertEqual(self.b.players()["Bob Smith"]["played"], 1)
        self.assertEqual(self.b.players()["Bob Smith"]["score"], 25)
        for board in (self.a, self.b):
            with open(board.dd.file("GAMES.PGN"), encoding="latin-1") as f:
                text = f.read()
            self.assertEqual(text.count("[Event "), 1, text)
            self.assertIn("4. Ba4", text)
        self.assertEqual(len(self.a.bad_files()), 2)
        self.assertEqual(self.b.bad_files(), [])


if __name__ == "__main__":
    unittest.main()
