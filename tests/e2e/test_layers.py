"""The door kit's files depend one way: no file of door/ or session/ reaches
itself again through the project headers it includes, and
the terminal layer (door/term) knows nothing of the start-up and drop-file
readers above it in door/bbs. Read from the sources."""

import os
import re
import unittest

SOURCE = os.environ.get("ZC_SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FOLDERS = ("door/bbs", "door/term", "session")
# What door/term may use of door/bbs: the session record and the local screen.
TERM_MAY_USE = {"door/bbs/session", "door/bbs/screen"}
INCLUDE = re.compile(r'^\s*#include "([^"]+)\.h"', re.M)


def units():
    """Each file's unit (path without .h/.cpp) and the units it includes."""
    found = {}
    for folder in FOLDERS:
        for name in os.listdir(os.path.join(SOURCE, folder)):
            if not name.endswith((".h", ".cpp")):
                continue
            unit = folder + "/" + name.rsplit(".", 1)[0]
            with open(os.path.join(SOURCE, folder, name)) as f:
                found.setdefault(unit, set()).update(i for i in INCLUDE.findall(f.read()) if i != unit)
    return found


class Layers(unittest.TestCase):
    def test_no_file_reaches_itself_through_its_includes(self):
        graph = units()
        for start in graph:
            seen, todo = set(), list(graph[start])
            while todo:
                unit = todo.pop()
                self.assertNotEqual(unit, start, "%s includes itself through %s" % (start, sorted(seen)))
                if unit in seen:
                    continue
                seen.add(unit)
                todo.extend(graph.get(unit, ()))

    def test_the_terminal_layer_knows_nothing_of_the_start_up(self):
        for unit, included in units().items():
            if unit.startswith("door/term/"):
                above = {i for i in included if i.startswith("door/bbs/")} - TERM_MAY_USE
                self.assertEqual(above, set(), unit)


if __name__ == "__main__":
    unittest.main()
