"""The install as a sysop runs it: `cmake --install` of the build (what
`make install` runs) into a scratch DESTDIR, its programs stripped (read from
their ELF section tables), the installed zchess playing a
local session in a demo directory made from the installed sample node1.cfg,
its --help and --version, every installed manual page through `man -l` with
warnings shown, and the uninstall script (what `make uninstall` runs)
leaving the scratch folder empty."""

import glob
import os
import pty
import re
import select
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zcdoor  # noqa: E402  (pyte, from Debian's python3-pyte)

PREFIX = "/usr/local"
SOURCE = os.environ.get("ZC_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.dirname(zcdoor.zchess_path())


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(ZephyrChess VERSION ([0-9.]+)", f.read()).group(1)


def expected_files():
    """What the install must put under PREFIX, written out apart from the install rules."""
    files = {
        "bin/zchess": 0o755, "bin/zchess-perft": 0o755,
        "share/man/man6/zchess.6.gz": 0o644, "share/man/man1/zchess-perft.1.gz": 0o644,
        "share/doc/zchess/README.md": 0o644, "share/doc/zchess/copyright": 0o644,
        "share/doc/zchess/examples/node1.cfg": 0o644, "share/doc/zchess/examples/zchess.sh": 0o755,
        "share/doc/zchess/examples/zchess-notice.sh": 0o755,
    }
    for doc in glob.glob(os.path.join(SOURCE, "docs", "*.md")):
        files["share/doc/zchess/" + os.path.basename(doc)] = 0o644
    if os.path.exists(os.path.join(BUILD, "tools", "zchess-pgn")):
        files["bin/zchess-pgn"] = 0o755
        files["share/man/man1/zchess-pgn.1.gz"] = 0o644
    if os.path.exists(os.path.join(BUILD, "tools", "zchess-league")):
        files["bin/zchess-league"] = 0o755
        files["share/man/man1/zchess-league.1.gz"] = 0o644
    if os.path.exists(os.path.join(BUILD, "tools", "zchess-notice")):
        files["bin/zchess-notice"] = 0o755
        files["share/man/man1/zchess-notice.1.gz"] = 0o644
    return files


def elf_section_names(path):
    """The section names of an ELF file, read from its section header table."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF":
        raise AssertionError(path + " is not an ELF file")
    wide, order = data[4] == 2, "<" if data[5] == 1 else ">"
    if wide:
        shoff, = struct.unpack_from(order + "Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x3A)
    else:
        shoff, = struct.unpack_from(order + "I", data, 0x20)
        shentsize, shnum, shstrndx = struct.unpack_from(order + "HHH", data, 0x2E)

    def header(i):
        at = shoff + i * shentsize
        name, = struct.unpack_from(order + "I", data, at)
        offset, = struct.unpack_from(order + ("Q" if wide else "I"), data, at + (0x18 if wide else 0x10))
        return name, offset

    _, strings = header(shstrndx)
    names = []
    for i in range(shnum):
        name, _ = header(i)
        start = strings + name
        names.append(data[start:data.index(b"\0", start)].decode("ascii"))
    return names


def unstripped(names):
    """The sections a stripped program no longer has (.comment: the compiler's
    banner, which Debian's own packages strip too)."""
    return [n for n in names if n in (".symtab", ".comment") or n.startswith(".debug")]


def tree(root):
    found = {}
    for d, _, names in os.walk(root):
        for n in names:
            p = os.path.join(d, n)
            found[os.path.relpath(p, root)] = stat.S_IMODE(os.stat(p).st_mode)
    return found


def install(destdir):
    env = dict(os.environ, DESTDIR=destdir)
    subprocess.run(["cmake", "--install", BUILD, "--prefix", PREFIX], env=env, check=True,
                   stdout=subprocess.DEVNULL)


def uninstall(destdir):
    env = dict(os.environ, DESTDIR=destdir)
    return subprocess.run(["cmake", "-DPREFIX=" + PREFIX, "-P", os.path.join(BUILD, "uninstall.cmake")],
                          env=env, capture_output=True, text=True)


def render(page):
    """man -l with every groff warning on (man-db's "w"; its "all" turns none on)."""
    return subprocess.run(["man", "--warnings=w", "-l", page], capture_output=True, text=True,
                          env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat"))


def local_session(door, data_dir):
    """The sysop's local game for Sysop Demo at a pty: the menu, then Q."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("TK_")}
    env.update(TK_PACE="0", TERM="xterm")
    master, slave = pty.openpty()
    proc = subprocess.Popen([door, "Sysop", "Demo", "60"], cwd=data_dir, env=env, stdin=slave,
                            stdout=slave, stderr=subprocess.PIPE, close_fds=True)
    os.close(slave)
    screen = zcdoor.pyte.Screen(80, 25)
    stream = zcdoor.pyte.ByteStream(screen)
    seen = []

    def wait_for(text):
        deadline = time.monotonic() + zcdoor.STEP_TIMEOUT
        while time.monotonic() < deadline:
            if any(text in row for row in screen.display) or text in "".join(seen):
                return True
            r, _, _ = select.select([master], [], [], 0.2)
            if r:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    return False
                if not data:
                    return False
                stream.feed(data)
                seen.append(data.decode("latin-1"))
        return False

    try:
        shown = wait_for("here are your choices")
        menu = "\n".join(screen.display)
        if shown:
            os.write(master, b"Q")
            wait_for("Leaving ZephyrChess")
        code = proc.wait(zcdoor.STEP_TIMEOUT)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        os.close(master)
    with proc.stderr:
        err = proc.stderr.read().decode("latin-1")
    return shown, menu, code, err


class Install(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="zc-install-")
        self.root = os.path.join(self.scratch, PREFIX.lstrip("/"))

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def test_install_play_and_uninstall(self):
        install(self.scratch)
        self.assertEqual(tree(self.root), expected_files())
        door = os.path.join(self.root, "bin", "zchess")

        # Installed stripped: no symbol table, no debugging sections (the
        # build's own program, with them, shows the reader finds them).
        self.assertIn(".symtab", elf_section_names(zcdoor.zchess_path()))
        self.assertIn(".comment", elf_section_names(zcdoor.zchess_path()))
        for program in sorted(glob.glob(os.path.join(self.root, "bin", "*"))):
            with self.subTest(program=os.path.basename(program)):
                names = elf_section_names(program)
                self.assertIn(".text", names)
                self.assertEqual(unstripped(names), [])

        # The installed door answers as a program installed on Linux does.
        version = subprocess.run([door, "--version"], capture_output=True, text=True)
        self.assertEqual((version.returncode, version.stdout, version.stderr),
                         (0, "zchess (Zephyr Chess) %s\n" % project_version(), ""))
        usage = subprocess.run([door, "--help"], capture_output=True, text=True)
        self.assertEqual(usage.returncode, 0)
        self.assertTrue(usage.stdout.startswith("Usage: zchess"), usage.stdout)
        unknown = subprocess.run([door, "--fast"], capture_output=True, text=True)
        self.assertEqual((unknown.returncode, unknown.stdout), (255, ""))
        self.assertIn("unknown option --fast", unknown.stderr)

        # A demo data directory from the installed sample node1.cfg as its
        # Chess.Cfg: a local game, then quit.
        demo = os.path.join(self.scratch, "demo")
        os.mkdir(demo)
        shutil.copy(os.path.join(self.root, "share/doc/zchess/examples/node1.cfg"), os.path.join(demo, "Chess.Cfg"))
        shown, menu, code, err = local_session(door, demo)
        self.assertTrue(shown, menu + err)
        self.assertIn("Sysop Demo", menu)
        self.assertEqual(code, 0, err)
        self.assertEqual([p["name"] for p in zcdoor.read_players(demo)], ["Sysop Demo"])
        shutil.rmtree(demo)

        # Every page renders without a warning, and names the version.
        pages = sorted(glob.glob(os.path.join(self.root, "share/man/man*/*.gz")))
        self.assertGreaterEqual(len(pages), 2)
        for page in pages:
            with self.subTest(page=os.path.basename(page)):
                r = render(page)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                self.assertIn("Zephyr Chess " + project_version(), r.stdout)
                self.assertRegex(r.stdout, r"NAME\s+zchess")

        result = uninstall(self.scratch)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(self.scratch), [])

    def test_uninstall_leaves_what_others_installed(self):
        others = ["bin/other-door", "share/man/man6/other.6.gz", "share/doc/other/README"]
        for name in others:
            path = os.path.join(self.root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("not ours\n")
        install(self.scratch)
        # Something the sysop put beside the examples is his, and keeps its folder.
        mine = os.path.join(self.root, "share/doc/zchess/examples/node2.cfg")
        with open(mine, "w") as f:
            f.write("Board\n2\n/bbs/node2/\nFALSE\n100\n")
        result = uninstall(self.scratch)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(tree(self.root)), sorted(others + ["share/doc/zchess/examples/node2.cfg"]))
        os.remove(mine)
        # A second uninstall finds nothing of ours and removes the folders now empty.
        result = uninstall(self.scratch)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(tree(self.root)), sorted(others))
        self.assertFalse(os.path.exists(os.path.join(self.root, "share/doc/zchess")))

    def test_every_page_of_the_source_renders(self):
        # Also the pages of tools this build does not have (yet).
        pages = glob.glob(os.path.join(SOURCE, "docs", "man", "*.[1-9]"))
        self.assertGreaterEqual(len(pages), 3)
        for page in pages:
            with self.subTest(page=os.path.basename(page)):
                r = render(page)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                self.assertIn("SYNOPSIS", r.stdout)

    def test_start_script_is_valid_shell(self):
        install(self.scratch)
        script = os.path.join(self.root, "share/doc/zchess/examples/zchess.sh")
        r = subprocess.run(["sh", "-n", script], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        # Without the node's settings file it stops with a message, before the door.
        data = os.path.join(self.scratch, "data")
        os.mkdir(data)
        with open(script) as f:
            text = f.read().replace("data=/var/games/zchess", "data=" + data)
        local = os.path.join(self.scratch, "zchess.sh")
        with open(local, "w") as f:
            f.write(text)
        r = subprocess.run(["sh", local, "3", "DORINFO1.DEF"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn("node3.cfg", r.stderr)


if __name__ == "__main__":
    unittest.main()
