"""The command line: help, version and the parse errors, none of which leaves
anything on disk."""

import os

import pytest

from conftest import BIN, entries, run


def test_help_lists_options_and_creates_nothing(kestrix, workdir):
    result = kestrix("--help")
    assert result.status == 0
    assert result.err == ""
    assert result.out.startswith("usage: kestrix [-h] [--version] [-v] [--username USERNAME]")
    assert "\nKestrix\n" in result.out
    assert "  -ex FILE, --exclude FILE\n" in result.out
    assert "Format example: {\"ids\": [\"6176888711\"]}" in result.out
    assert entries(workdir) == []


def test_short_help_matches_long_help(kestrix):
    assert kestrix("-h").out == kestrix("--help").out


def test_version_names_the_program_as_started(kestrix, workdir):
    result = kestrix("--version")
    assert (result.status, result.out, result.err) == (0, "kestrix 4.1.0\n", "")
    assert entries(workdir) == []

    link = workdir.parent / "kx"
    os.symlink(BIN, link)
    assert run(["--version"], workdir, program=str(link)).out == "kx 4.1.0\n"


def test_first_of_help_and_version_wins(kestrix):
    assert kestrix("--version", "--help").out == "kestrix 4.1.0\n"
    assert kestrix("--help", "--version").out.startswith("usage: ")


@pytest.mark.parametrize(
    "args, problem",
    [
        (["--bogus"], "unrecognized arguments: --bogus"),
        (["positional"], "unrecognized arguments: positional"),
        (["-c"], "argument -c/--count: expected one argument"),
        (["-f", "xyz"],
         "argument -f/--format: invalid choice: 'xyz' (choose from 'gpx', 'tcx', 'original', 'json')"),
        (["-sa", "two"], "argument -sa/--start_activity_no: invalid int value: 'two'"),
        (["--desc=1.5"], "argument --desc: invalid int value: '1.5'"),
        (["--d", "x"], "ambiguous option: --d could match --directory, --desc"),
        (["-u=1"], "argument -u/--unzip: ignored explicit argument '1'"),
    ],
)
def test_parse_error_prints_usage_and_reason_and_creates_nothing(kestrix, workdir, args, problem):
    result = kestrix(*args, "-d", "export")
    assert result.status == 2
    assert result.out == ""
    lines = result.err.splitlines()
    assert lines[0].startswith("usage: kestrix [-h]")
    assert lines[-1] == "kestrix: error: " + problem
    assert entries(workdir) == []
