"""Runs the real zchess binary for one caller the way a board starts it.

A data directory holds the games and players; every caller has a node
directory of his own with the drop file his board wrote and a Chess.Cfg
naming that directory. A visit starts zchess over one channel and renders all
the caller receives in a pyte terminal of 80 x 25 (or of the lines a test
asks for), so a test checks what the caller's screen shows, not the bytes alone.

Channels, as the boards hand a caller to a door:
  stdio    a pty as fd 0 and 1 (Synchronet Standard I/O, ENiGMA stdio)
  socket   an inherited TCP socket, TK_IO=socket:N (Synchronet Socket I/O)
  tcp      the door connects back to 127.0.0.1:PORT (ENiGMA socket, WWIV %Z)
  telnet   the caller runs the real telnet client; its raw telnet stream is
           handed to the door as socket:N with TK_TELNET=ON
"""

import ctypes
import fcntl
import os
import pty
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time

try:
    import pyte
except ImportError:  # a Python other than Debian's, with python3-pyte installed
    sys.path.append("/usr/lib/python3/dist-packages")
    import pyte

STEP_TIMEOUT = 10.0
SETTLE = 0.03  # quiet time after a match: the door flushes a screen before waiting for a key
CHANNELS = ("stdio", "socket", "tcp", "telnet")

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def zchess_path():
    path = os.environ.get("ZCHESS")
    if not path:
        raise RuntimeError("ZCHESS must name the zchess binary")
    return path


def _die_with_parent():
    # A test that stops early must not leave a door running behind it.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def _controlling_tty():
    _die_with_parent()
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


# Drop files (DORINFOn.DEF) as each board writes them.
BOARD_STYLES = {
    # Synchronet: LF line ends, names in capitals, a 13th line.
    "synchronet": {"name": "DORINFO{node}.DEF", "eol": "\n", "upper": True, "extra": ["-1"]},
    # ENiGMA: CR LF, names as the user typed them, blank padded numbers.
    "enigma": {"name": "DORINFO{node}.DEF", "eol": "\r\n", "upper": False, "extra": []},
    # WWIV: CR LF, lower-case file name.
    "wwiv": {"name": "dorinfo{node}.def", "eol": "\r\n", "upper": False, "extra": []},
}


def drop_file_text(style, first, last, ansi=True, security=20, minutes=60, port="COM1"):
    s = BOARD_STYLES[style]
    if s["upper"]:
        first, last = first.upper(), last.upper()
    lines = ["ZEPHYR TEST BBS", "Sam", "Sysop", port, "38400 BAUD,N,8,1", " 0", first, last,
             "Testville, XX", "1" if ansi else "0", str(security), str(minutes)] + s["extra"]
    return s["eol"].join(lines) + s["eol"]


class Caller:
    """One caller of a board: his node directory, drop file and Chess.Cfg."""

    def __init__(self, data_dir, node, style, first, last, ansi=True):
        self.node = node
        self.style = style
        self.node_dir = os.path.join(data_dir, "node%d" % node)
        os.makedirs(self.node_dir, exist_ok=True)
        self.drop_name = BOARD_STYLES[style]["name"].format(node=node)
        with open(os.path.join(self.node_dir, self.drop_name), "w", newline="") as f:
            f.write(drop_file_text(style, first, last, ansi))
        self.cfg = os.path.join(self.node_dir, "Chess.Cfg")
        with open(self.cfg, "w", newline="") as f:
            # title, node, drop-file directory, FOSSIL release switch, sysop level
            f.write("Test Chess Club\r\n%d\r\n%s\r\nFALSE\r\n200\r\n" % (node, self.node_dir))


def make_data_dir():
    return tempfile.TemporaryDirectory(prefix="zc-e2e-")


class DoorError(AssertionError):
    pass


class _Screen(pyte.Screen):
    """A terminal that remembers each screen the door cleared: a notice
    followed at once by the next screen is still checked as it was shown."""

    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self.cleared = []

    def erase_in_display(self, how=0, *args, **kwargs):
        if how == 2:
            self.cleared.append("\n".join(self.display))
        super().erase_in_display(how, *args, **kwargs)

    def form_feed(self):
        # The plain caller's clear screen: BBS terminals (SyncTERM, NetRunner,
        # ANSI.SYS) clear on FF, where a VT100 would only move down a line.
        self.erase_in_display(2)
        self.cursor_position()


def _stream(kind, screen):
    stream = kind()
    stream.basic = dict(kind.basic, **{"\x0c": "form_feed"})
    stream.attach(screen)
    return stream


class Door:
    """One run of zchess for one caller over one channel."""

    def __init__(self, data_dir, caller, channel, charset=None, extra_env=None, lines=25):
        if channel not in CHANNELS:
            raise ValueError(channel)
        self.channel = channel
        self.charset = charset
        self.lines = lines
        self.screen = _Screen(80, lines)
        if charset and charset.upper() in ("UTF8", "UTF-8"):
            self.stream = _stream(pyte.ByteStream, self.screen)
            self._feed = self.stream.feed
        else:
            # Code page 437 is one byte a glyph; Python's codec keeps 00h-7Fh as ASCII.
            self.stream = _stream(pyte.Stream, self.screen)
            self._feed = lambda b: self.stream.feed(b.decode("cp437"))
        self.raw = bytearray()
        self.fresh = 0  # bytes received since the last send
        self._cleared_mark = 0
        self.fd = None  # the caller's end: what he reads and types into
        self.sock = None
        self.proc = None
        self.client = None  # the telnet client, on the telnet channel
        self.tty_before = self.tty_after = None
        self.trace_lines = None  # the telnet client's option trace, once it ended
        self.exit_code = None
        self.closed = False
        self._stderr = tempfile.TemporaryFile()
        self._stderr_text = ""
        self._start(data_dir, caller, extra_env or {})

    # -- start-up --------------------------------------------------------

    def _env(self, caller, extra):
        env = dict(os.environ)
        for k in list(env):
            if k.startswith("TK_"):
                del env[k]
        env.update({"TK_PACE": "0", "TK_NODE": str(caller.node), "TK_DROPFILE": caller.drop_name})
        if self.charset:
            env["TK_CHARSET"] = self.charset
        env.update(extra)
        return env

    def _spawn(self, data_dir, caller, env, stdin, stdout, pass_fds=(), preexec=_die_with_parent):
        self.proc = subprocess.Popen([zchess_path(), caller.cfg], cwd=data_dir, env=env,
                                     stdin=stdin, stdout=stdout, stderr=self._stderr,
                                     pass_fds=pass_fds, preexec_fn=preexec, close_fds=True)

    def _listener(self):
        ls = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        ls.bind(("127.0.0.1", 0))
        ls.listen(1)
        ls.settimeout(STEP_TIMEOUT)
        return ls

    def _start(self, data_dir, caller, extra):
        env = self._env(caller, extra)
        if self.channel == "stdio":
            master, slave = pty.openpty()
            _set_winsize(master, rows=self.lines)
            self.tty_before = termios.tcgetattr(slave)  # cooked, as a board leaves it
            try:
                self._spawn(data_dir, caller, env, slave, slave, preexec=_controlling_tty)
            finally:
                os.close(slave)
            self.fd = master
        elif self.channel == "socket":
            ls = self._listener()
            try:
                user = socket.create_connection(ls.getsockname(), timeout=STEP_TIMEOUT)
                board, _ = ls.accept()
            finally:
                ls.close()
            try:
                env["TK_IO"] = "socket:%d" % board.fileno()
                self._spawn(data_dir, caller, env, subprocess.DEVNULL, subprocess.DEVNULL,
                            pass_fds=(board.fileno(),))
            finally:
                board.close()  # the door holds the only copy now
            self._take_socket(user)
        elif self.channel == "tcp":
            ls = self._listener()
            try:
                env["TK_IO"] = "tcp:127.0.0.1:%d" % ls.getsockname()[1]
                self._spawn(data_dir, caller, env, subprocess.DEVNULL, subprocess.DEVNULL)
                try:
                    conn, _ = ls.accept()
                except socket.timeout:
                    self.kill()
                    raise DoorError("the door never connected back: " + self.stderr())
            finally:
                ls.close()
            self._take_socket(conn)
        else:
            self._start_telnet(data_dir, caller, env)

    def _take_socket(self, s):
        s.setblocking(False)
        self.sock = s
        self.fd = s.fileno()

    def _start_telnet(self, data_dir, caller, env):
        # The board's telnet port: the caller's telnet client connects to it,
        # and the raw stream goes to the door as its socket.
        ls = self._listener()
        master, slave = pty.openpty()
        _set_winsize(master, rows=self.lines)
        # The client's own .telnetrc turns on its option trace, kept in a file:
        # the test sees the negotiation as the client saw it.
        self._home = tempfile.TemporaryDirectory(prefix="zc-telnet-")
        with open(os.path.join(self._home.name, ".telnetrc"), "w") as f:
            f.write("127.0.0.1 toggle options\n")
        self._trace = os.path.join(self._home.name, "trace")
        try:
            self.client = subprocess.Popen(["telnet", "-8", "-E", "-n", self._trace, "127.0.0.1",
                                            str(ls.getsockname()[1])],
                                           stdin=slave, stdout=slave, stderr=slave,
                                           preexec_fn=_controlling_tty, close_fds=True,
                                           env=dict(os.environ, TERM="ansi", HOME=self._home.name))
            os.close(slave)
            self.fd = master
            try:
                board, _ = ls.accept()
            except socket.timeout:
                self.kill()
                raise DoorError("telnet never connected")
        finally:
            ls.close()
        try:
            # The stream goes to the door untouched: the door itself offers
            # to echo and to suppress go-ahead, and the client's answers reach it.
            env["TK_IO"] = "socket:%d" % board.fileno()
            env["TK_TELNET"] = "ON"
            self._spawn(data_dir, caller, env, subprocess.DEVNULL, subprocess.DEVNULL,
                        pass_fds=(board.fileno(),))
        finally:
            board.close()

    # -- the caller's side ---------------------------------------------------

    def _read(self, timeout):
        """Reads what is there within timeout; False once the caller's end closed."""
        if self.closed:
            return False
        r, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not r:
            return True
        try:
            data = self.sock.recv(65536) if self.sock else os.read(self.fd, 65536)
        except (BlockingIOError, InterruptedError):
            return True
        except OSError:  # EIO from a pty whose other side is gone, a reset socket
            data = b""
        if not data:
            self.closed = True
            return False
        self.raw += data
        self.fresh += len(data)
        self._feed(bytes(data))
        return True

    def text(self):
        return "\n".join(self.screen.display)

    def shows(self, text):
        return _shows(self.screen.display, text)

    def expect_screen(self, text, timeout=STEP_TIMEOUT):
        """Waits until the rendered screen shows text after new output, and the door went quiet."""
        deadline = time.monotonic() + timeout
        while True:
            if self.fresh and self.shows(text):
                # The door sends a screen and then waits for a key: a short
                # silence means the screen is complete.
                quiet_until = time.monotonic() + SETTLE
                while time.monotonic() < quiet_until and not self.closed:
                    before = len(self.raw)
                    self._read(quiet_until - time.monotonic())
                    if len(self.raw) != before:
                        quiet_until = time.monotonic() + SETTLE
                if self.shows(text):
                    return self.text()
            left = deadline - time.monotonic()
            if left <= 0 or (self.closed and not self.shows(text)):
                raise DoorError("%s: screen never showed %r\n--- screen ---\n%s\n--- stderr ---\n%s"
                                % (self.channel, text, self.text(), self.stderr()))
            self._read(min(left, 0.5))

    def expect_shown(self, text, timeout=STEP_TIMEOUT):
        """Like expect_screen, but a screen cleared since the last send counts too."""
        deadline = time.monotonic() + timeout
        while True:
            shown = self.screen.cleared[self._cleared_mark:] + [self.text()]
            for screen in shown:
                if _shows(screen.split("\n"), text):
                    return screen
            left = deadline - time.monotonic()
            if left <= 0 or self.closed:
                raise DoorError("%s: no screen showed %r\n--- screens ---\n%s\n--- stderr ---\n%s"
                                % (self.channel, text, "\n----\n".join(shown), self.stderr()))
            self._read(min(left, 0.5))

    def send(self, keys):
        if isinstance(keys, str):
            keys = keys.encode("latin-1")
        self.fresh = 0
        self._cleared_mark = len(self.screen.cleared)
        deadline = time.monotonic() + STEP_TIMEOUT
        view = memoryview(keys)
        while view:
            if time.monotonic() > deadline:
                raise DoorError("%s: the door stopped reading" % self.channel)
            try:
                n = self.sock.send(view) if self.sock else os.write(self.fd, view)
                view = view[n:]
            except (BlockingIOError, InterruptedError):
                select.select([], [self.fd], [], 0.1)

    def finish(self, timeout=STEP_TIMEOUT):
        """Reads to the end, waits for the door; its exit code (-9 when it had to be killed)."""
        deadline = time.monotonic() + timeout
        try:
            while not self.closed and time.monotonic() < deadline:
                self._read(deadline - time.monotonic())
                if self.channel == "stdio" and self.proc.poll() is not None:
                    self._read(0)  # the pty keeps no data for a reader once the door is gone
                    break
            self.exit_code = self.proc.wait(max(deadline - time.monotonic(), 0.1))
            if self.channel == "stdio":
                # The pty's modes, as the door left them for the board.
                self.tty_after = termios.tcgetattr(self.fd)
        except subprocess.TimeoutExpired:
            self.kill()
            self.exit_code = -9
        finally:
            self._close()
        return self.exit_code

    def kill(self):
        for p in (self.proc, self.client):
            if p is not None and p.poll() is None:
                p.kill()
                p.wait()
        self._close()

    def _close(self):
        if self.client is not None:
            try:
                self.client.wait(STEP_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.client.kill()
                self.client.wait()
            if self.trace_lines is None:
                self.trace_lines = self.telnet_trace()
                self._home.cleanup()
        if self.sock is not None:
            self.sock.close()
            self.sock = None
        elif self.fd is not None:
            os.close(self.fd)
        self.fd = None
        self.closed = True
        if not self._stderr.closed:
            self.stderr()
            self._stderr.close()

    def telnet_trace(self):
        """The telnet client's option trace ("RCVD WILL ECHO", "SENT DO ECHO", ...)."""
        if not os.path.exists(self._trace):
            return []
        with open(self._trace) as f:
            return f.read().splitlines()

    def stderr(self):
        """What the door wrote to standard error (kept after the run is closed)."""
        if not self._stderr.closed:
            self._stderr.seek(0)
            self._stderr_text = self._stderr.read().decode("latin-1", "replace")
        return self._stderr_text


def _shows(rows, text):
    """Whether rows of the screen show text: within the rows, across the
    blanks that end a row, or wrapped at the last column."""
    return (text in "\n".join(rows) or text in "\n".join(r.rstrip() for r in rows)
            or text in "".join(rows))


def _set_winsize(fd, rows=25, cols=80):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


# -- the data files ----------------------------------------------------------

GAME_SIZE, PLAYER_SIZE = 241, 85


def _pascal(b):
    return b[1:1 + b[0]].decode("latin-1")


def read_games(data_dir):
    """CGAMES.DAT as dicts: board bytes, move number, messages, stamps, players."""
    with open(os.path.join(data_dir, "CGAMES.DAT"), "rb") as f:
        data = f.read()
    games = []
    for at in range(0, len(data) - GAME_SIZE + 1, GAME_SIZE):
        r = data[at:at + GAME_SIZE]
        move, = struct.unpack_from("<h", r, 64)
        finished, created, white, black = struct.unpack_from("<iihh", r, 229)
        games.append({"board": r[:64], "move": move, "message1": _pascal(r[67:148]),
                      "message2": _pascal(r[148:229]), "finished": finished, "created": created,
                      "white": white, "black": black})
    return games


def read_players(data_dir):
    with open(os.path.join(data_dir, "CPLAYER.DAT"), "rb") as f:
        data = f.read()
    players = []
    for at in range(0, len(data) - PLAYER_SIZE + 1, PLAYER_SIZE):
        r = data[at:at + PLAYER_SIZE]
        played, score = struct.unpack_from("<hh", r, 81)
        players.append({"name": _pascal(r[:81]), "played": played, "score": score})
    return players


def write_players(data_dir, players):
    """Writes CPLAYER.DAT from (name, games played, score) tuples."""
    out = bytearray()
    for name, played, score in players:
        n = name.encode("latin-1")[:80]
        out += bytes([len(n)]) + n.ljust(80, b"\0") + struct.pack("<hh", played, score)
    with open(os.path.join(data_dir, "CPLAYER.DAT"), "wb") as f:
        f.write(out)
