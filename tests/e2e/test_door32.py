"""Callers who are who they are: DOOR32.SYS as socket-era boards write it, and
the board's own user name for boards whose DORINFO1.DEF names are poor.

A DOOR32.SYS visit is run the way Synchronet and Mystic start a native door:
the caller's socket is inherited, its number is on line 2 of the drop file,
and nothing in the environment names the channel. ENiGMA writes the same file
with no handle (-1) and keeps the caller on standard input/output.
"""

import os
import pty
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zcdoor  # noqa: E402

IAC, WILL, DO, ECHO = 255, 251, 253, 1


def door32_text(comm, handle, real, alias, security=100, minutes=546, emulation=1, node=1):
    lines = [str(comm), str(handle), "115200", "Vertrauen BBS", "12", real, alias,
             str(security), str(minutes), str(emulation), str(node)]
    return "\r\n".join(lines) + "\r\n"


def write_door32(caller, text, name="door32.sys"):
    with open(os.path.join(caller.node_dir, name), "w", newline="") as f:
        f.write(text)
    caller.drop_name = name


class Door32SocketDoor(zcdoor.Door):
    """A visit on the caller's inherited socket, told only by DOOR32.SYS."""

    def __init__(self, data_dir, caller, real, alias, extra_env=None):
        self._real, self._alias = real, alias
        super().__init__(data_dir, caller, "socket", extra_env=extra_env)

    def _start(self, data_dir, caller, extra):
        env = self._env(caller, extra)
        ls = self._listener()
        try:
            user = socket.create_connection(ls.getsockname(), timeout=zcdoor.STEP_TIMEOUT)
            board, _ = ls.accept()
        finally:
            ls.close()
        try:
            write_door32(caller, door32_text(2, board.fileno(), self._real, self._alias,
                                             node=caller.node))
            env["TK_DROPFILE"] = caller.drop_name
            self._spawn(data_dir, caller, env, subprocess.DEVNULL, subprocess.DEVNULL,
                        pass_fds=(board.fileno(),))
        finally:
            board.close()
        self._take_socket(user)


class Door32SerialDoor(zcdoor.Door):
    """A visit on a serial line the board opened and left to the door (a pty
    here), its descriptor on line 2 of DOOR32.SYS with comm type 1."""

    def __init__(self, data_dir, caller):
        super().__init__(data_dir, caller, "stdio")

    def _start(self, data_dir, caller, extra):
        env = self._env(caller, extra)
        master, line = pty.openpty()
        zcdoor._set_winsize(master)
        try:
            write_door32(caller, door32_text(1, line, "Ada Lovelace", "ada", node=caller.node))
            env["TK_DROPFILE"] = caller.drop_name
            self._spawn(data_dir, caller, env, subprocess.DEVNULL, subprocess.DEVNULL,
                        pass_fds=(line,))
        finally:
            os.close(line)
        self.fd = master


def player_names(data_dir):
    return [p["name"] for p in zcdoor.read_players(data_dir)]


class Door32(unittest.TestCase):
    def setUp(self):
        self.tmp = zcdoor.make_data_dir()
        self.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name

    def start_game(self, d, move):
        """From the menu: a new game as white, one move, no message, quit."""
        d.expect_screen(" Select : ")
        d.send("S")
        d.expect_screen("[Y/N] ? ")
        d.send("Y")
        d.expect_screen("Move :")
        d.send(move + "\r")
        after = d.expect_screen("Message (Y/N) ?")
        self.assertNotIn("Invalid move", after)
        d.send("N")
        d.expect_screen(" Select : ")
        d.send("Q")
        self.assertEqual(d.finish(), 0, d.stderr())
        self.assertEqual(d.stderr(), "")

    def test_inherited_socket_named_only_by_the_drop_file_plays_a_move(self):
        # The caller's telnet client asks the door to echo: on a comm type 2
        # socket the door decodes telnet and agrees.
        for real_name, expected in ((False, "Bstone"), (True, "Bob Stone")):
            with self.subTest(real_name=real_name):
                data = zcdoor.make_data_dir()
                self.addCleanup(data.cleanup)
                caller = zcdoor.Caller(data.name, 1, "enigma", "unused", "name")
                env = {"TK_NAME": "REAL"} if real_name else {}
                d = Door32SocketDoor(data.name, caller, "Bob Stone", "bstone", extra_env=env)
                self.addCleanup(d.kill)
                d.send(bytes([IAC, DO, ECHO]))
                screen = d.expect_screen(" Select : ")
                self.assertIn("Ok %s here are your choices" % expected, screen)
                self.assertIn(bytes([IAC, WILL, ECHO]), bytes(d.raw))
                self.start_game(d, "e2e4")
                self.assertEqual(player_names(data.name), [expected])
                games = zcdoor.read_games(data.name)
                self.assertEqual(len(games), 1)
                self.assertEqual((games[0]["white"], games[0]["black"], games[0]["move"]), (0, -1, 1))

    def test_inherited_serial_line_named_only_by_the_drop_file(self):
        caller = zcdoor.Caller(self.dir, 3, "enigma", "unused", "name")
        d = Door32SerialDoor(self.dir, caller)
        self.addCleanup(d.kill)
        self.assertIn("Ok Ada here are your choices", d.expect_screen(" Select : "))
        self.start_game(d, "g1f3")
        self.assertEqual(player_names(self.dir), ["Ada"])

    def test_enigma_door32_without_a_handle_stays_on_standard_io(self):
        caller = zcdoor.Caller(self.dir, 2, "enigma", "unused", "name")
        write_door32(caller, door32_text(2, -1, "Bob Stone", "Bob Stone", security=30))
        d = zcdoor.Door(self.dir, caller, "stdio")
        self.addCleanup(d.kill)
        screen = d.expect_screen(" Select : ")
        self.assertIn("Ok Bob Stone here are your choices", screen)
        self.start_game(d, "d2d4")
        self.assertEqual(d.tty_after, d.tty_before)
        self.assertEqual(player_names(self.dir), ["Bob Stone"])

    def test_synchronet_standard_io_with_comm_type_zero_serves_the_caller(self):
        # Synchronet writes comm type 0 (local) for every program it runs on
        # standard input/output, with TERM=pc3; the sysop names the channel.
        caller = zcdoor.Caller(self.dir, 4, "synchronet", "unused", "name")
        write_door32(caller, door32_text(0, 5, "Sam Caller", "Sam", security=50, node=4))
        d = zcdoor.Door(self.dir, caller, "stdio", extra_env={"TK_IO": "stdio", "TERM": "pc3"})
        self.addCleanup(d.kill)
        screen = d.expect_screen(" Select : ")
        self.assertIn("Ok Sam here are your choices", screen)
        # The caller's screen, not the sysop's: no status bar at its foot.
        self.assertNotIn("[Line", screen)
        self.assertNotIn("Security:", screen)
        self.start_game(d, "e2e4")
        self.assertEqual(player_names(self.dir), ["Sam"])

    def test_equal_name_lines_with_different_board_names_are_two_players(self):
        # ENiGMA writes "Bob" on both name lines for Bob Stone and Bob Jones.
        stone = zcdoor.Caller(self.dir, 1, "enigma", "Bob", "Bob")
        jones = zcdoor.Caller(self.dir, 2, "enigma", "Bob", "Bob")
        d = zcdoor.Door(self.dir, stone, "stdio", extra_env={"TK_USERNAME": "Bob Stone"})
        self.addCleanup(d.kill)
        self.assertIn("Ok Bob Stone here are your choices", d.expect_screen(" Select : "))
        self.start_game(d, "e2e4")

        d = zcdoor.Door(self.dir, jones, "stdio", extra_env={"TK_USERNAME": "Bob Jones"})
        self.addCleanup(d.kill)
        menu = d.expect_screen(" Select : ")
        self.assertIn("Ok Bob Jones here are your choices", menu)
        # Bob Stone's game is not Bob Jones's: it waits for an opponent.
        self.assertNotIn("(Your Move)", menu)
        d.send("J")
        d.expect_screen("] ? ")
        d.send("A")
        d.expect_screen("Move :")
        d.send("d2d4\r")  # e7e5 as black types it on his turned board
        self.assertNotIn("Invalid move", d.expect_screen("Message (Y/N) ?"))
        d.send("N")
        d.expect_screen(" Select : ")
        d.send("Q")
        self.assertEqual(d.finish(), 0, d.stderr())

        self.assertEqual(player_names(self.dir), ["Bob Stone", "Bob Jones"])
        games = zcdoor.read_games(self.dir)
        self.assertEqual((games[0]["white"], games[0]["black"], games[0]["move"]), (0, 1, 2))


if __name__ == "__main__":
    unittest.main()
