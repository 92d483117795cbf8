"""Boards of a league on this machine, each with its own data directory, a
secure and a non-secure inbound, a Binkley-style outbound and a real binkd of
its own on a loopback port, linked with session passwords; binkd runs
zchess-league from its exec hook for every league file it receives. Also
readers for the league's files, and what a test needs to make a board's
file go wrong on purpose (its events signed with the pair's key)."""

import contextlib
import hashlib
import hmac
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import zlib

import nodes_util as nu

BINKD = shutil.which("binkd") or "/usr/sbin/binkd"
WAIT = 90.0
LEAGUE_GAME_SIZE = 1024
OUT_EVENT_SIZE = 1024


def group_alive(pgid):
    """Whether a process of group pgid still runs (zombies, waiting for a
    reaper that may never come in a container, do not count)."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 2 and fields[0] not in ("Z", "X") and int(fields[2]) == pgid:
            return True
    return False


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def league_tool():
    return os.path.join(os.path.dirname(nu.ZCHESS), "tools", "zchess-league")


def wait_for(condition, what, timeout=WAIT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def parse_address(text):
    zone, rest = text.split(":")
    net, rest = rest.split("/")
    node, _, point = rest.partition(".")
    return int(zone), int(net), int(node), int(point or 0)


class Board:
    """One board: data directory, folders for binkd, its binkd."""

    def __init__(self, top, name, address, title, tz=None):
        self.name = name
        self.root = os.path.join(top, name)
        self.dd = nu.DataDir(parent=None)
        self.address = address
        self.title = title
        self.tz = tz
        self.inbound = os.path.join(self.root, "inbound")
        self.insecure = os.path.join(self.root, "insecure")
        self.outbound = os.path.join(self.root, "outb")
        self.temp = os.path.join(self.root, "temp")
        for d in (self.inbound, self.insecure, self.outbound, self.temp):
            os.makedirs(d)
        self.port = free_port()
        self.proc = None
        self.peers = []   # (board, key, the name its callers see it by)
        self.nodes = []   # (board, session password or None)
        self.exec_hook = True
        self.rate = None  # bytes per second for files named *.big, to make a long session
        self.days_per_move = 7
        # The sysop's cron line, every few seconds here: the league's step runs
        # even when nobody calls and no file comes.
        self.cron = False
        self._cron = None
        self.cron_failures = []

    # ---- settings ----

    def env(self):
        """What the board's programs run with: its time zone, when it has one."""
        return {"TZ": self.tz} if self.tz else {}

    def write_settings(self):
        text = nu.chess_cfg(self.title, "1", self.dd.path).decode("latin-1")
        text += "DaysPerMove=%d\r\nLeagueAddress=%s\r\nLeagueOutbound=%s\r\nLeagueInbound=%s\r\n" % (
            self.days_per_move, self.address, self.outbound, self.inbound)
        for peer, key, name in self.peers:
            text += "LeaguePeer=%s %s %s\r\n" % (peer.address, key, name)
        self.dd.write("Chess.Cfg", text.encode("latin-1"))

    def key_for(self, other):
        return next(key for peer, key, _ in self.peers if peer is other)

    def binkd_config(self):
        cfg = os.path.join(self.root, "binkd.cfg")
        with open(cfg, "w") as f:
            f.write("domain fidonet %s 2\n" % self.outbound)
            f.write("address %s@fidonet\n" % self.address)
            f.write('sysname "%s"\nsysop "Sysop"\nlocation "Here"\nnodeinfo 115200,TCP,BINKP\n' % self.title)
            f.write("iport %d\n" % self.port)
            f.write("call-delay 1\nrescan-delay 1\ntry 0\n")
            # A binkd killed in a session leaves its busy flags behind.
            f.write("kill-old-bsy 10\n")
            f.write("inbound %s\ninbound-nonsecure %s\ntemp-inbound %s\n" % (self.inbound, self.insecure, self.temp))
            f.write("log %s\nloglevel 4\n" % os.path.join(self.root, "binkd.log"))
            f.write("pid-file %s\n" % os.path.join(self.root, "binkd.pid"))
            if self.rate:
                f.write("limit-rate %d *.big\n" % self.rate)
            if self.exec_hook:
                f.write('exec "%s %s" *.zcl\n' % (league_tool(), self.dd.file("Chess.Cfg")))
            for node, password in self.nodes:
                f.write("node %s@fidonet 127.0.0.1:%d %s\n" % (node.address, node.port, password or "-"))
        return cfg

    # ---- binkd ----

    def sanitizer_log(self):
        return os.path.join(self.root, "sanitizer")

    def start_binkd(self):
        if self.cron and self._cron is None:
            self._cron = threading.Event()
            threading.Thread(target=self._run_cron, args=(self._cron,), daemon=True).start()
        cfg = self.binkd_config()
        env = dict(os.environ)
        env.update(self.env())
        # Under a sanitizer build, what a run binkd started reports is kept here.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            env[name] = env.get(name, "") + ":log_path=" + self.sanitizer_log()
        # A session of its own, so that the whole of binkd (its session
        # children too) can be killed at once.
        self.proc = subprocess.Popen([BINKD, "-q", cfg], cwd=self.root, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                                     start_new_session=True, preexec_fn=nu._die_with_parent)

    def stop_binkd(self):
        """Stops binkd as a sysop does, with SIGTERM, and waits for its session
        children too: a session killed outright would leave its busy flag in
        the outbound, and a board kept at that moment would hold the flag of a
        mailer that no longer runs."""
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                pass
        if self.proc:
            deadline = time.time() + 10
            while time.time() < deadline and group_alive(self.proc.pid):
                time.sleep(0.05)
        self.kill_binkd()

    def kill_binkd(self):
        """SIGKILL to binkd and every session it has going."""
        if self.proc:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
            self.proc = None

    def _run_cron(self, stop):
        while not stop.wait(2.0):
            try:
                self.tool()
            except (subprocess.CalledProcessError, AssertionError) as e:
                self.cron_failures.append(str(e))

    def close(self):
        """Stops binkd and the cron line; the board's files stay until removed.
        A sanitizer's report from any league run of the board, or a cron run
        that failed, fails the test here."""
        if self._cron is not None:
            self._cron.set()
            self._cron = None
        self.stop_binkd()
        reports = [n for n in os.listdir(self.root) if n.startswith("sanitizer")]
        if reports:
            with open(os.path.join(self.root, reports[0]), encoding="latin-1") as f:
                raise AssertionError("board %s: a sanitizer report:\n%s" % (self.name, f.read()[:3000]))
        if self.cron_failures:
            raise AssertionError("board %s: a cron run failed: %s" % (self.name, self.cron_failures[0]))

    def binkd_log(self):
        try:
            with open(os.path.join(self.root, "binkd.log"), encoding="latin-1") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    # ---- the league's tool and files ----

    def tool(self, *args, check=True):
        env = dict(os.environ)
        env.update(self.env())
        run = subprocess.run([league_tool()] + list(args) + [self.dd.file("Chess.Cfg")], env=env, check=check,
                             capture_output=True, text=True, errors="replace")
        for mark in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"):
            if mark in run.stderr:
                raise AssertionError("zchess-league: a sanitizer report:\n" + run.stderr[:3000])
        return run

    def games(self):
        return nu.read_games(self.dd)

    def players(self):
        return {p["name"]: p for p in nu.read_players(self.dd)}

    def players_by_number(self):
        return [p["name"] for p in nu.read_players(self.dd)]

    def log(self):
        try:
            with open(self.dd.file("ZCHESS.LOG"), "rb") as f:
                return f.read().decode("latin-1")
        except FileNotFoundError:
            return ""

    def flow_file(self, peer):
        zone, net, node, point = parse_address(peer.address)
        return os.path.join(self.outbound, "%04x%04x.flo" % (net, node))

    def listed(self, peer):
        """The files the flow file for peer lists, in order."""
        try:
            with open(self.flow_file(peer)) as f:
                return [line.strip()[1:] for line in f if line.startswith("^")]
        except FileNotFoundError:
            return []

    def bad_files(self):
        d = self.dd.file("league/bad")
        return sorted(os.listdir(d)) if os.path.isdir(d) else []

    def league_games(self):
        return [decode_league_game(r) for r in nu.records(self.dd.read("CLEAGUE.DAT"), LEAGUE_GAME_SIZE)]

    def outbox(self):
        return [decode_out_event(r) for r in nu.records(self.dd.read("COUTBOX.DAT"), OUT_EVENT_SIZE)]

    def stream_from(self, game, peer):
        g = self.league_games()[game]
        return next(s for s in g["streams"] if s["peer"] == parse_address(peer.address))


def link(a, b, key, password="session-pw", names=None):
    """Makes a and b league peers with key, and binkd nodes of each other with
    the session password."""
    a.peers.append((b, key, names[1] if names else b.title))
    b.peers.append((a, key, names[0] if names else a.title))
    a.nodes.append((b, password))
    b.nodes.append((a, password))


def home_and_far(test, prefix, key, set_up, names=None, tz=(None, None)):
    """Boards A (2:5020/1 "Home Board", caller Alice Jones) and B (2:5020/2
    "Far Board", caller Bob Smith) for test, linked with key, each set up by
    set_up(board) before its settings are written, binkd running on both;
    test.top holds them, and close_all((test.a, test.b), test.top) ends them."""
    nu.need_zchess(test)
    test.top = tempfile.mkdtemp(prefix=prefix)
    test.a = Board(test.top, "a", "2:5020/1", "Home Board", tz=tz[0])
    test.b = Board(test.top, "b", "2:5020/2", "Far Board", tz=tz[1])
    link(test.a, test.b, key, "session-pw-ab", names=names)
    for board in (test.a, test.b):
        set_up(board)
        board.write_settings()
    test.alice = test.a.dd.add_caller(1, "Alice", "Jones")
    test.bob = test.b.dd.add_caller(1, "Bob", "Smith")
    test.a.start_binkd()
    test.b.start_binkd()


# ---- the league's records ------------------------------------------------------

def _address(rec, at):
    return struct.unpack_from("<HHHH", rec, at)


def decode_league_game(rec):
    if rec[0:4] != b"ZCG1":
        return None
    created, white, home_game, home_created = struct.unpack_from("<ihhq", rec, 4)
    count = rec[47]
    streams = []
    for k in range(count):
        s = 64 + 24 * k
        next_out, next_in = struct.unpack_from("<II", rec, s + 8)
        (refused,) = struct.unpack_from("<I", rec, s + 20)
        streams.append({"peer": _address(rec, s), "next_out": next_out, "next_in": next_in, "ack_due": rec[s + 16],
                        "refused": refused})
    return {"created": created, "white": white, "home_game": home_game, "home_created": home_created,
            "home": _address(rec, 20), "white_board": _address(rec, 28), "black_board": _address(rec, 36),
            "days": struct.unpack_from("<h", rec, 44)[0], "flags": rec[46], "streams": streams}


def decode_out_event(rec):
    game, = struct.unpack_from("<h", rec, 2)
    seq, = struct.unpack_from("<I", rec, 12)
    length, = struct.unpack_from("<H", rec, 36)
    return {"state": rec[0], "kind": rec[1], "game": game, "peer": _address(rec, 4), "seq": seq,
            "body": rec[38:38 + length].decode("latin-1")}


# ---- the files on the wire ---------------------------------------------------

def sign(body, key):
    return body + " mac=" + hmac.new(key.encode(), body.encode("latin-1"), hashlib.sha256).hexdigest()


def league_file(origin, dest, lines):
    return ("ZCLEAGUE 1 o=%s d=%s e=%d\n" % (origin, dest, len(lines)) + "".join(l + "\n" for l in lines)
            + "END\n").encode("latin-1")


def event_lines(data):
    """The event lines of a league file's bytes."""
    lines = data.decode("latin-1").split("\n")
    return [l for l in lines[1:] if l and l != "END"]


def body_of(line):
    return line[:line.rindex(" mac=")]


def field(line, name):
    for token in line.split(" "):
        if token.startswith(name + "="):
            return token[len(name) + 1:]
    return None


def with_field(line, name, value):
    return " ".join(name + "=" + value if t.startswith(name + "=") else t for t in body_of(line).split(" "))


# ---- the doors ------------------------------------------------------------------

def visit(testcase, board, env, steps):
    """One caller's visit to board's door: each step waits for a text and types keys."""
    full = dict(env)
    full.update(board.env())
    d = nu.Door(board.dd.path, env=full)
    try:
        for text, keys in steps:
            testcase.assertEqual(d.expect(text, 30), text, "waiting for %r:\n%s" % (text, d.tail()))
            if keys:
                d.send(keys)
        testcase.assertEqual(d.wait(30), 0, d.tail())
        return d.text()
    finally:
        d.cleanup()


def open_game(testcase, board, env, move, league=True):
    return visit(testcase, board, env, [(" Select : ", "S"), ("[Y/N] ? ", "Y"),
                                        ("Open it to callers of other boards too (Y/N) ? ", "Y" if league else "N"),
                                        ("Move :", move + "\r"), ("Message (Y/N) ?", "N"), (" Select : ", "Q")])


def join_game(testcase, board, env, move, letter="A"):
    """Joins the game of that letter with black's move (as the caller types it)."""
    return visit(testcase, board, env, [(" Select : ", "J"), ("] ? ", letter), ("Move :", nu.mirrored(move) + "\r"),
                                        ("Message (Y/N) ?", "N"), (" Select : ", "Q")])


def turn(testcase, board, env, move, black=False, message=None, end=None):
    typed = nu.mirrored(move) if black else move
    steps = [(" Select : ", "T"), ("quit) ?", "A"), ("Move :", typed + "\r")]
    if message:
        steps += [("Message (Y/N) ?", "Y"), (":", message[0] + "\r"), (":", message[1] + "\r")]
    else:
        steps += [("Message (Y/N) ?", "N")]
    if end:
        steps.append((end, " "))
    steps.append((" Select : ", "Q"))
    return visit(testcase, board, env, steps)


def moved_to(board, n, game=0):
    return lambda: len(board.games()) > game and board.games()[game]["move"] >= n


# ---- histories ------------------------------------------------------------------

def age_history(dd, n, minutes):
    """Moves record n's last-move stamp and clock start minutes into the past,
    as if the game had stood that long (the checksums made again)."""
    raw = bytearray(dd.read("CHISTORY.DAT"))
    at = n * 4096
    rec = raw[at:at + 4096]
    last, = struct.unpack_from("<i", rec, 24)
    start, = struct.unpack_from("<i", rec, 32)
    struct.pack_into("<i", rec, 24, last - minutes)
    if start:
        struct.pack_into("<i", rec, 32, start - minutes)
    struct.pack_into("<I", rec, 56, zlib.crc32(rec[128:]))
    struct.pack_into("<I", rec, 60, zlib.crc32(rec[64:128], zlib.crc32(rec[0:60])))
    raw[at:at + 4096] = rec
    dd.write("CHISTORY.DAT", bytes(raw))


@contextlib.contextmanager
def busy_flag(board, peer):
    """Holds the node's busy flag in board's outbound, as every program of a
    Binkley-style outbound does while it changes a flow file."""
    busy = board.flow_file(peer)[:-4] + ".bsy"
    deadline = time.monotonic() + WAIT
    while True:
        try:
            fd = os.open(busy, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
            break
        except FileExistsError:
            if time.monotonic() > deadline:
                raise AssertionError("the flow file of %s stays busy" % peer.address)
            time.sleep(0.05)
    try:
        os.write(fd, b"%d\n" % os.getpid())
        os.close(fd)
        yield
    finally:
        os.unlink(busy)


def queue_file(board, peer, path):
    """Lists path (sent, then deleted) in board's flow file for peer."""
    with busy_flag(board, peer):
        with open(board.flow_file(peer), "a") as f:
            f.write("^" + path + "\n")


def now_utc():
    return int(time.time())


def crafted_move(origin, dest, game, seq, move_number, move, key):
    """A MOVE event line as origin's board would sign it with key."""
    body = "MOVE o=%s d=%s h=%s n=%d c=%d s=%d t=%d mn=%d m=%s dr=0 sc=0 gp=0" % (
        origin.address, dest.address, "%d:%d/%d" % game["home"][:3], game["home_game"], game["home_created"], seq,
        now_utc(), move_number, move)
    return sign(body, key)


def close_all(boards, top):
    """Every board's binkd and cron stopped and its files removed; then the
    first board's complaint, if any, fails the test."""
    complaints = []
    for board in boards:
        try:
            board.close()
        except AssertionError as e:
            complaints.append(e)
        finally:
            board.dd.remove()
    shutil.rmtree(top, ignore_errors=True)
    if complaints:
        raise complaints[0]
