"""The install script installs what each command needs and no more, and waits
for a package manager that holds dpkg's lock.

apt-get, dpkg-query, locale and the locale generation's commands are replaced
by stand-ins on PATH that record how they were called, so the script runs
without touching the system."""

import os
import pathlib
import re
import stat
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "install-deps"

# What only testing, fuzzing and checking need: a light install has none of them.
TEST_TOOLS = {"libgtest-dev", "libgmock-dev", "libbenchmark-dev", "python3-pytest", "locales", "time",
              "strace", "libxml2-utils", "clang", "libclang-rt-14-dev", "clang-format", "clang-tidy", "git"}
BUILD_AND_RUN = {"g++", "cmake", "make", "pkgconf", "libcurl4-openssl-dev", "nlohmann-json3-dev",
                 "libicu-dev", "libzip-dev", "libspdlog-dev", "libfmt-dev", "libsimdjson-dev",
                 "ca-certificates"}
DEMO = {"python3", "openssl"}
DEB = {"dpkg-dev"}


def stand_in(folder, name, body):
    path = folder / name
    path.write_text("#!/bin/sh\n" + body + "\n")
    path.chmod(path.stat().st_mode | stat.S_IXUSR)


def run_with_every_package_missing(tmp_path, *args, extra_env=None, german_locale=True):
    """Runs the script as if on a bare machine; gives the result, the apt-get
    calls and the calls that would change the machine's locales."""
    calls, locale_calls = tmp_path / "apt-calls", tmp_path / "locale-calls"
    calls.touch()
    locale_calls.touch()
    stand_in(tmp_path, "dpkg-query", "exit 1")  # every package reads as missing
    stand_in(tmp_path, "apt-get", f'echo "$*" >> "{calls}"')
    stand_in(tmp_path, "locale", "echo de_DE.utf8" if german_locale else "echo C.utf8")
    for command in ("sed", "tee", "locale-gen"):
        stand_in(tmp_path, command, f'echo "{command} $*" >> "{locale_calls}"')
    stand_in(tmp_path, "sudo", '"$@"')
    env = dict(os.environ, PATH=f"{tmp_path}:{os.environ['PATH']}", **(extra_env or {}))
    result = subprocess.run(["bash", str(SCRIPT), *args], env=env, capture_output=True, text=True,
                            timeout=60)
    return result, calls.read_text().splitlines(), locale_calls.read_text().splitlines()


def installed_by(calls):
    installs = [call for call in calls if " install " in call]
    assert len(installs) == 1, calls
    return set(installs[0].split(" --no-install-recommends ")[1].split())


def listed(*args):
    done = subprocess.run(["bash", str(SCRIPT), *args, "--list"], capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


@pytest.mark.parametrize("args, expected", [
    ((), BUILD_AND_RUN),
    (("--demo",), BUILD_AND_RUN | DEMO),
    (("--deb",), BUILD_AND_RUN | DEB),
    (("--demo", "--deb"), BUILD_AND_RUN | DEMO | DEB),
    # The tests run the demo and build the package.
    (("--test",), BUILD_AND_RUN | DEMO | DEB | TEST_TOOLS),
])
def test_each_mode_lists_and_installs_its_packages(tmp_path, args, expected):
    packages = listed(*args)
    assert len(packages) == len(set(packages)), packages
    assert set(packages) == expected

    result, calls, _ = run_with_every_package_missing(tmp_path, *args)
    assert result.returncode == 0, result.stderr
    assert installed_by(calls) == expected


def test_listing_changes_nothing(tmp_path):
    result, calls, locale_calls = run_with_every_package_missing(tmp_path, "--test", "--list",
                                                                 german_locale=False)
    assert result.returncode == 0, result.stderr
    assert (calls, locale_calls) == ([], [])
    assert "libgtest-dev" in result.stdout.splitlines()


def test_only_the_test_mode_generates_the_german_locale(tmp_path):
    for args, generates in (((), False), (("--demo", "--deb"), False), (("--test",), True)):
        folder = tmp_path / "-".join(args or ("plain",))
        folder.mkdir()
        result, _, locale_calls = run_with_every_package_missing(folder, *args, german_locale=False)
        assert result.returncode == 0, result.stderr
        assert ("locale-gen " in locale_calls) is generates, (args, locale_calls)
        assert ("Generating the de_DE.UTF-8 locale" in result.stdout) is generates, args


def test_an_unknown_option_is_refused_with_the_usage(tmp_path):
    result, calls, _ = run_with_every_package_missing(tmp_path, "--tests")
    assert result.returncode == 2
    assert "--test " in result.stderr and "--list" in result.stderr
    assert calls == []


def make_dry_run(target):
    done = subprocess.run(["make", "-n", "-C", str(ROOT), target], capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    return [line.split()[1:] for line in lines if re.match(r"scripts/install-deps\b", line)]


@pytest.mark.parametrize("target, expected", [
    ("run", BUILD_AND_RUN),
    ("install", BUILD_AND_RUN),
    ("demo", BUILD_AND_RUN | DEMO),
    ("deb", BUILD_AND_RUN | DEB),
    ("test", BUILD_AND_RUN | DEMO | DEB | TEST_TOOLS),
])
def test_each_make_target_installs_only_what_it_needs(tmp_path, target, expected):
    invocations = make_dry_run(target)
    assert invocations, target
    installed = set()
    for number, args in enumerate(invocations):
        folder = tmp_path / str(number)
        folder.mkdir()
        result, calls, _ = run_with_every_package_missing(folder, *args)
        assert result.returncode == 0, result.stderr
        installed |= installed_by(calls)
    assert installed == expected
    if target != "test":
        assert not installed & TEST_TOOLS


def test_every_apt_call_waits_for_the_lock_and_says_so(tmp_path):
    result, calls, _ = run_with_every_package_missing(tmp_path)
    assert result.returncode == 0, result.stderr
    assert [call.split()[2] for call in calls] == ["update", "install"]
    for call in calls:
        assert call.startswith("-o DPkg::Lock::Timeout=300 "), call
    assert "waits up to 300 s" in result.stdout


def test_the_wait_can_be_set(tmp_path):
    result, calls, _ = run_with_every_package_missing(tmp_path, extra_env={"KESTRIX_APT_LOCK_WAIT": "5"})
    assert result.returncode == 0, result.stderr
    assert all(call.startswith("-o DPkg::Lock::Timeout=5 ") for call in calls)
