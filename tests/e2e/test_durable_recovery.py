"""A run that is finishing what a killed run began is killed too, at each of
its writes, cuts, renames, removals and syncs, and the folder is run into
again: every activity ends with exactly one CSV row, its record entry and
its data file."""

import concurrent.futures
import json
import os
import shutil

import pytest

import export_account as account
from durable_runs import (FORMATS, check_complete, data_file, faulted, files_of_every_activity,
                          kestrix_in, nth_calls, traced_calls_of_a_run)
from export_account import service, template  # noqa: F401  (fixtures)

# Every call by which a recovering run changes the folder or makes it last.
RECOVERY_CALLS = "write,ftruncate,rename,renameat,renameat2,unlink,fsync,fdatasync,syncfs"
WORKERS = min(8, os.cpu_count() or 1)


def unrecorded_data_files(folder, fmt):
    record = folder / "downloaded_ids.json"
    recorded = json.loads(record.read_text() or '""') if record.exists() else ""
    ids = set(recorded["ids"]) if isinstance(recorded, dict) else set()
    return [i for i in account.ORDER if data_file(folder, fmt, i).is_file() and str(i) not in ids]


def killed_first_runs(workdir, service, template, fmt):
    """Folders left by a first run killed at each of its commits, the ones
    that leave data files for the next run to finish."""
    options = FORMATS[fmt]
    commits = traced_calls_of_a_run(workdir, service, template, "counted", options)
    left = []
    for name, when in nth_calls(commits):
        folder = f"first-{name}-{when}"
        kestrix_in(workdir, service, template, folder, *options, prefix=faulted("signal=SIGKILL", when, name))
        if unrecorded_data_files(workdir / folder, fmt):
            left.append(folder)
    return left


def kill_the_recovery_at(workdir, service, template, fmt, first, name, when):
    options = FORMATS[fmt]
    folder = f"{first}-then-{name}-{when}"
    shutil.copytree(workdir / first, workdir / folder, symlinks=True)
    kestrix_in(workdir, service, template, folder, *options, prefix=faulted("signal=SIGKILL", when, name))
    status, _, err = kestrix_in(workdir, service, template, folder, *options)
    assert status == 0, (folder, err)
    status, _, err = kestrix_in(workdir, service, template, folder, *options, "--only-new")
    assert status == 0, (folder, err)
    check_complete(workdir / folder, fmt)


# The first kill with the most to finish (all data files written, no record),
# the first with anything to finish and one between, each followed by a
# recovery killed at every call.
@pytest.mark.parametrize("fmt, which", [("gpx", 1.0), ("gpx", 0.5), ("gpx", 0.0), ("original", 1.0)])
def test_a_kill_of_the_run_that_finishes_a_killed_one_loses_nothing(kestrix, workdir, service, template, fmt,
                                                                     which):
    files_of_every_activity(service)
    firsts = killed_first_runs(workdir, service, template, fmt)
    assert firsts, "no first kill left anything to finish"
    first = firsts[round(which * (len(firsts) - 1))]
    recovery = f"{first}-counted"
    shutil.copytree(workdir / first, workdir / recovery, symlinks=True)
    calls = traced_calls_of_a_run(workdir, service, template, recovery, FORMATS[fmt], RECOVERY_CALLS)
    assert len(calls) > len(account.ORDER)
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        runs = [pool.submit(kill_the_recovery_at, workdir, service, template, fmt, first, name, when)
                for name, when in nth_calls(calls)]
        for run in runs:
            run.result()


# A journal no run wrote, in its own file or after the process id in the lock
# file where an earlier version kept it: the run sets it aside, says so, and
# goes on as if no run had ended there, keeping every row and data file.
@pytest.mark.parametrize("name, text", [
    (".kestrix.journal", "csv 99999999999999999999\n1001\n"),
    (".kestrix.lock", "4242\ncsv 99999999999999999999\n1001\n"),
])
def test_a_journal_that_cannot_be_read_is_set_aside(kestrix, workdir, service, template, name, text):
    status, _, err = kestrix_in(workdir, service, template, "export")
    assert status == 0, err
    folder = workdir / "export"
    rows = (folder / "activities.csv").read_bytes()
    (folder / name).write_text(text)
    status, out, err = kestrix_in(workdir, service, template, "export")
    assert status == 0, err
    journal = folder / ".kestrix.journal"
    said = (f"[WARNING] The journal {journal.relative_to(workdir)} cannot be read (line 1 is no CSV size, or a "
            f"second one); moved it to {journal.relative_to(workdir)}.unusable, and this run goes on as if no "
            "run had ended there")
    assert said in err
    aside = text.partition("\n")[2] if name == ".kestrix.lock" else text
    assert (folder / ".kestrix.journal.unusable").read_text() == aside
    assert (folder / "activities.csv").read_bytes() == rows
    assert out.count("\tData file already exists; skipping...") == len(account.ORDER)
    check_complete(folder, "gpx")
