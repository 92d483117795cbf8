"""Sixteen nodes on one data directory: scripted callers start, join and play
games, each on his own node and drop file, several visits each, all at once.
Some callers are on two nodes at the same moment (first visit, and racing for
the same turn later), and some games end in a Fool's mate, so player records
are scored by several nodes at once. Some callers offer draws with their moves,
some accept the offers they find, some claim the draws their knights' shuffling
brings, and some resign. Afterwards the files must hold every move the callers
saw stored, each game in a record of its own with a history that follows it,
one player record per caller with every game end counted, GAMES.PGN must hold
each ended game once (read by pgn-extract to its stored board), and every run
must have ended with exit code 0."""

import os
import random
import re
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import history_util as hu  # noqa: E402
import nodes_util as nu  # noqa: E402

CALLERS = 16
VISITS = 7            # after the first, which starts a game
TWINS = 4             # callers 0..3 also run a second node at once
TWIN_VISITS = (0, 2, 4)
FIRST_NAMES = ["ALICE", "BORIS", "CARLA", "DMITRI", "ELENA", "FRITZ", "GRETA", "HUGO",
               "IRINA", "JONAS", "KARIN", "LUDWIG", "MAGNUS", "NADIA", "OSKAR", "PETRA"]

CHANGED = "That game has changed since you opened it; nothing was stored."
OVER = "That game is over already; there is no move left to make."
MOVED_ON = "That game has changed since the menu was drawn; please choose it again."
TAKEN = "Sorry, that game has just been joined by someone else."
UNSENT = "Your move is stored, but the game moved on before your message could be."
END_TEXTS = ("Congratulations YOU WON. What a smart dude!", "You lost. Perhaps checkers is more your speed...",
             "Stalemate. What a half-baked match!")
OFFER = "Your opponent offers a draw. Do you accept it (Y/N) ? "
CLAIM = "Claim a draw (Y/N) ? "
# The texts of the ends a caller makes besides mate, each followed by a key.
OTHER_ENDS = {"agreed": "A draw it is then. Peace at last!", "threefold": "The draw by repetition is yours.",
              "fifty": "The draw is yours.", "fivefold": "Five times the same position. Enough! It is a draw.",
              "seventy-five": "Wake up, it is a draw!", "resigned": "You resigned. Perhaps checkers is more your speed..."}
RUNNING = ("Your Move", "His Move")

OWN_LINE = re.compile(r"^\s+(\d+): (.*) vs (.*?)  \(([^)]*)\)\s*$", re.M)
OPEN_LINE = re.compile(r"^\s+(\d+): (.*) vs (.*?)\s*$", re.M)


def knight_move(board, colour, prefer_kingside):
    """A quiet knight move for colour on board, in board coordinates, or None.
    Each side shuttles one knight between its home square and the square in front."""
    base = 0x80 if colour == "B" else 0
    home_rank, out_rank = ("8", "6") if colour == "B" else ("1", "3")
    pairs = [("g", "f"), ("b", "c")] if prefer_kingside else [("b", "c"), ("g", "f")]
    for home_file, out_file in pairs:
        home, out = home_file + home_rank, out_file + out_rank
        here = nu.piece_at(board, home)
        there = nu.piece_at(board, out)
        if there and (there & 0x87) == base | 4 and nu.piece_at(board, home) == 0:
            return out + home
        if here and (here & 0x87) == base | 4 and there == 0:
            return home + out
    return None


def choose_move(board, colour, caller):
    """The caller's move on board: Fool's mate when the game began with f2f3
    (white walks into it, black gives it), else a knight shuttle."""
    white_pawn, black_pawn = 0x08 | 1, 0x88 | 1   # state bits aside: colour and piece
    def has(square, piece):
        return (nu.piece_at(board, square) & 0x87) == (piece & 0x87)
    if has("f3", white_pawn):
        if colour == "W" and has("g2", white_pawn) and has("e5", black_pawn):
            return "g2g4"
        if colour == "B" and has("e7", black_pawn):
            return "e7e5"
        if colour == "B" and has("g4", white_pawn):
            return "d8h4"
    return knight_move(board, colour, caller % 2 == 1)


def first_move(caller, visit_no):
    """White's opening move of a new game: every fourth caller's first game is a
    Fool's mate, so that games end (and scores change) while the others play."""
    return "f2f3" if visit_no == 0 and caller % 4 == 3 else knight_move(nu.start_board(), "W", caller % 2 == 1)


def parse_menu(text):
    """Own games (number, state) and games needing players, from the last menu shown."""
    at = text.rfind("Games you are involved in")
    own_part, _, open_part = text[at:].partition("Games Needing players")
    open_part = open_part.split("here are your choices")[0]
    own = [(int(m.group(1)), m.group(4)) for m in OWN_LINE.finditer(own_part)]
    needing = [int(m.group(1)) for m in OPEN_LINE.finditer(open_part)]
    return own, needing


def white_games(text, name):
    """The numbers of the own games in which name plays white, from the last menu shown."""
    at = text.rfind("Games you are involved in")
    own_part = text[at:].partition("Games Needing players")[0]
    return {int(m.group(1)) for m in OWN_LINE.finditer(own_part) if m.group(2).strip() == name}


class Board:
    """What the callers saw happen, shared by all their threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.errors = []
        self.codes = []          # (caller, visit, slot, exit code)
        self.starts = []         # (caller, move, message)
        self.joins = []          # (caller, game, move, message)
        self.turns = []          # (caller, game, ply, move, message)
        self.ends = []           # (caller, game, end text): every game end a caller was shown
        self.other_ends = []     # (caller, game, end): draws agreed or claimed, resignations, draws by rule
        self.offers = 0          # moves stored with a draw offer
        self.refusals = 0
        self.counter = 0

    def error(self, text):
        with self.lock:
            self.errors.append(text)

    def serial(self):
        with self.lock:
            self.counter += 1
            return self.counter


class Nodes(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.dd = nu.DataDir()
        self.names = ["%s %s" % (FIRST_NAMES[i].title(), "Node") for i in range(CALLERS)]
        self.envs = []
        for i in range(CALLERS):
            # Each node has its own drop file (DORINFOn.DEF style) and node number;
            # a caller on a second node gets a second drop file with his name.
            self.envs.append([self.dd.add_caller(i + 1, FIRST_NAMES[i], "NODE"),
                              self.dd.add_caller(i + 41, FIRST_NAMES[i], "NODE")])

    def tearDown(self):
        self.dd.remove()

    def player_number(self, caller):
        for n, p in enumerate(nu.read_players(self.dd)):
            if p["name"] == self.names[caller]:
                return n
        return None

    # One visit: choose what to do from the menu, do it, quit.
    def visit(self, log, caller, visit_no, slot, barrier=None):
        name = self.names[caller]
        door = nu.Door(self.dd.path, env=self.envs[caller][slot])
        where = "caller %d visit %d node %d" % (caller, visit_no, slot)
        try:
            if door.expect(" Select : ", 30) is None:
                log.error("%s: no menu; last bytes:\n%s" % (where, door.tail()))
                return
            if barrier is not None:
                barrier.wait(60)
            before = door.text()
            own, needing = parse_menu(before)
            mine = [g for g, state in own if state == "Your Move"]
            rng = random.Random(caller * 101 + visit_no * 7 + slot)
            started = None
            if visit_no == 0 and slot == 0:
                started = self.start(log, door, caller, visit_no, where)
            elif visit_no == 0:
                door.send("R")
                if door.expect("Press any key to continue", 20) is None:
                    log.error("%s: no rankings" % where)
                door.send(" ")
            elif visit_no == 5 and caller % 6 == 4 and "<G>ive up" in door.text():
                self.resign(log, door, caller, own, where)
            elif mine:
                offer = caller % 5 == 2 and "<O>ffer a draw" in door.text()
                self.turn(log, door, caller, mine[0], where, "O" if offer else "T")
            elif needing:
                self.join(log, door, caller, needing, rng.randrange(len(needing)), where)
            # A caller's second node never starts a game: a new game is found
            # afterwards as the one more in his list.
            elif slot == 0 and sum(1 for _, s in own if s in RUNNING) < 4:
                started = self.start(log, door, caller, visit_no, where)
            else:
                door.send("L")
                # A list of more than one page asks at every page; return
                # turns the page, and at the last one leaves the list.
                for _ in range(10):
                    got = door.expect(["next page) (", "to quit) ("], 20)
                    door.expect(") ? ", 20)
                    door.send("\r")
                    if got != "next page) (":
                        break
            if door.expect(" Select : ", 30) is None:
                log.error("%s: menu did not come back:\n%s" % (where, door.tail()))
                return
            if started:
                # Only this caller adds games in which he is white to his own
                # list (his second node may join one as black meanwhile): the
                # new such number is his game.
                new = white_games(door.text(), name) - white_games(before, name)
                if len(new) != 1:
                    log.error("%s: started game not found in the menu (%s)" % (where, new))
                else:
                    with log.lock:
                        log.starts.append((caller, new.pop()) + started)
            door.send("Q")
            code = door.wait(30)
            with log.lock:
                log.codes.append((caller, visit_no, slot, code))
            if code != 0:
                log.error("%s: exit code %r; stderr %r" % (where, code, door.stderr()))
        except Exception as e:  # a thread must report, never die quietly
            log.error("%s: %r" % (where, e))
        finally:
            door.cleanup()

    def message(self, log, door, text):
        door.send("Y")
        door.expect(":", 10)
        door.send(text + "\r")
        door.expect(":", 10)
        door.send(name_line(text) + "\r")
        return door.expect("Thanks for that, now back to the rat race...", 20) is not None

    def start(self, log, door, caller, visit_no, where):
        door.send("S")
        got = door.expect(["[Y/N] ? ", "house limit", "games running..."], 20)
        if got != "[Y/N] ? ":
            log.error("%s: start refused (%r)" % (where, got))
            door.send(" ")
            return None
        door.send("Y")
        if door.expect("Move :", 20) is None:
            log.error("%s: no move prompt for a new game" % where)
            return None
        move = first_move(caller, visit_no)
        door.send(move + "\r")
        if door.expect("Message (Y/N) ?", 20) is None:
            log.error("%s: first move %s not taken:\n%s" % (where, move, door.tail()))
            return None
        text = "c%02d start n%d" % (caller, log.serial())
        if not self.message(log, door, text):
            log.error("%s: message not taken" % where)
            return None
        # The game is stored with white's move, before his message: a joiner
        # may come in between, and then the message is not stored.
        got = door.expect([UNSENT, " Select : "], 20)
        if got == UNSENT:
            door.send(" ")
            return move, None
        door.mark -= len(got or "")
        return move, text

    def other_end(self, log, door, caller, game, end, where):
        """The text of an end the caller made, and the key it waits for. His
        other node may have ended or moved the game first: then he is told."""
        got = door.expect([OTHER_ENDS[end], CHANGED], 20)
        if got is None:
            log.error("%s: no %s text in game %d:\n%s" % (where, end, game, door.tail()))
            return
        door.send(" ")
        if got == CHANGED:
            with log.lock:
                log.refusals += 1
            return
        with log.lock:
            log.other_ends.append((caller, game, end))

    def resign(self, log, door, caller, own, where):
        """Gives up the first running game of his list (the chooser's A)."""
        me = self.player_number(caller)
        games = nu.read_games(self.dd)
        running = [g for g, _ in own if games[g]["black"] != -1 and games[g]["white"] != -1 and games[g]["finished"] == 0]
        door.send("G")
        if door.expect("(Q or return to quit) ?", 20) is None or not running:
            log.error("%s: nothing offered to resign:\n%s" % (where, door.tail()))
            return
        game = running[0]
        door.send("A")
        door.expect("[Y/N] ? ", 20)
        door.send("Y")
        got = door.expect([OTHER_ENDS["resigned"], "That game is over already."], 20)
        if got != OTHER_ENDS["resigned"]:
            door.send(" ")  # mated on another node since the menu was drawn
            with log.lock:
                log.refusals += 1
            return
        door.mark -= len(got)
        self.other_end(log, door, caller, game, "resigned", where)
        self.assertIsNotNone(me)

    def on_move(self, caller):
        """The caller's running games on his move, in file order, as "white vs
        black" by number: what the turn chooser offers."""
        me = self.player_number(caller)
        return [(n, g) for n, g in enumerate(nu.read_games(self.dd))
                if g["finished"] == 0 and (g["black"] if g["move"] % 2 else g["white"]) == me]

    def names_of(self, games):
        names = [p["name"] for p in nu.read_players(self.dd)]
        name = lambda n: names[n] if 0 <= n < len(names) else "No One"  # noqa: E731
        return ["%s vs %s" % (name(g["white"]), name(g["black"])) for _, g in games]

    def same_as_offered(self, door, title, line, before, now, index):
        """The chooser reads the files when its key is pressed: its first
        index + 1 games are the ones read before the key and after the chooser
        showed when those agree with each other and with its lines."""
        shown = [s.strip() for s in re.findall(line, door.text().rpartition(title)[2], re.M)]
        first = slice(0, index + 1)
        return (len(now) > index and [n for n, _ in before[first]] == [n for n, _ in now[first]]
                and shown[first] == self.names_of(now[first]))

    def turn(self, log, door, caller, game, where, key="T"):
        before = self.on_move(caller)
        door.send(key)
        got = door.expect(["(Q or return to quit) ?", "Sorry you have taken all your turns"], 20)
        if got != "(Q or return to quit) ?":
            now = self.on_move(caller)
            if not now or [n for n, _ in before] != [n for n, _ in now]:
                # Since this menu was drawn his other node took the turn, or
                # his opponent ended the game: the chooser read the files.
                door.expect("Waiting ...", 10)
                door.send(" ")
                with log.lock:
                    log.refusals += 1
                return
            log.error("%s: no game offered for a turn (%r)" % (where, got))
            door.send(" ")
            return
        now = self.on_move(caller)
        if not self.same_as_offered(door, "Chose the game to play : ", r"^  <[A-Z]> (.* vs .*)$", before, now, 0):
            door.send("\r")  # the games moved on while the chooser read them
            with log.lock:
                log.refusals += 1
            return
        game = now[0][0]
        door.send("A")
        got = door.expect(["Move :", OVER, MOVED_ON, OFFER, CLAIM], 20)
        if got == OFFER:
            # Some callers take the draw they are offered; the others decline by moving.
            if caller % 3 == 0:
                door.send("Y")
                self.other_end(log, door, caller, game, "agreed", where)
                return
            door.send("N")
            got = door.expect(["Move :", CLAIM], 20)
        if got == CLAIM:
            claim = "threefold" if "stood three times" in door.text()[-200:] else "fifty"
            if caller % 4 == 1:
                door.send("Y")
                self.other_end(log, door, caller, game, claim, where)
                return
            door.send("N")
            got = door.expect("Move :", 20)
        if got is None:
            log.error("%s: no move prompt in game %d:\n%s" % (where, game, door.tail()))
            return
        if got in (OVER, MOVED_ON):
            # Mated, or moved by his other node, after this menu was drawn: told
            # at once, before the board.
            door.send(" ")
            with log.lock:
                log.refusals += 1
            return
        # Only this caller moves his side of the game, so the record cannot change
        # under us unless his other node stores first (which the door must refuse).
        rec = nu.read_games(self.dd)[game]
        me = self.player_number(caller)
        colour = "W" if rec["white"] == me else "B"
        ply = rec["move"]
        move = choose_move(rec["board"], colour, caller)
        if move is None or (ply % 2 == 0) != (colour == "W"):
            door.send("\x1b")
            door.expect("Try again", 10)
            door.send("N")
            with log.lock:
                log.refusals += 1
            return
        door.send((move if colour == "W" else nu.mirrored(move)) + "\r")
        got = door.expect(["Message (Y/N) ?", "Invalid move, Try again", CHANGED], 20)
        if got == CHANGED:
            # His other node stored this turn first: refused as soon as it is made.
            door.send(" ")
            with log.lock:
                log.refusals += 1
            return
        if got != "Message (Y/N) ?":
            # The other node's move came between the door's read and ours.
            door.send("N")
            with log.lock:
                log.refusals += 1
            return
        text = "c%02d g%d p%d n%d" % (caller, game, ply, log.serial())
        if not self.message(log, door, text):
            log.error("%s: message not taken" % where)
            return
        # The move was stored when it was made; the message follows it.
        after = door.mark
        by_rule = {OTHER_ENDS["fivefold"]: "fivefold", OTHER_ENDS["seventy-five"]: "seventy-five"}
        answered = False  # the wait after a draw by rule is answered by other_end
        while True:
            got = door.expect([UNSENT, "Waiting ...", " Select : "] + list(by_rule), 20)
            if got is None:
                log.error("%s: menu did not follow the stored turn:\n%s" % (where, door.tail()))
                return
            if got == UNSENT:
                text = None  # its own "Waiting ..." follows
            elif got in by_rule:
                # A draw by rule is told after the move (and after a notice).
                door.mark -= len(got)
                self.other_end(log, door, caller, game, by_rule[got], where)
                answered = True
            elif got == "Waiting ...":
                if not answered:
                    door.send(" ")  # a notice or a game's result stays until a key
                answered = False
            else:
                break
        shown = door.text()[after:door.mark]
        door.mark -= len(got)  # the menu is waited for again by the visit
        with log.lock:
            log.turns.append((caller, game, ply, move, text))
            log.offers += key == "O"
            log.ends.extend((caller, game, t) for t in END_TEXTS if t in shown)

    def needing(self, caller):
        """The games the join chooser offers, read from the files as it reads
        them: waiting for a player, not withdrawn, not the caller's own."""
        me = self.player_number(caller)
        return [(n, g) for n, g in enumerate(nu.read_games(self.dd))
                if (g["white"] == -1 or g["black"] == -1) and g["white"] != me and g["finished"] == 0]

    def join(self, log, door, caller, needing, index, where):
        before = self.needing(caller)
        door.send("J")
        got = door.expect(["] ? ", "Sorry there are no games for you to join"], 20)
        if got != "] ? ":
            now = self.needing(caller)
            if not now or [n for n, _ in before] != [n for n, _ in now]:
                # Every game this menu showed was joined on another node since.
                door.expect("Waiting ...", 10)
                door.send(" ")
                with log.lock:
                    log.refusals += 1
                return
            log.error("%s: no game offered to join (%r)" % (where, got))
            door.send(" ")
            return
        now = self.needing(caller)
        index %= max(len(now), 1)
        if not self.same_as_offered(door, "Availible Games to Join", r"^[A-Z]  (.* vs .*)$", before, now, index):
            door.send("\x1b")  # joined or opened meanwhile
            with log.lock:
                log.refusals += 1
            return
        game = now[index][0]
        door.send(chr(ord("A") + index))
        got = door.expect(["Move :", "Sorry, that game has just been joined by someone else."], 20)
        if got is None:
            log.error("%s: no move prompt joining game %d" % (where, game))
            return
        if got != "Move :":
            door.send(" ")  # taken since the menu was drawn: told before any move
            with log.lock:
                log.refusals += 1
            return
        # The board as stored; if another node joins meanwhile, the door refuses.
        rec = nu.read_games(self.dd)[game]
        move = choose_move(rec["board"], "B", caller)
        door.send(nu.mirrored(move) + "\r")
        got = door.expect(["Message (Y/N) ?", "Invalid move, Try again", TAKEN], 20)
        if got == TAKEN:
            # Joined elsewhere while the move was typed: refused as soon as it is made.
            door.send(" ")
            with log.lock:
                log.refusals += 1
            return
        if got == "Invalid move, Try again" and rec["black"] != -1:
            # Joined elsewhere after the door read the board and before we did:
            # our move fits the newer board only, and nothing is stored.
            door.send("N")
            with log.lock:
                log.refusals += 1
            return
        if got != "Message (Y/N) ?":
            log.error("%s: joining move %s not taken (game %d of %s):\n%s" % (where, move, game, needing, door.tail()))
            return
        text = "c%02d join g%d n%d" % (caller, game, log.serial())
        if not self.message(log, door, text):
            log.error("%s: message not taken" % where)
            return
        got = door.expect([UNSENT, " Select : "], 20)
        if got is None:
            log.error("%s: menu did not follow the join:\n%s" % (where, door.tail()))
            return
        if got == UNSENT:
            door.send(" ")
            text = None
        else:
            door.mark -= len(got)
        with log.lock:
            log.joins.append((caller, game, move, text))

    def caller_thread(self, log, caller, first_barrier, visit_barriers):
        for v in range(VISITS + 1):
            twin = caller < TWINS and v in TWIN_VISITS
            barrier = first_barrier if v == 0 else None
            if twin:
                other = threading.Thread(target=self.visit, args=(log, caller, v, 1, barrier))
                other.start()
                self.visit(log, caller, v, 0, barrier)
                other.join(120)
            else:
                self.visit(log, caller, v, 0, barrier)
            if v in visit_barriers:
                try:
                    visit_barriers[v].wait(120)
                except threading.BrokenBarrierError:
                    log.error("caller %d: barrier after visit %d broken" % (caller, v))

    def test_sixteen_nodes_play_at_once(self):
        log = Board()
        # Every first-visit process waits at its menu until all of them are there:
        # that many zchess processes are running on the directory at one moment.
        first = threading.Barrier(CALLERS + TWINS)
        # Everybody has started a game before anyone looks for one to join.
        after = {0: threading.Barrier(CALLERS)}
        threads = [threading.Thread(target=self.caller_thread, args=(log, c, first, after))
                   for c in range(CALLERS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(400)
            if t.is_alive():
                log.error("a caller thread did not finish")
        self.assertEqual(log.errors, [], "\n".join(log.errors[:20]))
        visits = CALLERS * (VISITS + 1) + TWINS * len(TWIN_VISITS)
        self.assertEqual(len(log.codes), visits)
        self.assertTrue(all(c == 0 for _, _, _, c in log.codes), log.codes)
        games = self.check_games(log)
        self.check_players(games, log)
        mates = len(log.ends)
        self.check_ends(log, games)
        self.check_histories(log, games)
        kinds = sorted(e for _, _, e in log.other_ends)
        print("\n%d visits: %d games started, %d joined, %d turns stored (%d with a draw offer), %d refused, "
              "%d mates, other ends %s" % (visits, len(log.starts), len(log.joins), len(log.turns), log.offers,
                                           log.refusals, mates, kinds), file=sys.stderr)
        self.assertGreater(mates, 0, "no game reached its mate: the score updates went untested")
        self.assertGreater(log.offers, 0, "no draw was offered")
        self.assertIn("resigned", kinds, "nobody resigned")

    def check_histories(self, log, games):
        """Every record's history follows it, with every stored move, and says
        how the game ended; GAMES.PGN holds each ended game once and
        pgn-extract replays them to the boards stored."""
        histories = hu.read_histories(self.dd)
        self.assertEqual(len(histories), len(games))
        ends = {g: e for _, g, e in log.other_ends}
        ends.update({g: "mate" for _, g, _ in log.ends})
        for n, (g, h) in enumerate(zip(games, histories)):
            self.assertTrue(hu.follows(h, g), "game %d: history %r does not follow %r" % (n, h, g))
            self.assertFalse(h["setup"], "game %d" % n)
            self.assertEqual(h["end"], ends.get(n, "none"), "game %d" % n)
        pgn = self.dd.read("GAMES.PGN").decode("latin-1")
        self.assertEqual(pgn.count("[Event "), len(ends))
        finals = hu.replay(self, pgn) if ends else []
        self.assertEqual(sorted(finals), sorted(hu.placement(games[n]["board"]) for n in ends), pgn)

    def check_players(self, games, log):
        raw = self.dd.read("CPLAYER.DAT")
        self.assertEqual(len(raw) % nu.PLAYER_SIZE, 0, "torn player record")
        players = nu.read_players(self.dd)
        self.assertEqual(sorted(p["name"] for p in players), sorted(self.names), "one record per caller, no other")
        # Each game end counts for both its players: a count short means one
        # node's score update overwrote another's.
        for n, p in enumerate(players):
            ended = sum(1 for g in games if g["finished"] and n in (g["white"], g["black"]))
            self.assertEqual(p["played"], ended, p)
            if not ended:
                self.assertEqual(p["score"], 0, p)
            mated = {g for _, g, _ in log.ends}
            won = sum(1 for k, g in enumerate(games) if k in mated and g["black"] == n)
            if won:
                self.assertGreater(p["score"], 0, p)

    def check_ends(self, log, games):
        """Every game end a caller was shown is stored as finished, and every
        finished game's end was shown once, to the caller who made it."""
        shown = {}
        for c, g, text in log.ends:
            self.assertNotIn(g, shown, "the end of game %d shown twice" % g)
            shown[g] = (c, text)
            self.assertNotEqual(games[g]["finished"], 0, "game %d: %r shown, game not finished" % (g, text))
            self.assertEqual(text, END_TEXTS[0], "game %d: the mover was shown %r" % (g, text))
        for c, g, end in log.other_ends:
            self.assertNotIn(g, shown, "the end of game %d shown twice" % g)
            shown[g] = (c, end)
            self.assertNotEqual(games[g]["finished"], 0, "game %d: %r shown, game not finished" % (g, end))
        self.assertEqual(sorted(shown), [n for n, g in enumerate(games) if g["finished"]])

    def check_games(self, log):
        raw = self.dd.read("CGAMES.DAT")
        self.assertEqual(len(raw) % nu.GAME_SIZE, 0, "torn game record")
        games = nu.read_games(self.dd)
        number = {c: self.player_number(c) for c in range(CALLERS)}
        # Every game started is a record of its own.
        starts = {}
        for c, g, move, text in log.starts:
            self.assertNotIn(g, starts, "two games started in record %d" % g)
            starts[g] = (c, move, text)
        self.assertEqual(sorted(starts), list(range(len(games))))
        joins = {}
        for c, g, move, text in log.joins:
            self.assertNotIn(g, joins, "game %d joined twice" % g)
            joins[g] = (c, move, text)
        turns = {}
        for c, g, ply, move, text in log.turns:
            self.assertNotIn((g, ply), turns, "two moves stored for game %d ply %d" % (g, ply))
            turns[(g, ply)] = (c, move, text)
        total = 0
        for n, g in enumerate(games):
            total += g["move"]
            creator, first, last_text = starts[n]
            self.assertEqual(g["white"], number[creator], "game %d white" % n)
            moves = [first]
            if n in joins:
                self.assertEqual(g["black"], number[joins[n][0]], "game %d black" % n)
                moves.append(joins[n][1])
                last_text = joins[n][2]
            else:
                self.assertEqual((g["black"], g["move"]), (-1, 1), "game %d never joined" % n)
            ply = 2
            while (n, ply) in turns:
                moves.append(turns[(n, ply)][1])
                last_text = turns[(n, ply)][2]
                ply += 1
            # Every stored move is there, and nothing else moved the game on.
            self.assertEqual(g["move"], len(moves), "game %d: file has %d moves, callers stored %d"
                             % (n, g["move"], len(moves)))
            board = nu.start_board()
            for m in moves:
                board = nu.apply_quiet_move(board, m)
            self.assertEqual(g["board"], board, "game %d board" % n)
            self.assertEqual(g["msg1"], last_text, "game %d message of the last move" % n)
            self.assertEqual(g["msg2"], name_line(g["msg1"]))
            # Finished exactly when black's queen gave the mate, or a caller ended it otherwise.
            other = any(game == n for _, game, _ in log.other_ends)
            self.assertEqual(g["finished"] != 0, moves[-1] == "d8h4" or other, "game %d finished stamp" % n)
        self.assertEqual(total, len(log.starts) + len(log.joins) + len(log.turns))
        self.assertEqual(sum(1 for k in turns if k[0] >= len(games)), 0)
        return games


def name_line(text):
    return "second line of " + text


if __name__ == "__main__":
    unittest.main()
