"""A caller who hangs up while the door waits at the menu, under a board that
does not end its doors (no SIGHUP, no SIGTERM, no kill): the door notices by
itself, on every channel that can tell, within a few seconds, and ends as a
lost carrier. The board's side of each channel is what a board holds: the
pty's master, the pipes' other ends, the socket's other end, the serial
line's other end (a pty pair standing in for a null-modem cable)."""

import os
import pty
import select
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nodes_util as nu  # noqa: E402

# How soon a hang-up must end the door: a key wait looks at the channel at
# least once a second.
NOTICED_WITHIN = 5.0


class Channel:
    """The board's ends of one channel: where it reads the door's output and
    writes the caller's keys, and how it lets go of them."""

    def __init__(self):
        self.read_fd = None
        self.write_fd = None
        self.sock = None
        self.keep = []  # fds the board holds besides

    def read(self):
        if self.sock is not None:
            return self.sock.recv(65536)
        try:
            return os.read(self.read_fd, 65536)
        except OSError:
            return b""

    def write(self, data):
        if self.sock is not None:
            self.sock.sendall(data)
        else:
            os.write(self.write_fd, data)

    def fileno(self):
        return self.sock.fileno() if self.sock is not None else self.read_fd

    def close_all(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None
        for fd in {self.read_fd, self.write_fd, *self.keep} - {None}:
            try:
                os.close(fd)
            except OSError:
                pass
        self.read_fd = self.write_fd = None
        self.keep = []


class HangUp(unittest.TestCase):
    def setUp(self):
        nu.need_zchess(self)
        self.dd = nu.DataDir()
        self.dd.write("dorinfo1.def", nu.drop_file("HANK", "HANGER"))
        self.proc = None

    def tearDown(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.dd.remove()

    def start(self, env, stdin, stdout, pass_fds=()):
        full = dict(os.environ)
        for key in [k for k in full if k.startswith("TK_")]:
            del full[key]
        full.update({"TK_PACE": "0"})
        full.update(env)
        # A session of its own and no controlling terminal: no hang-up signal
        # can reach the door, only what its channel says.
        self.proc = subprocess.Popen((nu._WRAPPER or []) + [nu.ZCHESS], cwd=self.dd.path, env=full,
                                     stdin=stdin, stdout=stdout, stderr=subprocess.DEVNULL,
                                     pass_fds=pass_fds, start_new_session=True,
                                     preexec_fn=None if nu._WRAPPER else nu._die_with_parent)

    def reach_menu(self, channel):
        seen = b""
        deadline = time.monotonic() + 20
        while b" Select : " not in nu._ANSI.sub(b"", seen):
            left = deadline - time.monotonic()
            self.assertGreater(left, 0, "no menu; the caller saw:\n%s" % nu.plain(seen)[-800:])
            r, _, _ = select.select([channel.fileno()], [], [], left)
            if r:
                data = channel.read()
                self.assertTrue(data, "the channel closed before the menu:\n%s" % nu.plain(seen)[-800:])
                seen += data
        time.sleep(0.2)  # the door is in its key wait now

    def hang_up_and_time(self, hang_up):
        hung_up = time.monotonic()
        hang_up()
        try:
            code = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("the door never noticed the hang-up")
        took = time.monotonic() - hung_up
        self.assertLess(took, NOTICED_WITHIN, "the door took %.1f s to notice" % took)
        # The caller was gone before "Carrier Lost" could reach him.
        self.assertEqual(code, 1)

    # -- the channels ----------------------------------------------------------

    def stdio_pty(self):
        master, slave = pty.openpty()
        self.start({}, slave, slave)
        os.close(slave)
        channel = Channel()
        channel.read_fd = channel.write_fd = master
        return channel

    def stdio_pipes(self):
        to_door_r, to_door_w = os.pipe()
        from_door_r, from_door_w = os.pipe()
        self.start({}, to_door_r, from_door_w)
        os.close(to_door_r)
        os.close(from_door_w)
        channel = Channel()
        channel.read_fd, channel.write_fd = from_door_r, to_door_w
        return channel

    def tcp_pair(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        user = socket.create_connection(listener.getsockname())
        board, _ = listener.accept()
        listener.close()
        return user, board

    def test_stdio_on_a_pty_whose_master_the_board_closes(self):
        channel = self.stdio_pty()
        self.reach_menu(channel)
        self.hang_up_and_time(channel.close_all)

    def test_stdio_on_pipes_the_board_closes(self):
        channel = self.stdio_pipes()
        self.reach_menu(channel)
        self.hang_up_and_time(channel.close_all)

    def test_stdio_on_pipes_when_the_board_stops_reading_only(self):
        # The board still holds the pipe of the caller's keys: only the
        # door's output tells.
        channel = self.stdio_pipes()
        self.reach_menu(channel)
        keys = channel.write_fd

        def hang_up():
            os.close(channel.read_fd)
            channel.read_fd = None

        try:
            self.hang_up_and_time(hang_up)
        finally:
            os.close(keys)
            channel.write_fd = None

    def test_stdio_on_pipes_when_the_keys_end_only(self):
        channel = self.stdio_pipes()
        self.reach_menu(channel)

        def hang_up():
            os.close(channel.write_fd)
            channel.write_fd = None

        try:
            self.hang_up_and_time(hang_up)
        finally:
            channel.close_all()

    def test_an_inherited_socket_whose_caller_goes(self):
        user, board = self.tcp_pair()
        self.start({"TK_IO": "socket:%d" % board.fileno()}, subprocess.DEVNULL, subprocess.DEVNULL,
                   pass_fds=(board.fileno(),))
        board.close()
        channel = Channel()
        channel.sock = user
        self.reach_menu(channel)
        self.hang_up_and_time(channel.close_all)

    def test_an_inherited_socket_the_board_keeps_a_copy_of(self):
        # Synchronet holds the caller's socket while its door runs: the
        # caller's own close still reaches the door.
        user, board = self.tcp_pair()
        self.start({"TK_IO": "socket:%d" % board.fileno()}, subprocess.DEVNULL, subprocess.DEVNULL,
                   pass_fds=(board.fileno(),))
        channel = Channel()
        channel.sock = user
        try:
            self.reach_menu(channel)
            self.hang_up_and_time(channel.close_all)
        finally:
            board.close()

    def test_a_connection_back_to_the_board(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(20)
        self.start({"TK_IO": "tcp:127.0.0.1:%d" % listener.getsockname()[1]}, subprocess.DEVNULL,
                   subprocess.DEVNULL)
        conn, _ = listener.accept()
        listener.close()
        channel = Channel()
        channel.sock = conn
        self.reach_menu(channel)
        self.hang_up_and_time(channel.close_all)

    def test_a_serial_line_whose_other_end_goes(self):
        # A pty pair stands in for the cable: the door opens the line by its
        # name; the modem bits a pty lacks leave the end of the line to tell.
        master, slave = pty.openpty()
        line = os.ttyname(slave)
        self.start({"TK_IO": line}, subprocess.DEVNULL, subprocess.DEVNULL)
        channel = Channel()
        channel.read_fd = channel.write_fd = master
        # Until the door has opened the line, ours keeps the master readable;
        # then only the door's own open of it is left.
        self.reach_menu(channel)
        os.close(slave)
        self.hang_up_and_time(channel.close_all)


if __name__ == "__main__":
    unittest.main()
