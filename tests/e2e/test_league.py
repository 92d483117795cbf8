"""A league game between two boards on this machine, carried by real binkd.

Each board has its own data directory, Chess.Cfg with the league's lines, a
secure and a non-secure inbound, a Binkley-style outbound and a binkd of its
own on a loopback port, the two linked with a session password. binkd runs
zchess-league from its exec hook for every league file it receives. Callers
play through the doors' screens, one zchess process a visit: Alice on board A
opens a league game, Bob on board B joins it, and they play to a mate. Both
boards' CGAMES.DAT must then agree move for move, each board's GAMES.PGN must
hold the game (read by pgn-extract), and each board must have scored the end
once. Then: a file dropped into the non-secure inbound is never read, and a
file in the secure inbound from an address that is no peer goes aside."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import history_util as hu  # noqa: E402
import nodes_util as nu  # noqa: E402

BINKD = shutil.which("binkd") or "/usr/sbin/binkd"
KEY = "correct-horse-battery-staple"
WAIT = 90.0


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def league_tool():
    return os.path.join(os.path.dirname(nu.ZCHESS), "tools", "zchess-league")


class Board:
    def __init__(self, top, name, address, title):
        self.root = os.path.join(top, name)
        self.dd = nu.DataDir(parent=None)
        self.address = address
        self.title = title
        self.inbound = os.path.join(self.root, "inbound")
        self.insecure = os.path.join(self.root, "insecure")
        self.outbound = os.path.join(self.root, "outb")
        self.temp = os.path.join(self.root, "temp")
        for d in (self.inbound, self.insecure, self.outbound, self.temp):
            os.makedirs(d)
        self.port = free_port()
        self.proc = None

    def settings(self, peer, peer_name):
        text = nu.chess_cfg(self.title, "1", self.dd.path).decode("latin-1")
        text += "DaysPerMove=7\r\nLeagueAddress=%s\r\nLeagueOutbound=%s\r\nLeagueInbound=%s\r\n" % (
            self.address, self.outbound, self.inbound)
        text += "LeaguePeer=%s %s %s\r\n" % (peer.address, KEY, peer_name)
        self.dd.write("Chess.Cfg", text.encode("latin-1"))

    def binkd_config(self, peer):
        cfg = os.path.join(self.root, "binkd.cfg")
        with open(cfg, "w") as f:
            f.write('domain fidonet %s 2\n' % self.outbound)
            f.write("address %s@fidonet\n" % self.address)
            f.write('sysname "%s"\nsysop "Sysop"\nlocation "Here"\nnodeinfo 115200,TCP,BINKP\n' % self.title)
            f.write("iport %d\n" % self.port)
            f.write("call-delay 1\nrescan-delay 1\ntry 0\n")
            f.write("inbound %s\ninbound-nonsecure %s\ntemp-inbound %s\n" % (self.inbound, self.insecure, self.temp))
            f.write("log %s\nloglevel 4\n" % os.path.join(self.root, "binkd.log"))
            f.write("pid-file %s\n" % os.path.join(self.root, "binkd.pid"))
            f.write('exec "%s %s" *.zcl\n' % (league_tool(), self.dd.file("Chess.Cfg")))
            f.write("node %s@fidonet 127.0.0.1:%d session-pw-ab\n" % (peer.address, peer.port))
        return cfg

    def start_binkd(self, peer):
        cfg = self.binkd_config(peer)
        self.proc = subprocess.Popen([BINKD, "-q", cfg], cwd=self.root, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=nu._die_with_parent)

    def stop_binkd(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def games(self):
        return nu.read_games(self.dd)

    def log(self):
        try:
            with open(self.dd.file("ZCHESS.LOG"), "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""


def wait_for(condition, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


@unittest.skipUnless(os.path.exists(BINKD), "binkd is not installed")
class League(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.top = tempfile.mkdtemp(prefix="zc-league-")
        self.a = Board(self.top, "a", "2:5020/1", "Home Board")
        self.b = Board(self.top, "b", "2:5020/2", "Far Board")
        self.a.settings(self.b, "Far Board")
        self.b.settings(self.a, "Home Board")
        self.alice = self.a.dd.add_caller(1, "Alice", "Jones")
        self.bob = self.b.dd.add_caller(1, "Bob", "Smith")
        self.a.start_binkd(self.b)
        self.b.start_binkd(self.a)

    def tearDown(self):
        self.a.stop_binkd()
        self.b.stop_binkd()
        for board in (self.a, self.b):
            board.dd.remove()
        shutil.rmtree(self.top, ignore_errors=True)

    def visit(self, board, env, steps):
        d = nu.Door(board.dd.path, env=env)
        try:
            for text, keys in steps:
                self.assertEqual(d.expect(text, 30), text, "waiting for %r:\n%s" % (text, d.tail()))
                if keys:
                    d.send(keys)
            self.assertEqual(d.wait(30), 0, d.tail())
            return d.text()
        finally:
            d.cleanup()

    def moved_to(self, board, n):
        return lambda: any(g["move"] >= n for g in board.games())

    def turn(self, board, env, typed, end=None):
        steps = [(" Select : ", "T"), ("quit) ?", "A"), ("Move :", typed + "\r"), ("Message (Y/N) ?", "N")]
        if end:
            steps.append((end, " "))
        steps.append((" Select : ", "Q"))
        return self.visit(board, env, steps)

    def test_a_league_game_to_mate_through_binkd(self):
        shown = self.visit(self.a, self.alice, [(" Select : ", "S"), ("[Y/N] ? ", "Y"),
                                                ("Open it to callers of other boards too (Y/N) ? ", "Y"),
                                                ("Move :", "e2e4\r"), ("Message (Y/N) ?", "N"), (" Select : ", "Q")])
        self.assertIn("Open it to callers of other boards too (Y/N) ? ", shown)
        wait_for(lambda: len(self.b.games()) == 1, "the open game on board B")
        joined = self.visit(self.b, self.bob, [(" Select : ", "J"), ("] ? ", "A"), ("Move :", nu.mirrored("e7e5") + "\r"),
                                               ("Message (Y/N) ?", "N"), (" Select : ", "Q")])
        self.assertIn("Alice Jones @ Home Board", joined)
        wait_for(self.moved_to(self.a, 2), "Bob's join on board A")
        plays = [(self.a, self.alice, "f1c4"), (self.b, self.bob, "b8c6"), (self.a, self.alice, "d1h5"),
                 (self.b, self.bob, "g8f6")]
        for k, (board, env, move) in enumerate(plays):
            other = self.b if board is self.a else self.a
            typed = move if board is self.a else nu.mirrored(move)
            self.turn(board, env, typed)
            wait_for(self.moved_to(other, k + 3), "move %s on the other board" % move)
        mate = self.turn(self.a, self.alice, "h5f7", end="YOU WON")
        self.assertIn("Bob Smith @ Far Board", mate)
        wait_for(lambda: all(g["finished"] != 0 for g in self.b.games()), "the mate on board B")
        ga, gb = self.a.games()[0], self.b.games()[0]
        self.assertEqual(ga["board"], gb["board"])
        self.assertEqual(ga["move"], 7)
        self.assertEqual(gb["move"], 7)
        # Each board scored its own player's end once.
        pa = {p["name"]: p for p in nu.read_players(self.a.dd)}
        pb = {p["name"]: p for p in nu.read_players(self.b.dd)}
        self.assertEqual(pa["Alice Jones"]["played"], 1)
        self.assertEqual(pa["Alice Jones"]["score"], 25)
        self.assertEqual(pb["Bob Smith"]["played"], 1)
        # Bob's next visit: the mate shows, and his score stays counted once.
        self.visit(self.b, self.bob, [(" Select : ", "Q")])
        self.assertEqual({p["name"]: p for p in nu.read_players(self.b.dd)}["Bob Smith"]["played"], 1)
        # pgn-extract reads both boards' GAMES.PGN to the same final position.
        finals = []
        for board in (self.a, self.b):
            with open(board.dd.file("GAMES.PGN"), encoding="latin-1") as f:
                text = f.read()
            self.assertIn("4. Qxf7#", text)
            finals.append(hu.replay(self, text))
        self.assertEqual(finals[0], finals[1])
        self.assertEqual(len(finals[0]), 1)

        # A file in the non-secure inbound is never read, even a genuine one.
        with open(os.path.join(self.b.insecure, "0000abcd.zcl"), "w") as f:
            f.write("ZCLEAGUE 1 o=2:5020/1 d=2:5020/2 e=0\nEND\n")
        # A file in the secure inbound from an address that is not a peer goes aside.
        with open(os.path.join(self.b.inbound, "0000dcba.zcl"), "w") as f:
            f.write("ZCLEAGUE 1 o=2:5020/9 d=2:5020/2 e=0\nEND\n")
        subprocess.run([league_tool(), self.b.dd.file("Chess.Cfg")], check=True)
        self.assertTrue(os.path.exists(os.path.join(self.b.insecure, "0000abcd.zcl")))
        self.assertFalse(os.path.exists(os.path.join(self.b.inbound, "0000dcba.zcl")))
        self.assertIn("0000dcba.zcl to league/bad/: from 2:5020/9, which is not a league peer", self.b.log())
        self.assertNotIn(KEY, self.a.log() + self.b.log())


if __name__ == "__main__":
    unittest.main()
