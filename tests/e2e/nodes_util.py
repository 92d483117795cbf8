"""Runs zchess as a board's node runs it: an inherited socket (TK_IO=socket:N),
a drop file in a private data directory, and a scripted caller on the other
end of the socket. Also reads the door's record files, for the checks."""

import atexit
import ctypes
import fcntl
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time

ZCHESS = os.environ.get("ZCHESS", "")
GAME_SIZE = 241
PLAYER_SIZE = 85
TURNSTILE = 0x7FFFFFFE  # the door's whole-file locks cover every byte before it

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1
_live = set()
_live_lock = threading.Lock()


def _die_with_parent():
    # A test killed by ctest's time-out must not leave doors behind it.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def _pdeathsig_wrapper():
    """setpriv sets the death signal and execs the door in the same process, so
    no Python code has to run between fork and exec (the tests fork from many
    threads at once)."""
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        return None
    probe = subprocess.run([setpriv, "--pdeathsig", "KILL", "true"], capture_output=True)
    return [setpriv, "--pdeathsig", "KILL"] if probe.returncode == 0 else None


_WRAPPER = _pdeathsig_wrapper()


@atexit.register
def _kill_leftovers():
    with _live_lock:
        for proc in list(_live):
            if proc.poll() is None:
                proc.kill()


def need_zchess(testcase):
    if not ZCHESS or not os.access(ZCHESS, os.X_OK):
        testcase.fail("ZCHESS must name the zchess binary (got %r)" % ZCHESS)


_ANSI = re.compile(rb"\x1b\[[0-9;?]*[@-~]")


def plain(data):
    """The received bytes without ANSI sequences, as text (code page bytes as latin-1)."""
    return _ANSI.sub(b"", data).decode("latin-1")


class Door:
    """One zchess process and the caller's end of its socket."""

    def __init__(self, data_dir, args=(), env=None, door_sndbuf=None, lifetime=120, prefix=()):
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        if door_sndbuf is not None:
            # A small send buffer on the door's end makes a screen larger than
            # it leave in pieces, so a caller can vanish in the middle of one.
            theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, door_sndbuf)
        full_env = dict(os.environ)
        full_env.update({"TK_PACE": "0", "TK_IO": "socket:%d" % theirs.fileno()})
        for key in ("TK_DROPFILE", "TK_NODE", "TK_DEBUG", "TK_TELNET", "TK_CHARSET"):
            full_env.pop(key, None)
        if env:
            full_env.update(env)
        self.stderr_path = os.path.join(tempfile.gettempdir(), "zc-e2e-%d-%d.err" % (os.getpid(), id(self)))
        with open(self.stderr_path, "wb") as err:
            # prefix runs the door under another program (strace for the crash points).
            self.proc = subprocess.Popen((_WRAPPER or []) + list(prefix) + [ZCHESS] + list(args), cwd=data_dir,
                                         env=full_env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                         pass_fds=(theirs.fileno(),),
                                         preexec_fn=None if _WRAPPER else _die_with_parent)
        with _live_lock:
            _live.add(self.proc)
        theirs.close()
        self.sock = ours
        self.sock.setblocking(False)
        self.seen = bytearray()
        self.mark = 0
        self.closed = False
        self.started = time.monotonic()
        self.lifetime = lifetime
        self.code = None

    @property
    def pid(self):
        return self.proc.pid

    def text(self):
        return plain(bytes(self.seen))

    def tail(self, n=1500):
        t = self.text()
        return t[-n:]

    def _read_some(self, timeout):
        """Reads what arrives within timeout; False once the door closed its end."""
        if self.closed:
            return False
        r, _, _ = select.select([self.sock], [], [], max(0.0, timeout))
        if not r:
            return True
        try:
            data = self.sock.recv(65536)
        except BlockingIOError:
            return True
        except (ConnectionResetError, OSError):
            data = b""
        if not data:
            self._close()
            return False
        self.seen += data
        return True

    def expect(self, texts, timeout=20.0):
        """Waits for the first of texts after the mark; returns it (None on time-out or end)."""
        if isinstance(texts, str):
            texts = [texts]
        deadline = time.monotonic() + timeout
        while True:
            current = self.text()
            best = None
            for t in texts:
                at = current.find(t, self.mark)
                if at >= 0 and (best is None or at < best[0]):
                    best = (at, t)
            if best is not None:
                self.mark = best[0] + len(best[1])
                return best[1]
            left = deadline - time.monotonic()
            if left <= 0 or not self._read_some(min(left, 0.5)):
                if left <= 0 or self.closed:
                    current = self.text()
                    for t in texts:
                        at = current.find(t, self.mark)
                        if at >= 0:
                            self.mark = at + len(t)
                            return t
                    return None

    def send(self, keys, timeout=10.0):
        if isinstance(keys, str):
            keys = keys.encode("latin-1")
        deadline = time.monotonic() + timeout
        while keys:
            try:
                n = self.sock.send(keys)
                keys = keys[n:]
            except BlockingIOError:
                if time.monotonic() > deadline:
                    return False
                select.select([], [self.sock], [], 0.1)
            except OSError:
                return False
        return True

    def drain(self, quiet=0.3, timeout=10.0):
        """Reads until nothing arrives for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            before = len(self.seen)
            if not self._read_some(quiet) or len(self.seen) == before:
                return

    def _close(self):
        if not self.closed:
            self.sock.close()
            self.closed = True

    def hang_up(self):
        """The caller drops the line: our end of the socket closes at once."""
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self.closed = True

    def wait(self, timeout=30.0, read=True):
        """Reads until the door closes its end, then its exit code (-signal when
        a signal ended it, None after a kill on time-out)."""
        deadline = time.monotonic() + timeout
        while read and not self.closed and time.monotonic() < deadline:
            self._read_some(deadline - time.monotonic())
        try:
            self.code = self.proc.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            self.code = None
        with _live_lock:
            _live.discard(self.proc)
        self._close()
        # Under a sanitizer build a report may come with any exit code, even 0.
        err = self.stderr()
        for mark in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"):
            if mark in err:
                raise AssertionError("zchess %d: sanitizer report:\n%s" % (self.pid, err[err.find(mark) - 200:][:3000]))
        return self.code

    def stderr(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read().decode("latin-1")
        except OSError:
            return ""

    def cleanup(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        with _live_lock:
            _live.discard(self.proc)
        self._close()
        try:
            os.unlink(self.stderr_path)
        except OSError:
            pass


# ---- data directory ------------------------------------------------------------

def chess_cfg(title, node, drop_dir, fossil="FALSE", sysop="200"):
    return ("%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n" % (title, node, drop_dir, fossil, sysop)).encode("latin-1")


BOARD_NAME = "TEST BOARD"  # line 1 of every drop file written here


def drop_file(first, last, ansi=True, security=20, minutes=60, port="COM1"):
    lines = [BOARD_NAME, "Sam", "Sysop", port, "38400 BAUD,N,8,1", "0", first, last,
             "Testville, XX", "1" if ansi else "0", str(security), str(minutes)]
    return ("\r\n".join(lines) + "\r\n").encode("latin-1")


class DataDir:
    """A private data directory with Chess.Cfg naming itself as the drop-file directory."""

    def __init__(self, parent=None):
        self.path = tempfile.mkdtemp(prefix="zc-e2e-", dir=parent)
        self.write("Chess.Cfg", chess_cfg("Test Chess Club", "1", self.path))

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        with open(self.file(name), "wb") as f:
            f.write(data)

    def read(self, name):
        """The file's bytes, read under a shared lock as the door reads, so
        that a record being written by a door is never seen half done."""
        try:
            with open(self.file(name), "rb") as f:
                fcntl.lockf(f, fcntl.LOCK_SH, TURNSTILE, 0)
                return f.read()
        except FileNotFoundError:
            return b""

    def add_caller(self, n, first, last, ansi=True, security=20):
        name = "dorinfo%d.def" % n
        self.write(name, drop_file(first, last, ansi, security))
        return {"TK_DROPFILE": name, "TK_NODE": str(min(n, 99))}

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


# ---- record files ----------------------------------------------------------------

def _text(field):
    n = min(field[0], len(field) - 1)
    return field[1:1 + n].decode("latin-1")


def decode_game(rec):
    move, reserved = struct.unpack_from("<hB", rec, 64)
    finished, created, white, black = struct.unpack_from("<iihh", rec, 229)
    return {"board": bytes(rec[0:64]), "move": move, "reserved": reserved,
            "msg1": _text(rec[67:148]), "msg2": _text(rec[148:229]),
            "finished": finished, "created": created, "white": white, "black": black}


def encode_game(board, move, msg1="", msg2="", finished=0, created=0, white=-1, black=-1, reserved=0):
    rec = bytearray(GAME_SIZE)
    rec[0:64] = board
    struct.pack_into("<hB", rec, 64, move, reserved)
    for off, text in ((67, msg1), (148, msg2)):
        raw = text.encode("latin-1")[:80]
        rec[off] = len(raw)
        rec[off + 1:off + 1 + len(raw)] = raw
    struct.pack_into("<iihh", rec, 229, finished, created, white, black)
    return bytes(rec)


def decode_player(rec):
    played, score = struct.unpack_from("<hh", rec, 81)
    return {"name": _text(rec[0:81]), "played": played, "score": score}


def encode_player(name, played=0, score=0):
    rec = bytearray(PLAYER_SIZE)
    raw = name.encode("latin-1")[:80]
    rec[0] = len(raw)
    rec[1:1 + len(raw)] = raw
    struct.pack_into("<hh", rec, 81, played, score)
    return bytes(rec)


def records(data, size):
    return [data[i:i + size] for i in range(0, len(data) - size + 1, size)]


def read_games(dd):
    return [decode_game(r) for r in records(dd.read("CGAMES.DAT"), GAME_SIZE)]


def read_players(dd):
    return [decode_player(r) for r in records(dd.read("CPLAYER.DAT"), PLAYER_SIZE)]


# ---- boards ----------------------------------------------------------------------
# The stored board: byte (file-1)*8 + (rank-1); bit 7 black, bits 6-3 the state
# digit, bits 2-0 the piece (1 pawn, 2 rook, 3 bishop, 4 knight, 5 king, 6 queen).

PIECES = {"P": 1, "R": 2, "B": 3, "N": 4, "K": 5, "Q": 6}


def square_index(name):
    return (ord(name[0].lower()) - ord("a")) * 8 + (int(name[1]) - 1)


def start_board():
    board = bytearray(64)
    back = "RNBQKBNR"
    for f in range(8):
        board[f * 8 + 0] = (1 << 3) | PIECES[back[f]]
        board[f * 8 + 1] = (1 << 3) | PIECES["P"]
        board[f * 8 + 6] = 0x80 | (1 << 3) | PIECES["P"]
        board[f * 8 + 7] = 0x80 | (1 << 3) | PIECES[back[f]]
    return bytes(board)


def apply_quiet_move(board, move):
    """A move to an empty square that is neither a capture, castling nor a
    promotion: the last mover's mark is cleared and the moved piece is marked
    8 (a pawn's double step) or 9."""
    b = bytearray(board)
    src, dst = square_index(move[0:2]), square_index(move[2:4])
    assert b[src] != 0 and b[dst] == 0, "not a quiet move: %s" % move
    for i in range(64):
        state = (b[i] >> 3) & 0xF
        if b[i] and state in (8, 9):
            b[i] = (b[i] & 0x87) | (2 << 3)
    double_step = (b[src] & 7) == PIECES["P"] and abs(int(move[3]) - int(move[1])) == 2
    b[dst] = (b[src] & 0x87) | ((8 if double_step else 9) << 3)
    b[src] = 0
    return bytes(b)


def piece_at(board, name):
    return board[square_index(name)]


def mirrored(move):
    """What the black player types: his view is the board turned around."""
    out = []
    for i in range(0, len(move), 2):
        out.append(chr(ord("a") + (ord("h") - ord(move[i].lower()))))
        out.append(chr(ord("1") + (ord("8") - ord(move[i + 1]))))
    return "".join(out)
