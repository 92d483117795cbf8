#!/bin/sh
# zchess.sh NODE [DROPFILE [CHANNEL [TELNET]]]: one caller's game on NODE.
# Copy it into the door's data directory and let the board call it there.
# Each node needs a settings file nodeNODE.cfg in the data directory (a copy
# of Chess.Cfg whose line 3 is that node's drop-file directory).
data=/var/games/zchess
cd "$data" || exit 1
if [ ! -f "node$1.cfg" ]; then
  echo "zchess.sh: no settings file $data/node$1.cfg for node $1" >&2
  exit 1
fi
export TK_NODE="$1"
[ -n "$2" ] && export TK_DROPFILE="$2"
[ -n "$3" ] && export TK_IO="$3"
[ -n "$4" ] && export TK_TELNET="$4"
exec zchess "node$1.cfg"
