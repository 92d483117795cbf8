"""What a league board believes, over real binkd: boards A and B play a league
game; board C is a binkd node of B with a session password (its files land
in B's secure inbound) but no league peer, and board D reaches B without a
password (its files land in the non-secure inbound).

- D's file, though signed with A's and B's own key, is never read;
- C's file in its own name goes aside: C is no league peer;
- C's file in A's name, signed with a key that is not the pair's, goes aside;
- A's board sending an illegal move (rightly signed) is refused: stored
  nowhere, logged with its reason, and A's genuine move still applies.
Nothing of it changes B's game but the genuine move."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import league_util as lu  # noqa: E402
import nodes_util as nu  # noqa: E402

KEY = "alpha-bravo-pair-secret"


@unittest.skipUnless(os.path.exists(lu.BINKD), "binkd is not installed")
class Trust(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.top = tempfile.mkdtemp(prefix="zc-league-trust-")
        self.a = lu.Board(self.top, "a", "2:5020/1", "Home Board")
        self.b = lu.Board(self.top, "b", "2:5020/2", "Far Board")
        self.c = lu.Board(self.top, "c", "2:5020/3", "Other Board")
        self.d = lu.Board(self.top, "d", "2:5020/4", "Stranger Board")
        lu.link(self.a, self.b, KEY, "session-pw-ab")
        # C: a password-protected link to B, and nothing more.
        self.b.nodes.append((self.c, "session-pw-bc"))
        self.c.nodes.append((self.b, "session-pw-bc"))
        # D knows B; B does not know D.
        self.d.nodes.append((self.b, None))
        for board in (self.a, self.b):
            board.cron = True
            board.write_settings()
        for board in (self.c, self.d):
            board.exec_hook = False
        self.alice = self.a.dd.add_caller(1, "Alice", "Jones")
        self.bob = self.b.dd.add_caller(1, "Bob", "Smith")
        for board in (self.a, self.b, self.c, self.d):
            board.start_binkd()

    def tearDown(self):
        lu.close_all((self.a, self.b, self.c, self.d), self.top)

    def send(self, sender, name, data):
        """A file from sender's outbound to B, as its binkd sends it."""
        path = os.path.join(sender.root, name)
        with open(path, "wb") as f:
            f.write(data)
        lu.queue_file(sender, self.b, path)
        lu.wait_for(lambda: not os.path.exists(path), "%s sent by %s" % (name, sender.name))

    def test_only_the_secure_inbound_and_the_pairs_key_are_believed(self):
        lu.open_game(self, self.a, self.alice, "e2e4")
        lu.wait_for(lambda: len(self.b.games()) == 1, "the open game on board B")
        lu.join_game(self, self.b, self.bob, "e7e5")
        lu.wait_for(lu.moved_to(self.a, 2), "Bob's join on board A")
        # OPEN 1 and JOINED 2 from A applied on B: A's next event is number 3.
        lu.wait_for(lambda: self.b.stream_from(0, self.a)["next_in"] == 3, "A's word on B that the join stands")
        game = self.b.league_games()[0]
        seq = self.b.stream_from(0, self.a)["next_in"]
        before = self.b.games()[0]

        # D: a rightly signed move in A's name, through a session without a password.
        forged = lu.crafted_move(self.a, self.b, game, seq, 2, "d2d4", KEY)
        self.send(self.d, "0000d001.zcl", lu.league_file(self.a.address, self.b.address, [forged]))
        lu.wait_for(lambda: os.path.exists(os.path.join(self.b.insecure, "0000d001.zcl")), "D's file in B's non-secure inbound")
        self.b.tool()
        self.assertTrue(os.path.exists(os.path.join(self.b.insecure, "0000d001.zcl")))
        self.assertEqual(self.b.games()[0], before)
        self.assertNotIn("0000d001", self.b.log())

        # C in its own name: a league file from an address that is no peer.
        line = lu.sign("MOVE o=2:5020/3 d=2:5020/2 h=2:5020/1 n=0 c=%d s=%d t=%d mn=2 m=d2d4 dr=0 sc=0 gp=0"
                       % (game["home_created"], seq, lu.now_utc()), "charlie-has-no-key-at-all")
        self.send(self.c, "0000c001.zcl", lu.league_file(self.c.address, self.b.address, [line]))
        # C in A's name, signed with a key that is not the pair's.
        wrong = lu.crafted_move(self.a, self.b, game, seq, 2, "d2d4", "a-key-that-is-not-theirs")
        self.send(self.c, "0000c002.zcl", lu.league_file(self.a.address, self.b.address, [wrong]))
        lu.wait_for(lambda: "0000c002.zcl to league/bad/" in self.b.log(), "C's forged file moved aside")
        log = self.b.log()
        self.assertIn("0000c001.zcl to league/bad/: from 2:5020/3, which is not a league peer", log)
        self.assertIn("0000c002.zcl to league/bad/: the signature of an event of 2:5020/1 fails", log)
        self.assertEqual(len(self.b.bad_files()), 2)
        self.assertEqual(self.b.games()[0], before)

        # A's own board, rightly signed, sends an illegal move.
        illegal = lu.crafted_move(self.a, self.b, game, seq, 2, "d2d5", KEY)
        self.send(self.a, "0000a001.zcl", lu.league_file(self.a.address, self.b.address, [illegal]))
        lu.wait_for(lambda: "refused: illegal move d2d5" in self.b.log(), "the illegal move refused")
        self.assertEqual(self.b.games()[0], before)
        self.assertEqual(len(self.b.bad_files()), 2)  # a file that can be believed is not set aside
        # The genuine move still applies, and the game goes on from it.
        lu.turn(self, self.a, self.alice, "g1f3")
        lu.wait_for(lu.moved_to(self.b, 3), "Alice's genuine move on B")
        self.assertEqual(self.b.games()[0]["board"], self.a.games()[0]["board"])
        lu.turn(self, self.b, self.bob, "b8c6", black=True)
        lu.wait_for(lu.moved_to(self.a, 4), "Bob's answer on A")
        self.assertEqual(self.b.games()[0]["board"], self.a.games()[0]["board"])
        self.assertNotIn(KEY, self.a.log() + self.b.log())


if __name__ == "__main__":
    unittest.main()
