"""The tool service's names for what a package replacement leaves in the objects folder (LEFTOVER)
against the table the app's library sweep is held to: the service matches exactly its own names,
tells the same kind and place for each, and its sweep leaves every other name alone.

Usage: leftover_names_test.py <ToolLab folder> <library-leftovers.json>"""

import json
import os
import sys
import tempfile
import unittest

TOOL_LAB, TABLE = sys.argv[1], sys.argv[2]
sys.path.insert(0, TOOL_LAB)
from toolservice import packages  # noqa: E402

with open(TABLE) as f:
    ROWS = json.load(f)


class LeftoverNames(unittest.TestCase):
    def test_the_service_names_what_the_table_names(self):
        self.assertGreater(len(ROWS), 20)
        for row in ROWS:
            with self.subTest(name=row["name"]):
                match = packages.LEFTOVER.fullmatch(row["name"])
                if row["maker"] not in ("tool", "earlier-tool"):
                    self.assertIsNone(match)
                    continue
                self.assertIsNotNone(match)
                aside = match.group("aside") or match.group("legacy")
                self.assertEqual("aside" if aside else "staging", row["kind"])
                tool = aside or match.group("building")
                self.assertEqual("local__" + tool if tool else "", row["place"])

    def test_the_sweep_leaves_every_other_name_alone(self):
        with tempfile.TemporaryDirectory() as objects:
            others = [row["name"] for row in ROWS if row["maker"] not in ("tool", "earlier-tool")]
            for name in others:
                os.makedirs(os.path.join(objects, name, "look"))
                with open(os.path.join(objects, name, "manifest.json"), "w") as f:
                    json.dump({"id": "bo/foreign", "version": "1.0.0"}, f)
            self.assertEqual(packages.sweep_leftovers(objects), (0, 0))
            self.assertEqual(sorted(os.listdir(objects)), sorted(others))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
