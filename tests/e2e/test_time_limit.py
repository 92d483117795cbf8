"""DaysPerMove over real runs: a board with a week per move, where one game's
player to move has let eight days pass. His node and his opponent's node start
at the same moment; both menus show the game, it is lost on time once, and the
record files read back hold one finished game, one score change, and the end
in its history. The caller's list shows the time left on his other game."""

import datetime
import os
import struct
import sys
import threading
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import history_util as hu  # noqa: E402
import nodes_util as nu  # noqa: E402


def stamp(when):
    """The door's GameTimeStamp of a local time: 31-day months, 372-day years."""
    return ((when.year - 1980) * 535680 + (when.month * 31 + when.day) * 1440
            + when.hour * 60 + when.minute)


def history(game, last_move, clock_start):
    """A history that follows the game record as it stands, no moves behind it."""
    rec = bytearray(hu.HISTORY_SIZE)
    rec[0:4] = b"ZCH1"
    struct.pack_into("<ihhhhh", rec, 4, game["created"], game["white"], game["move"], 0, 0, 1)
    struct.pack_into("<BBBBhi", rec, 18, 0, 0, 0, 1, 0, last_move)
    rec[28] = 1                                       # the position has stood once
    struct.pack_into("<i", rec, 32, clock_start)     # the clock started under a limit
    rec[64:128] = game["board"]
    rec[128:192] = game["board"]
    struct.pack_into("<Q", rec, 192, 0x1234)         # the position's key
    struct.pack_into("<I", rec, 56, zlib.crc32(rec[128:]))
    struct.pack_into("<I", rec, 60, zlib.crc32(rec[64:128], zlib.crc32(rec[0:60])))
    return bytes(rec)


class TimeLimit(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.dd = nu.DataDir()
        self.addCleanup(self.dd.remove)
        self.dd.write("Chess.Cfg", nu.chess_cfg("Test Chess Club", "1", self.dd.path) + b"DaysPerMove=7\r\n")

    def test_two_nodes_end_an_overdue_game_once(self):
        now = datetime.datetime.now()
        board = nu.start_board()
        games = [nu.encode_game(board, 2, created=1000, white=0, black=1),   # Alice to move, 8 days on
                 nu.encode_game(board, 1, created=1001, white=1, black=0)]   # Alice to move, 2 days 1 hour on
        self.dd.write("CGAMES.DAT", b"".join(games))
        self.dd.write("CPLAYER.DAT", nu.encode_player("Alice Able") + nu.encode_player("Bob Baker"))
        decoded = nu.read_games(self.dd)
        long_ago = stamp(now - datetime.timedelta(days=30))
        self.dd.write("CHISTORY.DAT",
                      history(decoded[0], stamp(now - datetime.timedelta(days=8)), long_ago)
                      + history(decoded[1], stamp(now - datetime.timedelta(days=2, hours=1)), long_ago))
        doors, screens = {}, {}
        for n, (first, last) in enumerate((("ALICE", "ABLE"), ("BOB", "BAKER")), 1):
            doors[first] = nu.Door(self.dd.path, env=self.dd.add_caller(n, first, last))
            self.addCleanup(doors[first].cleanup)

        def visit(name):
            d = doors[name]
            if d.expect(" Select : ", 20) is None:
                screens[name] = None
                return
            screens[name] = d.text()
            d.send("Q")
            d.wait()

        threads = [threading.Thread(target=visit, args=(name,)) for name in doors]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
        for name, d in doors.items():
            self.assertIsNotNone(screens[name], "%s saw no menu: %s" % (name, d.tail()))
            self.assertEqual(d.code, 0, d.stderr())
            self.assertFalse(d.stderr(), name)
        self.assertIn("0: Alice Able vs Bob Baker  (Lost on time)", screens["ALICE"])
        self.assertIn("1: Bob Baker vs Alice Able  (Your Move, 4 days left)", screens["ALICE"])
        self.assertIn("0: Alice Able vs Bob Baker  (Won on time)", screens["BOB"])
        games = nu.read_games(self.dd)
        self.assertNotEqual(games[0]["finished"], 0)
        self.assertEqual(games[0]["move"], 2)
        self.assertEqual(games[1]["finished"], 0)
        # Scored once: Bob won (25 above the average of 0 and 0), both played one game.
        self.assertEqual(nu.read_players(self.dd), [{"name": "Alice Able", "played": 1, "score": 0},
                                                    {"name": "Bob Baker", "played": 1, "score": 25}])
        h = hu.read_histories(self.dd)
        self.assertEqual(h[0]["end"], "lost on time")
        self.assertEqual(h[0]["result"], "0-1")
        self.assertEqual(h[1]["end"], "none")


if __name__ == "__main__":
    unittest.main()
