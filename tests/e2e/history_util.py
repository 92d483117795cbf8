"""Readers for what the door keeps beside CGAMES.DAT: CHISTORY.DAT (one
4096-byte record a game, same record numbers) and the PGN it writes, checked
with pgn-extract as the independent reader."""

import os
import shutil
import struct
import subprocess
import zlib

import nodes_util as nu

HISTORY_SIZE = 4096
ENDS = {0: "none", 1: "mate", 2: "resigned", 3: "agreed", 4: "stalemate", 5: "threefold", 6: "fivefold",
        7: "fifty", 8: "seventy-five", 9: "dead", 10: "withdrawn", 11: "lost on time", 12: "withdrawn on time",
        13: "move limit", 14: "joined elsewhere"}
RESULTS = {0: None, 1: "1-0", 2: "0-1", 3: "1/2-1/2"}
PROMOTIONS = {0: "", 1: "q", 2: "r", 3: "b", 4: "n"}


def _square(index):
    return "abcdefgh"[index // 8] + str(index % 8 + 1)


def decode_history(rec):
    """The record as a dict, or None when it is not a history (magic or checksums)."""
    if len(rec) < HISTORY_SIZE or rec[0:4] != b"ZCH1":
        return None
    body_crc, head_crc = struct.unpack_from("<II", rec, 56)
    if zlib.crc32(rec[64:128], zlib.crc32(rec[0:60])) != head_crc or zlib.crc32(rec[128:HISTORY_SIZE]) != body_crc:
        return None
    created, white, start, count, clock, keys = struct.unpack_from("<ihhhhh", rec, 4)
    end, result, offer_by, flags, offer_move, last_stamp = struct.unpack_from("<BBBBhi", rec, 18)
    moves = []
    for i in range(count):
        (v,) = struct.unpack_from("<H", rec, 1400 + 2 * i)
        moves.append(_square(v & 63) + _square((v >> 6) & 63) + PROMOTIONS[(v >> 12) & 7])
    return {"created": created, "white": white, "start": start, "moves": moves, "clock": clock,
            "keys": keys, "end": ENDS.get(end, end), "result": RESULTS.get(result), "offer_by": chr(offer_by) if offer_by else "",
            "offer_move": offer_move, "setup": bool(flags & 1), "stamp": last_stamp, "repetitions": rec[28],
            "current": bytes(rec[64:128]), "start_board": bytes(rec[128:192])}


def read_histories(dd):
    raw = dd.read("CHISTORY.DAT")
    return [decode_history(raw[i:i + HISTORY_SIZE]) for i in range(0, len(raw) - HISTORY_SIZE + 1, HISTORY_SIZE)]


def follows(history, game):
    """The history describes the game record as it stands."""
    return (history is not None and history["created"] == game["created"] and history["white"] == game["white"]
            and history["start"] + len(history["moves"]) == game["move"] and history["current"] == game["board"])


def placement(board):
    """The FEN placement of a stored 64-byte board."""
    letters = " PRBNKQ "
    rows = []
    for rank in range(8, 0, -1):
        row, empty = "", 0
        for f in range(8):
            b = board[f * 8 + rank - 1]
            piece = letters[b & 7] if b else " "
            if piece == " ":
                empty += 1
                continue
            if empty:
                row += str(empty)
                empty = 0
            row += piece.lower() if b & 0x80 else piece
        rows.append(row + (str(empty) if empty else ""))
    return "/".join(rows)


def board_from_fen(fen):
    """A stored board from a FEN placement; every piece in state 2 (moved)."""
    board = bytearray(64)
    for r, row in enumerate(fen.split()[0].split("/")):
        rank, f = 8 - r, 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
                continue
            board[f * 8 + rank - 1] = (0x80 if ch.islower() else 0) | (2 << 3) | nu.PIECES[ch.upper()]
            f += 1
    return bytes(board)


def pgn_extract():
    for p in ("/usr/games/pgn-extract", "/usr/bin/pgn-extract", shutil.which("pgn-extract") or ""):
        if p and os.access(p, os.X_OK):
            return p
    return None


def replay(testcase, pgn_text):
    """pgn-extract reads the games: no complaint, and the final placement of each."""
    tool = pgn_extract()
    testcase.assertIsNotNone(tool, "pgn-extract is not installed (bash .ci/deps)")
    r = subprocess.run([tool, "-s", "--quiet", "-F", "-w1000"], input=pgn_text.encode("latin-1"),
                       capture_output=True, timeout=60)
    testcase.assertEqual(r.returncode, 0)
    testcase.assertEqual(r.stderr.decode("latin-1"), "", pgn_text)
    out = r.stdout.decode("latin-1")
    finals = []
    for game in out.split("[Event ")[1:]:
        at = game.rfind('{ "')
        if at >= 0:
            finals.append(game[at + 3:game.find(" ", at + 3)])
        else:
            fen = game.find('[FEN "')
            finals.append(game[fen + 6:game.find(" ", fen + 6)] if fen >= 0 else "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR")
    return finals


def pgn_tool():
    return os.path.join(os.path.dirname(nu.ZCHESS), "tools", "zchess-pgn")
