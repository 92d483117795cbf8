"""The documents agree with the README, which is the source of the facts a
sysop needs: its tables of Chess.Cfg's lines, the named settings, the
environment settings, the files, the exit codes, the boards' launch lines
and Black's squares in both coordinate modes, and its data-directory
commands, are parsed, and each entry is looked up in zchess(6), in
docs/boards.md and in docs/examples/, so that an entry added to, dropped
from or renamed in one of them and not the others fails here. The README's
one list of where the door differs from its DOS releases is checked against
zchess(6): an entry that names a manual section has its facts there, and one
that names none speaks of nothing the manual has an entry for. Also: every
option a program's --help lists is in its manual page, the package's
copyright file is Debian's machine-readable format naming the licence of
LICENSE, and the package's own texts pass lintian's spelling check."""

import glob
import os
import re
import shlex
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zcdoor  # noqa: E402

SOURCE = os.environ.get("ZC_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.dirname(zcdoor.zchess_path())


def read(*parts):
    with open(os.path.join(SOURCE, *parts), encoding="utf-8", newline="") as f:
        return f.read()


# ---- markdown -----------------------------------------------------------------------

def md_tables(text):
    """Every table of a markdown text (indented ones too): a list of rows, the
    header first, each row its cells stripped."""
    tables, rows = [], []
    for line in text.splitlines() + [""]:
        line = line.strip()
        if line.startswith("|") and line.endswith("|"):
            cells = [c.strip() for c in line[1:-1].split("|")]
            if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                rows.append(cells)
        elif rows:
            tables.append(rows)
            rows = []
    return tables


def md_table(text, header):
    """The rows of the table whose header row is header."""
    found = [t[1:] for t in md_tables(text) if t[0] == header]
    if len(found) != 1:
        raise AssertionError("expected one table headed %r, found %d" % (header, len(found)))
    return found[0]


def spans(cell):
    """The code spans of a markdown cell or text."""
    return re.findall(r"`([^`]+)`", cell)


def md_code_lines(text):
    """The lines of fenced and indented code blocks, and every code span."""
    out, fenced = [], False
    for line in text.splitlines():
        if line.strip().startswith("```"):
            fenced = not fenced
            continue
        if fenced or line.startswith("    ") and not line.strip().startswith(("|", "-", "*")):
            out.append(line.strip())
    return out + [words(s) for s in spans(re.sub(r"```.*?```", "", text, flags=re.S))]


def words(text):
    return " ".join(text.split())


# ---- roff ---------------------------------------------------------------------------

ESCAPES = [(r"\-", "-"), (r"\(12", "½"), (r"\(dq", '"'), (r"\(aq", "'"), (r"\(lq", '"'), (r"\(rq", '"'),
           (r"\~", " "), (r"\&", ""), (r"\fB", ""), (r"\fI", ""), (r"\fR", ""), (r"\fP", ""), ("\\\\", "\\")]


def unescape(text):
    for old, new in ESCAPES:
        text = text.replace(old, new)
    return text


def roff_text(line):
    """A roff line as the reader sees it: font macros' arguments joined."""
    if not line.startswith("."):
        return unescape(line)
    name, _, rest = line[1:].partition(" ")
    if name in ("B", "I"):
        return unescape(" ".join(shlex.split(rest, posix=True)) if rest else "")
    if re.fullmatch(r"[BIR]{2}", name):
        return unescape("".join(shlex.split(rest.replace("\\", "\\\\"), posix=True)))
    return ""


def man_sections(page):
    """Section name -> its lines."""
    sections, name = {}, None
    for line in page.splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            sections[name] = []
        elif name:
            sections[name].append(line)
    return sections


def man_entries(lines):
    """The .TP entries of a section: (tag as read, body as read)."""
    entries, i = [], 0
    while i < len(lines):
        if lines[i] == ".TP" and i + 1 < len(lines):
            tag, body, i = roff_text(lines[i + 1]), [], i + 2
            while i < len(lines) and lines[i] not in (".TP", ".PP") and not lines[i].startswith((".SH", ".SS")):
                body.append(roff_text(lines[i]))
                i += 1
            entries.append((tag.strip(), words(" ".join(body))))
        else:
            i += 1
    return entries


def man_text(lines):
    """A section's text as the reader sees it, on one line."""
    return words(" ".join(roff_text(l) for l in lines))


def man_tags(sections, names):
    """The names the entries of those manual sections are tagged with:
    options, settings, variables, files and exit codes."""
    tags = set()
    for name in names:
        for tag, _ in man_entries(sections[name]):
            tags.update(t.split("=")[0].strip() for t in tag.split(", ") if t.strip())
    return tags


def man_examples(lines):
    """The lines of the .EX blocks of a section, as read."""
    out, inside = [], False
    for line in lines:
        if line == ".EX":
            inside = True
        elif line == ".EE":
            inside = False
        elif inside:
            out.append(unescape(line).strip())
    return out


# ---- what the README says -------------------------------------------------------------

LAUNCH = re.compile(r"^(?:exec )?/var/games/zchess/zchess\.sh \S.*$|^args: \[.*\]$|^cd /var/games/zchess && zchess \S.*$")
SCRIPT_USAGE = re.compile(r"zchess\.sh\s+NODE\s+\[DROPFILE\s+\[CHANNEL\s+\[TELNET\s+\[USERNAME\]\]\]\]", re.I)
DATA_DIR_COMMAND = re.compile(r"^(?:mkdir|chown|chmod) .*/var/games/zchess$")


MENDS = "Where the door differs from its DOS releases"
MANUAL_REF = re.compile(r"\(zchess\(6\), ([A-Z][A-Z ,]*[A-Z])\)")
TAGGED_SECTIONS = ("OPTIONS", "SETTINGS FILE", "ENVIRONMENT", "FILES", "EXIT STATUS")


def md_section(text, heading):
    """The text under a level-two heading, up to the next one."""
    m = re.search(r"^## %s\n(.*?)(?=^## |\Z)" % re.escape(heading), text, re.S | re.M)
    if not m:
        raise AssertionError("no section headed %r" % heading)
    return m.group(1)


def md_bullets(text):
    """The items of a text's bullet lists, each joined into one line."""
    items, current = [], None
    for line in text.splitlines():
        if line.startswith("- "):
            current = [line[2:]]
            items.append(current)
        elif current is not None and line.startswith("  ") and line.strip():
            current.append(line.strip())
        else:
            current = None
    return [words(" ".join(item)) for item in items]


def mend_entries(text):
    """The README's list of differences: (title, text, manual sections named)."""
    entries = []
    for item in md_bullets(md_section(text, MENDS)):
        title = re.match(r"\*\*(.+?)\*\*", item)
        sections = [name for ref in MANUAL_REF.findall(item) for name in ref.split(", ")]
        entries.append((title.group(1) if title else "", item, sections))
    return entries


def plain_values(cell):
    """The literal values of a table cell: its code spans that are single words."""
    return [v for v in spans(cell) if re.fullmatch(r"[\w.]+", v)]


class Readme:
    def __init__(self):
        text = read("README.md")
        self.lines = {r[0] for r in md_table(text, ["line", "holds"])}
        self.named = {spans(r[0])[0]: r for r in md_table(text, ["setting", "values", "missing", "meaning"])}
        self.env = {spans(r[0])[0]: r for r in md_table(text, ["variable", "values", "default", "meaning"])}
        self.files = {spans(r[0])[0] for r in md_table(text, ["file", "what it is"])}
        self.codes = {r[0] for r in md_table(text, ["code", "when", "shown to the caller"])}
        self.launch = [spans(r[2])[0] for r in md_table(text, ["board", "how it hands over the caller", "launch line"])]
        self.coordinates = coordinate_rows(text)
        self.data_dir = [l.strip() for l in md_code_lines(text) if DATA_DIR_COMMAND.match(l.strip())]
        self.mends = mend_entries(text)
        self.text = text


def coordinate_rows(text):
    """Black's typed squares by coordinate mode."""
    rows = md_table(text, ["`Coordinates`", "Black's board is labelled", "to answer 1. e4 with e7-e5 Black types"])
    return {spans(r[0])[0]: spans(r[2])[0] for r in rows}


def launch_lines(candidates):
    return sorted({c for c in candidates if LAUNCH.match(c)})


class Documents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.readme = Readme()
        cls.man = man_sections(read("docs", "man", "zchess.6"))
        cls.boards = read("docs", "boards.md")

    def test_the_readme_tables_are_whole(self):
        r = self.readme
        self.assertEqual(r.lines, {"1", "2", "3", "4", "5"})
        self.assertGreaterEqual(len(r.named), 3)
        self.assertGreaterEqual(len(r.env), 10)
        self.assertTrue({"CGAMES.DAT", "CPLAYER.DAT", "CHISTORY.DAT", "GAMES.PGN", "PROG_ERR.LOG"} <= r.files)
        self.assertIn("0", r.codes)
        self.assertEqual(len(r.launch), len(set(r.launch)))
        for line in r.launch:
            self.assertRegex(line, LAUNCH)
        self.assertEqual(set(r.coordinates), {"Mirrored", "Standard"})
        self.assertEqual(len(r.data_dir), 3)
        self.assertRegex(r.text, SCRIPT_USAGE)

    # -- zchess(6) --

    def test_manual_settings_file(self):
        entries = man_entries(self.man["SETTINGS FILE"])
        self.assertEqual({t for t, _ in entries if t.isdigit()}, self.readme.lines)
        named = {t.split("=")[0]: t + " " + b for t, b in entries if "=" in t}
        self.assertEqual(set(named), set(self.readme.named))
        for name, row in self.readme.named.items():
            for value in plain_values(row[1]) + plain_values(row[2]):
                self.assertIn(value, named[name], "zchess(6) on %s lacks %s" % (name, value))
        line3 = dict(entries)["3"]
        self.assertIn("empty line is the working directory", line3)
        self.assertNotIn("root", line3)
        line4 = dict(entries)["4"]
        self.assertIn("De-initializing FOSSIL", line4)
        self.assertIn("either way", line4)
        coordinates = named["Coordinates"]
        for mode, typed in self.readme.coordinates.items():
            self.assertRegex(coordinates, r"%s\b.*\b%s\b" % (mode, typed) if mode == "Mirrored" else r"%s\b" % mode)
            self.assertIn(typed, coordinates)

    def test_manual_environment(self):
        entries = dict(man_entries(self.man["ENVIRONMENT"]))
        self.assertEqual(set(entries), set(self.readme.env))
        for name, row in self.readme.env.items():
            for value in plain_values(row[1]) + plain_values(row[2]):
                self.assertIn(value, entries[name], "zchess(6) on %s lacks %s" % (name, value))

    def test_manual_files(self):
        entries = {t for t, _ in man_entries(self.man["FILES"]) if "/" not in t}
        self.assertEqual(entries, self.readme.files)

    def test_manual_exit_status(self):
        self.assertEqual({t for t, _ in man_entries(self.man["EXIT STATUS"])}, self.readme.codes)

    def test_manual_launch_lines(self):
        self.assertEqual(launch_lines(man_examples(self.man["EXAMPLES"])), sorted(self.readme.launch))
        self.assertRegex(words(" ".join(roff_text(l) for l in self.man["EXAMPLES"])), SCRIPT_USAGE)

    def test_manual_data_directory(self):
        self.assertEqual([l for l in man_examples(self.man["DESCRIPTION"]) if DATA_DIR_COMMAND.match(l)],
                         self.readme.data_dir)

    def test_the_differences_are_one_list_of_named_entries(self):
        entries = self.readme.mends
        self.assertTrue(entries, "the README lists no differences under %r" % MENDS)
        titles = [title for title, _, _ in entries]
        for title, text, _ in entries:
            self.assertTrue(title, "an entry without its bold title: %s" % text)
        self.assertEqual(sorted(set(titles)), sorted(titles), "an entry listed twice")
        self.assertEqual(self.readme.text.count("## " + MENDS), 1)

    def test_the_differences_are_in_the_manual_where_it_has_a_section(self):
        tags = man_tags(self.man, TAGGED_SECTIONS)
        for title, text, sections in self.readme.mends:
            with self.subTest(entry=title):
                for name in sections:
                    self.assertIn(name, self.man, "zchess(6) has no section %s" % name)
                if not sections:
                    # What the manual has an entry for, the manual must say too.
                    named = sorted(set(spans(text)) & tags)
                    self.assertEqual(named, [], "the entry names a manual entry but no section of zchess(6)")
                    continue
                manual = " ".join(man_text(self.man[name]) for name in sections if name in self.man)
                for fact in spans(text):
                    self.assertIn(fact, manual, "zchess(6), %s, lacks %s" % (", ".join(sections), fact))
        self.assertIn(MENDS, man_text(self.man["SEE ALSO"]))

    # -- docs/boards.md --

    def test_board_guide_settings_file(self):
        self.assertEqual({r[0] for r in md_table(self.boards, ["line", "holds", "example"])}, self.readme.lines)
        named = {spans(r[0])[0]: r for r in md_table(self.boards, ["setting", "values", "missing"])}
        self.assertEqual(set(named), set(self.readme.named))
        for name, row in self.readme.named.items():
            self.assertEqual(plain_values(named[name][1]), plain_values(row[1]), name)
            self.assertEqual(plain_values(named[name][2]), plain_values(row[2]), name)
        self.assertEqual(coordinate_rows(self.boards), self.readme.coordinates)

    def test_board_guide_environment(self):
        env = {spans(r[0])[0]: " ".join(r[1:]) for r in md_table(self.boards, ["variable", "values", "use"])}
        self.assertEqual(set(env), set(self.readme.env))
        for name, row in self.readme.env.items():
            for value in plain_values(row[1]):
                self.assertIn("`%s`" % value, env[name], "docs/boards.md on %s lacks %s" % (name, value))

    def test_board_guide_files_and_exit_codes(self):
        self.assertEqual({spans(r[0])[0] for r in md_table(self.boards, ["file", "what it is"])}, self.readme.files)
        self.assertEqual({r[0] for r in md_table(self.boards, ["code", "when"])}, self.readme.codes)

    def test_board_guide_launch_lines_and_data_directory(self):
        code = md_code_lines(self.boards)
        self.assertEqual(launch_lines(code), sorted(self.readme.launch))
        self.assertEqual([l for l in code if DATA_DIR_COMMAND.match(l)], self.readme.data_dir)
        self.assertRegex(self.boards, SCRIPT_USAGE)

    def test_board_guide_logon_notice(self):
        header = ["board", "where the notice runs", "its command"]
        self.assertEqual(md_table(self.boards, header), md_table(self.readme.text, header))
        for row in md_table(self.readme.text, header):
            self.assertRegex(spans(row[2])[0], r"/var/games/zchess/zchess-notice\.sh\b")

    # -- docs/examples/ --

    def test_example_settings_file(self):
        examples = sorted(os.path.basename(p) for p in glob.glob(os.path.join(SOURCE, "docs", "examples", "*")))
        self.assertEqual(examples, ["node1.cfg", "zchess-notice.sh", "zchess.sh"])
        text = read("docs", "examples", "node1.cfg")
        lines = re.split(r"\r\n|\r|\n", text)
        self.assertTrue(lines[0])
        self.assertRegex(lines[1], r"^1")
        self.assertRegex(lines[2], r"^/\S*/node1/$")  # the node's own drop-file folder
        self.assertIn(lines[3], ("TRUE", "FALSE"))
        self.assertRegex(lines[4], r"^-?\d+$")
        named = {}
        for line in lines[5:]:
            m = re.fullmatch(r"[;#]?(\w+)=(.*)", line)
            if m and m.group(1) in self.readme.named or m and not line.startswith((";", "#")):
                named[m.group(1)] = m.group(2)
        self.assertEqual(set(named), set(self.readme.named))
        for name, value in named.items():
            allowed = plain_values(self.readme.named[name][1])
            span = re.fullmatch(r"(\d+)-(\d+)", self.readme.named[name][1])
            if span:
                self.assertTrue(int(span.group(1)) <= int(value) <= int(span.group(2)), name)
            elif allowed:
                self.assertIn(value, allowed, name)
            else:  # a value of its own (an address, a folder): the example gives one
                self.assertTrue(value.strip(), name)

    def test_example_start_script(self):
        script = read("docs", "examples", "zchess.sh")
        usage = script.splitlines()[1]
        self.assertRegex(usage, r"^# " + SCRIPT_USAGE.pattern)
        exported = set(re.findall(r"\bexport (TK_\w+)", script)) | set(re.findall(r"# export (TK_\w+)", script))
        self.assertTrue(exported <= set(self.readme.env), exported - set(self.readme.env))
        self.assertIn('exec zchess "node$1.cfg"', script)

    # -- the programs' options --

    def test_help_options_are_in_the_manual_pages(self):
        for program, page in (("zchess", "zchess.6"), ("zchess-perft", "zchess-perft.1"), ("zchess-pgn", "zchess-pgn.1"),
                              ("zchess-notice", "zchess-notice.1")):
            with self.subTest(program=program):
                path = zcdoor.zchess_path() if program == "zchess" else os.path.join(BUILD, "tools", program)
                run = subprocess.run([path, "--help"], capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 0, run.stderr)
                options = set()
                for line in run.stdout.splitlines():
                    m = re.match(r"^\s+(-[-\w]+)(?:, (-[-\w]+))?", line)
                    if m:
                        options.update(o for o in m.groups() if o)
                self.assertGreaterEqual(len(options), 2)
                sections = man_sections(read("docs", "man", page))
                tags = " ".join(t for t, _ in man_entries(sections["OPTIONS"]))
                for option in sorted(options):
                    self.assertRegex(tags, r"(^|[\s,])%s\b" % re.escape(option), "%s(%s) lacks %s" % (program, page, option))


class Package(unittest.TestCase):
    def test_copyright_names_the_licence_of_LICENSE(self):
        try:
            from debian.copyright import Copyright  # Debian's python3-debian
        except ImportError:
            self.fail("python3-debian is not installed (bash .ci/deps)")
        with open(os.path.join(SOURCE, "packaging", "copyright"), encoding="utf-8") as f:
            c = Copyright(f, strict=True)
        self.assertEqual(c.header.format, "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        files = list(c.all_files_paragraphs())
        self.assertEqual([p.files for p in files], [("*",)])
        self.assertEqual(files[0].copyright, "2026 Zephyr Chess developers")
        self.assertEqual(files[0].license.synopsis, "Expat")
        licences = {p.license.synopsis: p.license.text for p in c.all_license_paragraphs()}
        licence = read("LICENSE")
        self.assertTrue(licence.startswith("MIT License\n\nCopyright (c) 2026 Zephyr Chess developers\n"))
        self.assertEqual(words(licences["Expat"]), words(licence[licence.index("Permission is hereby granted"):]))

    def test_own_texts_pass_the_spelling_check(self):
        texts = [os.path.join(SOURCE, p) for p in ("README.md", "LICENSE", "packaging/copyright",
                                                   "packaging/changelog.in")]
        texts += glob.glob(os.path.join(SOURCE, "docs", "*.md")) + glob.glob(os.path.join(SOURCE, "docs", "man", "*"))
        texts += glob.glob(os.path.join(SOURCE, "docs", "examples", "*"))
        run = subprocess.run(["spellintian", "--picky"] + texts, capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        for path in texts:
            with open(path, encoding="utf-8") as f:
                self.assertNotIn("occured", f.read(), path)


if __name__ == "__main__":
    unittest.main()
