#!/bin/sh
# zchess-notice.sh NODE [DROPFILE [CHANNEL [TELNET [USERNAME]]]]: at logon,
# what waits for the caller on NODE in Zephyr Chess (zchess-notice(1)).
# The arguments of zchess.sh, beside which it is copied into the door's data
# directory: it runs zchess-notice with the node's settings file, drop file
# and channel, exactly as the door would get them.
ZCHESS_NOTICE=1
export ZCHESS_NOTICE
exec "$(dirname "$0")/zchess.sh" "$@"
