"""The virtual drive's log as it grows, listed in linkcheck's words: each
complete line the driver has written goes to linkcheck --read-log as it
comes, and its listing to this process's standard output. For
scripts/pelavo-wine --log and make demo."""

import subprocess
import threading
import time
from pathlib import Path

FOLLOW_STEP_S = 0.1


class Follower:
    """linkcheck --read-log on the driver's log as it grows: each complete
    line goes to it as it comes, and its listing to this run's output."""

    def __init__(self, linkcheck, path, offset=0):
        self.path, self.offset = Path(path), offset
        self.reader = subprocess.Popen([str(linkcheck), "--read-log", "-"],
                                       stdin=subprocess.PIPE, start_new_session=True)
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._feed, daemon=True)
        self.thread.start()

    def _feed(self):
        rest = b""
        while True:
            last = self.stopping.is_set()
            try:
                with open(self.path, "rb") as f:
                    f.seek(self.offset)
                    chunk = f.read()
                    self.offset = f.tell()
            except OSError:
                chunk = b""
            lines = (rest + chunk).split(b"\n")
            rest = lines.pop()
            try:
                for line in lines:
                    self.reader.stdin.write(line + b"\n")
                self.reader.stdin.flush()
            except (BrokenPipeError, ValueError):
                return
            if last:
                return
            time.sleep(FOLLOW_STEP_S)

    def stop(self):
        """Reads what is left, then lets linkcheck finish (bounded)."""
        self.stopping.set()
        self.thread.join(10)
        try:
            self.reader.stdin.close()
        except BrokenPipeError:
            pass
        try:
            self.reader.wait(10)
        except subprocess.TimeoutExpired:
            self.reader.kill()
            self.reader.wait()
