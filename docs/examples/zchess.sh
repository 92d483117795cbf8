#!/bin/sh
# zchess.sh NODE [DROPFILE [CHANNEL [TELNET [USERNAME]]]]: one caller's game on NODE.
# Copy it into the door's data directory and let the board call it there.
# Each node needs a settings file nodeNODE.cfg in the data directory (a copy
# of the example node1.cfg whose line 3 is that node's drop-file directory).
#   DROPFILE  the drop file's name as the board writes it: door32.sys, DORINFO1.DEF, ...;
#             - or empty: the door's default, dorinfo1.def
#   CHANNEL   stdio, socket:N, tcp:HOST:PORT or /dev/...; - or empty: what the drop file says
#   TELNET    ON or OFF; - or empty: the door's choice
#   USERNAME  the caller's user name on the board, for boards with poor DORINFO names
# Every setting is made here: some boards start the script with an empty
# environment (ENiGMA's env: block replaces the whole environment).
PATH=/usr/local/bin:/usr/bin:/bin
export PATH
data=/var/games/zchess
cd "$data" || exit 1
if [ ! -f "node$1.cfg" ]; then
  echo "zchess.sh: no settings file $data/node$1.cfg for node $1" >&2
  exit 1
fi
export TK_NODE="$1"
[ -n "$2" ] && [ "$2" != - ] && export TK_DROPFILE="$2"
[ -n "$3" ] && [ "$3" != - ] && export TK_IO="$3"
[ -n "$4" ] && [ "$4" != - ] && export TK_TELNET="$4"
[ -n "$5" ] && export TK_USERNAME="$5"
# export TK_NAME=REAL    # DOOR32.SYS callers play under their real names
exec zchess "node$1.cfg"
