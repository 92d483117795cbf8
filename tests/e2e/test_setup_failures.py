"""Every way the door's set-up can fail, run as a board runs the door: the
exit code the board sees, the line the sysop is told on standard error and
finds again in ZCHESS.LOG, what the caller is shown, and that nothing hangs.
One table of cases; each case builds the data directory the failure needs."""

import os
import pwd
import re
import select
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nodes_util as nu  # noqa: E402

SETTINGS = 251
DAMAGED = 252
CHANNEL = 253
NAME = 254
BAD_SETTING = 255


def door32(comm, handle, alias="bstone", node="3"):
    lines = [comm, handle, "115200", "Vertrauen BBS", "12", "Bob Stone", alias, "100", "546", "1", node]
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


def dorinfo_named(first, last):
    return nu.drop_file(first, last)


class Run:
    """One door run: what the caller saw on his end, the sysop's lines, the
    exit code and how long it took. With board_channel the door is handed the
    caller on a socket (TK_IO=socket:N); without, the drop file names the
    channel, and caller (when given) is the peer of the socket it names."""

    def __init__(self, data_dir, args, env, pass_fds=(), user=None, board_channel=True, caller=None):
        full = dict(os.environ)
        for key in [k for k in full if k.startswith("TK_")]:
            del full[key]
        full.update({"TK_PACE": "0"})
        fds = tuple(pass_fds)
        theirs = None
        if board_channel:
            caller, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
            full["TK_IO"] = "socket:%d" % theirs.fileno()
            fds += (theirs.fileno(),)
        full.update(env)
        err = tempfile.TemporaryFile()
        started = time.monotonic()
        proc = subprocess.Popen((nu._WRAPPER or []) + [nu.ZCHESS] + list(args), cwd=data_dir, env=full,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                pass_fds=fds, user=user,
                                preexec_fn=None if nu._WRAPPER else nu._die_with_parent)
        if theirs is not None:
            theirs.close()
        seen = b""
        deadline = started + 20
        while caller is not None and time.monotonic() < deadline and proc.poll() is None:
            r, _, _ = select.select([caller], [], [], 0.1)
            if r:
                data = caller.recv(65536)
                if not data:
                    break
                seen += data
        try:
            self.code = proc.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            self.code = None
        if caller is not None:
            caller.setblocking(False)
            try:
                while True:
                    data = caller.recv(65536)
                    if not data:
                        break
                    seen += data
            except OSError:
                pass
            if board_channel:
                caller.close()
        self.took = time.monotonic() - started
        err.seek(0)
        self.stderr = err.read().decode("latin-1")
        err.close()
        self.seen = nu.plain(seen)

    def lines(self):
        return [line for line in self.stderr.splitlines() if line]


class Case:
    def __init__(self, name, code, told, build=None, args=None, env=None, shown=(), log=True, root=False,
                 board_channel=True):
        self.name = name
        self.board_channel = board_channel  # False: the drop file names the channel
        self.code = code
        self.told = told          # regular expressions, one per line on stderr, in order
        self.build = build        # build(test) prepares the data directory; may return fds to pass
        self.args = args          # None: the data directory's Chess.Cfg
        self.env = env or {}
        self.shown = shown        # texts the caller's screen must show
        self.log = log            # the lines are in ZCHESS.LOG too
        self.root = root          # the case needs root (it runs the door as another user)


def no_settings(t):
    os.unlink(t.dd.file("Chess.Cfg"))


def settings_fifo(t):
    os.unlink(t.dd.file("Chess.Cfg"))
    os.mkfifo(t.dd.file("Chess.Cfg"))


def settings_dir(t):
    os.mkdir(t.dd.file("node1.cfg"))


def no_drop_file(t):
    os.unlink(t.dd.file("dorinfo1.def"))


def drop_dir_missing(t):
    t.dd.write("Chess.Cfg", nu.chess_cfg("Test Chess Club", "1", t.dd.file("no such dir")))


def drop_file_fifo(t):
    os.unlink(t.dd.file("dorinfo1.def"))
    os.mkfifo(t.dd.file("dorinfo1.def"))


def drop_file_bytes(data):
    def build(t):
        t.dd.write("dorinfo1.def", data)
    return build


def door32_with(comm, handle_of, alias="bstone"):
    """A DOOR32.SYS whose handle is what handle_of(test) opens; its fds pass to the door."""
    def build(t):
        handle, fds = handle_of(t)
        t.dd.write("door32.sys", door32(comm, handle, alias))
        return fds
    return build


def a_file(t):
    fd = os.open(t.dd.file("Chess.Cfg"), os.O_RDONLY)
    t.closers.append(fd)
    return str(fd), (fd,)


def a_pipe(t):
    r, w = os.pipe()
    t.closers += [r, w]
    return str(r), (r,)


def a_socket(t):
    a, b = socket.socketpair()
    t.sockets += [a, b]
    t.caller = b  # the caller's end of what the drop file hands over
    return str(a.fileno()), (a.fileno(),)


def unopened(t):
    return "57", ()


def out_of_range(t):
    return "99999999999", ()


def refused_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def unwritable_data_dir(t):
    # The board's user (nobody) may read everything but write nothing.
    os.chmod(t.dd.path, 0o755)
    for name in os.listdir(t.dd.path):
        os.chmod(t.dd.file(name), 0o644)


def unwritable_data_files(t):
    # The directory is open to everyone, but the record files are root's.
    os.chmod(t.dd.path, 0o777)
    for name in ("CGAMES.DAT", "CPLAYER.DAT"):
        t.dd.write(name, b"")
        os.chmod(t.dd.file(name), 0o644)


CASES = [
    Case("no settings file", SETTINGS,
         [r"zchess: cannot open the settings file {dir}/Chess\.Cfg: No such file or directory"], no_settings),
    Case("a FIFO as the settings file", SETTINGS,
         [r"zchess: cannot open the settings file {dir}/Chess\.Cfg: a FIFO, not a file"], settings_fifo),
    Case("a directory as the settings file", SETTINGS,
         [r"zchess: cannot open the settings file {dir}/node1\.cfg: a directory, not a file"], settings_dir,
         args=["node1.cfg"]),
    Case("a settings-file argument that names no file", BAD_SETTING,
         [r'zchess: the settings file "node7\.cfg" does not exist'], args=["node7.cfg"]),
    Case("a bad door setting", BAD_SETTING,
         [r'zchess: TK_NODE must be a node number from 1 to 65535, not "70000"'], env={"TK_NODE": "70000"}),
    Case("no drop file", 4,
         [r"zchess: cannot find the drop file {dir}/dorinfo1\.def: No such file or directory"], no_drop_file,
         shown=["Dorinfo1.def file not found", "Leaving ZephyrChess"]),
    Case("a drop-file directory that cannot be entered", 6,
         [r"zchess: cannot enter the drop-file directory {dir}/no such dir: No such file or directory"],
         drop_dir_missing, shown=["Directory Read/Change Error", "Leaving ZephyrChess"]),
    Case("a FIFO as the drop file", 5,
         [r"zchess: run-time error 5, File access denied \({dir}/dorinfo1\.def: a FIFO, not a regular file\); "
          r"report in {dir}/PROG_ERR\.LOG"], drop_file_fifo),
    Case("a drop file of NUL bytes", DAMAGED,
         [r"zchess: the drop file {dir}/dorinfo1\.def names no caller: it holds NUL bytes, so it is no text "
          r"file"], drop_file_bytes(b"\0" * 600)),
    Case("a drop file of one 3 MB line", DAMAGED,
         [r"zchess: the drop file {dir}/dorinfo1\.def names no caller: its line 1 is longer than a drop-file "
          r"line can be \(255 characters\)"], drop_file_bytes(b"x" * (3 << 20))),
    Case("a drop file of three lines", DAMAGED,
         [r"zchess: the drop file {dir}/dorinfo1\.def names no caller: it ends after line 3, before the "
          r"caller's name on line 7"], drop_file_bytes(b"BOARD\r\nSam\r\nSysop\r\n")),
    Case("a DOOR32.SYS handle that is a file", CHANNEL,
         [r"zchess: the drop file {dir}/door32\.sys names no channel the door can use: line 2, comm handle "
          r"\d+, is a file, not the caller's socket .*"], door32_with("2", a_file),
         env={"TK_DROPFILE": "door32.sys"}, board_channel=False),
    Case("a DOOR32.SYS handle that is a pipe", CHANNEL,
         [r"zchess: .* names no channel the door can use: line 2, comm handle \d+, is a pipe, not the caller's "
          r"socket .*"], door32_with("2", a_pipe), env={"TK_DROPFILE": "door32.sys"}, board_channel=False),
    Case("a DOOR32.SYS handle the door was never given", CHANNEL,
         [r"zchess: .* line 2, comm handle 57, is not open in this process: the board did not hand it over, "
          r"not the caller's socket \(set TK_IO when the board serves the door on standard input and "
          r"output\)"], door32_with("2", unopened), env={"TK_DROPFILE": "door32.sys"}, board_channel=False),
    Case("a DOOR32.SYS handle out of range", CHANNEL,
         [r'zchess: .* line 2, the comm handle, is "99999999999", which is no handle number, .*'],
         door32_with("2", out_of_range), env={"TK_DROPFILE": "door32.sys"}, board_channel=False),
    Case("DOOR32.SYS comm type 1 on a socket", CHANNEL,
         [r"zchess: .* line 2, comm handle \d+, is a socket, not the caller's serial line .*"],
         door32_with("1", a_socket), env={"TK_DROPFILE": "door32.sys"}, board_channel=False),
    Case("DOOR32.SYS comm type 9", CHANNEL,
         [r'zchess: .* names no channel the door can use: line 1, the comm type, is "9", none of 0 '
          r'\(local\), 1 \(serial\) and 2 \(telnet\)'], door32_with("9", a_socket),
         env={"TK_DROPFILE": "door32.sys"}, board_channel=False),
    Case("a channel that cannot be opened", CHANNEL,
         [r"zchess: cannot open the caller's channel TK_IO=tcp:127\.0\.0\.1:\d+: Connection refused"],
         env={"TK_IO": "tcp:127.0.0.1:%d" % refused_port()}),
    Case("an empty name", NAME, [r'zchess: the caller\'s name "" is refused: it is empty'],
         drop_file_bytes(dorinfo_named("", "")),
         shown=["The board gave the door no name for you, so you cannot play here."]),
    Case("a name of control bytes only", NAME, [r'zchess: the caller\'s name "" is refused: it is empty'],
         drop_file_bytes(dorinfo_named("\x1b\x07", "\x08")),
         shown=["The board gave the door no name for you"]),
    Case("a name without a letter or digit", NAME,
         [r'zchess: the caller\'s name "--- \.\.\." is refused: it has no letter or digit'],
         drop_file_bytes(dorinfo_named("---", "...")),
         shown=["Your name has no letter or digit in it"]),
    Case('the name "No One"', NAME,
         [r'zchess: the caller\'s name "No One" is refused: "No One" is what the door shows for no player'],
         drop_file_bytes(dorinfo_named("NO", "ONE")), shown=['"No One" stands for an empty seat']),
    Case('"No One" from DOOR32.SYS', NAME, [r'zchess: the caller\'s name "No One" is refused: .*'],
         door32_with("2", a_socket, alias="no one"), env={"TK_DROPFILE": "door32.sys"}, board_channel=False,
         shown=['"No One" stands for an empty seat']),
    Case("a data directory the board's user cannot write", 5,
         [r"zchess: run-time error 5, File access denied \(C[A-Z]+\.DAT: Permission denied\); report in "
          r"{dir}/PROG_ERR\.LOG",
          r"zchess: the data directory {dir} is not writable by the board's user nobody \(uid \d+\): "
          r"Permission denied; it must own the directory or be allowed to write it",
          r"zchess: cannot append the report to {dir}/PROG_ERR\.LOG: Permission denied"],
         unwritable_data_dir, log=False, root=True),
    Case("data files the board's user cannot write", 5,
         [r"zchess: run-time error 5, File access denied \(C[A-Z]+\.DAT: Permission denied\); report in "
          r"{dir}/PROG_ERR\.LOG",
          r"zchess: the board's user nobody \(uid \d+\) may not read or write a file of the data directory "
          r"{dir}; the files must be his, or allow him to write them"],
         unwritable_data_files, root=True),
]


class SetUpFailures(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)

    def run_case(self, case):
        self.dd = nu.DataDir()
        self.closers = []
        self.sockets = []
        self.caller = None
        try:
            self.dd.write("dorinfo1.def", nu.drop_file("FAY", "FAILURE"))
            fds = (case.build(self) if case.build else None) or ()
            run = Run(self.dd.path, case.args or [], case.env, fds, user="nobody" if case.root else None,
                      board_channel=case.board_channel, caller=self.caller)
            self.check(case, run)
        finally:
            for fd in self.closers:
                os.close(fd)
            for sock in self.sockets:
                sock.close()
            self.dd.remove()

    def check(self, case, run):
        where = "\n--- stderr ---\n%s--- caller ---\n%s" % (run.stderr, run.seen[-1500:])
        self.assertIsNotNone(run.code, "the door hung" + where)
        self.assertLess(run.took, 10, "the door took %.1f s" % run.took)
        self.assertEqual(run.code, case.code, where)
        lines = run.lines()
        self.assertEqual(len(lines), len(case.told), where)
        for line, pattern in zip(lines, case.told):
            self.assertRegex(line, "^" + pattern.replace("{dir}", re.escape(self.dd.path)) + "$")
        if case.log:
            log = self.dd.read("ZCHESS.LOG").decode("latin-1")
            for line in lines:
                self.assertIn(line[len("zchess: "):] + "\r\n", log, "the log lacks the line")
        for text in case.shown:
            self.assertIn(text, run.seen, where)

    def test_each_set_up_failure(self):
        for case in CASES:
            with self.subTest(case.name):
                if case.root and os.geteuid() != 0:
                    self.skipTest("running the door as another user needs root")
                if case.root:
                    pwd.getpwnam("nobody")
                self.run_case(case)


if __name__ == "__main__":
    unittest.main()
