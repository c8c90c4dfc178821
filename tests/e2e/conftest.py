"""Shared helpers of the end-to-end tests: they run the real kestrix binary in
a temporary working directory and look at what a user sees."""

import atexit
import os
import pathlib
import select
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass

import pytest

from fake_fixture import fake_service  # noqa: F401  (a fixture)

REPO = pathlib.Path(__file__).resolve().parents[2]
BIN = os.path.abspath(os.environ.get("KESTRIX_BIN") or REPO / "build" / "dev" / "src" / "kestrix")

# No test may reach the real service: every service address the program can
# be given points at a closed port on this machine.
CLOSED = "https://127.0.0.1:9"


# Made before any test runs, so that a folder made in a forked child is
# below it too and goes when the tests end.
_STATE_FOLDERS = tempfile.mkdtemp(prefix="kestrix-states-")
atexit.register(shutil.rmtree, _STATE_FOLDERS, True)
# Holds no config file: the one config home of every run that names none.
_EMPTY_CONFIG_HOME = tempfile.mkdtemp(prefix="config-home-", dir=_STATE_FOLDERS)


def fresh_state_folder():
    """A new, empty folder for what a run keeps between runs; removed when
    the tests end."""
    return tempfile.mkdtemp(prefix="state-", dir=_STATE_FOLDERS)


def service_environment(**extra):
    """The environment of one run. Unless the test gives KESTRIX_STATE_DIR,
    every run gets a fresh state folder of its own: no test reads or writes
    the real one, and no run finds what another left. Unless it gives
    XDG_CONFIG_HOME, no run reads a config file."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("KESTRIX_")}
    env.update(
        KESTRIX_BASE_URL=CLOSED,
        KESTRIX_SSO_URL=CLOSED,
        KESTRIX_DIAUTH_URL=CLOSED,
        KESTRIX_PERSONAL_URL=CLOSED,
        LC_ALL="C.UTF-8",
    )
    env.update(extra)
    if "KESTRIX_STATE_DIR" not in extra:
        env["KESTRIX_STATE_DIR"] = fresh_state_folder()
    # The developer's own config file must never reach a test's run.
    if "XDG_CONFIG_HOME" not in extra:
        env["XDG_CONFIG_HOME"] = _EMPTY_CONFIG_HOME
    return env


@dataclass
class Result:
    status: int
    out: str
    err: str


def run(args, cwd, stdin_text=None, env=None, program=BIN, timeout=60):
    """Runs kestrix to its end. Without stdin_text, standard input is empty.
    The run gets a session of its own, so it never finds a terminal to ask."""
    done = subprocess.run(
        [program, *args],
        cwd=cwd,
        input=(stdin_text or "").encode(),
        capture_output=True,
        env=env or service_environment(),
        timeout=timeout,
        start_new_session=True,
    )
    return Result(done.returncode, done.stdout.decode(), done.stderr.decode())


@pytest.fixture
def workdir(tmp_path):
    work = tmp_path / "work"
    work.mkdir()
    return work


@pytest.fixture
def kestrix(workdir):
    """kestrix(*args, stdin_text=None) runs the program in the working directory."""

    def call(*args, stdin_text=None, env=None):
        return run(list(args), workdir, stdin_text=stdin_text, env=env)

    return call


def entries(path):
    """Every file and directory below path, as relative texts."""
    return sorted(str(p.relative_to(path)) for p in pathlib.Path(path).rglob("*"))


def read_until(fd, text, timeout=20.0):
    """Reads from fd until text has appeared; gives everything read."""
    seen = b""
    deadline = time.monotonic() + timeout
    while text.encode() not in seen:
        left = deadline - time.monotonic()
        assert left > 0, f"gave up waiting for {text!r}; got {seen!r}"
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            chunk = os.read(fd, 4096)
            assert chunk, f"output ended before {text!r}; got {seen!r}"
            seen += chunk
    return seen


def read_to_end(terminal, timeout=10.0):
    """Reads a terminal until its other side has closed."""
    seen = b""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ready, _, _ = select.select([terminal], [], [], deadline - time.monotonic())
        if not ready:
            break
        try:
            chunk = os.read(terminal, 4096)
        except OSError:  # EIO: every process on the terminal has ended
            break
        if not chunk:
            break
        seen += chunk
    return seen
