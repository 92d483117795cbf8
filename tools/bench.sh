#!/usr/bin/env bash
# Prints the benchmark figures: every bench-* program of the build, then how long
# zchess takes from its start to the first main menu with pauses off (TK_PACE=0),
# for a local start and for a caller from a drop file on a socket.
# Usage: tools/bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)

shopt -s nullglob
for b in "$build"/bench/bench-*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2s 2>/dev/null || "$b"
done

[ -x "$build/zchess" ] || { echo "zchess is not built"; exit 1; }
echo "== zchess start to first menu (TK_PACE=0)"
python3 - "$build/zchess" <<'PY'
import os, select, socket, statistics, subprocess, sys, tempfile, time

door = sys.argv[1]
RUNS = 30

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

def local_run(d):
    env = dict(os.environ, TK_PACE="0")
    t0 = time.perf_counter()
    p = subprocess.Popen([door, "Bench", "Timer", "60"], cwd=d, env=env,
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    wait_for(p.stdout.fileno(), b" Select : ")
    t = time.perf_counter() - t0
    p.stdin.write(b"Q"); p.stdin.flush(); p.stdin.close()
    p.stdout.read(); p.wait(10)
    return t

def socket_run(d):
    ours, theirs = socket.socketpair()
    env = dict(os.environ, TK_PACE="0", TK_IO="socket:%d" % theirs.fileno())
    t0 = time.perf_counter()
    p = subprocess.Popen([door], cwd=d, env=env, pass_fds=[theirs.fileno()],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    theirs.close()
    wait_for(ours.fileno(), b" Select : ")
    t = time.perf_counter() - t0
    ours.sendall(b"Q")
    while ours.recv(65536):
        pass
    p.wait(10)
    ours.close()
    return t

with tempfile.TemporaryDirectory() as d:
    with open(os.path.join(d, "Chess.Cfg"), "wb") as f:
        f.write(("Bench Board\r\n1\r\n%s\r\nFALSE\r\n100\r\n" % d).encode())
    with open(os.path.join(d, "dorinfo1.def"), "wb") as f:
        f.write(b"\r\n".join([b"BENCH BBS", b"Sam", b"Sysop", b"COM1", b"38400 BAUD,N,8,1", b"0",
                              b"BENCH", b"CALLER", b"Here", b"1", b"20", b"60"]) + b"\r\n")
    for name, run in (("local start (name and minutes)", local_run),
                      ("drop-file caller on a socket", socket_run)):
        times = sorted(run(d) * 1000 for _ in range(RUNS))
        print("%-32s median %6.2f ms  min %6.2f ms  max %6.2f ms  (%d runs)"
              % (name, statistics.median(times), times[0], times[-1], RUNS))
PY
