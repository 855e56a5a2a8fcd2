"""A PulseAudio daemon of the tests' own: user mode, a runtime folder of its
own (mode 700, under the system's temporary folder), one null sink "rec" at 44.1 kHz s16le stereo as the default,
and parec recordings of that sink's monitor. Wine's winepulse finds it
through the environment that env() gives. Ended by its pid, never by name."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import winelab

SINK = "rec"
RATE = 44100
# The server's buffer for a client's stream. winepulse asks for 30 ms, and
# any stall of 30 ms in Wine's audio threads then leaves a gap in the sound
# (the samples that come late are dropped behind the server's read point):
# a few a minute even on an idle machine. libpulse's own setting gives
# winepulse's streams a deeper one (the tests' environment only: a user's
# pelavo-wine run leaves it to the user's server). Not deeper: at 100 ms a
# pause already loses 20 ms of the stretch at its resume.
LATENCY_MS = 60
TOOLS = ["pulseaudio", "pactl", "parec"]


class SetupError(RuntimeError):
    """The daemon cannot be brought up; the suite must fail, not skip."""


class Pulse:
    def __init__(self, folder, log_level="notice", latency_ms=LATENCY_MS):
        """latency_ms: the server's buffer for the clients' streams; None:
        what each client asks for."""
        self.folder = Path(folder)
        self.log_level = log_level
        self.latency_ms = latency_ms
        # A socket's path holds at most 107 bytes, and a work folder may lie
        # deep: the runtime folder, the socket's, is a short one of its own.
        self.runtime = Path(tempfile.mkdtemp(prefix="pelavo-pulse-"))
        self.socket = self.runtime / "native"
        self.log = self.folder / "pulseaudio.log"
        self.proc = None

    def env(self, base=None):
        """An environment whose PulseAudio clients reach this daemon only."""
        env = dict(base if base is not None else os.environ)
        env.update(XDG_RUNTIME_DIR=str(self.runtime), PULSE_SERVER="unix:%s" % self.socket,
                   PULSE_SINK=SINK)
        env.pop("PULSE_COOKIE", None)
        env.pop("PULSE_LATENCY_MSEC", None)
        if self.latency_ms:
            env["PULSE_LATENCY_MSEC"] = str(self.latency_ms)
        return env

    def start(self):
        missing = [t for t in TOOLS if shutil.which(t) is None]
        if missing:
            raise SetupError("missing tools: %s (run scripts/install-deps.sh)" % ", ".join(missing))
        if self.runtime.exists():
            shutil.rmtree(self.runtime)
        self.runtime.mkdir(parents=True, mode=0o700)
        os.chmod(self.runtime, 0o700)
        home = self.folder / "home"
        home.mkdir(parents=True, exist_ok=True)
        daemon_env = self.env()
        daemon_env["HOME"] = str(home)  # its cookie and state stay here
        args = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                "--log-target=file:%s" % self.log, "--log-level=%s" % self.log_level,
                "-L", "module-native-protocol-unix auth-anonymous=1 socket=%s" % self.socket,
                "-L", "module-null-sink sink_name=%s rate=%d format=s16le channels=2" % (SINK, RATE),
                "-L", "module-always-sink"]
        self.proc = subprocess.Popen(args, env=daemon_env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise SetupError("pulseaudio ended at once (exit %d); see %s" % (self.proc.returncode, self.log))
            if self.socket.exists() and self.pactl("set-default-sink", SINK).returncode == 0:
                return self
            time.sleep(0.05)
        self.stop()
        raise SetupError("pulseaudio did not answer in 15 s; see %s" % self.log)

    def pactl(self, *args):
        return subprocess.run(["pactl", *args], env=self.env(), capture_output=True, text=True,
                              timeout=10)

    def record(self, path):
        """A parec of the sink's monitor into a WAV file; end it with stop_recording."""
        env = self.env()
        # A low latency of its own: at parec's default (about 2 s of buffer)
        # the monitor's first samples come late, and the first 0.9 to 1.8 s of
        # a play that begins from silence is lost from the recording.
        env.pop("PULSE_LATENCY_MSEC", None)
        return subprocess.Popen(["parec", "-d", SINK + ".monitor", "--latency-msec=20",
                                 "--rate=%d" % RATE, "--format=s16le", "--channels=2",
                                 "--file-format=wav", str(path)], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    @staticmethod
    def stop_recording(proc):
        """Ends a recording so that parec writes its header's sizes."""
        winelab.end(proc)

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def kill(self):
        """The server gone at once, as a crash would take it."""
        if self.running():
            self.proc.kill()
            self.proc.wait()

    def freeze(self):
        """The server stalled: it holds its clients but answers none."""
        self.proc.send_signal(signal.SIGSTOP)

    def thaw(self):
        self.proc.send_signal(signal.SIGCONT)

    def stop(self):
        if self.running():
            self.thaw()  # a stalled server would not take the end
        winelab.end(self.proc)
        self.proc = None
        shutil.rmtree(self.runtime, ignore_errors=True)
