"""The start script of docs/boards.md, run as the boards run it.

The script is taken from the page itself (its first sh block), which must be
the installed example docs/examples/zchess.sh word for word, pointed at a
temporary data directory instead of /var/games/zchess and at the zchess under
test, and started with the command lines the page gives: with an environment
as bare as ENiGMA's (no PATH, no HOME), for a node without its settings file,
on an inherited socket named only by DOOR32.SYS, with the board's user
name as its argument, and with "-" for the drop file, the channel and telnet.
"""

import os
import re
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_door32  # noqa: E402
import zcdoor  # noqa: E402

BARE_ENV = {"TK_PACE": "0"}  # what an env-less board leaves, plus no pauses


def documented_script():
    path = os.path.join(os.environ["ZC_SOURCE_DIR"], "docs", "boards.md")
    with open(path) as f:
        page = f.read()
    match = re.search(r"```sh\n(.*?)```", page, re.S)
    if not match:
        raise AssertionError("docs/boards.md has no sh block")
    return match.group(1)


def installed_example():
    with open(os.path.join(os.environ["ZC_SOURCE_DIR"], "docs", "examples", "zchess.sh")) as f:
        return f.read()


def install(data_dir, bin_dir):
    """The script in data_dir and the program in bin_dir, as a sysop installs them."""
    text = documented_script()
    for line in ("data=/var/games/zchess\n", "PATH=/usr/local/bin:/usr/bin:/bin\n"):
        if line not in text:
            raise AssertionError("the script has no line " + line)
    text = text.replace("data=/var/games/zchess", "data=" + data_dir)
    text = text.replace("PATH=/usr/local/bin", "PATH=%s:/usr/local/bin" % bin_dir)
    script = os.path.join(data_dir, "zchess.sh")
    with open(script, "w") as f:
        f.write(text)
    os.chmod(script, 0o755)
    os.symlink(zcdoor.zchess_path(), os.path.join(bin_dir, "zchess"))
    return script


def node_settings(data_dir, caller):
    """nodeN.cfg in the data directory: the caller's Chess.Cfg, naming his drop folder."""
    with open(caller.cfg, newline="") as f:
        text = f.read()
    with open(os.path.join(data_dir, "node%d.cfg" % caller.node), "w", newline="") as f:
        f.write(text)


class ScriptDoor(zcdoor.Door):
    """A visit started by the board through the script with the given arguments."""

    def __init__(self, data_dir, caller, channel, args, pass_socket=None):
        self._args = args
        self._pass_socket = pass_socket
        super().__init__(data_dir, caller, channel)

    def _env(self, caller, extra):
        return dict(BARE_ENV)

    def _spawn(self, data_dir, caller, env, stdin, stdout, pass_fds=(), preexec=zcdoor._die_with_parent):
        self.proc = subprocess.Popen(["/bin/sh", os.path.join(data_dir, "zchess.sh")] + self._args,
                                     cwd="/", env=env, stdin=stdin, stdout=stdout,
                                     stderr=self._stderr, pass_fds=pass_fds, preexec_fn=preexec,
                                     close_fds=True)

    def _start(self, data_dir, caller, extra):
        if self.channel != "socket":
            return super()._start(data_dir, caller, extra)
        # Synchronet's Socket I/O: the caller's socket inherited, its number in DOOR32.SYS.
        ls = self._listener()
        try:
            user = socket.create_connection(ls.getsockname(), timeout=zcdoor.STEP_TIMEOUT)
            board, _ = ls.accept()
        finally:
            ls.close()
        try:
            test_door32.write_door32(caller, test_door32.door32_text(
                2, board.fileno(), "Bob Stone", "Bob Stone", node=caller.node))
            self._spawn(data_dir, caller, self._env(caller, extra), subprocess.DEVNULL,
                        subprocess.DEVNULL, pass_fds=(board.fileno(),))
        finally:
            board.close()
        self._take_socket(user)


class StartScript(unittest.TestCase):
    def setUp(self):
        self.tmp = zcdoor.make_data_dir()
        self.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.bin)
        install(self.dir, self.bin)

    def test_page_shows_the_installed_script(self):
        self.assertEqual(documented_script(), installed_example())

    def quit(self, d, greeting):
        self.assertIn(greeting, d.expect_screen(" Select : "))
        d.send("Q")
        self.assertEqual(d.finish(), 0, d.stderr())
        self.assertEqual(d.stderr(), "")

    def test_node_without_settings_file_stops_with_a_message(self):
        run = subprocess.run(["/bin/sh", os.path.join(self.dir, "zchess.sh"), "5", "door32.sys"],
                             cwd="/", env=BARE_ENV, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=zcdoor.STEP_TIMEOUT)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stderr, "zchess.sh: no settings file %s/node5.cfg for node 5\n" % self.dir)
        self.assertEqual(run.stdout, "")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "CPLAYER.DAT")))

    def test_synchronet_socket_io_with_door32(self):
        caller = zcdoor.Caller(self.dir, 1, "synchronet", "unused", "name")
        node_settings(self.dir, caller)
        d = ScriptDoor(self.dir, caller, "socket", ["1", "door32.sys"])
        self.addCleanup(d.kill)
        self.quit(d, "Ok Bob Stone here are your choices")

    def test_enigma_stdio_with_door32(self):
        caller = zcdoor.Caller(self.dir, 2, "enigma", "unused", "name")
        node_settings(self.dir, caller)
        test_door32.write_door32(caller, test_door32.door32_text(2, -1, "Bob Jones", "Bob Jones",
                                                                 security=30, node=2))
        d = ScriptDoor(self.dir, caller, "stdio", ["2", "door32.sys"])
        self.addCleanup(d.kill)
        self.quit(d, "Ok Bob Jones here are your choices")

    def test_enigma_dorinfo_with_the_user_name_argument(self):
        caller = zcdoor.Caller(self.dir, 3, "enigma", "Bob", "Bob")
        node_settings(self.dir, caller)
        d = ScriptDoor(self.dir, caller, "stdio", ["3", caller.drop_name, "-", "-", "Bob Stone"])
        self.addCleanup(d.kill)
        self.quit(d, "Ok Bob Stone here are your choices")

    def test_dash_leaves_the_drop_file_to_the_door(self):
        # As for the channel and telnet: "-" is the door's default, dorinfo1.def.
        caller = zcdoor.Caller(self.dir, 1, "wwiv", "Ann", "Dash")
        self.assertEqual(caller.drop_name, "dorinfo1.def")
        node_settings(self.dir, caller)
        d = ScriptDoor(self.dir, caller, "stdio", ["1", "-", "-", "-"])
        self.addCleanup(d.kill)
        self.quit(d, "Ok Ann Dash here are your choices")


if __name__ == "__main__":
    unittest.main()
