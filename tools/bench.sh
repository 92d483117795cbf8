#!/usr/bin/env bash
# Prints the benchmark figures: first the raw output of every bench-* program of
# the build, then whole-process timings of zchess (start to the first main menu
# with pauses off, TK_PACE=0, and its peak memory), and last one summary table
# in which each figure stands next to what it is measured against in the same run.
# Usage: tools/bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d /tmp/zc-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Older Google Benchmark releases take the minimum time as plain seconds.
min_time_flag() {
  if "$1" --benchmark_min_time=0.2s --benchmark_list_tests >/dev/null 2>&1; then
    echo "--benchmark_min_time=0.2s"
  else
    echo "--benchmark_min_time=0.2"
  fi
}

shopt -s nullglob
for b in "$build"/bench/bench-*; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  # The console output is the raw figures; the JSON copy feeds the table.
  if ! "$b" "$(min_time_flag "$b")" --benchmark_out="$work/$name.json" \
       --benchmark_out_format=json 2>/dev/null; then
    echo "$name failed; its figures are left out of the table"
    rm -f "$work/$name.json"
  fi
done

[ -x "$build/zchess" ] || { echo "zchess is not built"; exit 1; }
# The screen benchmark's data sets (1,000 players; 0, 5,000 and 32,767 games),
# written by the store's own record writers, for the whole-process runs.
if [ -x "$build/bench/bench-screens" ]; then
  "$build/bench/bench-screens" --write-data "$work/data"
fi

echo "== zchess start to first menu (TK_PACE=0) and peak memory"
python3 - "$build/zchess" "$work" <<'PY'
import json, os, select, socket, statistics, subprocess, sys, tempfile, time

door, work = sys.argv[1], sys.argv[2]
RUNS = 30
MENU = b" Select : "

def wait_for(fd, text, limit=10.0):
    seen, end = b"", time.monotonic() + limit
    while text not in seen:
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise SystemExit("no menu within %.0f s" % limit)
        chunk = os.read(fd, 65536)
        if not chunk:
            raise SystemExit("zchess ended before the menu")
        seen += chunk

def reap(p):
    """Waits for the child; a failing exit code stops the figures."""
    p.wait(10)
    if p.returncode != 0:
        raise SystemExit("zchess ended with code %d" % p.returncode)

# Peak memory is measured in runs of its own: the rusage of a child forked by
# Python keeps Python's own size from before the exec, so it needs
# /usr/bin/time (a small C parent) or, without it, the door's VmHWM read from
# /proc at its first menu.
TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None
MEM_RUNS = 3

def high_water(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0

def local_run(d, wrap=(), at_menu=None):
    env = dict(os.environ, TK_PACE="0")
    t0 = time.perf_counter()
    p = subprocess.Popen(list(wrap) + [door, "Bench", "Timer", "60"], cwd=d, env=env,
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    wait_for(p.stdout.fileno(), MENU)
    t = time.perf_counter() - t0
    seen = at_menu(p.pid) if at_menu else 0
    p.stdin.write(b"Q"); p.stdin.flush(); p.stdin.close()
    p.stdout.read()
    reap(p)
    return t, seen

def socket_run(d, wrap=(), at_menu=None):
    ours, theirs = socket.socketpair()
    env = dict(os.environ, TK_PACE="0", TK_IO="socket:%d" % theirs.fileno())
    t0 = time.perf_counter()
    p = subprocess.Popen(list(wrap) + [door], cwd=d, env=env, pass_fds=[theirs.fileno()],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    theirs.close()
    wait_for(ours.fileno(), MENU)
    t = time.perf_counter() - t0
    seen = at_menu(p.pid) if at_menu else 0
    ours.sendall(b"Q")
    while ours.recv(65536):
        pass
    ours.close()
    reap(p)
    return t, seen

def spawn_run(d, wrap=(), at_menu=None):
    """The floor under every start: starting and reaping a process that does nothing."""
    t0 = time.perf_counter()
    p = subprocess.Popen(["/bin/true"], cwd=d, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    p.stdout.read()
    t = time.perf_counter() - t0
    reap(p)
    return t, 0

def peak_kib(run, d):
    """The largest peak resident set of zchess over MEM_RUNS runs, in KiB."""
    peaks = []
    for _ in range(MEM_RUNS):
        if TIME:
            out = os.path.join(work, "maxrss")
            run(d, wrap=(TIME, "-f", "%M", "-o", out))
            with open(out) as f:
                peaks.append(int(f.read().split()[-1]))
        else:
            peaks.append(run(d, at_menu=high_water)[1])
    return max(peaks)

def board_files(d):
    with open(os.path.join(d, "Chess.Cfg"), "wb") as f:
        f.write(("Bench Board\r\n1\r\n%s\r\nFALSE\r\n100\r\n" % d).encode())
    with open(os.path.join(d, "dorinfo1.def"), "wb") as f:
        f.write(b"\r\n".join([b"BENCH BBS", b"Sam", b"Sysop", b"COM1", b"38400 BAUD,N,8,1", b"0",
                              b"BENCH", b"CALLER", b"Here", b"1", b"20", b"60"]) + b"\r\n")

empty = tempfile.mkdtemp(dir=work)
board_files(empty)
big = os.path.join(work, "data", "g32767")
runs = [("start", "local start (name and minutes)", local_run, empty),
        ("socket", "drop-file caller on a socket", socket_run, empty),
        ("spawn", "/bin/true, started the same way", spawn_run, empty)]
if os.path.isdir(big):
    board_files(big)
    runs.append(("socket32767", "socket caller, 32,767 games", socket_run, big))
big_history = os.path.join(work, "data", "g32767h")
if os.path.isdir(big_history):
    board_files(big_history)
    runs.append(("socket32767h", "the same with CHISTORY.DAT", socket_run, big_history))
process = {}
# The runs with and without CHISTORY.DAT take turns, so that the load of the
# moment falls on both alike.
paired = {key: d for key, _, _, d in runs if key == "socket32767h"}
timed = {}
for key, name, run, d in runs:
    if key in paired or key in timed:
        continue
    if key == "socket32767" and paired:
        both = [(run(d)[0] * 1000, run(paired["socket32767h"])[0] * 1000) for _ in range(RUNS)]
        timed[key] = sorted(a for a, _ in both)
        timed["socket32767h"] = sorted(b for _, b in both)
    else:
        timed[key] = sorted(run(d)[0] * 1000 for _ in range(RUNS))
for key, name, run, d in runs:
    times = timed[key]
    process[key] = {"median_ms": statistics.median(times)}
    peak = ""
    if run is not spawn_run:
        process[key]["peak_kib"] = peak_kib(run, d)
        peak = "  peak RSS %6d KiB" % process[key]["peak_kib"]
    print("%-34s median %6.2f ms  min %6.2f ms  max %6.2f ms  (%d runs)%s"
          % (name, statistics.median(times), times[0], times[-1], RUNS, peak))
print("peak RSS: %s, largest of %d runs" % (
    "whole run, from /usr/bin/time" if TIME else "VmHWM at the first menu", MEM_RUNS))

# --- the summary table ---------------------------------------------------------
def load(name):
    try:
        with open(os.path.join(work, name + ".json")) as f:
            return {b["name"]: b for b in json.load(f)["benchmarks"] if not b.get("error_occurred")}
    except (OSError, ValueError, KeyError):
        return {}

screens, rules, store = load("bench-screens"), load("bench-rules"), load("bench-store")
TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

def ms(b):
    return b["real_time"] * TO_MS[b.get("time_unit", "ns")]

SPAN = "over the whole run" if TIME else "up to the first menu"

def kib(n):
    return format(n, ",") + " KiB"

rows = []
def row(figure, value, against, against_value):
    rows.append((figure, value, against, against_value))

missing = "(not measured: bench-screens missing or failed)"
for label, bench in (("Main menu, 5,000 games, 1,000 players (ANSI)", "BM_KeyToMenu/games:5000"),
                     ("Main menu, 32,767 games, 1,000 players (ANSI)", "BM_KeyToMenu/games:32767"),
                     ("Board screen, ANSI style", "BM_BoardScreen/ansi:1"),
                     ("Board screen, plain style", "BM_BoardScreen/ansi:0"),
                     ("List page of 20 games (ANSI)", "BM_ListPageScreen")):
    b = screens.get(bench)
    if b:
        calls = b["write_calls_per_screen"]
        row("Write calls and bytes per screen: " + label,
            "%s write call%s, %s bytes" % (format(calls, ",.0f"), "" if calls == 1 else "s",
                                           format(b["bytes_per_screen"], ",.0f")),
            "one write call per byte", "%s write calls" % format(b["one_call_per_byte"], ",.0f"))
    else:
        row("Write calls and bytes per screen: " + label, missing, "one write call per byte", "")

for key, label in (("start", "local start (name and minutes)"),
                   ("socket", "drop-file caller on a socket")):
    row("Start to first menu, TK_PACE=0, %s, empty data" % label,
        "%.2f ms" % process[key]["median_ms"],
        "starting and reaping /bin/true the same way", "%.2f ms" % process["spawn"]["median_ms"])
if "socket32767" in process:
    row("Start to first menu, TK_PACE=0, drop-file caller on a socket, 32,767 games, 1,000 players",
        "%.2f ms" % process["socket32767"]["median_ms"],
        "the same caller on an empty data directory", "%.2f ms" % process["socket"]["median_ms"])

if "socket32767h" in process and "socket32767" in process:
    row("Start to first menu, TK_PACE=0, drop-file caller on a socket, 32,767 games, 1,000 players, "
        "with CHISTORY.DAT", "%.2f ms" % process["socket32767h"]["median_ms"],
        "the same without CHISTORY.DAT", "%.2f ms" % process["socket32767"]["median_ms"])

base = screens.get("BM_KeyToMenu/games:0")
for games in ("5000", "32767"):
    b = screens.get("BM_KeyToMenu/games:" + games)
    row("Key to complete menu, %s games, 1,000 players" % format(int(games), ","),
        "%.2f ms" % ms(b) if b else missing,
        "the same menu with no games (1,000 players)", "%.2f ms" % ms(base) if base else "")

b, listed = screens.get("BM_KeyToMenu/games:32767"), screens.get("BM_KeyToMenuListedRecordsOnly")
row("Key to complete menu, 32,767 games, 1,000 players",
    "%.2f ms" % ms(b) if b else missing,
    "the same menu from a file holding only the 131 records it lists",
    "%.2f ms" % ms(listed) if listed else "")
for games in ("5000", "32767"):
    b = screens.get("BM_KeyToMenuAfterWrite/games:" + games)
    kept = screens.get("BM_KeyToMenu/games:" + games)
    row("Key to complete menu, %s games, 1,000 players, another node having written a record since the "
        "last menu (the whole file read again)" % format(int(games), ","),
        "%.2f ms" % ms(b) if b else missing,
        "the same menu, nothing written since the last", "%.2f ms" % ms(kept) if kept else "")
r20, r10k = screens.get("BM_Ranking/players:20"), screens.get("BM_Ranking/players:10000")
row("Ranking screen, 10,000 players", "%.2f ms" % ms(r10k) if r10k else missing,
    "the ranking screen with 20 players", "%.2f ms" % ms(r20) if r20 else "")
r20, r10k = screens.get("BM_RankingAfterWrite/players:20"), screens.get("BM_RankingAfterWrite/players:10000")
row("Ranking screen, 10,000 players, a score having changed since the last (every score read again)",
    "%.2f ms" % ms(r10k) if r10k else missing,
    "the same with 20 players", "%.2f ms" % ms(r20) if r20 else "")
scan, once = store.get("BM_MenuScanOfFullGameFile"), store.get("BM_ReadFullGameFileOnce")
missing_store = "(not measured: bench-store missing or failed)"
row("The menu's scan of CGAMES.DAT, 32,767 records (7.9 MB)", "%.3f ms" % ms(scan) if scan else missing_store,
    "reading CGAMES.DAT once with one read call of its size", "%.3f ms" % ms(once) if once else "")
for games in ("5000", "32767"):
    b = screens.get("BM_KeyToMenuWithHistory/games:" + games)
    without = screens.get("BM_KeyToMenu/games:" + games)
    row("Key to complete menu, %s games, 1,000 players, with CHISTORY.DAT" % format(int(games), ","),
        "%.2f ms" % ms(b) if b else missing, "the same menu without CHISTORY.DAT",
        "%.2f ms" % ms(without) if without else "")

timelimit = load("bench-timelimit")
limited, unlimited = timelimit.get("BM_KeyToMenuTimeLimit/days:7"), timelimit.get("BM_KeyToMenuTimeLimit/days:0")
row("Key to complete menu, 32,767 games, 1,000 players, DaysPerMove=7 (every shown game's clock read)",
    "%.2f ms" % ms(limited) if limited else "(not measured: bench-timelimit missing or failed)",
    "the same menu without a limit", "%.2f ms" % ms(unlimited) if unlimited else "")

if "socket32767" in process:
    row("Peak memory (max RSS) of zchess %s, drop-file caller on a socket, "
        "32,767 games, 1,000 players" % SPAN, kib(process["socket32767"]["peak_kib"]),
        "the same caller on an empty data directory", kib(process["socket"]["peak_kib"]))
else:
    row("Peak memory (max RSS) of zchess %s, drop-file caller on a socket, empty data" % SPAN,
        kib(process["socket"]["peak_kib"]), "(the figure alone)", "")
row("Peak memory (max RSS) of zchess %s, local start, empty data" % SPAN,
    kib(process["start"]["peak_kib"]), "(the figure alone)", "")

league = load("bench-league")
missing_league = "(not measured: bench-league missing or failed)"
synced, unsynced = league.get("BM_ApplyEvents/synced:1/iterations:1/manual_time"), \
    league.get("BM_ApplyEvents/synced:0/iterations:1/manual_time")

def per_event(b):
    return "%.3f ms per event (%s events/s)" % (b["us_per_event"] / 1000, format(b["events_per_s"], ",.0f"))

row("Applying 10,000 league events from another board (500 games), each event one step synced to the disk",
    per_event(synced) if synced else missing_league,
    "the same without the syncs to the disk", per_event(unsynced) if unsynced else "")
with_league, without_league = league.get("BM_FirstMenu/league:1"), league.get("BM_FirstMenu/league:0")
row("Key to the first menu of a visit, 5,000 games (500 of them league games), 1,000 players, league set "
    "(the league's step at the start included)", "%.2f ms" % ms(with_league) if with_league else missing_league,
    "the same files, no league set", "%.2f ms" % ms(without_league) if without_league else "")

perft = [(n, b["nodes/s"]) for n, b in rules.items() if "nodes/s" in b]
for n, rate in perft:
    row("Perft nodes per second, %s" % n, "%.2f M nodes/s" % (rate / 1e6), "(the figure alone)", "")
if not perft:
    row("Perft nodes per second", "(not measured: bench-rules missing or failed)", "", "")

locking = load("bench-locking")
def locking_run(writers_first, slow):
    prefix = "BM_SixteenNodesPlaying/writers_first:%d/slow_readers:%d/" % (writers_first, slow)
    return next((b for n, b in locking.items() if n.startswith(prefix)), None)

def stores(b):
    if not b:
        return "(not measured: bench-locking missing or failed)"
    return "%s stores/s, longest wait %s ms%s" % (
        format(b["stores_per_s"], ",.0f"), format(b["longest_store_ms"], ",.0f"),
        ", %d nodes gave up" % b["nodes_gave_up"] if b["nodes_gave_up"] else "")

for slow, load_text in ((0, "each drawing its menu and storing a turn, over and over"),
                        (1, "the same, while four more processes hold 60 ms read locks in turn")):
    row("Stores per second, 16 nodes on one directory, %s, writers first" % load_text,
        stores(locking_run(1, slow)), "plain fcntl locks, the same load", stores(locking_run(0, slow)))

steps = load("bench-steps")
def per_step(b):
    return "%.3f ms" % ms(b) if b else "(not measured: bench-steps missing or failed)"

for bench, label in (("BM_StoreTurn", "A stored turn (game record and history), 5,000 games"),
                     ("BM_GameEnd", "A game's end (record, history, both scores, GAMES.PGN), 5,000 games")):
    plain = steps.get(bench + "/kept:0/synced:0")
    row(label + ", as one step (journal and files synced)", per_step(steps.get(bench + "/kept:1/synced:1")),
        "the same writes straight to the files, as before steps", per_step(plain))
    row(label + ", as one step without the syncs", per_step(steps.get(bench + "/kept:1/synced:0")),
        "the same writes straight to the files, as before steps", per_step(plain))
b, without = screens.get("BM_KeyToMenu/games:32767"), screens.get("BM_KeyToMenuWithoutSteps/games:32767")
row("Key to complete menu, 32,767 games, 1,000 players, a caller's first menu (the journal looked at)",
    "%.2f ms" % ms(b) if b else missing, "the same menu without steps", "%.2f ms" % ms(without) if without else "")

print()
print("== Summary (each figure next to what it is measured against, same run; "
      "process times are medians of %d runs)" % RUNS)
print()
print("| Figure | Value | Measured against | Its value |")
print("|---|---|---|---|")
for r in rows:
    print("| %s | %s | %s | %s |" % r)
PY
