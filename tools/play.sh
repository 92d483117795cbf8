#!/usr/bin/env bash
# Starts a local game in a demo data directory, as the sysop would by hand.
# The directory and its Chess.Cfg are made on the first run and kept afterwards,
# so the games and players of earlier runs are still there.
# The caller's name (first and last, as a board's drop file gives them) picks
# who plays: run it again with another name in the same directory to play the
# other side of the same games.
# Usage: tools/play.sh BUILD_DIR [DEMO_DIR] [NAME]   (make play NAME="Alice Jones")
set -euo pipefail
build=${1:-build}
demo=${2:-demo}
name=${3:-Sysop Demo}
read -r -a words <<<"$name"
if [ "${#words[@]}" -lt 2 ]; then
  echo "play: NAME needs a first and a last name, e.g. NAME=\"Alice Jones\" (got \"$name\")" >&2
  exit 1
fi
first=${words[0]}
rest=${words[*]:1}
door="$(cd "$build" && pwd)/zchess"
if [ ! -x "$door" ]; then
  echo "play: $door is not built (run make play or make build)" >&2
  exit 1
fi
mkdir -p "$demo"
cd "$demo"
if ! ls | grep -qix 'chess.cfg'; then
  # title, node, drop-file directory (none: a local game needs no drop file),
  # FOSSIL release switch, sysop level (a local start has security level 50,
  # so the one at the console also gets the board editor B and the score change C),
  # then the named settings: a week per move, the caller's own moves first, and
  # Black's board labelled with the real squares
  printf 'Demo Board\r\n1\r\n\r\nFALSE\r\n50\r\nDaysPerMove=7\r\nMyMoveFirst=Yes\r\nCoordinates=Standard\r\n' > Chess.Cfg
fi
exec "$door" "$first" "$rest" 60
