"""Runs of the real binary stopped by strace at one of their system calls,
and the check that an export folder holds every activity exactly once."""

import collections
import csv
import json
import re
import subprocess

import export_account as account
from conftest import BIN, service_environment

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
# Every whole-file write ends in a rename; the CSV rows and the journal are
# appended, and the record is written through the same rename.
COMMITS = "rename,renameat,renameat2"
# The appends between them: CSV rows, journal lines, log records, and what
# makes them last.
WRITES = "write,ftruncate,syncfs,fsync,fdatasync"
FORMATS = {"gpx": ("-f", "gpx"), "original": ("-f", "original", "-u")}
# The files a finished run leaves no trace of.
RUN_FILES = (".kestrix.lock", ".kestrix.journal")


def kestrix_in(workdir, service, template, folder, *args, prefix=(), timeout=60, settings=None):
    env = service_environment(**service.environment(), **(settings or {}))
    done = subprocess.run([*prefix, BIN, *CREDENTIALS, "-d", folder, "-c", "10", "-t", str(template), *args],
                          cwd=workdir, env=env, capture_output=True, timeout=timeout, start_new_session=True)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def faulted(fault, when, calls=COMMITS):
    """strace making the when-th of the run's calls fail as `fault` says."""
    return ("strace", "-qq", "-o", "/dev/null", "-e", f"trace={calls}", "-e",
            f"inject={calls}:{fault}:when={when}")


def traced_calls_of_a_run(workdir, service, template, folder, fmt, calls=COMMITS):
    """The calls a run into folder makes (one that must succeed), one line each."""
    trace = workdir / f"{folder}.calls.txt"
    status, _, err = kestrix_in(workdir, service, template, folder, *fmt,
                                prefix=("strace", "-qq", "-o", str(trace), "-e", f"trace={calls}"))
    assert status == 0, err
    return [line for line in trace.read_text().splitlines() if re.match(r"\w+\(", line)]


def calls_of_a_run(workdir, service, template, folder, fmt, calls=COMMITS):
    """How many of the calls a run into folder makes (one that must succeed)."""
    return len(traced_calls_of_a_run(workdir, service, template, folder, fmt, calls))


def nth_calls(calls):
    """Each traced call as (its name, which of the calls of that name it is).
    strace counts inject's when= apart for each name, so a run is stopped at
    its k-th call of several names by stopping at the n-th of that one name."""
    seen = collections.Counter()
    for line in calls:
        name = line.partition("(")[0]
        seen[name] += 1
        yield name, seen[name]


def commits_of_a_run(workdir, service, template, fmt, calls=COMMITS):
    return calls_of_a_run(workdir, service, template, "counted", fmt, calls)


def files_of_every_activity(service):
    """Every activity with a data file of its own, so that each has exactly
    one row after any number of runs."""
    for activity_id in account.ORDER:
        service.scenario.original[activity_id] = account.zipped({f"{activity_id}_ACTIVITY.fit": b".FIT"})


def data_file(folder, fmt, activity_id):
    return folder / (f"activity_{activity_id}.gpx" if fmt == "gpx" else f"activity_{activity_id}.fit")


def check_complete(folder, fmt):
    with open(folder / "activities.csv", encoding="utf-8", newline="") as file:
        rows = list(csv.reader(file))[1:]
    assert collections.Counter(row[0] for row in rows) == collections.Counter(str(i) for i in account.ORDER)
    recorded = json.loads((folder / "downloaded_ids.json").read_text())["ids"]
    assert sorted(recorded) == sorted(str(i) for i in account.ORDER)
    for activity_id in account.ORDER:
        assert data_file(folder, fmt, activity_id).is_file()
        if fmt != "gpx":
            assert not (folder / f"activity_{activity_id}.zip").exists()
    for name in RUN_FILES:
        assert not (folder / name).exists()
    assert list(folder.rglob(".*.kestrix-*")) == []  # the temporary files of killed runs are gone


def stop_at_every_commit(workdir, service, template, fmt, fault, check_first, calls=COMMITS):
    """Stops a run at each of its calls in turn as `fault` says, checks that
    run with check_first, and completes the folder with two more runs."""
    files_of_every_activity(service)
    options = FORMATS[fmt]
    commits = traced_calls_of_a_run(workdir, service, template, "counted", options, calls)
    assert len(commits) > 2 * len(account.ORDER)
    for name, when in nth_calls(commits):
        folder = f"export-{name}-{when}"
        status, out, err = kestrix_in(workdir, service, template, folder, *options,
                                      prefix=faulted(fault, when, name))
        check_first(status, out, err)
        status, _, err = kestrix_in(workdir, service, template, folder, *options)
        assert status == 0, (when, err)
        status, _, err = kestrix_in(workdir, service, template, folder, *options, "--only-new")
        assert status == 0, (when, err)
        check_complete(workdir / folder, fmt)
