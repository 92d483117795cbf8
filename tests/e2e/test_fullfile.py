"""A full game file seen on the caller's terminal.

CGAMES.DAT holds all 32,767 records a game file can number, with a torn
record behind them, and CPLAYER.DAT 3,000 players. The caller's menu and the
ranking are rendered by pyte and compared with what this test works out from
the two files itself, record by record: the caller's own games with whose
move it is, the games waiting for a player, and the twenty best scores.
"""

import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zcdoor  # noqa: E402

RECORDS, PLAYERS = 32767, 3000


def game_record(white, black, move, finished, message=b""):
    r = bytearray(zcdoor.GAME_SIZE)
    r[64:66] = struct.pack("<h", move)
    r[67] = len(message)
    r[68:68 + len(message)] = message
    r[229:233] = struct.pack("<i", finished)
    r[237:241] = struct.pack("<hh", white, black)
    return bytes(r)


class FullGameFile(unittest.TestCase):
    def setUp(self):
        self.dd = zcdoor.make_data_dir()
        self.caller = zcdoor.Caller(self.dd.name, 1, "synchronet", "Fred", "Full")
        zcdoor.write_players(self.dd.name, [("Player %d" % n, n % 9, (n * 7919) % 5000 - 50)
                                            for n in range(PLAYERS)])
        # A first visit on an empty game file adds the caller's record.
        with open(os.path.join(self.dd.name, "CGAMES.DAT"), "wb"):
            pass
        self.visit("Q")
        self.me = len(zcdoor.read_players(self.dd.name)) - 1
        self.assertEqual(self.me, PLAYERS)
        self.write_games()

    def tearDown(self):
        self.dd.cleanup()

    def write_games(self):
        out = bytearray()
        for n in range(RECORDS):
            white, black = (n * 31) % PLAYERS, (n * 17 + 5) % PLAYERS
            finished = 8000000 if n % 3 == 0 else 0
            move = n % 70
            if n % 10922 == 11:  # the caller's three games, either colour
                white, black = (self.me, black) if n % 2 else (white, self.me)
            if n % 16383 == 4:  # two waiting for a second player
                black, move, finished = -1, 1, 0
            out += game_record(white, black, move, finished, b"note %d" % n)
        out += b"\xff" * (zcdoor.GAME_SIZE - 1)
        with open(os.path.join(self.dd.name, "CGAMES.DAT"), "wb") as f:
            f.write(out)

    def visit(self, keys):
        """One run of the door: the menu, then keys (Q last)."""
        door = zcdoor.Door(self.dd.name, self.caller, "socket")
        door.expect_screen(" Select : ")
        door.send(keys)
        self.assertEqual(door.finish(), 0)

    def test_menu_lists_what_the_files_hold(self):
        door = zcdoor.Door(self.dd.name, self.caller, "socket")
        screen = door.expect_screen(" Select : ")
        door.send("Q")
        self.assertEqual(door.finish(), 0)
        games = zcdoor.read_games(self.dd.name)
        names = [p["name"] for p in zcdoor.read_players(self.dd.name)]
        self.assertEqual(len(games), RECORDS)

        def name(n):
            return names[n] if 0 <= n < len(names) else "No One"

        want = ["Games you are involved in"]
        for n, g in enumerate(games):
            if self.me not in (g["white"], g["black"]):
                continue
            to_move = g["black"] if g["move"] % 2 else g["white"]
            mark = "(Finished)" if g["finished"] else "(Your Move)" if to_move == self.me else "(His Move)"
            want.append("    %2d: %s vs %s  %s" % (n, name(g["white"]), name(g["black"]), mark))
        want += ["", "Games Needing players"]
        for n, g in enumerate(games):
            if -1 in (g["white"], g["black"]) and g["white"] != self.me:
                want.append("    %2d: %s vs %s" % (n, name(g["white"]), name(g["black"])))
        self.assertEqual(len(want), 8, "three games of the caller's, two waiting")
        rows = [r.rstrip() for r in screen.split("\n")]
        start = rows.index("Games you are involved in")
        self.assertEqual(rows[start:start + len(want)], want)

    def test_ranking_shows_the_twenty_best_scores(self):
        door = zcdoor.Door(self.dd.name, self.caller, "socket")
        door.expect_screen(" Select : ")
        door.send("R")
        screen = door.expect_screen("Press any key to continue")
        door.send(" Q")
        self.assertEqual(door.finish(), 0)
        players = zcdoor.read_players(self.dd.name)
        # Highest first; equal scores in file order; -1 and below never shown.
        order = sorted((n for n, p in enumerate(players) if p["score"] >= 0),
                       key=lambda n: (-players[n]["score"], n))[:20]
        rows = [r.rstrip() for r in screen.split("\n")]
        top = rows[rows.index("Top Scorers to date") + 1:rows.index("") if "" in rows else None]
        # Names from the left edge, scores from column 40, each in place order.
        names = [r[:39].rstrip() for r in top if r[:39].strip()]
        scores = [r[39:].strip() for r in top if r[39:].strip()]
        self.assertEqual(names, ["%2d:%s" % (place, players[n]["name"]) for place, n in enumerate(order, 1)])
        self.assertEqual(scores, ["%2d" % players[n]["score"] for n in order])
        me = players[self.me]
        self.assertIn("Your Score is %2d and you have played %2d games." % (me["score"], me["played"]), rows)


if __name__ == "__main__":
    unittest.main()
