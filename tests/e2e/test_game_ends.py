"""Games ending the ways correspondence players expect, each a run of real
callers, one zchess process a visit: a resignation, a withdrawn open game, a
draw offer accepted and one declined by a move, a threefold repetition
claimed, an underpromotion to a knight that mates, and a data directory of the
written door (no companion file) that plays on. Each reads CGAMES.DAT,
CPLAYER.DAT and CHISTORY.DAT back, and pgn-extract reads GAMES.PGN and
zchess-pgn's output and must end on the board CGAMES.DAT holds; zchess-pgn,
given the board's name, writes the ended game's tags as GAMES.PGN has them."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import history_util as hu  # noqa: E402
import nodes_util as nu  # noqa: E402

W, B = 0, 1


def tag_section(pgn):
    """The tag lines of the first game of a PGN text."""
    return pgn.split("\n\n", 1)[0].splitlines()


class GameEnds(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.dd = nu.DataDir()
        self.envs = [self.dd.add_caller(1, "WANDA", "WHITE"), self.dd.add_caller(2, "BERT", "BLACK")]

    def tearDown(self):
        self.dd.remove()

    def visit(self, who, steps):
        """One visit: each step waits for its text, then sends its keys. The
        visit's whole transcript."""
        d = nu.Door(self.dd.path, env=self.envs[who])
        try:
            for text, keys in steps:
                self.assertEqual(d.expect(text, 20), text, "waiting for %r:\n%s" % (text, d.tail()))
                if keys:
                    d.send(keys)
            self.assertEqual(d.wait(30), 0, d.tail())
            self.assertEqual(d.stderr(), "")
            return d.text()
        finally:
            d.cleanup()

    def start(self, move):
        return self.visit(W, [(" Select : ", "S"), ("[Y/N] ? ", "Y"), ("Move :", move + "\r"),
                              ("Message (Y/N) ?", "N"), (" Select : ", "Q")])

    def join(self, move):
        return self.visit(B, [(" Select : ", "J"), ("] ? ", "A"), ("Move :", nu.mirrored(move) + "\r"),
                              ("Message (Y/N) ?", "N"), (" Select : ", "Q")])

    def turn(self, who, move, key="T"):
        typed = move if who == W else nu.mirrored(move)
        return self.visit(who, [(" Select : ", key), ("(Q or return to quit) ?", "A"), ("Move :", typed + "\r"),
                                ("Message (Y/N) ?", "N"), (" Select : ", "Q")])

    def state(self):
        games = nu.read_games(self.dd)
        histories = hu.read_histories(self.dd)
        self.assertEqual(len(histories), len(games))
        for n, (g, h) in enumerate(zip(games, histories)):
            self.assertTrue(hu.follows(h, g), "game %d: the history does not follow the record" % n)
        return games, histories, nu.read_players(self.dd)

    def check_pgn(self, result, moves_text):
        """GAMES.PGN holds the one ended game; pgn-extract replays it to the stored
        board, and so does zchess-pgn's output for every game."""
        games = nu.read_games(self.dd)
        pgn = self.dd.read("GAMES.PGN").decode("latin-1")
        self.assertEqual(pgn.count("[Event "), 1, pgn)
        self.assertIn('[Event "Test Chess Club"]', pgn)
        self.assertIn('[Result "%s"]' % result, pgn)
        self.assertIn(moves_text, " ".join(pgn.split()))  # lines are wrapped at 79 characters
        self.assertEqual(hu.replay(self, pgn), [hu.placement(games[0]["board"])])
        tool = subprocess.run([hu.pgn_tool(), self.dd.path], capture_output=True, timeout=60)
        self.assertEqual(tool.returncode, 0, tool.stderr)
        self.assertEqual(hu.replay(self, tool.stdout.decode("latin-1")), [hu.placement(g["board"]) for g in games])
        # Given the board's name the drop file gave the door, the tool writes
        # the ended game's tags as the door wrote them to GAMES.PGN.
        ended = [n for n, g in enumerate(games) if g["finished"]]
        self.assertEqual(len(ended), 1)
        same = subprocess.run([hu.pgn_tool(), "--site", nu.BOARD_NAME, self.dd.path, str(ended[0])],
                              capture_output=True, timeout=60)
        self.assertEqual(same.returncode, 0, same.stderr)
        self.assertEqual(tag_section(same.stdout.decode("latin-1")), tag_section(pgn))
        self.assertIn('[Site "%s"]' % nu.BOARD_NAME, pgn)

    def test_resignation(self):
        self.start("e2e4")
        self.join("e7e5")
        text = self.visit(W, [(" Select : ", "G"), ("(Q or return to quit) ?", "A"), ("[Y/N] ? ", "Y"),
                              ("You resigned. Perhaps checkers is more your speed...", " "), (" Select : ", "Q")])
        self.assertIn("<G>ive up (resign)", text)
        games, histories, players = self.state()
        self.assertNotEqual(games[0]["finished"], 0)
        self.assertEqual(games[0]["move"], 2)
        self.assertEqual((histories[0]["end"], histories[0]["result"]), ("resigned", "0-1"))
        self.assertEqual(histories[0]["moves"], ["e2e4", "e7e5"])
        # Scored as a win for black with the written score change: 25 and 0.
        self.assertEqual(players, [{"name": "Wanda White", "played": 1, "score": 0},
                                   {"name": "Bert Black", "played": 1, "score": 25}])
        self.assertIn("Wanda White vs Bert Black  (He resigned)", self.visit(B, [(" Select : ", "Q")]))
        after = self.visit(W, [(" Select : ", "Q")])
        self.assertIn("Wanda White vs Bert Black  (You resigned)", after)
        self.assertNotIn("<G>ive up", after)  # no running game left to resign
        self.check_pgn("0-1", "1. e4 e5 {White resigns.} 0-1")

    def test_withdrawn_open_game(self):
        self.start("e2e4")
        self.assertIn("Wanda White vs No One", self.visit(B, [(" Select : ", "Q")]))
        text = self.visit(W, [(" Select : ", "W"), ("(Q or return to quit) ?", "A"), ("[Y/N] ? ", "Y"),
                              ("Nobody was brave enough to join it.", " "), (" Select : ", "Q")])
        self.assertIn("<W>ithdraw", text)
        games, histories, players = self.state()
        self.assertNotEqual(games[0]["finished"], 0)
        self.assertEqual((games[0]["white"], games[0]["black"]), (0, -1))
        self.assertEqual((histories[0]["end"], histories[0]["result"]), ("withdrawn", None))
        # Nobody is scored.
        self.assertEqual([(p["played"], p["score"]) for p in players], [(0, 0), (0, 0)])
        # Nobody can join it, and it no longer takes one of his open places.
        other = self.visit(B, [(" Select : ", "J"), ("Sorry there are no games for you to join", " "),
                               (" Select : ", "Q")])
        self.assertNotIn("Wanda White vs No One\r\n", other.split("Games Needing players")[-1].split("choices")[0])
        mine = self.visit(W, [(" Select : ", "Q")])
        self.assertIn("Wanda White vs No One  (Withdrawn)", mine)
        self.assertNotIn("<W>ithdraw", mine)
        self.check_pgn("*", "1. e4 {Withdrawn before anyone joined.} *")

    def test_draw_offer_accepted(self):
        self.start("e2e4")
        self.join("e7e5")
        text = self.turn(W, "g1f3", key="O")
        self.assertIn("<O>ffer a draw", text)
        self.assertIn("Your move will come with the offer of a draw.", text)
        games, histories, _ = self.state()
        self.assertEqual((histories[0]["offer_by"], histories[0]["offer_move"]), ("W", 3))
        self.visit(B, [(" Select : ", "T"), ("(Q or return to quit) ?", "A"),
                       ("Your opponent offers a draw. Do you accept it (Y/N) ? ", "Y"),
                       ("A draw it is then. Peace at last!", " "), (" Select : ", "Q")])
        games, histories, players = self.state()
        self.assertNotEqual(games[0]["finished"], 0)
        self.assertEqual(games[0]["move"], 3)
        self.assertEqual((histories[0]["end"], histories[0]["result"], histories[0]["offer_by"]),
                         ("agreed", "1/2-1/2", ""))
        self.assertEqual([(p["played"], p["score"]) for p in players], [(1, 0), (1, 0)])
        self.assertIn("(Drawn by agreement)", self.visit(W, [(" Select : ", "Q")]))
        self.check_pgn("1/2-1/2", "1. e4 e5 2. Nf3 {Drawn by agreement.} 1/2-1/2")

    def test_draw_offer_declined_by_a_move(self):
        self.start("e2e4")
        self.join("e7e5")
        self.turn(W, "g1f3", key="O")
        text = self.visit(B, [(" Select : ", "T"), ("(Q or return to quit) ?", "A"),
                              ("Your opponent offers a draw. Do you accept it (Y/N) ? ", "N"),
                              ("Move :", nu.mirrored("b8c6") + "\r"), ("Message (Y/N) ?", "N"), (" Select : ", "Q")])
        self.assertIn("Do you accept it", text)
        games, histories, players = self.state()
        self.assertEqual((games[0]["finished"], games[0]["move"]), (0, 4))
        self.assertEqual((histories[0]["offer_by"], histories[0]["end"]), ("", "none"))
        # The offer lapsed with the move: white is not asked about it.
        later = self.turn(W, "f1c4")
        self.assertNotIn("offers a draw", later)
        games, histories, players = self.state()
        self.assertEqual(histories[0]["moves"], ["e2e4", "e7e5", "g1f3", "b8c6", "f1c4"])
        self.assertEqual([(p["played"], p["score"]) for p in players], [(0, 0), (0, 0)])

    def test_threefold_repetition_claimed(self):
        self.start("g1f3")
        self.join("g8f6")
        for who, move in ((W, "f3g1"), (B, "f6g8"), (W, "g1f3"), (B, "g8f6"), (W, "f3g1")):
            self.assertNotIn("Claim a draw", self.turn(who, move))
        # Black's knight goes home: the start stands for the third time, white to move.
        self.turn(B, "f6g8")
        games, histories, _ = self.state()
        self.assertEqual(histories[0]["repetitions"], 3)
        text = self.visit(W, [(" Select : ", "T"), ("(Q or return to quit) ?", "A"),
                              ("This position has stood three times. Claim a draw (Y/N) ? ", "Y"),
                              ("The draw by repetition is yours.", " "), (" Select : ", "Q")])
        self.assertIn("<D>raw claim", text)
        games, histories, players = self.state()
        self.assertNotEqual(games[0]["finished"], 0)
        self.assertEqual(games[0]["move"], 8)
        self.assertEqual((histories[0]["end"], histories[0]["result"]), ("threefold", "1/2-1/2"))
        self.assertEqual([(p["played"], p["score"]) for p in players], [(1, 0), (1, 0)])
        self.assertIn("(Drawn by repetition)", self.visit(B, [(" Select : ", "Q")]))
        self.check_pgn("1/2-1/2", "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1 Ng8 {Drawn by threefold repetition, claimed.}")

    def test_underpromotion_to_a_knight_that_mates(self):
        # A game the written door stored (no history) at white's 21st move.
        board = hu.board_from_fen("6nb/5Ppk/6pp/8/8/8/8/K7")
        self.dd.write("CGAMES.DAT", nu.encode_game(board, 40, "your move", "", created=1000, white=0, black=1))
        self.dd.write("CPLAYER.DAT", nu.encode_player("Wanda White") + nu.encode_player("Bert Black"))
        text = self.visit(W, [(" Select : ", "T"), ("(Q or return to quit) ?", "A"), ("Move :", "f7f8\r"),
                              ("(Enter for a queen) ? ", "N"), ("He is in Checkmate.", ""), ("Message (Y/N) ?", "N"),
                              ("Congratulations YOU WON. What a smart dude!", ""), ("Waiting ...", " "),
                              (" Select : ", "Q")])
        self.assertIn("Promote to <Q>ueen, <R>ook, <B>ishop or k<N>ight", text)
        games, histories, players = self.state()
        self.assertNotEqual(games[0]["finished"], 0)
        self.assertEqual(nu.piece_at(games[0]["board"], "f8"), (9 << 3) | nu.PIECES["N"])
        self.assertEqual(nu.piece_at(games[0]["board"], "f7"), 0)
        h = histories[0]
        self.assertEqual((h["setup"], h["start"], h["moves"], h["end"], h["result"]),
                         (True, 40, ["f7f8n"], "mate", "1-0"))
        self.assertEqual(players, [{"name": "Wanda White", "played": 1, "score": 25},
                                   {"name": "Bert Black", "played": 1, "score": 0}])
        self.assertIn("(Won by mate)", self.visit(W, [(" Select : ", "Q")]))
        self.assertIn('[FEN "6nb/5Ppk/6pp/8/8/8/8/K7 w - - 0 21"]', self.dd.read("GAMES.PGN").decode())
        self.check_pgn("1-0", "21. f8=N# 1-0")

    def test_written_door_directory_plays_on(self):
        # Two games as the written door leaves them, and no companion file.
        after_e4 = nu.apply_quiet_move(nu.start_board(), "e2e4")
        other = nu.encode_game(nu.start_board(), 7, "old", "game", finished=8176950, created=8000000, white=1,
                               black=0, reserved=5)
        self.dd.write("CGAMES.DAT", nu.encode_game(after_e4, 1, "hello", "", created=8100000, white=0, black=1,
                                                   reserved=7) + other)
        players = nu.encode_player("Wanda White", 4, 60) + nu.encode_player("Bert Black", 2, 30)
        self.dd.write("CPLAYER.DAT", players)
        before = self.dd.read("CGAMES.DAT")
        self.turn(B, "e7e5")
        after = self.dd.read("CGAMES.DAT")
        self.assertEqual(len(after), len(before))
        # Only the board, the move count and the messages of the played game changed.
        self.assertEqual(after[nu.GAME_SIZE:], before[nu.GAME_SIZE:])
        self.assertEqual(after[66:67], before[66:67])
        self.assertEqual(after[229:nu.GAME_SIZE], before[229:nu.GAME_SIZE])
        self.assertEqual(nu.read_games(self.dd)[0]["board"], nu.apply_quiet_move(after_e4, "e7e5"))
        self.assertEqual(self.dd.read("CPLAYER.DAT"), players)
        histories = hu.read_histories(self.dd)
        games = nu.read_games(self.dd)
        self.assertTrue(hu.follows(histories[0], games[0]))
        self.assertEqual((histories[0]["setup"], histories[0]["start"], histories[0]["moves"]), (True, 1, ["e7e5"]))
        # The finished game of the written door keeps "(Finished)": how it ended is not known.
        self.assertIn("Bert Black vs Wanda White  (Finished)", self.visit(B, [(" Select : ", "Q")]))


if __name__ == "__main__":
    unittest.main()
