"""The install script waits for a package manager that holds dpkg's lock.

apt-get, dpkg-query and locale are replaced by stand-ins on PATH that record
how they were called, so the script runs without touching the system.
"""

import os
import pathlib
import stat
import subprocess

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "install-deps"


def stand_in(folder, name, body):
    path = folder / name
    path.write_text("#!/bin/sh\n" + body + "\n")
    path.chmod(path.stat().st_mode | stat.S_IXUSR)


def run_with_missing_package(tmp_path, extra_env=None):
    calls = tmp_path / "apt-calls"
    stand_in(tmp_path, "dpkg-query", "exit 1")  # every package reads as missing
    stand_in(tmp_path, "apt-get", f'echo "$*" >> "{calls}"')
    stand_in(tmp_path, "locale", "echo de_DE.utf8")
    stand_in(tmp_path, "sudo", '"$@"')
    env = dict(os.environ, PATH=f"{tmp_path}:{os.environ['PATH']}", **(extra_env or {}))
    result = subprocess.run(["bash", str(SCRIPT)], env=env, capture_output=True, text=True, timeout=60)
    return result, calls.read_text().splitlines()


def test_every_apt_call_waits_for_the_lock_and_says_so(tmp_path):
    result, calls = run_with_missing_package(tmp_path)
    assert result.returncode == 0, result.stderr
    assert [call.split()[2] for call in calls] == ["update", "install"]
    for call in calls:
        assert call.startswith("-o DPkg::Lock::Timeout=300 "), call
    assert "waits up to 300 s" in result.stdout


def test_the_wait_can_be_set(tmp_path):
    result, calls = run_with_missing_package(tmp_path, {"KESTRIX_APT_LOCK_WAIT": "5"})
    assert result.returncode == 0, result.stderr
    assert all(call.startswith("-o DPkg::Lock::Timeout=5 ") for call in calls)
