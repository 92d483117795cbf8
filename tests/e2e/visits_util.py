"""Record builders and readers for the files a caller keeps between visits:
CPLANS.DAT (planned replies, two 640-byte records a game: 2n white's, 2n+1
black's) and CCALLERS.DAT (a 192-byte record a player: his own choices and
his holidays), and a snapshot of a directory that tells any change."""

import os
import struct
import zlib

PLAN_SIZE = 640
CALLER_SIZE = 192
PROMOTIONS = {"": 0, "q": 1, "r": 2, "b": 3, "n": 4}


def move_bits(move):
    """A move as CHISTORY.DAT keeps it: "e2e4", "b7b8n"."""
    def sq(s):
        return (ord(s[0]) - ord("a")) * 8 + int(s[1]) - 1
    return sq(move[0:2]) | sq(move[2:4]) << 6 | PROMOTIONS[move[4:]] << 12


def _text(t):
    raw = t.encode("latin-1")[:80]
    return bytes([len(raw)]) + raw + bytes(80 - len(raw))


def plan_record(game, planner, colour, lines=(), played=(), msg1="", msg2=""):
    """A plan of planner (colour 'W' or 'B') waiting at game (a decoded game record)."""
    r = bytearray(PLAN_SIZE)
    r[0:4] = b"ZCP1"
    struct.pack_into("<ihhBBh", r, 4, game["created"], game["white"], planner, ord(colour), len(lines), game["move"])
    r[16:80] = game["board"]
    r[80:161] = _text(msg1)
    r[161:242] = _text(msg2)
    for i, line in enumerate(lines):
        r[242 + i] = len(line)
        for k, m in enumerate(line):
            struct.pack_into("<H", r, 250 + 2 * (i * 16 + k), move_bits(m))
    r[506] = len(played)
    for i, (number, his, mine) in enumerate(played):
        struct.pack_into("<hHH", r, 508 + 6 * i, number, move_bits(his), move_bits(mine))
    struct.pack_into("<I", r, 636, zlib.crc32(bytes(r[:636])))
    return bytes(r)


def plans_file(plans):
    """CPLANS.DAT from {(game number, colour): record}."""
    last = max(2 * n + (c == "B") for n, c in plans)
    out = bytearray(PLAN_SIZE * (last + 1))
    for (n, c), rec in plans.items():
        at = (2 * n + (c == "B")) * PLAN_SIZE
        out[at:at + PLAN_SIZE] = rec
    return bytes(out)


def caller_record(name, holidays=(), year=0, used=0, taken=0, coordinates=0, my_move_first=0, confirm=0):
    """A player's record: choices 0 the board's, 1 no (Mirrored), 2 yes (Standard);
    holidays as (start, end) GameTimeStamps."""
    r = bytearray(CALLER_SIZE)
    r[0:4] = b"ZCU1"
    struct.pack_into("<IBBBBhhh", r, 4, zlib.crc32(name.encode("latin-1")), coordinates, my_move_first, confirm,
                     len(holidays), year, used, taken)
    for i, (start, end) in enumerate(holidays):
        struct.pack_into("<ii", r, 20 + 8 * i, start, end)
    struct.pack_into("<I", r, 188, zlib.crc32(bytes(r[:188])))
    return bytes(r)


def decode_caller(rec):
    if len(rec) < CALLER_SIZE or rec[0:4] != b"ZCU1" or zlib.crc32(rec[:188]) != struct.unpack_from("<I", rec, 188)[0]:
        return None
    check, coords, first, confirm, count, year, used, taken = struct.unpack_from("<IBBBBhhh", rec, 4)
    holidays = [struct.unpack_from("<ii", rec, 20 + 8 * i) for i in range(count)]
    return {"check": check, "coordinates": coords, "my_move_first": first, "confirm": confirm, "year": year,
            "used": used, "taken": taken, "holidays": holidays}


def decode_plan(rec):
    if len(rec) < PLAN_SIZE or rec[0:4] != b"ZCP1" or zlib.crc32(rec[:636]) != struct.unpack_from("<I", rec, 636)[0]:
        return None
    created, white, planner, colour, count, move = struct.unpack_from("<ihhBBh", rec, 4)
    return {"created": created, "white": white, "planner": planner, "colour": chr(colour), "lines": count,
            "move": move, "played": rec[506]}


def snapshot(top):
    """Every entry under top with what tells a change: its kind and mode, owner,
    size, inode, links, modification and change times, and a file's bytes.
    Access times are left out: reading a file may set them."""
    out = {}
    for root, dirs, files in os.walk(top):
        for name in sorted(dirs + files) + ["."]:
            path = os.path.join(root, name)
            st = os.lstat(path)
            data = None
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    data = f.read()
            out[os.path.relpath(path, top)] = (st.st_mode, st.st_uid, st.st_gid, st.st_size, st.st_ino, st.st_nlink,
                                               st.st_mtime_ns, st.st_ctime_ns, data)
    return out


def changes(before, after):
    """The entries made, removed or changed between two snapshots."""
    return sorted(name for name in set(before) | set(after) if before.get(name) != after.get(name))
