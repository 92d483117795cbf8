"""What the door tells the sysop when standard error is the caller's own
terminal, as under Synchronet's Standard I/O and ENiGMA's stdio, where the
board gives a door one pty for all three: the lines wait until the door's
screen is gone and then stand below it, where the door cannot draw over them;
ZCHESS.LOG has them at once. Rendered by pyte."""

import os
import pty
import select
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nodes_util as nu  # noqa: E402
import zcdoor  # noqa: E402


class SysopLinesOnThePty(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.dd = nu.DataDir()
        self.dd.write("dorinfo1.def", nu.drop_file("PETE", "PTY"))
        self.proc = None

    def tearDown(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.dd.remove()

    def run_door(self, keys_at=()):
        """Runs the door with the pty as its stdin, stdout and stderr; keys_at
        is a list of (text to wait for, keys). The raw bytes and the screen."""
        master, slave = pty.openpty()
        zcdoor._set_winsize(master)
        env = dict(os.environ)
        for key in [k for k in env if k.startswith("TK_")]:
            del env[key]
        env["TK_PACE"] = "0"
        self.proc = subprocess.Popen([nu.ZCHESS], cwd=self.dd.path, env=env, stdin=slave, stdout=slave,
                                     stderr=slave, preexec_fn=zcdoor._controlling_tty, close_fds=True)
        os.close(slave)
        raw = b""
        pending = list(keys_at)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if pending and pending[0][0].encode() in nu._ANSI.sub(b"", raw):
                os.write(master, pending.pop(0)[1].encode())
            r, _, _ = select.select([master], [], [], 0.2)
            if r:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break
                if not data:
                    break
                raw += data
            elif self.proc.poll() is not None:
                break
        os.close(master)
        code = self.proc.wait(timeout=10)
        screen = zcdoor._Screen(80, 25)
        stream = zcdoor._stream(zcdoor.pyte.Stream, screen)
        stream.feed(raw.decode("cp437"))
        return code, raw, screen.display

    def test_a_failure_stands_below_the_last_screen(self):
        os.unlink(self.dd.file("dorinfo1.def"))
        code, raw, display = self.run_door()
        self.assertEqual(code, 4)
        told = "zchess: cannot find the drop file %s: No such file or directory" % self.dd.file("dorinfo1.def")
        at = raw.find(told.encode())
        self.assertGreater(at, 0, raw[-600:])
        # Nothing of the door's own comes after it: no clear, no text.
        self.assertEqual(raw[at + len(told):].strip(b"\r\n"), b"", raw[at:])
        self.assertGreater(at, raw.rfind(b"Leaving ZephyrChess"))
        self.assertTrue(zcdoor._shows(display, told), "\n".join(display))
        self.assertIn(told[len("zchess: "):], self.dd.read("ZCHESS.LOG").decode("latin-1"))

    def test_a_complaint_at_start_up_waits_for_the_end_of_the_game(self):
        self.dd.write("Chess.Cfg", nu.chess_cfg("Test Chess Club", "1", self.dd.path) + b"Colour=red\r\n")
        code, raw, display = self.run_door([(" Select : ", "Q")])
        self.assertEqual(code, 0)
        told = 'zchess: %s/Chess.Cfg line 6: unknown setting "Colour" (value "red"); ignored' % self.dd.path
        told = told.replace(self.dd.path + "/", "")  # the file as the door was given it
        at = raw.find(told.encode())
        self.assertGreater(at, raw.find(b" Select : "), "the line came before the menu")
        self.assertTrue(zcdoor._shows(display, told), "\n".join(display))
        # ZCHESS.LOG had it from the start.
        self.assertIn(told[len("zchess: "):], self.dd.read("ZCHESS.LOG").decode("latin-1"))


if __name__ == "__main__":
    unittest.main()
