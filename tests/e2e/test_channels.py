"""Two callers play a whole game to checkmate over every channel a board uses.

Each ply is one visit: a run of zchess for the caller on the move, with his own
drop file, as correspondence play goes. The game has castling on both sides,
a capture en passant and a promotion, and ends in mate on white's 21st move.
After every move the board the caller's terminal shows is read back from the
rendered screen and compared with the position the test tracks itself.
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zcdoor  # noqa: E402

# White, black, white, ... as white sees the board; flags say what the move is.
GAME = [
    ("e2e4", ""), ("a7a6", ""),
    ("e4e5", ""), ("d7d5", ""),
    ("e5d6", "en passant"), ("e7e6", ""),
    ("d6c7", ""), ("b8c6", ""),
    ("c7d8", "promotion check"), ("c6d8", ""),
    ("g1f3", ""), ("d8c6", ""),
    ("f1d3", ""), ("g8f6", ""),
    ("e1g1", "castling"), ("f8e7", ""),
    ("f1e1", ""), ("e8g8", "castling"),
    ("b1c3", ""), ("b7b5", ""),
    ("a2a3", ""), ("c8b7", ""),
    ("h2h3", ""), ("a8c8", ""),
    ("c3e4", ""), ("c8c7", ""),
    ("e4f6", "check"), ("e7f6", ""),
    ("d1e2", ""), ("c7c8", ""),
    ("c2c3", ""), ("a6a5", ""),
    ("b2b3", ""), ("c8c7", ""),
    ("c1b2", ""), ("c7c8", ""),
    ("a1d1", ""), ("c8c7", ""),
    ("e2e4", ""), ("c7c8", ""),
    ("e4h7", "check mate"),
]

# The seeded scores of the two players: (games played, score).
WHITE_BEFORE, BLACK_BEFORE = (3, 40), (5, 60)


def start_position():
    board = {}
    for i, piece in enumerate("RNBQKBNR"):
        f = "abcdefgh"[i]
        board[f + "1"], board[f + "8"] = "W" + piece, "B" + piece
        board[f + "2"], board[f + "7"] = "WP", "BP"
    return board


def apply_move(board, move):
    """Makes a move on the test's own board: castling moves the rook, a pawn
    moving aslant to an empty square takes en passant, a pawn on the last rank
    becomes a queen."""
    src, dst = move[:2], move[2:]
    piece = board.pop(src)
    if piece[1] == "P" and src[0] != dst[0] and dst not in board:
        del board[dst[0] + src[1]]
    if piece[1] == "K" and abs(ord(src[0]) - ord(dst[0])) == 2:
        rank = src[1]
        rook_from, rook_to = ("h", "f") if dst[0] == "g" else ("a", "d")
        board[rook_to + rank] = board.pop(rook_from + rank)
    if piece[1] == "P" and dst[1] in "18":
        piece = piece[0] + "Q"
    board[dst] = piece


def fen(board, white_to_move, rights, ep):
    """The position in Forsyth-Edwards notation, for the perft tool."""
    rows = []
    for rank in "87654321":
        row, empty = "", 0
        for f in "abcdefgh":
            code = board.get(f + rank)
            if not code:
                empty += 1
                continue
            row += (str(empty) if empty else "") + (code[1] if code[0] == "W" else code[1].lower())
            empty = 0
        rows.append(row + (str(empty) if empty else ""))
    return "%s %s %s %s 0 1" % ("/".join(rows), "w" if white_to_move else "b",
                               "".join(sorted(rights, key="KQkq".index)) or "-", ep or "-")


def positions():
    """Each ply with the position before it, as FEN."""
    board, rights, ep = start_position(), set("KQkq"), None
    lost = {"e1": "KQ", "h1": "K", "a1": "Q", "e8": "kq", "h8": "k", "a8": "q"}
    for ply, (move, flags) in enumerate(GAME):
        yield ply, move, flags, fen(board, ply % 2 == 0, rights, ep)
        piece = board[move[:2]]
        ep = None
        if piece[1] == "P" and abs(int(move[1]) - int(move[3])) == 2:
            ep = move[0] + str((int(move[1]) + int(move[3])) // 2)
        for square in (move[:2], move[2:]):
            rights -= set(lost.get(square, ""))
        apply_move(board, move)
    yield len(GAME), None, "", fen(board, len(GAME) % 2 == 0, rights, ep)


def mirrored(move):
    """Black types the labels of his own view, the board turned around."""
    return "".join(chr(ord("a") + ord("h") - ord(c)) if c.isalpha() else str(9 - int(c)) for c in move)


def shown_board(text, viewer):
    """The pieces on the rendered board, by real square, as the viewer's screen
    shows them: in colour a square reads " WK ", in plain text the piece letter
    stands on one line and its colour letter on the line above."""
    board, ranks = {}, set()
    rows = text.split("\n")
    # A plain screen scrolls instead of clearing: the last board drawn counts.
    tops = [at for at, line in enumerate(rows) if line.startswith("    A   B   C   D   E   F   G   H")]
    if not tops:
        raise AssertionError("no board on the screen:\n" + text)
    for at in range(tops[-1] + 1, len(rows)):
        line = rows[at]
        if len(line) < 36 or not line[0].isdigit() or line[1] != " " or line[2] != line[35] \
                or line[2] not in "\u2502|":
            continue
        plain = line[2] == "|"
        label = int(line[0])
        ranks.add(label)
        for col in range(8):
            cell = line[3 + 4 * col:7 + 4 * col]
            if plain:
                piece = cell.strip(" :-")
                colour = rows[at - 1][3 + 4 * col:7 + 4 * col].strip(" :-") if at > 0 else ""
                if len(piece) > 1 or len(colour) != len(piece):
                    raise AssertionError("square %d of rank label %d is %r over %r" % (col, label, cell, colour))
                code = colour + piece
            else:
                if cell[0] != " " or cell[3] != " ":
                    raise AssertionError("square %d of rank label %d is %r" % (col, label, cell))
                code = cell[1:3].strip()
            if code:
                if viewer == "W":
                    square = "abcdefgh"[col] + str(label)
                else:
                    square = "hgfedcba"[col] + str(9 - label)
                board[square] = code
    if ranks != set(range(1, 9)):
        raise AssertionError("the screen shows ranks %s of the board:\n%s" % (sorted(ranks), text))
    return board


def expected_scores(winner, loser):
    """A win: the winner rises to 25 above the pair's average, the loser falls
    to 25 below the new average while that stays above zero."""
    w, l = winner, loser
    c = (w + l + 50) // 2
    if c > w:
        w = c
    d = (w + l - 50) // 2
    if 0 < d < l:
        l = d
    return w, l


# How each board runs the door: the channel, the board's drop-file style,
# white's and black's charset, whether black has colour (ANSI).
BOARDS = {
    "synchronet standard": ("stdio", "synchronet", None, None, True),
    "enigma stdio": ("stdio", "enigma", None, None, True),
    "synchronet socket": ("socket", "synchronet", None, None, False),  # black plays on the plain board
    "enigma socket": ("tcp", "enigma", None, None, True),
    # A board handing over the raw stream; black's terminal is UTF-8, white's code page 437.
    "telnet stream": ("telnet", "wwiv", None, "UTF8", True),
}


class Match:
    """One game between two callers of one board over one channel."""

    def __init__(self, test, board):
        self.test = test
        self.tmp = zcdoor.make_data_dir()
        test.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name
        self.channel, style, self.charset_w, self.charset_b, black_ansi = BOARDS[board]
        self.white = zcdoor.Caller(self.dir, 1, style, "wanda", "white")
        self.black = zcdoor.Caller(self.dir, 2, style, "bert", "black", ansi=black_ansi)
        zcdoor.write_players(self.dir, [("Wanda White",) + WHITE_BEFORE, ("Bert Black",) + BLACK_BEFORE])
        self.board = start_position()

    def door(self, colour):
        caller, charset = (self.white, self.charset_w) if colour == "W" else (self.black, self.charset_b)
        d = zcdoor.Door(self.dir, caller, self.channel, charset=charset)
        self.test.addCleanup(d.kill)
        return d

    def check_board(self, text, viewer, what):
        shown = shown_board(text, viewer)
        self.test.assertEqual(shown, self.board, "%s over %s: %s\n%s" % (what, self.channel, viewer, text))
        return shown

    def visit(self, ply, move, flags):
        colour = "W" if ply % 2 == 0 else "B"
        d = self.door(colour)
        d.expect_screen(" Select : ")
        # Cursor and editing keys at the menu are read as keys, not as Escape
        # (which would end the visit here).
        d.send("\x1b[A\x1bOB\x1b[3~")
        if ply == 0:
            d.send("S")
            d.expect_screen("[Y/N] ? ")
            d.send("Y")
        elif ply == 1:
            self.test.assertIn("Wanda White vs No One", d.text())
            d.send("J")
            d.expect_screen("] ? ")
            d.send("A")
        else:
            self.test.assertIn("Wanda White vs Bert Black  (Your Move)", d.text())
            d.send("T")
            d.expect_screen("(Q or return to quit) ?")
            d.send("A")
        before = d.expect_screen("Move :")
        self.check_board(before, colour, "before ply %d" % (ply + 1))
        if self.last_flags and "check" in self.last_flags.split():
            self.test.assertIn("You are in Check.", before)
        if self.message:
            self.test.assertIn(self.message, before)
            self.message = None
        d.send((move if colour == "W" else mirrored(move)) + "\r")
        if "promotion" in flags:
            # The pawn's new piece is asked for; Enter keeps the queen.
            d.expect_screen("(Enter for a queen) ? ")
            d.send("\r")
        after = d.expect_screen("Message (Y/N) ?")
        self.test.assertNotIn("Invalid move", after)
        apply_move(self.board, move)
        shown = self.check_board(after, colour, "after ply %d %s" % (ply + 1, move))
        self.key_points(shown, flags)
        words = flags.split()
        self.test.assertEqual("He is in check" in after, "check" in words, after)
        self.test.assertEqual("He is in Checkmate." in after, "mate" in words, after)
        if "castling" in words:
            # A line typed after the move reaches the opponent's next screen.
            self.message = "Castled on move %d" % (ply // 2 + 1)
            d.send("Y")
            d.expect_screen("?\n:")
            d.send(self.message + "\r")
            d.expect_screen(self.message + "\n:")
            d.send("\r")
            d.expect_shown("Thanks for that, now back to the rat race...")
        else:
            d.send("N")
        if "mate" in words:
            # The result stays on the screen until the caller presses a key.
            d.expect_shown("Congratulations YOU WON. What a smart dude!")
            d.expect_shown("Waiting ...")
            d.send(" ")
        d.expect_screen(" Select : ")
        d.send("Q")
        self.test.assertEqual(d.finish(), 0, "ply %d over %s: %s" % (ply + 1, self.channel, d.stderr()))
        # Nothing on standard error either: a sanitizer's report need not change the exit code.
        self.test.assertEqual(d.stderr(), "", "ply %d over %s" % (ply + 1, self.channel))
        if self.channel == "stdio":
            self.test.assertEqual(d.tty_after, d.tty_before, "the door left the pty's modes changed")
        if self.channel == "telnet":
            # The door offered to echo and to suppress go-ahead and asked the
            # client to suppress it too; the client agreed to all three, and
            # the door said nothing twice: the client sends single keys at once.
            self.test.assertEqual(d.trace_lines, [
                "RCVD WILL ECHO", "SENT DO ECHO", "RCVD WILL SUPPRESS GO AHEAD",
                "SENT DO SUPPRESS GO AHEAD", "RCVD DO SUPPRESS GO AHEAD",
                "SENT WILL SUPPRESS GO AHEAD"])
        self.last_flags = flags
        games = zcdoor.read_games(self.dir)
        self.test.assertEqual(len(games), 1)
        self.test.assertEqual(games[0]["move"], ply + 1)

    def key_points(self, shown, flags):
        """The squares a special move changes, named one by one."""
        t = self.test
        if "en passant" in flags:
            t.assertEqual(shown.get("d6"), "WP")
            t.assertNotIn("d5", shown)  # the pawn taken in passing is gone
            t.assertNotIn("e5", shown)
        if "promotion" in flags:
            t.assertEqual(shown.get("d8"), "WQ")
        if "castling" in flags:
            rank = "1" if shown.get("g1") == "WK" and "e1" not in shown else "8"
            colour = "W" if rank == "1" else "B"
            t.assertEqual(shown.get("g" + rank), colour + "K")
            t.assertEqual(shown.get("f" + rank), colour + "R")
            t.assertNotIn("e" + rank, shown)
            t.assertNotIn("h" + rank, shown)

    def play(self):
        self.last_flags, self.message = "", None
        for ply, (move, flags) in enumerate(GAME):
            self.visit(ply, move, flags)

    def check_result(self):
        t = self.test
        games = zcdoor.read_games(self.dir)
        t.assertEqual(len(games), 1)
        g = games[0]
        t.assertNotEqual(g["finished"], 0, "the game is not finished in CGAMES.DAT")
        t.assertEqual((g["white"], g["black"]), (0, 1))
        t.assertEqual(g["move"], len(GAME))
        white_score, black_score = expected_scores(WHITE_BEFORE[1], BLACK_BEFORE[1])
        t.assertEqual(zcdoor.read_players(self.dir), [
            {"name": "Wanda White", "played": WHITE_BEFORE[0] + 1, "score": white_score},
            {"name": "Bert Black", "played": BLACK_BEFORE[0] + 1, "score": black_score}])
        # The loser's next visit: the game is listed as finished and offered to nobody.
        d = self.door("B")
        text = d.expect_screen(" Select : ")
        t.assertIn("Wanda White vs Bert Black  (Lost by mate)", text)
        d.send("T")
        d.expect_screen("Sorry you have taken all your turns in your current games")
        d.send(" ")
        d.expect_screen(" Select : ")
        d.send("Q")
        t.assertEqual(d.finish(), 0)
        t.assertEqual(d.stderr(), "")


class GameToMateOverEveryChannel(unittest.TestCase):
    def test_the_game_itself(self):
        # The fixed game is what the test means it to be: 21 moves, castling
        # on both sides, one capture en passant, one promotion, checkmate.
        board = start_position()
        for move, flags in GAME:
            apply_move(board, move)
        self.assertGreaterEqual(len(GAME) // 2, 20)
        self.assertEqual(board.get("h7"), "WQ")
        self.assertEqual(board.get("g8"), "BK")
        self.assertEqual(board.get("d3"), "WB")
        self.assertEqual(mirrored("e8g8"), "d1b1")

    def test_the_game_is_legal(self):
        # Every move is among the legal ones the door's rules count from the
        # position before it, and the last position has none, with the king in check.
        perft = os.path.join(os.path.dirname(zcdoor.zchess_path()), "tools", "zchess-perft")
        if not os.access(perft, os.X_OK):
            self.skipTest("no zchess-perft next to zchess")
        for ply, move, flags, position in positions():
            out = subprocess.run([perft, "--divide", position, "1"], capture_output=True, text=True,
                                 timeout=zcdoor.STEP_TIMEOUT, check=True).stdout.split("\n")
            # By squares: a promotion is listed once for each piece ("c7d8q" ... "c7d8n").
            legal = sorted({line.split()[0][:4] for line in out if line and not line.startswith("nodes")})
            if move is not None:
                self.assertIn(move, legal, "ply %d from %s" % (ply + 1, position))
                continue
            self.assertEqual(legal, [], position)
            # Depth 0 classifies the position itself: black is mated, not stalemated.
            out = subprocess.run([perft, position, "0"], capture_output=True, text=True,
                                 timeout=zcdoor.STEP_TIMEOUT, check=True).stdout
            self.assertIn("checks 1 mates 1 stalemates 0", out)

    def run_board(self, board):
        started = time.monotonic()
        m = Match(self, board)
        m.play()
        m.check_result()
        print("%s: %d visits in %.1f s" % (board, len(GAME) + 1, time.monotonic() - started),
              file=sys.stderr)

    def test_stdio_pty_synchronet(self):
        self.run_board("synchronet standard")

    def test_stdio_pty_enigma(self):
        self.run_board("enigma stdio")

    def test_inherited_socket(self):
        self.run_board("synchronet socket")

    def test_connect_back_tcp(self):
        self.run_board("enigma socket")

    def test_telnet_client(self):
        self.run_board("telnet stream")


if __name__ == "__main__":
    unittest.main()
