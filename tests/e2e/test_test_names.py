"""Every test the build registers with ctest has a name that is the same
from run to run, so that results can be compared: no printed parameter
(whose bytes hold pointers), and no parameterised case known only by its
index where it could have a name."""

import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zcdoor  # noqa: E402

BUILD = os.path.dirname(zcdoor.zchess_path())


class TestNames(unittest.TestCase):
    def test_names_are_stable_and_readable(self):
        run = subprocess.run(["ctest", "-N"], cwd=BUILD, capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        names = re.findall(r"^\s*Test\s+#\d+: (.*)$", run.stdout, re.M)
        self.assertTrue(any("/" in n for n in names), "no parameterised test found")
        for name in names:
            with self.subTest(name=name):
                self.assertRegex(name, r"^[A-Za-z0-9_.]+(/[A-Za-z0-9_.]+)*$")
                self.assertNotRegex(name, r"/\d+$")


if __name__ == "__main__":
    unittest.main()
