"""Crash points: every kind of step a caller or the sysop takes, with the door
killed at each of its file writes in turn (strace's fault injection: SIGKILL at
the Nth pwrite64, the Nth fdatasync, the Nth ftruncate), then the next door to
start and the other player's visit. After each kill the data files hold the
step whole or not at all, and after the visits:

- no file holds a part of a record;
- every game's history follows its record (the same moves, move number, board);
- each ended game is scored once: games played = 2 x ended games, and the
  scores are those of the step done once or not at all;
- every move the door confirmed (the message question after it, or the end
  text) is in the record and the history;
- every ended game is in GAMES.PGN once, and pgn-extract reads the file whole.

The state after a kill is compared with two references made by the same
visits without a kill: the files before the step and after it."""

import concurrent.futures
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import history_util as hu  # noqa: E402
import nodes_util as nu  # noqa: E402
from test_time_limit import history as clocked_history, stamp  # noqa: E402

W, B, SYSOP = 0, 1, 2
STRACE = shutil.which("strace")
KILLED_CALLS = ("pwrite64", "fdatasync", "ftruncate")


def callers(dd):
    return [dd.add_caller(1, "WANDA", "WHITE"), dd.add_caller(2, "BERT", "BLACK"),
            dd.add_caller(3, "SAM", "SYSOP", security=250)]


RECOVERED = "zchess: completed a step that an earlier run left half done"


def visit(dd, who, steps, prefix=(), strict=True):
    """One visit: each step waits for its text and sends its keys. Returns the
    transcript; strict visits must end normally, with nothing on stderr but
    the line of a step completed."""
    env = dict(callers(dd)[who])
    if prefix:
        # LeakSanitizer traces the process itself at its exit, which it cannot under strace.
        env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    d = nu.Door(dd.path, env=env, prefix=prefix)
    try:
        for text, keys in steps:
            if d.expect(text, 20) != text:
                if strict:
                    raise AssertionError("waiting for %r:\n%s" % (text, d.tail()))
                break
            if keys:
                d.send(keys)
        code = d.wait(30)
        err = [line for line in d.stderr().splitlines() if not line.startswith(RECOVERED)]
        if strict and (code != 0 or err):
            raise AssertionError("visit ended with %r: %s\n%s" % (code, d.stderr(), d.tail()))
        return d.text()
    finally:
        d.cleanup()


def start(dd, move):
    visit(dd, W, [(" Select : ", "S"), ("[Y/N] ? ", "Y"), ("Move :", move + "\r"), ("Message (Y/N) ?", "N"),
                  (" Select : ", "Q")])


def join(dd, move):
    visit(dd, B, [(" Select : ", "J"), ("] ? ", "A"), ("Move :", nu.mirrored(move) + "\r"),
                  ("Message (Y/N) ?", "N"), (" Select : ", "Q")])


def turn_keys(who, move, key="T"):
    typed = move if who == W else nu.mirrored(move)
    return [(" Select : ", key), ("(Q or return to quit) ?", "A"), ("Move :", typed + "\r"),
            ("Message (Y/N) ?", "N"), (" Select : ", "Q")]


def turn(dd, who, move, key="T"):
    visit(dd, who, turn_keys(who, move, key))


def everyone(dd):
    """Each caller has his player record before the step (a first visit adds it)."""
    for who in (W, B, SYSOP):
        visit(dd, who, [(" Select : ", "Q")])


def opened(dd):
    start(dd, "e2e4")
    join(dd, "e7e5")


def fools_mate_pending(dd):
    start(dd, "f2f3")
    join(dd, "e7e5")
    turn(dd, W, "g2g4")


def repeated(dd):
    start(dd, "g1f3")
    join(dd, "g8f6")
    for who, move in ((W, "f3g1"), (B, "f6g8"), (W, "g1f3"), (B, "g8f6"), (W, "f3g1"), (B, "f6g8")):
        turn(dd, who, move)


def offered(dd):
    opened(dd)
    turn(dd, W, "g1f3", key="O")


def overdue(dd, open_game):
    """A week per move, and a game whose player to move let eight days pass."""
    dd.write("Chess.Cfg", nu.chess_cfg("Test Chess Club", "1", dd.path) + b"DaysPerMove=7\r\n")
    now = datetime.datetime.now()
    board = nu.start_board()
    game = nu.encode_game(board, 1 if open_game else 2, created=1000, white=0, black=-1 if open_game else 1)
    dd.write("CGAMES.DAT", game)
    dd.write("CPLAYER.DAT", b"".join(nu.encode_player(n) for n in ("Wanda White", "Bert Black", "Sam Sysop")))
    decoded = nu.read_games(dd)[0]
    dd.write("CHISTORY.DAT", clocked_history(decoded, stamp(now - datetime.timedelta(days=8)),
                                             stamp(now - datetime.timedelta(days=30))))


def overdue_game(dd):
    overdue(dd, False)


def overdue_open(dd):
    overdue(dd, True)


def with_scores(dd):
    opened(dd)
    dd.write("PLAYER.DAT", nu.encode_player("WANDA WHITE", 3, 40) + nu.encode_player("BERT BLACK", 2, 20))


# name: (before, who takes the step, the step's keys, the text that confirms it)
STEPS = {
    "turn": (opened, W, turn_keys(W, "g1f3"), "Message (Y/N) ?"),
    "start": (lambda dd: None, W, [(" Select : ", "S"), ("[Y/N] ? ", "Y"), ("Move :", "d2d4\r"),
                                   ("Message (Y/N) ?", "N"), (" Select : ", "Q")], "Message (Y/N) ?"),
    "join": (lambda dd: start(dd, "e2e4"), B, [(" Select : ", "J"), ("] ? ", "A"),
                                               ("Move :", nu.mirrored("c7c5") + "\r"), ("Message (Y/N) ?", "N"),
                                               (" Select : ", "Q")], "Message (Y/N) ?"),
    "mate": (fools_mate_pending, B, [(" Select : ", "T"), ("(Q or return to quit) ?", "A"),
                                     ("Move :", nu.mirrored("d8h4") + "\r"), ("Message (Y/N) ?", "N"),
                                     ("Waiting ...", " "), (" Select : ", "Q")], "Message (Y/N) ?"),
    "resignation": (opened, W, [(" Select : ", "G"), ("(Q or return to quit) ?", "A"), ("[Y/N] ? ", "Y"),
                                ("Waiting ...", " "), (" Select : ", "Q")], "You resigned."),
    "claim": (repeated, W, [(" Select : ", "T"), ("(Q or return to quit) ?", "A"),
                            ("Claim a draw (Y/N) ? ", "Y"), ("Waiting ...", " "), (" Select : ", "Q")],
              "The draw by repetition is yours."),
    "agreed draw": (offered, B, [(" Select : ", "T"), ("(Q or return to quit) ?", "A"),
                                 ("Do you accept it (Y/N) ? ", "Y"), ("Waiting ...", " "), (" Select : ", "Q")],
                    "A draw it is then."),
    "withdrawal": (lambda dd: start(dd, "e2e4"), W, [(" Select : ", "W"), ("(Q or return to quit) ?", "A"),
                                                     ("[Y/N] ? ", "Y"), ("Waiting ...", " "), (" Select : ", "Q")],
                   "Nobody was brave enough"),
    "loss on time": (overdue_game, B, [(" Select : ", "Q")], "(Won on time)"),
    "withdrawal on time": (overdue_open, W, [(" Select : ", "Q")], "(Withdrawn on time)"),
    "sysop's edit": (opened, SYSOP, [(" Select : ", "B"), (") ? ", "A"), ("Insert Colour", "L S"),
                                     (" Select : ", "Q")], None),
    "score change": (with_scores, SYSOP, [(" Select : ", "C"), ("modify ? ", "WANDA WHITE\r"),
                                          ("modify it by ?", "-15\r"), ("", " "), (" Select : ", "Q")], None),
}


def state(dd):
    """What the step may change, without its time stamps: the records, the
    histories, the scores and GAMES.PGN."""
    games = [(g["move"], g["board"], g["white"], g["black"], g["finished"] != 0) for g in nu.read_games(dd)]
    histories = [None if h is None else (tuple(h["moves"]), h["start"], h["end"], h["result"], h["offer_by"])
                 for h in hu.read_histories(dd)]
    return (games, histories, nu.read_players(dd), dd.read("PLAYER.DAT"), dd.read("GAMES.PGN"))


def copy_of(template):
    dd = nu.DataDir()
    shutil.rmtree(dd.path)
    shutil.copytree(template.path, dd.path)
    # Chess.Cfg names the drop-file directory: the copy's own.
    cfg = template.read("Chess.Cfg").replace(template.path.encode(), dd.path.encode())
    dd.write("Chess.Cfg", cfg)
    return dd


def calls_made(dd, who, steps):
    """How many times the step's run makes each of the killed calls."""
    out = tempfile.mktemp(prefix="zc-strace-")
    try:
        visit(dd, who, steps, prefix=[STRACE, "-f", "-qq", "-o", out, "-e", "trace=" + ",".join(KILLED_CALLS)])
        with open(out) as f:
            lines = f.read().splitlines()
    finally:
        if os.path.exists(out):
            os.unlink(out)
    made = dict.fromkeys(KILLED_CALLS, 0)
    for line in lines:
        m = re.match(r"(?:\d+\s+)?(\w+)\(", line)
        if m and m.group(1) in made:
            made[m.group(1)] += 1
    return made


class CrashPoints(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        if STRACE is None:
            self.fail("strace is not installed (bash .ci/deps)")

    def check_whole(self, dd, label, histories_follow=True):
        for name, size in (("CGAMES.DAT", nu.GAME_SIZE), ("CPLAYER.DAT", nu.PLAYER_SIZE),
                           ("CHISTORY.DAT", hu.HISTORY_SIZE)):
            self.assertEqual(len(dd.read(name)) % size, 0, "%s: %s holds part of a record" % (label, name))
        games = nu.read_games(dd)
        histories = hu.read_histories(dd)
        for n, g in enumerate(games):
            # An edited board has no moves to it: its history starts again at the next move.
            if histories_follow:
                self.assertTrue(n < len(histories) and hu.follows(histories[n], g),
                                "%s: game %d's history does not follow its record" % (label, n))
        ended = [g for g in games if g["finished"] and g["white"] >= 0 and g["black"] >= 0]
        self.assertEqual(sum(p["played"] for p in nu.read_players(dd)), 2 * len(ended),
                         "%s: %s" % (label, nu.read_players(dd)))
        pgn = dd.read("GAMES.PGN").decode("latin-1")
        self.assertEqual(pgn.count("[Event "), sum(1 for g in games if g["finished"]), "%s:\n%s" % (label, pgn))
        if pgn:
            self.assertEqual(len(hu.replay(self, pgn)), pgn.count("[Event "), label)

    def players_visit(self, dd):
        """Both players' next visits: each his menu, and his move where it is his."""
        for player in (W, B):
            if "(Your Move" not in visit(dd, player, [(" Select : ", "Q")]):
                continue
            for g in nu.read_games(dd):
                if g["finished"] or g["white"] < 0 or g["black"] < 0 or (g["move"] % 2 == 0) != (player == W):
                    continue
                for move in (("b1c3", "g1f3") if player == W else ("b8c6", "g8f6")):
                    if nu.piece_at(g["board"], move[0:2]) and not nu.piece_at(g["board"], move[2:4]):
                        self.plain_move(dd, player, move)
                        break
                break

    def plain_move(self, dd, who, move):
        """A move in his game, declining a draw offered or claimable on the way."""
        d = nu.Door(dd.path, env=callers(dd)[who])
        try:
            for text, keys in ((" Select : ", "T"), ("(Q or return to quit) ?", "A")):
                self.assertEqual(d.expect(text, 20), text, d.tail())
                d.send(keys)
            while True:
                seen = d.expect(["Move :", "(Y/N) ? "], 20)
                self.assertIsNotNone(seen, d.tail())
                if seen == "Move :":
                    break
                d.send("N")
            d.send((move if who == W else nu.mirrored(move)) + "\r")
            self.assertEqual(d.expect("Message (Y/N) ?", 20), "Message (Y/N) ?", d.tail())
            d.send("N")
            self.assertEqual(d.expect(" Select : ", 20), " Select : ", d.tail())
            d.send("Q")
            self.assertEqual(d.wait(30), 0, d.tail())
        finally:
            d.cleanup()

    def run_step(self, name):
        before_setup, who, steps, confirm = STEPS[name]
        template = nu.DataDir()
        self.addCleanup(template.remove)
        if before_setup is not overdue_game and before_setup is not overdue_open:
            everyone(template)
        before_setup(template)
        before = state(template)
        done_dd = copy_of(template)
        self.addCleanup(done_dd.remove)
        made = calls_made(done_dd, who, steps)
        done = state(done_dd)
        self.assertNotEqual(before, done, "%s changes nothing" % name)
        edits = name == "sysop's edit"
        self.check_whole(done_dd, name + ", no kill", not edits)
        points = [(call, n) for call in KILLED_CALLS for n in range(1, made[call] + 1)]

        def one(point):
            call, n = point
            label = "%s, killed at %s #%d" % (name, call, n)
            dd = copy_of(template)
            try:
                prefix = [STRACE, "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                          "-e", "inject=%s:signal=SIGKILL:when=%d" % (call, n)]
                text = visit(dd, who, steps, prefix=prefix, strict=False)
                confirmed = confirm is not None and confirm in text
                # The next door to start completes what the killed one committed.
                visit(dd, who, [(" Select : ", "Q")])
                now = state(dd)
                failures = []
                if now not in (before, done):
                    failures.append("%s: neither the state before the step nor after it" % label)
                elif confirmed and now != done:
                    failures.append("%s: the door confirmed the step, and it is not stored" % label)
                self.check_whole(dd, label, not edits)
                self.players_visit(dd)
                self.check_whole(dd, label + ", after the players' visits")
                return failures
            finally:
                dd.remove()

        with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
            failures = [f for result in pool.map(one, points) for f in result]
        self.assertEqual(failures, [])
        self.assertGreater(len(points), 0)


def make_test(name):
    def test(self):
        self.run_step(name)
    test.__name__ = "test_" + name.replace(" ", "_").replace("'", "")
    return test


for _name in STEPS:
    setattr(CrashPoints, make_test(_name).__name__, make_test(_name))


if __name__ == "__main__":
    unittest.main()
