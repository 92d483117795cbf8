"""A sysop's terminal whose type this system has no description of (Synchronet
sets TERM=pc3 for its programs; Debian describes it only in ncurses-term):
the local view falls back to a type it knows, the game runs, and the sysop is
told once the door has given his terminal back. Read back by tmux."""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nodes_util as nu  # noqa: E402


def described(term):
    return subprocess.run(["infocmp", term], capture_output=True).returncode == 0


class TerminalTypes(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        if shutil.which("tmux") is None:
            self.fail("tmux is needed to read the sysop's terminal")
        self.dir = tempfile.TemporaryDirectory(prefix="zc-term-")
        with open(os.path.join(self.dir.name, "Chess.Cfg"), "wb") as f:
            f.write(b"Demo Board\r\n1\r\n\r\nFALSE\r\n50\r\n")
        self.server = "zc-tt-%d-%s" % (os.getpid(), self._testMethodName)

    def tearDown(self):
        subprocess.run(self.tmux("kill-server"), capture_output=True)
        self.dir.cleanup()

    def tmux(self, *args):
        return ["tmux", "-L", self.server, "-f", "/dev/null"] + list(args)

    def screen(self):
        out = subprocess.run(self.tmux("capture-pane", "-p", "-t", "tt"), capture_output=True, text=True)
        return out.stdout.split("\n")

    def wait_for(self, text, seconds):
        end = time.monotonic() + seconds
        while True:
            rows = self.screen()
            if any(text in row for row in rows):
                return rows
            if time.monotonic() > end:
                self.fail("%r never showed; the terminal held:\n%s" % (text, "\n".join(rows)))
            time.sleep(0.05)

    def play_and_quit(self, term):
        door = "TERM=%s TK_PACE=0 %s Alice Jones 30" % (shlex.quote(term), shlex.quote(nu.ZCHESS))
        command = "cd %s && %s; echo door-ended-$?; sleep 60" % (shlex.quote(self.dir.name), door)
        subprocess.run(self.tmux("new-session", "-d", "-x", "200", "-y", "25", "-s", "tt", command), check=True)
        rows = self.wait_for(" Select :", 15)
        self.assertIn("Zephyr Chess : The Unknown Board", rows[0])
        subprocess.run(self.tmux("send-keys", "-t", "tt", "Q"), check=True)
        rows = self.wait_for("door-ended-", 15)
        ended = next(i for i, row in enumerate(rows) if "door-ended-" in row)
        self.assertEqual(rows[ended].strip(), "door-ended-0", "\n".join(rows))
        return rows[:ended]

    def test_an_unknown_type_falls_back_and_says_so(self):
        self.assertFalse(described("pc3"), "this system describes pc3; the test needs a type it lacks")
        rows = self.play_and_quit("pc3")
        told = [row for row in rows if row.startswith("zchess: ")]
        self.assertEqual(told, ["zchess: the terminal type TERM=pc3 has no description here; the local view "
                                "is drawn as ansi"], "\n".join(rows))
        self.assertIn("Normal Termination", [row.strip() for row in rows])
        with open(os.path.join(self.dir.name, "ZCHESS.LOG"), "rb") as f:
            self.assertIn(b"the terminal type TERM=pc3 has no description here", f.read())

    def test_a_family_member_falls_back_to_its_family(self):
        self.assertFalse(described("xterm-zephyr"))
        rows = self.play_and_quit("xterm-zephyr")
        told = [row for row in rows if row.startswith("zchess: ")]
        self.assertEqual(told, ["zchess: the terminal type TERM=xterm-zephyr has no description here; the "
                                "local view is drawn as xterm"], "\n".join(rows))

    def test_a_known_type_says_nothing(self):
        rows = self.play_and_quit("screen")
        self.assertEqual([row for row in rows if row.startswith("zchess: ")], [], "\n".join(rows))
        self.assertFalse(os.path.exists(os.path.join(self.dir.name, "ZCHESS.LOG")))


if __name__ == "__main__":
    unittest.main()
