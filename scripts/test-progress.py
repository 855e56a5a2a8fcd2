#!/usr/bin/env python3
"""Runs ctest with the given arguments and prints one short line a test as it
ends ("[ 12/274] ok      0.02 s  name"), cut to the terminal's width, with
ctest's whole output in a log file. What ctest says besides its result lines
(a failing test's output, the summary) is printed as it comes. The exit
status is ctest's.

    scripts/test-progress.py LOG CTEST-ARGUMENTS..."""

import re
import shutil
import subprocess
import sys

RESULT = re.compile(r"^\s*(\d+)/(\d+) Test\s+#\d+: (\S+)(?:\s+# GetParam\(\) = (.*?))? \.+\s*"
                    r"(\**[A-Za-z][A-Za-z ]*?)\s+([\d.]+) sec$")


def short(match, width):
    """The result line of one test in width columns or fewer."""
    done, total, name, param, status, seconds = match.groups()
    if param:
        name += " (%s)" % param
    status = status.strip("* ").lower()
    status = "ok" if status == "passed" else status
    head = "[%*s/%s] %-7s %6s s  " % (len(total), done, total, status, seconds)
    room = max(width - len(head), 12)
    if len(name) > room:
        name = name[:room - 3] + "..."
    return head + name


def main():
    log, args = sys.argv[1], sys.argv[2:]
    width = shutil.get_terminal_size((80, 24)).columns
    print("ctest %s: full output in %s" % (" ".join(args), log), flush=True)
    proc = subprocess.Popen(["ctest", "--output-log", log, *args], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, errors="replace")
    for line in proc.stdout:
        match = RESULT.match(line.rstrip("\n"))
        if match:
            print(short(match, width), flush=True)
        elif not line.lstrip().startswith(("Start ", "Test project ")):
            print(line, end="", flush=True)
    return proc.wait()


if __name__ == "__main__":
    sys.exit(main())
