#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on its
# seed corpus (fuzz/corpus/<name>/). A crash fails the run.
# Usage: tools/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=$(realpath -m "${1:-build-fuzz}")
seconds=${2:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DZC_FUZZ=ON -DZC_BENCH=OFF >/dev/null
targets=$(cd "$top/fuzz" && ls *.cpp 2>/dev/null | sed 's/\.cpp$//')
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }
for t in $targets; do cmake --build "$build" --target "fuzz-$t" -j "$(nproc)" >/dev/null; done
status=0
for t in $targets; do
  corpus=$(mktemp -d)
  [ -d "$top/fuzz/corpus/$t" ] && cp -r "$top/fuzz/corpus/$t/." "$corpus/"
  echo "fuzz-$t: ${seconds}s"
  if ! (cd "$build" && "./fuzz/fuzz-$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
         -print_final_stats=0 "$corpus" >"$build/fuzz-$t.log" 2>&1); then
    echo "fuzz-$t FAILED; see $build/fuzz-$t.log"; tail -n 30 "$build/fuzz-$t.log"; status=1
  fi
  rm -rf "$corpus"
done
exit $status
