"""scripts/pelavo-wine's own decisions, without Wine: its command line, what
a run does with its disc while a copy runs, the names an ANSI program cannot
hold and how they reach Wine, the disc it remembers, and what it reads of the
drive tool's install."""

import importlib.machinery
import os
import tempfile
import types
import unittest
from pathlib import Path

SCRIPTS = Path(__file__).resolve().parents[2] / "scripts"


def _load():
    loader = importlib.machinery.SourceFileLoader("pelavo_wine", str(SCRIPTS / "pelavo-wine"))
    # The script has no .py name, so it is loaded by its own loader into a
    # fresh module.
    module = types.ModuleType(loader.name)
    module.__file__ = loader.path
    loader.exec_module(module)
    return module


pw = _load()


class CommandLine(unittest.TestCase):
    def test_options_and_link_file(self):
        cases = [
            (["--image", "d.cue", "a.link"], dict(image="d.cue", link="a.link")),
            # A value is taken as it is, whatever it starts with.
            (["--image", "-d.bin", "a.link"], dict(image="-d.bin", link="a.link")),
            (["--", "-x.link"], dict(link="-x.link")),
            (["--disc", "1:00.00", "--", "--quit"], dict(disc="1:00.00", link="--quit", quit=False)),
            (["--record", "o.wav", "--log", "--disc", "1:00.00", "l"],
             dict(record="o.wav", log=True, link="l")),
            (["--build", "b", "l"], dict(build="b", link="l")),
            (["--quit"], dict(quit=True, link=None)),
            (["--help"], dict(help=True)),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                options, problem = pw.parse_args(args)
                self.assertIsNone(problem)
                for name, value in expected.items():
                    self.assertEqual(getattr(options, name), value, name)

    def test_what_is_refused_and_why(self):
        cases = [
            (["--image"], "--image needs a file"),
            (["--record"], "--record needs a file to write"),
            (["a.link", "b.link"], "one link file only (a.link and b.link)"),
            (["--bogus", "a.link"], "unknown option --bogus"),
            (["--quit", "a.link"], "--quit takes no link file"),
            (["--quit", "--log"], "--quit takes no link file"),
            (["--image", "x.cue", "--disc", "1:00.00", "a.link"], "one disc"),
            ([], "no link file"),
            (["--disc", "1:00.00"], "no link file"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                options, problem = pw.parse_args(args)
                self.assertIsNone(options)
                self.assertIn(said, problem)

    def test_a_file_to_read_is_a_regular_file(self):
        with tempfile.TemporaryDirectory() as folder:
            link = Path(folder) / "a.link"
            link.write_text("[commands]\n")
            os.mkfifo(Path(folder) / "pipe")
            self.assertIsNone(pw.regular_file_problem(str(link)))
            self.assertIn("no regular file", pw.regular_file_problem(folder))
            self.assertIn("no regular file", pw.regular_file_problem(str(Path(folder) / "pipe")))
            self.assertIn("no such file", pw.regular_file_problem(str(Path(folder) / "gone")))


IMAGE_A, IMAGE_B = ("image", "/rips/a.cue"), ("image", "/rips/b.cue")
TRACKS, OTHER_TRACKS = ("disc", "4:00.00"), ("disc", "1:00.00")


class RunningCopy(unittest.TestCase):
    def test_the_disc_of_a_run_while_a_copy_runs(self):
        # held, wanted -> swapped, the disc checked against, words said
        cases = [
            (IMAGE_A, IMAGE_B, True, IMAGE_B, "disc is swapped for /rips/b.cue"),
            (IMAGE_A, IMAGE_A, True, IMAGE_A, "disc is swapped for /rips/a.cue"),
            (None, IMAGE_B, True, IMAGE_B, "disc is swapped"),
            (TRACKS, IMAGE_B, False, TRACKS, "--image /rips/b.cue is not taken"),
            (TRACKS, OTHER_TRACKS, False, TRACKS, "--disc 1:00.00 is not taken"),
            (IMAGE_A, TRACKS, False, IMAGE_A, "--disc 4:00.00 is not taken"),
            (None, TRACKS, False, None, "--disc 4:00.00 is not taken"),
            (TRACKS, TRACKS, False, TRACKS, None),
            (IMAGE_A, None, False, IMAGE_A, None),
            (None, None, False, None, None),
        ]
        for held, wanted, swap, checked, said in cases:
            with self.subTest(held=held, wanted=wanted):
                plan = pw.plan_hand_over(held, wanted)
                self.assertEqual((plan.swap, plan.held), (swap, checked))
                if said is None:
                    self.assertEqual(plan.notes, [])
                else:
                    self.assertEqual(len(plan.notes), 1)
                    self.assertIn(said, plan.notes[0])

    def test_the_disc_is_remembered_whatever_its_path_holds(self):
        with tempfile.TemporaryDirectory() as folder:
            held = Path(folder) / "drive-disc"
            for disc in [("image", "/rips/a\nb/disc.cue"), ("image", "/rips/日本語 \"x\".cue"),
                         ("disc", "4:00.00,3:12.40")]:
                with self.subTest(disc=disc):
                    pw.write_held(held, disc)
                    self.assertEqual(pw.read_held(held), disc)
            for text in ["--image\n/rips/a.cue\n", "[\"tape\", \"x\"]", ""]:
                with self.subTest(text=text):
                    held.write_text(text)
                    self.assertIsNone(pw.read_held(held))
            self.assertIsNone(pw.read_held(Path(folder) / "none"))


class AnsiNames(unittest.TestCase):
    def test_which_paths_an_ansi_program_holds(self):
        cases = [
            ("/home/me/rips/Songs of the Sea (1998)/disc.cue", True),
            ("/home/me/a,b+c=d@e%f~g#h&i!j^k-l.link", True),
            ("/home/me/日本語/disc.cue", False),
            ("/home/me/caf\u00e9.link", False),
            ("/home/me/\"quoted\".link", False),
            ("/home/me/star*.link", False),
            ("/home/me/a\nb.link", False),
            ("/home/me/a:b.link", False),
            ("/home/me/a\\b.link", False),
            ("/" + "a" * 199, True),
            ("/" + "a" * 200, False),
        ]
        for path, safe in cases:
            with self.subTest(path=path):
                self.assertEqual(pw.ansi_safe(path), safe)

    def test_an_unsafe_name_reaches_wine_as_links_beside_its_folder(self):
        with tempfile.TemporaryDirectory() as top:
            prefix, rips = Path(top) / "prefix", Path(top) / "日本語 \"rip\""
            rips.mkdir()
            for name in ("disc.cue", "disc 01.wav", ".hidden"):
                (rips / name).write_text(name)
            shown, note = pw.hand_over(prefix, str(rips / "disc.cue"), "disc.cue")
            self.assertRegex(shown, r"^C:\\pelavo\\names\\[0-9a-f]{12}\\disc\.cue$")
            self.assertIn("its name is not one an ANSI program can hold", note)
            folder = prefix / "drive_c" / "pelavo" / "names" / shown.split("\\")[3]
            for name in ("disc.cue", "disc 01.wav", ".hidden"):
                self.assertEqual((folder / name).read_text(), name)
            # The same file again: the same folder, its links kept as they were.
            again, _ = pw.hand_over(prefix, str(rips / "disc.cue"), "disc.cue")
            self.assertEqual(again, shown)
            # A safe path goes as it is, through drive Z:.
            safe = Path(top) / "plain.link"
            safe.write_text("")
            self.assertEqual(pw.hand_over(prefix, str(safe), "play.link"),
                             ("Z:" + str(safe.resolve()).replace("/", "\\"), None))


class DriveTool(unittest.TestCase):
    def test_what_an_install_changed(self):
        nothing = "already installed: nothing changed\r\nnow: pelavodrive insert DISC (...)\r\n"
        repaired = ("copied pelavocd.drv to C:\\windows\\system32\\pelavocd.drv\r\n"
                    "registered pelavocd.drv for cdaudio in HKLM\\X (cdaudio)\r\n"
                    "now: pelavodrive insert DISC (...)\r\n")
        self.assertEqual(pw.wineprefix.changes(nothing), [])
        self.assertEqual(pw.wineprefix.changes(repaired), [
            "copied pelavocd.drv to C:\\windows\\system32\\pelavocd.drv",
            "registered pelavocd.drv for cdaudio in HKLM\\X (cdaudio)"])


if __name__ == "__main__":
    unittest.main()
