"""Faults a board's sysop meets, each with real zchess processes: a caller who
drops in the middle of a board or stops reading, the board ending the door by
signal, damaged record files, a read-only data directory, a full disk, and
malformed Chess.Cfg and drop files. The door must end the way it is meant to
(its exit code, the error report), never by a signal, and the records already
stored must come through unharmed."""

import contextlib
import os
import random
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nodes_util as nu  # noqa: E402

BOARD_TOP, BOARD_BOTTOM = b"\xda", b"\xc0"   # the ANSI board's frame corners
WANDA, BERT, CARL = 0, 1, 2
# Fills the caller's side of the socket before the board is asked for:
# two rankings screens and the menus after them, left unread.
FILLER = "R R "


def fixture_games():
    """Game 0 waits for an opponent; game 1 is Wanda's move against Bert."""
    g0 = nu.apply_quiet_move(nu.start_board(), "b1c3")
    g1 = nu.apply_quiet_move(g0, "b8c6")
    return [nu.encode_game(g0, 1, "open game", "", created=25000000, white=WANDA),
            nu.encode_game(g1, 2, "your move", "Wanda", created=25000000, white=WANDA, black=BERT)]


def fixture_players():
    return [nu.encode_player("Wanda White", 3, 40), nu.encode_player("Bert Black", 5, 10),
            nu.encode_player("Carl Cross", 0, 0)]


def run_error_report(log, code):
    """True when PROG_ERR.LOG holds a whole seven-line report for code."""
    lines = log.decode("latin-1").split("\r\n")
    for i, line in enumerate(lines):
        if line == "Exitcode = %d" % code and i >= 2 and lines[i - 1] == "Run-time error occurred" \
                and lines[i - 2].startswith("Date : ") and len(lines) > i + 4 \
                and lines[i + 2] == "Address of error:" and lines[i + 3] == "  Segment: 0000" \
                and lines[i + 4] == "  Offset:  0000":
            return True
    return False


class Faults(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.dd = nu.DataDir()
        self.doors = []
        self.envs = {WANDA: self.dd.add_caller(1, "WANDA", "WHITE"),
                     BERT: self.dd.add_caller(2, "BERT", "BLACK"),
                     CARL: self.dd.add_caller(3, "CARL", "CROSS")}
        self.dd.write("CGAMES.DAT", b"".join(fixture_games()))
        self.dd.write("CPLAYER.DAT", b"".join(fixture_players()))

    def tearDown(self):
        for d in self.doors:
            d.cleanup()
        self.dd.remove()

    def door(self, caller=WANDA, path=None, **kw):
        d = nu.Door(path or self.dd.path, env=self.envs[caller], **kw)
        self.doors.append(d)
        return d

    def menu(self, d):
        self.assertEqual(d.expect(" Select : ", 20), " Select : ", d.tail())

    def files(self, dd=None):
        dd = dd or self.dd
        return dd.read("CGAMES.DAT"), dd.read("CPLAYER.DAT")

    def wanda_moves(self, path=None):
        """A normal visit afterwards: Wanda's knight goes back home in game 1."""
        d = self.door(WANDA, path)
        self.menu(d)
        d.send("TA")
        self.assertEqual(d.expect("Move :"), "Move :", d.tail())
        d.send("c3b1\r")
        self.assertEqual(d.expect("Message (Y/N) ?"), "Message (Y/N) ?", d.tail())
        d.send("N")
        self.menu(d)
        d.send("Q")
        self.assertEqual(d.wait(), 0)

    def queued(self, d, settle=0.3, timeout=10):
        """What the door has sent that the caller has not read, once it stops growing."""
        deadline = time.monotonic() + timeout
        last = -1
        while time.monotonic() < deadline:
            time.sleep(settle)
            try:
                data = d.sock.recv(1 << 20, socket.MSG_PEEK | socket.MSG_DONTWAIT)
            except BlockingIOError:
                data = b""
            if len(data) == last:
                return data
            last = len(data)
        return data

    # ---- the caller's line ------------------------------------------------------

    def test_drop_in_the_middle_of_a_board(self):
        cases = [("view", WANDA, "VA"), ("turn", WANDA, "TA"), ("join", CARL, "JA")]
        for name, caller, keys in cases:
            with self.subTest(name):
                self.setUp_files()
                before = self.files()
                # How much unread output makes the board stop part-way depends on
                # the kernel's socket accounting: more filler screens until it does.
                for fillers in range(8):
                    d = self.door(caller, door_sndbuf=1)
                    self.menu(d)
                    d.send("R " * fillers + keys)
                    data = self.queued(d)
                    # The board has begun to leave and its last line has not: the
                    # door is waiting in the middle of the board when the line drops.
                    mid_board = data.rfind(BOARD_TOP) > data.rfind(BOARD_BOTTOM)
                    self.assertIsNone(d.proc.poll())
                    d.hang_up()
                    self.assertEqual(d.wait(10, read=False), 1, "lost carrier ends with code 1")
                    self.assertEqual(self.files(), before)
                    if mid_board:
                        break
                self.assertTrue(mid_board, "the board never stopped part-way")
                print("\n%s: line dropped mid-board with %d bytes unread, after %d filler screens"
                      % (name, len(data), fillers), file=sys.stderr)
                self.wanda_moves()
                self.assertEqual(nu.read_games(self.dd)[1]["move"], 3)

    def setUp_files(self):
        self.dd.write("CGAMES.DAT", b"".join(fixture_games()))
        self.dd.write("CPLAYER.DAT", b"".join(fixture_players()))

    def test_caller_who_stops_reading_ends_with_cts_timeout(self):
        before = self.files()
        d = self.door(WANDA, door_sndbuf=1)
        self.menu(d)
        # Each rankings screen and the menu after it are output nobody reads.
        d.send(FILLER * 20)
        self.queued(d)
        stalled = time.monotonic()
        code = d.wait(120, read=False)
        waited = time.monotonic() - stalled
        self.assertEqual(code, 7, "CTS TimeOut! is exit code 7")
        # The transmit time-out is 60 seconds from the last byte accepted.
        self.assertLess(waited, 80)
        print("\nstalled caller: door ended after %.1f s" % waited, file=sys.stderr)
        self.assertEqual(self.files(), before)
        self.wanda_moves()

    def test_board_ends_the_door_by_signal(self):
        # (signal, where the caller is when it arrives)
        cases = [(signal.SIGTERM, "menu"), (signal.SIGHUP, "menu"),
                 (signal.SIGTERM, "typing a move"), (signal.SIGHUP, "typing a move"),
                 (signal.SIGTERM, "stalled output"), (signal.SIGHUP, "stalled output")]
        for sig, where in cases:
            with self.subTest(signal=sig.name, where=where):
                self.setUp_files()
                before = self.files()
                d = self.door(WANDA, door_sndbuf=1 if where == "stalled output" else None)
                self.menu(d)
                if where == "typing a move":
                    d.send("TA")
                    self.assertEqual(d.expect("Move :"), "Move :")
                    d.send("c3")
                    d.expect("C3", 5)
                elif where == "stalled output":
                    d.send(FILLER * 20)
                    self.queued(d)
                os.kill(d.pid, sig)
                # Ended as a lost carrier: code 1, and no goodbye to a caller who is gone.
                self.assertEqual(d.wait(15, read=where != "stalled output"), 1)
                self.assertNotIn("Leaving ZephyrChess", d.text())
                self.assertEqual(self.files(), before)
        self.wanda_moves()

    # ---- damaged record files ---------------------------------------------------

    def test_damaged_record_files_keep_the_door_serving(self):
        games = fixture_games()
        junk = random.Random(8)
        oversize = bytearray(games[1])
        oversize[67] = 255          # message lengths past their fields
        oversize[148] = 200
        past_end = nu.encode_game(nu.start_board(), 3, "past the end", "", white=WANDA, black=500)
        # Finished at a stamp far in the future: never old enough to be reused.
        negative = nu.encode_game(nu.start_board(), -7, "", "", finished=0x7FFFFFFF, white=32767, black=-5)
        garbage = nu.encode_game(bytes(junk.randrange(256) for _ in range(64)), 2, "garbage pieces", "",
                                 white=WANDA, black=BERT)
        no_kings = nu.encode_game(bytes([0x07, 0x87, 0xff, 0x80] * 16), 4, "", "", white=BERT, black=WANDA)
        torn_game = bytes(junk.randrange(256) for _ in range(100))
        game_bytes = b"".join([games[0], bytes(oversize), past_end, negative, garbage, no_kings]) + torn_game
        players = fixture_players()
        long_name = bytearray(nu.encode_player("", 1, -3))
        long_name[0] = 255
        long_name[1:81] = bytes(junk.randrange(1, 256) for _ in range(80))
        torn_player = b"\x05" * 40
        player_bytes = b"".join(players) + bytes(long_name) + torn_player
        self.dd.write("CGAMES.DAT", game_bytes)
        self.dd.write("CPLAYER.DAT", player_bytes)

        d = self.door(WANDA)
        self.menu(d)
        listed = d.text()
        self.assertIn("Wanda White vs No One", listed)      # player 500 has no record
        own_games = 5                                       # 0, 1, 2, 4 and 5 are Wanda's
        for k in range(own_games):
            d.send("V" + chr(ord("A") + k))
            self.assertEqual(d.expect(["Waiting ...", "Sorry there are no game"]), "Waiting ...", d.tail())
            d.send(" ")
            self.menu(d)
        d.send("L")
        self.assertEqual(d.expect("(A-F) ? "), "(A-F) ? ", d.tail())
        d.send("E")
        self.assertEqual(d.expect("Waiting ..."), "Waiting ...", d.tail())
        d.send(" ")
        self.menu(d)
        d.send("R")
        self.assertEqual(d.expect("Press any key to continue"), "Press any key to continue", d.tail())
        d.send(" ")
        self.menu(d)
        self.assertEqual(self.files(), (game_bytes, player_bytes), "viewing changed the files")
        # The turn screen opens on every damaged game that is Wanda's move; she leaves it.
        d.send("T")
        self.assertEqual(d.expect("(Q or return to quit) ?"), "(Q or return to quit) ?", d.tail())
        offered = d.text()[d.text().rfind("Chose the game to play"):]
        for k in range(offered.count("  <")):
            if k:
                d.send("T")
                d.expect("(Q or return to quit) ?")
            d.send(chr(ord("A") + k))
            got = d.expect(["Move :", "You can not have a move"])
            self.assertIsNotNone(got, d.tail())
            if got == "Move :":
                d.send("\x1b")
                d.expect("Try again")
                d.send("N")
            else:
                # A game that ends as it is opened shows its result until a key.
                after = d.expect(["Waiting ...", " Select : "])
                if after == "Waiting ...":
                    d.send(" ")
                elif after is not None:
                    d.mark -= len(after)
            self.menu(d)
        d.send("Q")
        self.assertEqual(d.wait(), 0)
        # A board on which Wanda is already mated is scored when she opens it (as
        # after a sysop's edit); the games she was not offered stay as they were.
        games_after, players_after = self.files()
        self.assertEqual((len(games_after), len(players_after)), (len(game_bytes), len(player_bytes)))
        for n in (0, 2, 3):
            self.assertEqual(nu.records(games_after, nu.GAME_SIZE)[n], nu.records(game_bytes, nu.GAME_SIZE)[n])
        game_bytes, player_bytes = games_after, players_after

        # A new caller's record and a new game go over the torn tails.
        d = self.door(CARL)
        self.menu(d)
        d.send("SY")
        self.assertEqual(d.expect("Move :"), "Move :", d.tail())
        d.send("g1f3\r")
        d.expect("Message (Y/N) ?")
        d.send("N")
        self.menu(d)
        d.send("Q")
        self.assertEqual(d.wait(), 0)
        games_after, players_after = self.files()
        self.assertEqual(games_after[:6 * nu.GAME_SIZE], game_bytes[:6 * nu.GAME_SIZE])
        self.assertEqual(len(games_after), 7 * nu.GAME_SIZE)
        self.assertEqual(nu.read_games(self.dd)[6]["white"], CARL)
        # Carl Cross already had record 2: the player file is as it was.
        self.assertEqual(players_after, player_bytes)
        self.dd.add_caller(4, "DORA", "DAMAGE")
        self.envs[3] = {"TK_DROPFILE": "dorinfo4.def", "TK_NODE": "4"}
        d = self.door(3)
        self.menu(d)
        d.send("Q")
        self.assertEqual(d.wait(), 0)
        players_after = self.dd.read("CPLAYER.DAT")
        self.assertEqual(len(players_after), 5 * nu.PLAYER_SIZE)
        self.assertEqual(players_after[:4 * nu.PLAYER_SIZE], player_bytes[:4 * nu.PLAYER_SIZE])
        self.assertEqual(nu.read_players(self.dd)[4]["name"], "Dora Damage")

    # ---- the data directory refuses writes ----------------------------------------

    @contextlib.contextmanager
    def read_only(self, paths):
        """Makes paths refuse writes; yields the error number the door should report."""
        done = []
        try:
            if os.geteuid() != 0:
                # A directory's files refuse writes too, as on a read-only mount.
                for p in paths:
                    inside = [os.path.join(p, f) for f in os.listdir(p)] if os.path.isdir(p) else []
                    for q in [p] + [f for f in inside if os.path.isfile(f)]:
                        os.chmod(q, 0o555 if os.path.isdir(q) else 0o444)
                        done.append(("chmod", q))
                yield 5, "chmod"
                return
            try:
                for p in paths:
                    subprocess.run(["mount", "--bind", p, p], check=True, capture_output=True)
                    done.append(("mount", p))
                    subprocess.run(["mount", "-o", "remount,bind,ro", p], check=True, capture_output=True)
            except (OSError, subprocess.CalledProcessError) as e:
                self.skipTest("running as root, and a read-only bind mount failed (%s): "
                              "root ignores permissions, so nothing can refuse the writes" % e)
            yield 150, "read-only bind mount"
        finally:
            for how, p in reversed(done):
                if how == "chmod":
                    os.chmod(p, 0o755 if os.path.isdir(p) else 0o644)
                else:
                    subprocess.run(["umount", p], capture_output=True)

    def test_read_only_data_ends_with_the_run_time_error(self):
        cases = [("record files", ["CGAMES.DAT", "CPLAYER.DAT"], True),
                 ("whole directory", ["."], False)]
        for name, targets, log_writable in cases:
            with self.subTest(name):
                self.setUp_files()
                for f in ("PROG_ERR.LOG",):
                    with contextlib.suppress(FileNotFoundError):
                        os.unlink(self.dd.file(f))
                before = self.files()
                paths = [os.path.normpath(self.dd.file(t)) for t in targets]
                with self.read_only(paths) as (code, how):
                    d = self.door(WANDA)
                    got = d.expect([" Select : "], 20)
                    if got:
                        # Reading works; the first write (Wanda's move) cannot.
                        d.send("TA")
                        d.expect("Move :")
                        d.send("c3b1\r")
                        d.expect("Message (Y/N) ?")
                        d.send("N")
                    self.assertEqual(d.wait(20), code, "%s: %s" % (how, d.tail()))
                log = self.dd.read("PROG_ERR.LOG")
                if log_writable:
                    self.assertTrue(run_error_report(log, code), log)
                    self.assertIn(b"CRITICAL ERROR :Disk is write-protected" if code == 150
                                  else b"DOS ERROR      :File access denied", log)
                self.assertEqual(self.files(), before)
        self.wanda_moves()

    def test_record_file_that_is_a_directory(self):
        # EISDIR is DOS error 5, reported like any other failed open; the other
        # record file is left as it was.
        for name, other in (("CGAMES.DAT", "CPLAYER.DAT"), ("CPLAYER.DAT", "CGAMES.DAT")):
            with self.subTest(name):
                self.setUp_files()
                with contextlib.suppress(FileNotFoundError):
                    os.unlink(self.dd.file("PROG_ERR.LOG"))
                kept = self.dd.read(other)
                os.unlink(self.dd.file(name))
                os.mkdir(self.dd.file(name))
                try:
                    d = self.door(WANDA)
                    self.assertEqual(d.wait(20), 5, d.tail())
                    log = self.dd.read("PROG_ERR.LOG")
                    self.assertTrue(run_error_report(log, 5), log)
                    self.assertIn(b"DOS ERROR      :File access denied", log)
                    self.assertEqual(self.dd.read(other), kept)
                finally:
                    os.rmdir(self.dd.file(name))

    # ---- a full disk ----------------------------------------------------------------

    @contextlib.contextmanager
    def full_disk(self):
        if os.geteuid() != 0:
            self.skipTest("a full disk needs a small tmpfs, mounted only when running as root")
        mnt = tempfile.mkdtemp(prefix="zc-full-")
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0755", "tmpfs", mnt],
                           capture_output=True)
        if r.returncode != 0:
            os.rmdir(mnt)
            self.skipTest("mounting a tmpfs failed: %s" % r.stderr.decode(errors="replace").strip())
        try:
            yield mnt
        finally:
            for d in self.doors:
                d.cleanup()
            subprocess.run(["umount", mnt], capture_output=True)
            os.rmdir(mnt)

    @staticmethod
    def fill(path):
        fd = os.open(os.path.join(path, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            with contextlib.suppress(OSError):
                while os.write(fd, b"\0" * 512) > 0:
                    pass
        finally:
            os.close(fd)

    def test_full_disk(self):
        # Appends that need a new block of the disk fail; a turn rewrites its
        # record, its history and the journal in place and still succeeds. In
        # a data directory that never had a journal or the game's history, the
        # turn needs new blocks: it is refused whole, and nothing changes.
        if os.geteuid() != 0:
            self.skipTest("a full disk needs a small tmpfs, mounted only when running as root")
        earlier = b"Date : 12-29-91 At 09:05:33\r\nRun-time error occurred\r\nExitcode = 200\r\n"
        cases = [("new game", WANDA, 101), ("new caller", 3, 101), ("turn", WANDA, 0),
                 ("turn, no room made yet", WANDA, 101)]
        for name, caller, code in cases:
            with self.subTest(name), self.full_disk() as mnt:
                dd = nu.DataDir(mnt)
                games = fixture_games()
                # Sixteen games end 240 bytes short of a block: the next one crosses it.
                games += [games[1]] * 14
                dd.write("CGAMES.DAT", b"".join(games))
                players = fixture_players() + [nu.encode_player("Extra %d" % i) for i in range(45)]
                dd.write("CPLAYER.DAT", b"".join(players))   # 48 records: 16 bytes short
                dd.write("PROG_ERR.LOG", earlier)            # an older report, in a block of its own
                dd.add_caller(1, "WANDA", "WHITE")
                dd.add_caller(4, "NEW", "CALLER")
                self.envs[3] = {"TK_DROPFILE": "dorinfo4.def", "TK_NODE": "4"}
                if name != "turn, no room made yet":
                    # What every run of the door leaves: the journal, with its room taken.
                    dd.write("CJOURNAL.DAT", b"\0" * 65536)
                if name == "turn":
                    dd.write("CHISTORY.DAT", b"\0" * (4096 * len(games)))
                self.fill(mnt)
                before = self.files(dd)
                d = self.door(caller, dd.path)
                if name == "new caller":
                    pass
                elif name == "new game":
                    self.menu(d)
                    d.send("SY")
                    self.assertEqual(d.expect("Move :"), "Move :", d.tail())
                    d.send("g1f3\r")
                    d.expect("Message (Y/N) ?")
                    d.send("N")
                elif name == "turn":
                    self.menu(d)
                    d.send("TA")
                    d.expect("Move :")
                    d.send("c3b1\r")
                    d.expect("Message (Y/N) ?")
                    d.send("N")
                    self.menu(d)
                    d.send("Q")
                else:
                    self.menu(d)
                    d.send("TA")
                    d.expect("Move :")
                    d.send("c3b1\r")
                self.assertEqual(d.wait(20), code, d.tail())
                log = dd.read("PROG_ERR.LOG")
                g_after, p_after = self.files(dd)
                # Nothing stored before is lost: every whole record is as it was,
                # but for the one game a turn was stored in.
                kept = [r for n, r in enumerate(nu.records(before[0], nu.GAME_SIZE)) if code or n != 1]
                self.assertEqual([r for n, r in enumerate(nu.records(g_after, nu.GAME_SIZE)) if code or n != 1],
                                 kept)
                self.assertEqual(p_after[:len(before[1])], before[1])
                if code:
                    self.assertTrue(log.startswith(earlier), log)
                    self.assertTrue(run_error_report(log, code), log)
                    self.assertIn(b"I/O ERROR      :Disk write error", log)
                    self.assertEqual(len(nu.read_games(dd)), len(games))
                    self.assertEqual(len(nu.read_players(dd)), len(players))
                else:
                    self.assertEqual(log, earlier)
                    self.assertEqual(nu.read_games(dd)[1]["move"], 3)
                    self.assertEqual(len(g_after), len(before[0]))

    # ---- malformed settings and drop files ------------------------------------------

    def ends_cleanly(self, d, label):
        """A malformed file gives a clear error or a normal end, never a signal or a hang."""
        got = d.expect([" Select : ", "Enter your name"], 15)
        if got == " Select : ":
            d.send("Q")
        code = d.wait(20)
        self.assertIsNotNone(code, "%s: door hung" % label)
        self.assertGreaterEqual(code, 0, "%s: ended by signal %d" % (label, -code if code else 0))
        if code not in (0, 1, 2, 3, 4, 5, 6, 7):
            log = self.dd.read("PROG_ERR.LOG")
            # A set-up failure (251-255) has no report, but a line for the sysop.
            self.assertTrue(run_error_report(log, code) or (251 <= code <= 255 and d.stderr()),
                            "%s: exit code %d without a report: %r %r" % (label, code, log, d.stderr()))
        for name, size in (("CGAMES.DAT", nu.GAME_SIZE), ("CPLAYER.DAT", nu.PLAYER_SIZE)):
            self.assertEqual(len(self.dd.read(name)) % size, 0, "%s: %s torn" % (label, name))
        return code

    def malformed_cases(self, good_lines):
        junk = random.Random(5)
        binary = bytes(junk.randrange(256) for _ in range(4096))
        huge = b"7" * 100000
        cases = [("empty", b""), ("binary junk", binary), ("one line", good_lines[0] + b"\r\n"),
                 ("NUL bytes in lines", b"\r\n".join(l.replace(b"e", b"\0") for l in good_lines) + b"\r\n"),
                 ("no line ends", b" ".join(good_lines)),
                 ("CR line ends", b"\r".join(good_lines) + b"\r")]
        for n in range(len(good_lines)):
            lines = list(good_lines)
            lines[n] = huge
            cases.append(("100 KB line %d" % (n + 1), b"\r\n".join(lines) + b"\r\n"))
            cases.append(("missing lines from %d" % (n + 1), b"\r\n".join(good_lines[:n]) + b"\r\n"))
            lines[n] = binary[n * 100:n * 100 + 300]
            cases.append(("junk line %d" % (n + 1), b"\r\n".join(lines) + b"\r\n"))
        return cases

    def test_malformed_chess_cfg(self):
        good = nu.chess_cfg("Test Chess Club", "1", self.dd.path).split(b"\r\n")[:5]
        codes = {}
        for name, data in self.malformed_cases(good):
            with self.subTest(name):
                self.dd.write("Chess.Cfg", data)
                with contextlib.suppress(FileNotFoundError):
                    os.unlink(self.dd.file("PROG_ERR.LOG"))
                codes[name] = self.ends_cleanly(self.door(WANDA), "Chess.Cfg " + name)
        print("\nChess.Cfg exit codes: %s" % codes, file=sys.stderr)

    def test_malformed_drop_file(self):
        good = nu.drop_file("WANDA", "WHITE").split(b"\r\n")[:12]
        codes = {}
        for name, data in self.malformed_cases(good):
            with self.subTest(name):
                self.dd.write("dorinfo1.def", data)
                with contextlib.suppress(FileNotFoundError):
                    os.unlink(self.dd.file("PROG_ERR.LOG"))
                codes[name] = self.ends_cleanly(self.door(WANDA), "drop file " + name)
        print("\ndrop file exit codes: %s" % codes, file=sys.stderr)
        self.assertEqual(len(nu.read_players(self.dd)) * nu.PLAYER_SIZE, len(self.dd.read("CPLAYER.DAT")))


if __name__ == "__main__":
    unittest.main()
