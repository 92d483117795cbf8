"""zchess-notice as a board runs it at logon: a table of what may wait for
the caller, each with the exact lines he is sent (or none), the tool ending at
once with status 0, and the data directory, the caller's node folder and
every file in them exactly as they were, bytes, modes and stamps."""

import datetime
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nodes_util as nu  # noqa: E402
import test_time_limit as tl  # noqa: E402
import visits_util as vu  # noqa: E402

try:
    import pyte
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte


def notice_tool():
    return os.path.join(os.path.dirname(nu.ZCHESS), "tools", "zchess-notice")


NOW = datetime.datetime.now()


def ago(days=0, hours=0):
    return tl.stamp(NOW - datetime.timedelta(days=days, hours=hours))


ALICE, BOB, CARL = 0, 1, 2
BOARD = nu.start_board()


def game(move, white, black, finished=0, created=1000):
    return {"board": BOARD, "move": move, "white": white, "black": black, "finished": finished, "created": created}


def on_alices_move(white, created):
    """A running game in which Alice is to move."""
    return game(2 if white == ALICE else 1, white, BOB if white == ALICE else ALICE, created=created)


# Each case: the games (with the last move's stamp when a history is kept),
# the settings' named lines, the other files, and the lines Alice is sent.
CASES = [
    ("nothing waits", [], "", {}, []),
    ("his move in several games", [(on_alices_move(ALICE, 1), None), (on_alices_move(BOB, 2), None),
                                   (on_alices_move(ALICE, 3), None), (game(1, ALICE, BOB, created=4), None)],
     "", {}, ["Zephyr Chess: it is your move in 3 games."]),
    ("his move in several games under a time limit",
     [(on_alices_move(ALICE, 1), ago(days=2)), (on_alices_move(BOB, 2), ago(days=6, hours=-2)),
      (on_alices_move(ALICE, 3), None)],
     "DaysPerMove=7\r\n", {}, ["Zephyr Chess: it is your move in 3 games (one has 1 day left)."]),
    ("his move in one game under a time limit", [(on_alices_move(BOB, 1), ago(days=2, hours=-2))],
     "DaysPerMove=7\r\n", {}, ["Zephyr Chess: it is your move in 1 game (5 days left)."]),
    # Past its limit a game is lost the moment the door sees it: not his move any more.
    ("a game past its limit", [(on_alices_move(ALICE, 1), ago(days=8)), (on_alices_move(BOB, 2), ago(days=2, hours=-2))],
     "DaysPerMove=7\r\n", {}, ["Zephyr Chess: it is your move in 1 game (5 days left)."]),
    ("open games only", [(game(1, ALICE, -1, created=1), None), (game(1, ALICE, -1, created=2), None),
                         (game(1, CARL, -1, created=3), None)],
     "", {}, ["Zephyr Chess: 2 games wait for an opponent."]),
    ("finished games only", [(game(2, ALICE, BOB, finished=5000, created=1), None),
                             (game(1, ALICE, -1, finished=5000, created=2), None)], "", {}, []),
    ("both, as the board's example", [(on_alices_move(ALICE, 1), ago(days=6, hours=-2)),
                                      (on_alices_move(BOB, 2), ago(days=1)), (on_alices_move(ALICE, 3), ago(days=1)),
                                      (game(1, ALICE, -1, created=4), ago(days=1))],
     "DaysPerMove=7\r\n", {},
     ["Zephyr Chess: it is your move in 3 games (one has 1 day left); 1 game waits for",
      "an opponent."]),
    ("damaged files", [(on_alices_move(ALICE, 1), None)], "DaysPerMove=7\r\n",
     {"CHISTORY.DAT": b"\xff" * 5000, "torn": True},
     ["Zephyr Chess: it is your move in 1 game (7 days left)."]),
    ("a missing game file", [], "", {"no games": True}, []),
    ("a caller the door has never seen", [(game(2, CARL, BOB), None)], "", {"name": ("DORA", "DIX")}, []),
]


class Notice(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.tool = notice_tool()
        self.assertTrue(os.access(self.tool, os.X_OK), self.tool)

    def data_dir(self, games, named, extra):
        dd = nu.DataDir()
        self.addCleanup(dd.remove)
        node = os.path.join(dd.path, "node1")
        os.mkdir(node)
        dd.write("Chess.Cfg", nu.chess_cfg("Test Chess Club", "1", node) + named.encode())
        first, last = extra.get("name", ("ALICE", "ABLE"))
        with open(os.path.join(node, "DORINFO1.DEF"), "wb") as f:
            f.write(nu.drop_file(first, last, ansi=extra.get("ansi", False)))
        players = b"".join(nu.encode_player(n) for n in ("Alice Able", "Bob Baker", "Carl Cole"))
        records = [nu.encode_game(g["board"], g["move"], finished=g["finished"], created=g["created"],
                                  white=g["white"], black=g["black"]) for g, _ in games]
        histories = [tl.history(g, last, ago(days=30)) if last else bytes(4096) for g, last in games]
        if extra.get("torn"):
            players += b"\x07" * 40     # a record torn off by a crash
            records.append(b"\x01" * 100)
        if not extra.get("no games"):
            dd.write("CGAMES.DAT", b"".join(records))
        dd.write("CPLAYER.DAT", players)
        if any(last for _, last in games):
            dd.write("CHISTORY.DAT", b"".join(histories))
        for name, data in extra.items():
            if name.endswith(".DAT"):
                dd.write(name, data)
        return dd, node

    def run_notice(self, dd, env=None, args=(), stdin=None, **kw):
        full = dict(os.environ, TK_PACE="0")
        full.update(env or {})
        return subprocess.run([self.tool] + list(args), cwd=dd.path, env=full, capture_output=True, timeout=10,
                              stdin=stdin if stdin is not None else subprocess.DEVNULL, **kw)

    def test_what_waits(self):
        for name, games, named, extra, lines in CASES:
            with self.subTest(name):
                dd, _ = self.data_dir(games, named, extra)
                before = vu.snapshot(dd.path)
                run = self.run_notice(dd)
                self.assertEqual(run.returncode, 0, run.stderr)
                expected = "".join(line + "\r\n" for line in lines).encode()
                self.assertEqual(run.stdout, expected)
                for line in lines:
                    self.assertLessEqual(len(line), 79)
                if not extra.get("no games"):
                    self.assertEqual(run.stderr, b"")
                self.assertEqual(vu.changes(before, vu.snapshot(dd.path)), [], "made or changed")

    def test_planned_replies_and_a_holiday(self):
        games = [(on_alices_move(ALICE, 1), None), (game(4, BOB, ALICE, created=2), None)]
        dd, _ = self.data_dir(games, "VacationDays=20\r\n", {})
        decoded = nu.read_games(dd)
        # Alice planned in game 1 as black; Bob's 2. Nf3 was answered by her 2...Nc6.
        dd.write("CPLANS.DAT", vu.plans_file({(1, "B"): vu.plan_record(decoded[1], ALICE, "B",
                                                                         played=[(2, "g1f3", "b8c6")])}))
        back = NOW + datetime.timedelta(days=3)
        dd.write("CCALLERS.DAT", vu.caller_record("Alice Able", holidays=[(ago(days=1), tl.stamp(back))],
                                                  year=NOW.year, used=4, taken=4))
        before = vu.snapshot(dd.path)
        run = self.run_notice(dd)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.decode().split("\r\n"),
                         ["Zephyr Chess: it is your move in 1 game. A reply you planned was played in 1",
                          "game. You are on holiday until %s." % back.strftime("%m-%d-%y"), ""])
        self.assertEqual(vu.changes(before, vu.snapshot(dd.path)), [])

    def test_the_limit_of_the_shared_settings(self):
        """DaysPerMove from ZCHESS.CFG, which every node's settings file may override."""
        dd, _ = self.data_dir([(on_alices_move(BOB, 1), ago(days=2, hours=-2))], "", {})
        dd.write("ZCHESS.CFG", b"DaysPerMove=7\r\n")
        run = self.run_notice(dd)
        self.assertEqual(run.stdout, b"Zephyr Chess: it is your move in 1 game (5 days left).\r\n")
        dd.write("Chess.Cfg", open(dd.file("Chess.Cfg"), "rb").read() + b"DaysPerMove=3\r\n")
        run = self.run_notice(dd)
        self.assertEqual(run.stdout, b"Zephyr Chess: it is your move in 1 game (1 day left).\r\n")

    def test_colours_in_the_callers_graphics_mode(self):
        dd, _ = self.data_dir([(on_alices_move(ALICE, 1), None), (game(1, ALICE, -1, created=2), None)], "",
                              {"ansi": True})
        run = self.run_notice(dd)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"\x1b[0;1;37;40mZephyr Chess:\x1b[0;1;33;40m it is your move", run.stdout)
        screen = pyte.Screen(80, 24)
        stream = pyte.ByteStream(screen)
        stream.feed(run.stdout)
        self.assertEqual(screen.display[0].rstrip(),
                         "Zephyr Chess: it is your move in 1 game; 1 game waits for an opponent.")
        self.assertEqual(screen.buffer[0][0].fg, "white")
        self.assertTrue(screen.buffer[0][0].bold)
        self.assertEqual(screen.buffer[0][20].fg, "brown")  # yellow is bold brown
        self.assertEqual(screen.cursor.y, 1)
        plain_dd, _ = self.data_dir([(on_alices_move(ALICE, 1), None)], "", {"ansi": False})
        self.assertNotIn(b"\x1b", self.run_notice(plain_dd).stdout)

    def test_a_socket_and_door32(self):
        """A DOOR32.SYS naming the caller's socket, as Synchronet's socket I/O
        hands it over: the lines go to that socket and nowhere else."""
        dd, node = self.data_dir([(on_alices_move(ALICE, 1), None)], "", {})
        board_end, door_end = socket.socketpair()
        self.addCleanup(board_end.close)
        with open(os.path.join(node, "DOOR32.SYS"), "w", newline="\r\n") as f:
            f.write("2\n%d\n38400\nTest BBS\n1\nAlice Able\nAlice Able\n20\n60\n0\n1\n" % door_end.fileno())
        before = vu.snapshot(dd.path)
        run = self.run_notice(dd, env={"TK_DROPFILE": "door32.sys", "TK_TELNET": "OFF"},
                              pass_fds=[door_end.fileno()])
        door_end.close()
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, b"")
        board_end.settimeout(5)
        got = b""
        while True:
            chunk = board_end.recv(4096)
            if not chunk:
                break
            got += chunk
        self.assertEqual(got, b"Zephyr Chess: it is your move in 1 game.\r\n")
        self.assertEqual(vu.changes(before, vu.snapshot(dd.path)), [])

    def test_it_never_waits_for_a_key(self):
        dd, _ = self.data_dir([(on_alices_move(ALICE, 1), None)], "", {})
        r, w = os.pipe()  # the caller never types anything
        self.addCleanup(os.close, w)
        try:
            run = self.run_notice(dd, stdin=r)
        finally:
            os.close(r)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stdout, b"Zephyr Chess: it is your move in 1 game.\r\n")

    def test_what_stops_it_is_told_to_the_boards_log(self):
        dd, node = self.data_dir([(on_alices_move(ALICE, 1), None)], "", {})
        cases = [
            ("no drop file", {"TK_DROPFILE": "DORINFO9.DEF"}, [], 0, b"cannot read the drop file"),
            ("no settings file", {}, ["node7.cfg"], 0, b"cannot read the settings file node7.cfg"),
            ("a bad door setting", {"TK_IO": "carrier-pigeon"}, [], 255, b"TK_IO"),
        ]
        for name, env, args, code, told in cases:
            with self.subTest(name):
                before = vu.snapshot(dd.path)
                run = self.run_notice(dd, env=env, args=args)
                self.assertEqual(run.returncode, code)
                self.assertEqual(run.stdout, b"")
                self.assertIn(told, run.stderr)
                self.assertEqual(vu.changes(before, vu.snapshot(dd.path)), [])
        # The game file in a directory's place is no game file: nothing is said.
        os.remove(dd.file("CGAMES.DAT"))
        os.mkdir(dd.file("CGAMES.DAT"))
        before = vu.snapshot(dd.path)
        run = self.run_notice(dd)
        self.assertEqual((run.returncode, run.stdout), (0, b""))
        self.assertEqual(vu.changes(before, vu.snapshot(dd.path)), [])

    def test_through_the_start_scripts(self):
        """zchess-notice.sh beside the documented zchess.sh, started by an
        env-less board with the door's arguments."""
        import test_start_script as ss
        dd, node = self.data_dir([(on_alices_move(ALICE, 1), None), (game(1, ALICE, -1, created=2), None)], "", {})
        bin_dir = tempfile.mkdtemp(prefix="zc-bin-")
        self.addCleanup(shutil.rmtree, bin_dir, True)
        ss.install(dd.path, bin_dir)
        shutil.copy(os.path.join(os.environ["ZC_SOURCE_DIR"], "docs", "examples", "zchess-notice.sh"), dd.path)
        os.symlink(self.tool, os.path.join(bin_dir, "zchess-notice"))
        shutil.copy(dd.file("Chess.Cfg"), dd.file("node1.cfg"))
        before = vu.snapshot(dd.path)
        run = subprocess.run(["/bin/sh", dd.file("zchess-notice.sh"), "1", "DORINFO1.DEF", "stdio", "OFF"], cwd="/",
                             env={"TK_PACE": "0"}, capture_output=True, timeout=10, stdin=subprocess.DEVNULL)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, b"Zephyr Chess: it is your move in 1 game; 1 game waits for an opponent.\r\n")
        self.assertEqual(vu.changes(before, vu.snapshot(dd.path)), [])

    def test_help_and_version(self):
        for arg in ("--help", "--version"):
            run = subprocess.run([self.tool, arg], capture_output=True, timeout=10)
            self.assertEqual(run.returncode, 0)
            self.assertIn(b"zchess-notice", run.stdout)


if __name__ == "__main__":
    unittest.main()
