"""A league board killed between any two of its writes loses no event,
applies none twice and hands none to the mailer twice.

Two boards play the fool's mate over real binkd (their exec hooks off, so
that each file waits in the inbound for the step under test). At four points
of the game the receiving board's files are kept: B taking the open game, A
taking the join, A taking the mating move, and B's door storing that mating
move itself (the local step that makes the event). Each is then run again
from the kept files once for every write it makes (pwrite, write, sync,
rename, unlink, truncate): killed with SIGKILL by strace just before that
write, then followed by a plain league step, as the next run after a crash
would be. The files must then be those of a run never killed (or, for the
door, of a turn never begun): the same games, histories, players, league
games and outbox, no step left in the journal, nothing left in the inbound,
each game in GAMES.PGN once, and every event handed to the mailer exactly
once across both runs."""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import history_util as hu  # noqa: E402
import league_util as lu  # noqa: E402
import nodes_util as nu  # noqa: E402

STRACE = shutil.which("strace")
WRITES = ["pwrite64", "write", "fsync", "fdatasync", "rename", "renameat", "renameat2", "unlink", "unlinkat",
          "ftruncate", "fallocate"]
KEY = "alpha-bravo-pair-secret"
# LeakSanitizer traces the process itself at its exit, which it cannot under strace.
NO_LEAK_CHECK = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"


def strace_works():
    if not STRACE:
        return False
    return subprocess.run([STRACE, "-qq", "-o", os.devnull, "true"], capture_output=True).returncode == 0


def writes_of(trace):
    """The write calls of a trace, in order."""
    calls = []
    with open(trace) as f:
        for line in f:
            m = re.match(r"([a-z0-9_]+)\(", line)
            if m and m.group(1) in WRITES:
                calls.append(m.group(1))
    return calls


def kill_before(calls, k):
    """strace's arguments that kill the process just before write k."""
    name = calls[k]
    nth = calls[:k + 1].count(name)
    return [STRACE, "-qq", "-o", os.devnull, "-e", "trace=" + ",".join(WRITES),
            "-e", "inject=%s:signal=SIGKILL:when=%d" % (name, nth)]


def recorder(trace):
    return [STRACE, "-qq", "-o", trace, "-e", "trace=" + ",".join(WRITES)]


def plain_line(line):
    """An event line without what differs from run to run (its time and so its signature)."""
    return re.sub(r" t=\d+", "", lu.body_of(line))


@unittest.skipUnless(os.path.exists(lu.BINKD), "binkd is not installed")
@unittest.skipUnless(strace_works(), "strace cannot trace here")
class CrashPoints(unittest.TestCase):
    def setUp(self):
        lu.home_and_far(self, "zc-league-crash-", KEY, lambda board: setattr(board, "exec_hook", False))

    def tearDown(self):
        lu.close_all((self.a, self.b), self.top)

    # ---- the board's files, kept and put back ----

    def dirs(self, board):
        return [board.dd.path, board.inbound, board.outbound]

    def keep(self, board, name):
        # A mailer's busy flag kept with the files would stand for a session
        # that is over, and hold every later run's file back from the mailer.
        flags = [n for _, _, names in os.walk(board.outbound) for n in names if n.endswith((".bsy", ".csy"))]
        self.assertEqual(flags, [], "a busy flag in %s's outbound with binkd stopped" % board.name)
        kept = os.path.join(self.top, "kept-" + name)
        for k, d in enumerate(self.dirs(board)):
            shutil.copytree(d, os.path.join(kept, str(k)), symlinks=True)
        return kept

    def put_back(self, board, kept):
        for k, d in enumerate(self.dirs(board)):
            shutil.rmtree(d)
            shutil.copytree(os.path.join(kept, str(k)), d, symlinks=True)

    def holds(self, board, kind):
        for n in os.listdir(board.inbound):
            with open(os.path.join(board.inbound, n), "rb") as f:
                if any(l.startswith(kind + " ") for l in lu.event_lines(f.read())):
                    return True
        return False

    def arrived(self, board, kind):
        lu.wait_for(lambda: self.holds(board, kind), "a %s in %s's inbound" % (kind, board.name))
        # binkd is stopped, so that nothing comes or goes while the step is under test.
        for b in (self.a, self.b):
            b.stop_binkd()

    def resume(self):
        for b in (self.a, self.b):
            b.start_binkd()

    # ---- what a board's files say ----

    def state(self, board):
        """Everything a crash could spoil, without what differs from run to run."""
        games = [{k: v for k, v in g.items() if k != "created"} for g in board.games()]
        for g in games:
            g["finished"] = g["finished"] != 0
        histories = []
        for g, h in zip(board.games(), hu.read_histories(board.dd)):
            self.assertTrue(hu.follows(h, g), "%s: the history does not follow game %r" % (board.name, g))
            histories.append((h["moves"], h["end"], h["result"]))
        league = [{k: v for k, v in g.items() if k != "created"} if g else None for g in board.league_games()]
        outbox = sorted((e["state"], e["kind"], e["game"], e["seq"], re.sub(r" t=\d+", "", e["body"]))
                        for e in board.outbox() if e["state"] != 0)
        pgn = board.dd.read("GAMES.PGN").decode("latin-1")
        held = [r for r in nu.records(board.dd.read("CHELD.DAT"), 2048) if r[0] != 0]
        return {"games": games, "histories": histories, "players": nu.read_players(board.dd), "league": league,
                "outbox": outbox, "pgn games": pgn.count("[Event "), "held": len(held)}

    def settled(self, board):
        """What must hold after any run and its follower: nothing half done or left over."""
        journal = board.dd.read("CJOURNAL.DAT")
        self.assertNotEqual(journal[:4], b"ZCJ1", "a step left in the journal")
        self.assertEqual([n for n in os.listdir(board.inbound)], [], "a file left in the inbound")
        self.assertEqual(board.bad_files(), [])
        spool = board.dd.file("league/spool")
        spooled = sorted(os.path.join(spool, n) for n in os.listdir(spool)) if os.path.isdir(spool) else []
        listed = [p for peer, _, _ in board.peers for p in board.listed(peer)]
        self.assertEqual(sorted(listed), spooled, "every file in the spool listed for the mailer, once")
        handed = []
        for path in listed:
            with open(path, "rb") as f:
                handed += [plain_line(l) for l in lu.event_lines(f.read())]
        return sorted(handed)

    # ---- runs ----

    def run_tool(self, board, prefix=()):
        env = dict(os.environ)
        env.update(board.env())
        if prefix:
            env["ASAN_OPTIONS"] = NO_LEAK_CHECK
        return subprocess.run(list(prefix) + [lu.league_tool(), board.dd.file("Chess.Cfg")], env=env,
                              capture_output=True)

    def mating_turn(self, prefix=()):
        """Bob's mating move on B's door (as far as the door lives); its exit code."""
        full = dict(self.bob)
        full.update(self.b.env())
        if prefix:
            full["ASAN_OPTIONS"] = NO_LEAK_CHECK
        d = nu.Door(self.b.dd.path, env=full, prefix=prefix)
        try:
            for text, keys in [(" Select : ", "T"), ("quit) ?", "A"), ("Move :", nu.mirrored("d8h4") + "\r"),
                               ("Message (Y/N) ?", "N"), (" Select : ", "Q")]:
                if d.expect(text, 20) is None:
                    break
                d.send(keys)
            return d.wait(30)
        finally:
            d.cleanup()

    def crash_everywhere(self, board, kept, run, references):
        """Runs run (given a strace prefix) killed before each of its writes in
        turn, each from the kept files, then a plain league step; the files
        must then match one of references (state, events handed over)."""
        trace = os.path.join(self.top, "trace")
        self.put_back(board, kept)
        run(recorder(trace))
        calls = writes_of(trace)
        self.assertGreater(len(calls), 5, calls)
        killed = 0
        for k in range(len(calls)):
            with self.subTest(board=board.name, before=k, call=calls[k]):
                self.put_back(board, kept)
                code = run(kill_before(calls, k))
                killed += code in (-9, 137)
                self.run_tool(board)
                handed = self.settled(board)
                self.assertIn((self.state(board), handed), references)
        # The writes of a run come in the same order each time: every kill landed.
        self.assertEqual(killed, len(calls))
        return len(calls)

    def reference(self, board, kept, run):
        self.put_back(board, kept)
        run(())
        self.run_tool(board)
        return self.state(board), self.settled(board)

    def tool_run(self, board):
        return lambda prefix: self.run_tool(board, prefix).returncode

    # ---- the game ----

    def test_killed_between_any_two_writes_nothing_is_lost_doubled_or_sent_twice(self):
        # After each visit a plain step on that board, as the sysop's cron
        # line runs one: a file the door could not list while binkd held the
        # node's busy flag goes out now.
        lu.open_game(self, self.a, self.alice, "f2f3")
        self.a.tool()
        self.arrived(self.b, "OPEN")
        open_on_b = self.keep(self.b, "open")
        self.resume()
        self.b.tool()
        lu.join_game(self, self.b, self.bob, "e7e5")
        self.b.tool()
        self.arrived(self.a, "JOIN")
        join_on_a = self.keep(self.a, "join")
        self.resume()
        self.a.tool()
        lu.wait_for(lambda: self.holds(self.b, "JOINED"), "A's word on B that the join stands")
        self.b.tool()
        lu.turn(self, self.a, self.alice, "g2g4")
        self.a.tool()
        self.arrived(self.b, "MOVE")
        self.resume()
        self.b.tool()
        self.assertEqual(self.b.games()[0]["move"], 3)
        self.b.stop_binkd()
        before_mate = self.keep(self.b, "before-mate")
        self.b.start_binkd()
        self.mating_turn()
        self.b.tool()
        self.assertNotEqual(self.b.games()[0]["finished"], 0)
        self.arrived(self.a, "MOVE")
        mate_on_a = self.keep(self.a, "mate")

        points = 0
        # The league step taking a file: whatever it was killed at, the next
        # step leaves the files as an unkilled one does.
        for board, kept in ((self.b, open_on_b), (self.a, join_on_a), (self.a, mate_on_a)):
            ref = self.reference(board, kept, self.tool_run(board))
            points += self.crash_everywhere(board, kept, self.tool_run(board), [ref])
        state, _ = self.reference(self.a, mate_on_a, self.tool_run(self.a))
        self.assertEqual(state["histories"][0][1:], ("mate", "0-1"))
        self.assertEqual(state["pgn games"], 1)

        # The door storing the mate: either the turn never was, or it was,
        # with its one event; never the move without its event or twice.
        turn = lambda prefix: self.mating_turn(prefix)
        done = self.reference(self.b, before_mate, turn)
        self.put_back(self.b, before_mate)
        self.run_tool(self.b)
        never = self.state(self.b), self.settled(self.b)
        self.assertEqual(done[0]["histories"][0][1:], ("mate", "0-1"))
        self.assertEqual(sum(1 for line in done[1] if line.startswith("MOVE ")), 1)
        self.assertEqual(never[0]["games"][0]["move"], 3)
        points += self.crash_everywhere(self.b, before_mate, turn, [done, never])
        self.assertGreater(points, 40)


if __name__ == "__main__":
    unittest.main()
