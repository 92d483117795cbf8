"""The sysop's own terminal in a local start, read back by tmux (a terminal
emulator with an alternate screen, as the sysops' own terminals have): the
door's banner and the debug notice are seen before the menu, the status bar
carries the local player, the cursor keys do not end the door, the ranking's
first score stands on its name's row, and the last
screen ("Normal Termination") is still there once the door has ended, with
what the door told the sysop on stderr below it."""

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


class LocalView(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        if shutil.which("tmux") is None:
            self.fail("tmux is needed to read the sysop's terminal")
        self.dir = tempfile.TemporaryDirectory(prefix="zc-localview-")
        with open(os.path.join(self.dir.name, "Chess.Cfg"), "wb") as f:
            f.write(b"Demo Board\r\n1\r\n\r\nFALSE\r\n50\r\n")
        # A server of its own for each test: "kill-server" returns before the
        # old server has gone, and a new session on its socket would reach the
        # dying server ("server exited unexpectedly").
        self.server = "zc-lv-%d-%s" % (os.getpid(), self._testMethodName)

    def tearDown(self):
        subprocess.run(self.tmux("kill-server"), capture_output=True)
        self.dir.cleanup()

    def tmux(self, *args):
        return ["tmux", "-L", self.server, "-f", "/dev/null"] + list(args)

    def screen(self):
        out = subprocess.run(self.tmux("capture-pane", "-p", "-t", "lv"), capture_output=True, text=True)
        return out.stdout.split("\n")

    def wait_for(self, found, seconds, what):
        """Polls the terminal until found(rows) holds; the rows seen last."""
        end = time.monotonic() + seconds
        while True:
            rows = self.screen()
            if found(rows):
                return rows
            if time.monotonic() > end:
                self.fail("%s never showed; the terminal held:\n%s" % (what, "\n".join(rows)))
            time.sleep(0.02)

    def test_the_sysops_terminal_from_first_line_to_last(self):
        # The written pace, so that the banner stands for its 1.5 seconds.
        door = "TK_PACE=100 TK_DEBUG=ON %s Alice Jones 30" % shlex.quote(nu.ZCHESS)
        command = "cd %s && %s; echo door-ended-$?; sleep 60" % (shlex.quote(self.dir.name), door)
        subprocess.run(self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "lv", command),
                       check=True)
        banner = "Compiled Using Torvak Version 3.1/rX Compiled on Dec 29, 1991"
        notice = "Debugging Log enabled - TK_DEBUG.LOG"
        rows = self.wait_for(lambda r: any(banner in row for row in r), 5, "the banner")
        self.assertTrue(any(notice in row for row in rows), "the debug notice beside the banner")

        rows = self.wait_for(lambda r: any(" Select :" in row for row in r), 10, "the main menu")
        self.assertIn("Zephyr Chess : The Unknown Board", rows[0])
        self.assertTrue(rows[23].startswith(" Alice Jones of Anycity, Country at "), rows[23])
        self.assertTrue(rows[23].rstrip().endswith("[Line 01]"), rows[23])
        self.assertTrue(rows[24].startswith(" Security: 50     Time : 30 Min"), rows[24])

        # Cursor and function keys at the menu are no Escape: the menu stays.
        subprocess.run(self.tmux("send-keys", "-t", "lv", "Up", "Left", "Home", "F5"), check=True)
        time.sleep(0.5)
        rows = self.screen()
        self.assertTrue(any(" Select :" in row for row in rows), "\n".join(rows))
        self.assertFalse(any("door-ended" in row for row in rows))

        # The ranking as the terminal shows it: the first score on its name's row.
        subprocess.run(self.tmux("send-keys", "-t", "lv", "R"), check=True)
        rows = self.wait_for(lambda r: any("Press any key to continue" in row for row in r), 10, "the ranking")
        self.assertEqual(rows[0].strip(), "Top Scorers to date")
        self.assertTrue(rows[1].startswith(" 1:Alice Jones"), rows[1])
        self.assertEqual(rows[1][36:].strip(), "0", "score on the first place's row: %r" % rows[1])
        self.assertEqual(rows[2].strip(), "", "no score on the row below: %r" % rows[2])
        subprocess.run(self.tmux("send-keys", "-t", "lv", "Space"), check=True)
        self.wait_for(lambda r: any(" Select :" in row for row in r), 10, "the menu after the ranking")

        subprocess.run(self.tmux("send-keys", "-t", "lv", "Q"), check=True)
        rows = self.wait_for(lambda r: any("door-ended-" in row for row in r), 15, "the end of the door")
        ended = next(i for i, row in enumerate(rows) if "door-ended-" in row)
        self.assertEqual(rows[ended].strip(), "door-ended-0")
        self.assertIn("Normal Termination", [row.strip() for row in rows[:ended]],
                      "the last screen stays on the terminal:\n" + "\n".join(rows))

    def test_a_failure_told_on_stderr_is_still_seen(self):
        # The view is open from the first line on; what the door tells the
        # sysop on stderr meanwhile is written out after it, not drawn over.
        os.remove(os.path.join(self.dir.name, "Chess.Cfg"))
        door = "TK_PACE=0 %s Alice Jones 30" % shlex.quote(nu.ZCHESS)
        command = "cd %s && %s; echo door-ended-$?; sleep 60" % (shlex.quote(self.dir.name), door)
        subprocess.run(self.tmux("new-session", "-d", "-x", "200", "-y", "25", "-s", "lv", command),
                       check=True)
        rows = self.wait_for(lambda r: any("door-ended-" in row for row in r), 15, "the end of the door")
        told = [row for row in rows if row.startswith("zchess: cannot open the settings file ")]
        self.assertEqual(len(told), 1, "\n".join(rows))
        self.assertTrue(told[0].endswith("Chess.Cfg: No such file or directory"), told[0])


if __name__ == "__main__":
    unittest.main()
