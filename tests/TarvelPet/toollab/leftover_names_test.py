"""The tool service's names for what a package replacement leaves in the objects folder (LEFTOVER)
against the table the app's library sweep is held to: the service matches exactly its own names,
tells the same kind and place for each, and its sweep leaves every other name alone; a version
set aside goes back only where an install stopped between its two renames.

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


# What a sweep meets beside the packages, and what it leaves. Each folder is (name, manifest id or
# a manifest's raw text, version); "keep" lists what is left afterwards, "tally" the version at
# local__tally when one is there.
SWEEPS = [
    ("an install stopped between its renames is put back",
     [(".tarvel-old-tally-k2x9q0ab", "local/tally", "0.1.1"), (".tarvel-new-tally-abcdefgh", "local/tally", "0.1.2")],
     ["local__tally"], "0.1.1", (1, 1)),
    ("an earlier service's install stopped between its renames is put back",
     [("local__tally.old-0123abcd", "local/tally", "0.1.1"), (".staging-k2x_9q0a", "local/tally", "0.1.2")],
     ["local__tally"], "0.1.1", (1, 1)),
    ("an aside whose manifest names another tool is removed",
     [(".tarvel-old-tally-k2x9q0ab", "local/desk-clock", "0.1.1"),
      (".tarvel-new-tally-abcdefgh", "local/tally", "0.1.2")],
     [], None, (0, 2)),
    ("an aside whose manifest names a foreign piece is removed",
     [(".tarvel-old-tally-k2x9q0ab", "bo/foreign", "1.0.0"), (".tarvel-new-tally-abcdefgh", "local/tally", "0.1.2")],
     [], None, (0, 2)),
    ("an aside of a tool the user deleted is removed",
     [(".tarvel-old-tally-k2x9q0ab", "local/tally", "0.1.1")], [], None, (0, 1)),
    ("an earlier service's aside of a tool the user deleted is removed",
     [("local__tally.old-0123abcd", "local/tally", "0.1.1")], [], None, (0, 1)),
    ("an aside beside another tool's install is removed",
     [(".tarvel-old-tally-k2x9q0ab", "local/tally", "0.1.1"),
      (".tarvel-new-desk-clock-abcdefgh", "local/desk-clock", "0.1.2")],
     [], None, (0, 2)),
    ("an earlier aside beside a copy moving in for another tool is removed",
     [("local__tally.old-0123abcd", "local/tally", "0.1.1"), (".staging-k2x_9q0a", "local/desk-clock", "0.1.2")],
     [], None, (0, 2)),
    ("an aside with its tool in place is removed",
     [("local__tally", "local/tally", "0.1.3"), (".tarvel-old-tally-k2x9q0ab", "local/tally", "0.1.1"),
      (".tarvel-new-tally-abcdefgh", "local/tally", "0.1.2")],
     ["local__tally"], "0.1.3", (0, 2)),
    ("an aside whose manifest is no JSON is removed",
     [(".tarvel-old-tally-k2x9q0ab", '{"id": "local/tally", "version": ', None),
      (".tarvel-new-tally-abcdefgh", "local/tally", "0.1.2")],
     [], None, (0, 2)),
    ("an aside whose manifest is past any manifest's size is removed",
     [(".tarvel-old-tally-k2x9q0ab", '{"id": "local/tally", "version": "0.1.1", "name": {"en": "%s"}}' % ("x" * (2 << 20)),
       None),
      (".tarvel-new-tally-abcdefgh", "local/tally", "0.1.2")],
     [], None, (0, 2)),
    ("an aside without a manifest is removed",
     [(".tarvel-old-tally-k2x9q0ab", None, None), (".tarvel-new-tally-abcdefgh", "local/tally", "0.1.2")],
     [], None, (0, 2)),
]


def make_folder(objects, name, manifest, version):
    folder = os.path.join(objects, name)
    os.makedirs(folder)
    if manifest is None:
        return folder
    if not manifest.startswith("{"):
        manifest = json.dumps({"schema": 2, "id": manifest, "version": version, "look": {"still": "still.png"}})
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        f.write(manifest)
    with open(os.path.join(folder, "still.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
    return folder


def version_at(folder):
    with open(os.path.join(folder, "manifest.json")) as f:
        return json.load(f)["version"]


class LeftoverSweep(unittest.TestCase):
    def test_a_version_set_aside_goes_back_only_where_an_install_stopped_between_its_renames(self):
        for case, folders, keep, tally, counts in SWEEPS:
            with self.subTest(case), tempfile.TemporaryDirectory() as objects:
                for name, manifest, version in folders:
                    make_folder(objects, name, manifest, version)
                self.assertEqual(packages.sweep_leftovers(objects), counts)
                self.assertEqual(sorted(os.listdir(objects)), keep)
                if tally:
                    self.assertEqual(version_at(os.path.join(objects, "local__tally")), tally)

    def test_links_are_never_followed_out_of_the_objects_folder(self):
        with tempfile.TemporaryDirectory() as root:
            objects, outside = os.path.join(root, "Objects"), os.path.join(root, "outside")
            os.makedirs(objects)
            make_folder(outside, "manifest", "local/tally", "9.9.9")
            make_folder(outside, "package", "local/tally", "9.9.9")
            # An aside whose manifest is a link to one outside, and a copy moving in that is a link.
            aside = make_folder(objects, ".tarvel-old-tally-k2x9q0ab", None, None)
            os.symlink(os.path.join(outside, "manifest", "manifest.json"), os.path.join(aside, "manifest.json"))
            make_folder(objects, ".tarvel-old-desk-clock-k2x9q0ab", "local/desk-clock", "0.1.1")
            os.symlink(os.path.join(outside, "package"), os.path.join(objects, ".tarvel-new-desk-clock-abcdefgh"))
            make_folder(objects, ".tarvel-new-tally-abcdefgh", "local/tally", "0.1.2")
            self.assertEqual(packages.sweep_leftovers(objects), (0, 3))
            self.assertEqual(os.listdir(objects), [".tarvel-new-desk-clock-abcdefgh"])
            self.assertEqual(version_at(os.path.join(outside, "manifest")), "9.9.9")
            self.assertEqual(version_at(os.path.join(outside, "package")), "9.9.9")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
