"""The sending side of the hand-off, seen by a stand-in for the running copy
(the probe's listening window of the same class): what a second start posts,
for the command lines a user can give."""

import subprocess
import time

import winelab

LONG = "C:\\" + "x" * 300  # no atom can name more than 255 characters

# (arguments to pelavo.exe, the name the posted atom must carry; None: atom 0)
CASES = [
    ([r"C:\links\a.lnk"], r"C:\links\a.lnk"),
    # Wine quotes an argument with a blank; the quotes are part of the path text.
    ([r"C:\some links\b.lnk"], r'"C:\some links\b.lnk"'),
    ([], None),
    ([LONG], None),
]


def _listen(lab):
    proc = lab.start(lab.probe_exe, "listen", "10000", stdout=subprocess.PIPE)
    assert proc.stdout.readline().strip() == b"ready"
    return proc


def _heard(proc):
    out, _ = proc.communicate(timeout=15)
    fields = dict(line.partition(" ")[::2] for line in out.decode().splitlines())
    return fields, proc.returncode


def test_second_start_posts_open_link_with_an_atom_naming_its_text(lab):
    for args, name in CASES:
        listener = _listen(lab)
        second = lab.start(lab.pelavo, *args)
        assert lab.wait(second, 10, "the second start %s" % args[:1]) == 0, args
        fields, code = _heard(listener)
        assert code == 0, "%s: nothing posted to the running copy" % args[:1]
        wparam, lparam = (int(v) for v in fields["command"].split())
        assert wparam == 3, args
        got = bytes.fromhex(fields["name"]).decode("latin-1") if lparam else None
        assert got == name, "%s: the atom names %r" % (args[:1], got)
        assert lparam < 0x10000, "lParam carries more than the atom: %#x" % lparam
    # The second starts showed nothing.
    assert lab.x_windows(winelab.CLASS_NAME) == []
