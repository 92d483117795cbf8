"""The data files and logs are only what they should be: a symbolic link (to a
file outside the data directory, or dangling), a FIFO or a directory where one
belongs is refused at once, with a line naming it, and nothing is written or
created through it. Each case starts a real door that must touch the file,
and must end within seconds: a FIFO never holds it."""

import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nodes_util as nu  # noqa: E402

W, B, SYSOP = 0, 1, 2
REFUSED = {"link": "a symbolic link, which the door does not follow", "dangling": "a symbolic link, which the door does not follow",
           "fifo": "not a regular file (a FIFO)", "directory": "Is a directory"}


class DataFiles(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.dd = nu.DataDir()
        self.addCleanup(self.dd.remove)
        self.outside = tempfile.mkdtemp(prefix="zc-outside-")
        self.addCleanup(lambda: os.system("rm -rf '%s'" % self.outside))
        self.envs = [self.dd.add_caller(1, "WANDA", "WHITE"), self.dd.add_caller(2, "BERT", "BLACK"),
                     self.dd.add_caller(3, "SAM", "SYSOP", security=250)]
        # A running game on Wanda's move, and the board's own PLAYER.DAT.
        self.dd.write("CGAMES.DAT", nu.encode_game(nu.start_board(), 0, created=1000, white=0, black=1))
        self.dd.write("CPLAYER.DAT", b"".join(nu.encode_player(n) for n in ("Wanda White", "Bert Black", "Sam Sysop")))
        self.dd.write("PLAYER.DAT", nu.encode_player("WANDA WHITE", 3, 40))

    def put(self, name, kind):
        """What stands where the file belongs; the outside file a link names."""
        path, target = self.dd.file(name), os.path.join(self.outside, kind + "-" + name)
        if os.path.lexists(path):
            os.unlink(path)
        if kind == "link":
            with open(target, "wb") as f:
                f.write(b"outside")
            os.symlink(target, path)
        elif kind == "dangling":
            os.symlink(target, path)
        elif kind == "fifo":
            os.mkfifo(path)
        else:
            os.mkdir(path)
        return target

    def run_door(self, who, steps):
        d = nu.Door(self.dd.path, env=self.envs[who])
        self.addCleanup(d.cleanup)
        started = time.monotonic()
        for text, keys in steps:
            if d.expect(text, 10) != text:
                break
            d.send(keys)
        code = d.wait(15)
        self.assertLess(time.monotonic() - started, 15, d.tail())
        return code, d.stderr(), d.text()

    def check_outside(self, kind, target):
        if kind == "link":
            with open(target, "rb") as f:
                self.assertEqual(f.read(), b"outside")
        if kind == "dangling":
            self.assertFalse(os.path.exists(target))

    def test_a_file_the_menu_needs_is_refused(self):
        # The menu reads these (CHISTORY.DAT for the game on Wanda's move;
        # CJOURNAL.DAT when it first looks for a step left half done).
        for name in ("CGAMES.DAT", "CPLAYER.DAT", "CHISTORY.DAT", "CJOURNAL.DAT"):
            for kind in ("link", "dangling", "fifo", "directory"):
                with self.subTest(name=name, kind=kind):
                    target = self.put(name, kind)
                    code, err, _ = self.run_door(W, [(" Select : ", "Q")])
                    self.assertEqual(code, 5, err)
                    real = [n for n in os.listdir(self.dd.path) if n.upper() == name][0]
                    self.assertIn("(%s: %s)" % (real, REFUSED[kind]), err)
                    self.check_outside(kind, target)
                    if kind == "directory":
                        os.rmdir(self.dd.file(name))
                    else:
                        os.unlink(self.dd.file(name))
                    if name in ("CGAMES.DAT", "CPLAYER.DAT"):
                        self.setUp()

    def test_the_boards_player_file_is_refused_at_the_score_change(self):
        for kind in ("link", "fifo"):
            with self.subTest(kind=kind):
                target = self.put("PLAYER.DAT", kind)
                code, err, _ = self.run_door(SYSOP, [(" Select : ", "C"), ("modify ? ", "WANDA WHITE\r")])
                self.assertEqual(code, 5, err)
                self.assertIn("(PLAYER.DAT: %s)" % REFUSED[kind], err)
                self.check_outside(kind, target)

    def test_a_games_pgn_that_is_no_file_keeps_the_games_end(self):
        # The game ends and is scored; its entry is owed to GAMES.PGN, and the
        # caller and the sysop are told.
        for kind in ("link", "dangling", "fifo"):
            with self.subTest(kind=kind):
                self.setUp()
                target = self.put("GAMES.PGN", kind)
                code, err, text = self.run_door(W, [(" Select : ", "G"), ("(Q or return to quit) ?", "A"),
                                                    ("[Y/N] ? ", "Y"), ("Waiting ...", " "), (" Select : ", "Q")])
                self.assertEqual(code, 0, err)
                self.assertIn("The game could not be added to GAMES.PGN (GAMES.PGN: %s); it will be added later."
                              % REFUSED[kind], text)
                self.assertIn("zchess: cannot append to GAMES.PGN: GAMES.PGN: %s" % REFUSED[kind], err)
                self.assertNotEqual(nu.read_games(self.dd)[0]["finished"], 0)
                self.assertEqual([p["played"] for p in nu.read_players(self.dd)], [1, 1, 0])
                self.check_outside(kind, target)
                # Once GAMES.PGN is a file again, the next step writes the entry.
                os.unlink(self.dd.file("GAMES.PGN"))
                self.run_door(B, [(" Select : ", "S"), ("[Y/N] ? ", "N"), (" Select : ", "Q")])
                self.run_door(B, [(" Select : ", "S"), ("[Y/N] ? ", "Y"), ("Move :", "e2e4\r"),
                                  ("Message (Y/N) ?", "N"), (" Select : ", "Q")])
                self.assertEqual(self.dd.read("GAMES.PGN").decode("latin-1").count("[Event "), 1)

    def test_the_door_log_is_never_written_through_a_link(self):
        # GAMES.PGN ends in a torn game: mending it is a line for the log,
        # which here is a link: the line reaches stderr only.
        self.dd.write("GAMES.PGN", b'[Event "Test"]\n[Site "torn')
        target = self.put("ZCHESS.LOG", "link")
        code, err, _ = self.run_door(W, [(" Select : ", "G"), ("(Q or return to quit) ?", "A"), ("[Y/N] ? ", "Y"),
                                         ("Waiting ...", " "), (" Select : ", "Q")])
        self.assertEqual(code, 0, err)
        self.assertIn("zchess: GAMES.PGN ended in a torn game; it is cut off at byte 0", err)
        self.check_outside("link", target)
        self.assertNotIn("torn", self.dd.read("GAMES.PGN").decode("latin-1"))


if __name__ == "__main__":
    unittest.main()
