"""Runs of the real binary stopped by strace at one of their system calls,
and the check that an export folder holds every activity exactly once."""

import collections
import csv
import json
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


def calls_of_a_run(workdir, service, template, folder, fmt, calls=COMMITS):
    """How many of the calls a run into folder makes (one that must succeed)."""
    trace = workdir / f"{folder}.calls.txt"
    status, _, err = kestrix_in(workdir, service, template, folder, *fmt,
                                prefix=("strace", "-qq", "-o", str(trace), "-e", f"trace={calls}"))
    assert status == 0, err
    return len(trace.read_text().splitlines())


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
    commits = commits_of_a_run(workdir, service, template, options, calls)
    assert commits > 2 * len(account.ORDER)
    for when in range(1, commits + 1):
        folder = f"export-{when}"
        status, out, err = kestrix_in(workdir, service, template, folder, *options,
                                      prefix=faulted(fault, when, calls))
        check_first(status, out, err)
        status, _, err = kestrix_in(workdir, service, template, folder, *options)
        assert status == 0, (when, err)
        status, _, err = kestrix_in(workdir, service, template, folder, *options, "--only-new")
        assert status == 0, (when, err)
        check_complete(workdir / folder, fmt)
