"""What callers and boards send, and what the sysop is told, with real zchess
processes: a message with control bytes and UTF-8 letters on its way to the
opponent, keys that would raise signals on a board's pty during start-up,
paths of 200 characters, and every start-up failure with its line on
standard error and its exit code."""

import os
import socket
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nodes_util as nu  # noqa: E402
import zcdoor  # noqa: E402

WANDA, BERT = 0, 1


def fixture():
    """Game 0 is Wanda's move against Bert."""
    g0 = nu.apply_quiet_move(nu.apply_quiet_move(nu.start_board(), "b1c3"), "b8c6")
    games = nu.encode_game(g0, 2, "", "", created=25000000, white=WANDA, black=BERT)
    players = nu.encode_player("Wanda White", 1, 0) + nu.encode_player("Bert Black", 1, 0)
    return games, players


class MessageBytes(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.dd = nu.DataDir()
        self.envs = {WANDA: self.dd.add_caller(1, "WANDA", "WHITE"),
                     BERT: self.dd.add_caller(2, "BERT", "BLACK")}
        games, players = fixture()
        self.dd.write("CGAMES.DAT", games)
        self.dd.write("CPLAYER.DAT", players)
        self.doors = []

    def tearDown(self):
        for d in self.doors:
            d.cleanup()
        self.dd.remove()

    def door(self, who, **env):
        d = nu.Door(self.dd.path, env=dict(self.envs[who], **env))
        self.doors.append(d)
        self.assertEqual(d.expect(" Select : "), " Select : ", d.tail() + d.stderr())
        return d

    def test_no_control_byte_reaches_the_opponent(self):
        wanda = self.door(WANDA, TK_CHARSET="UTF8")
        wanda.send("TA")
        self.assertEqual(wanda.expect("Move :"), "Move :", wanda.tail())
        wanda.send("c3b1\r")
        self.assertEqual(wanda.expect("Message (Y/N) ?"), "Message (Y/N) ?", wanda.tail())
        wanda.send("Y")
        wanda.expect(":", 10)
        wanda.send(b"\x1b]0;owned\x07 caf\xc3\xa9 \xc2\xa3\r")
        wanda.expect(":", 10)
        wanda.send(b"\x1b[2J\x0c\x0bbye\x1b[5m\r")
        self.assertIsNotNone(wanda.expect("Thanks for that, now back to the rat race...", 20), wanda.tail())
        wanda.expect(" Select : ")
        wanda.send("Q")
        self.assertEqual(wanda.wait(), 0)

        game = nu.read_games(self.dd)[0]
        self.assertEqual(game["msg1"].encode("latin-1"), b"]0;owned caf\x82 \x9c")
        # A control sequence is read as one key (as a cursor key is) and dropped whole.
        self.assertEqual(game["msg2"].encode("latin-1"), b"bye")

        bert = self.door(BERT)
        bert.send("TA")
        self.assertEqual(bert.expect("Move :"), "Move :", bert.tail())
        seen = bytes(bert.seen)
        self.assertIn(b"]0;owned caf\x82 \x9c", seen)
        self.assertIn(b" \x9c\r\nbye\r\n", seen)  # the second line right below the first
        for raw in (b"\x07", b"\x0b", b"\x0c", b"\x1b]", b"\x1b[5m"):
            self.assertNotIn(raw, seen)
        bert.send("\x1bN")
        bert.expect(" Select : ")
        bert.send("Q")
        self.assertEqual(bert.wait(), 0)


class StartUpKeys(unittest.TestCase):
    """On a board's pty the keys that raise signals on a cooked terminal are
    plain keys from the first instant, through the real start-up pauses."""

    def setUp(self):
        zcdoor.zchess_path()
        self.tmp = zcdoor.make_data_dir()
        self.caller = zcdoor.Caller(self.tmp.name, 1, "synchronet", "Quinn", "Quick")

    def tearDown(self):
        self.tmp.cleanup()

    def test_signal_keys_in_the_first_second(self):
        for key in (b"\x1c", b"\x03", b"\x1a"):
            with self.subTest(key=key):
                started = time.monotonic()
                d = zcdoor.Door(self.tmp.name, self.caller, "stdio", extra_env={"TK_PACE": "100"})
                try:
                    # The pty is raw long before the banner's 1.5-second pause is over.
                    while termios.tcgetattr(d.fd)[3] & termios.ISIG:
                        self.assertLess(time.monotonic() - started, 1.0, "the pty is still cooked")
                        time.sleep(0.005)
                    d.send(key * 3)
                    time.sleep(0.3)
                    self.assertIsNone(d.proc.poll(), "the door ended on %r" % key)
                    d.expect_screen(" Select : ", timeout=30)
                    d.send("Q")
                    self.assertEqual(d.finish(), 0)
                    self.assertEqual(d.tty_after, d.tty_before, "the pty's modes were not restored")
                finally:
                    d.kill()


class Failures(unittest.TestCase):
    """Each end the sysop must act on: one line on standard error, the exit
    code of its kind, and (where the channel works) the reason and goodbye for
    the caller."""

    def setUp(self):
        nu.need_zchess(self)
        self.dd = nu.DataDir()
        self.env = self.dd.add_caller(1, "CAROL", "CALLER")
        self.doors = []

    def tearDown(self):
        for d in self.doors:
            d.cleanup()
        self.dd.remove()

    def run_door(self, args=(), **env):
        d = nu.Door(self.dd.path, args=args, env=dict(self.env, **env))
        self.doors.append(d)
        code = d.wait()
        lines = [l for l in d.stderr().splitlines() if l]
        return code, lines, d.text()

    def cfg(self, drop_dir, sysop="200"):
        self.dd.write("Chess.Cfg", nu.chess_cfg("Test Chess Club", "1", drop_dir, sysop=sysop))

    def test_no_settings_file(self):
        os.unlink(self.dd.file("Chess.Cfg"))
        code, lines, _ = self.run_door()
        self.assertEqual(code, 251)
        self.assertEqual(lines, ["zchess: cannot open the settings file %s: No such file or directory"
                                 % self.dd.file("Chess.Cfg")])

    def test_no_drop_file(self):
        os.unlink(self.dd.file("dorinfo1.def"))
        code, lines, seen = self.run_door()
        self.assertEqual(code, 4)
        self.assertEqual(lines, ["zchess: cannot find the drop file %s: No such file or directory"
                                 % self.dd.file("dorinfo1.def")])
        self.assertIn("Dorinfo1.def file not found", seen)
        self.assertIn("Leaving ZephyrChess", seen)

    def test_drop_file_directory_that_cannot_be_entered(self):
        missing = os.path.join(self.dd.path, "no such dir")
        self.cfg(missing)
        code, lines, seen = self.run_door()
        self.assertEqual(code, 6)
        self.assertEqual(lines, ["zchess: cannot enter the drop-file directory %s: No such file or directory"
                                 % missing])
        self.assertIn("Directory Read/Change Error", seen)
        self.assertIn("Leaving ZephyrChess", seen)
        # The sysop's own paths stay on the local screen.
        self.assertNotIn(missing, seen)

    def test_channel_that_cannot_be_opened(self):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
        s.close()  # nobody listens there now
        code, lines, _ = self.run_door(TK_IO="tcp:127.0.0.1:%d" % port)
        self.assertEqual(code, 253)
        self.assertEqual(lines, ["zchess: cannot open the caller's channel TK_IO=tcp:127.0.0.1:%d: "
                                 "Connection refused" % port])

    def test_run_time_error_points_to_the_report(self):
        self.cfg(self.dd.path, sysop="lots")
        code, lines, _ = self.run_door()
        self.assertEqual(code, 106)
        self.assertEqual(lines, ["zchess: run-time error 106, Bad numeric format (%s: line 5, the sysop "
                                 "level, is not a number); report in %s"
                                 % (self.dd.file("Chess.Cfg"), self.dd.file("PROG_ERR.LOG"))])
        self.assertIn(b"Exitcode = 106", self.dd.read("PROG_ERR.LOG"))

    def test_error_log_that_cannot_be_written(self):
        self.cfg(self.dd.path, sysop="lots")
        os.mkdir(self.dd.file("PROG_ERR.LOG"))
        code, lines, _ = self.run_door()
        self.assertEqual(code, 5)  # the log's own error ends the run, as it always did
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(lines[0].startswith("zchess: run-time error 106, Bad numeric format"), lines)
        self.assertEqual(lines[1], "zchess: cannot append the report to %s: Is a directory"
                         % self.dd.file("PROG_ERR.LOG"))


class LongPaths(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.dd = nu.DataDir()
        self.doors = []

    def tearDown(self):
        for d in self.doors:
            d.cleanup()
        self.dd.remove()

    def deep_dir(self, name):
        """A directory whose path is at least 200 characters long."""
        path = self.dd.path
        while len(path) < 200:
            path = os.path.join(path, name + "-" + "x" * 40)
        os.makedirs(path)
        return path

    def test_drop_file_directory_and_settings_path_of_200_characters(self):
        drops = self.deep_dir("drops")
        settings = os.path.join(self.deep_dir("settings"), "Chess.Cfg")
        self.assertGreaterEqual(len(drops), 200)
        self.assertGreaterEqual(len(settings), 200)
        with open(settings, "wb") as f:
            f.write(nu.chess_cfg("Deep Club", "1", drops))
        with open(os.path.join(drops, "dorinfo1.def"), "wb") as f:
            f.write(nu.drop_file("DEREK", "DEEP"))
        os.unlink(self.dd.file("Chess.Cfg"))
        d = nu.Door(self.dd.path, args=[settings])
        self.doors.append(d)
        self.assertEqual(d.expect("Zephyr Chess : Deep Club"), "Zephyr Chess : Deep Club", d.tail() + d.stderr())
        self.assertEqual(d.expect("Derek Deep"), "Derek Deep", d.tail())
        d.expect(" Select : ")
        d.send("Q")
        self.assertEqual(d.wait(), 0)
        self.assertEqual(d.stderr(), "")


if __name__ == "__main__":
    unittest.main()
