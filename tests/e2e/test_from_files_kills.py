"""A --from-files run on the key route killed at each of its writes, cuts,
renames, removals and syncs, then run again with the same files: the folder
ends as an uninterrupted run leaves it, every row once, no leftovers."""

import base64
import concurrent.futures
import os
import re
import signal
import subprocess

import pytest

from conftest import BIN
from durable_runs import RUN_FILES, faulted, nth_calls
from test_durable_recovery import RECOVERY_CALLS
from test_from_files import (NESTED, account_export, archive_members, downloaded,  # noqa: F401
                             originals, uploaded_gpx, zipped)
from test_key_route import files, key_environment, paths, rows

WORKERS = min(8, os.cpu_count() or 1)
FORMATS = {"original": ("-f", "original"), "unpacked": ("-f", "original", "-u"), "gpx": ("-f", "gpx")}
NESTED_TEMPORARY = ".nested-archive.zip.kestrix-"


def kestrix_at(workdir, service, folder, *args, prefix=()):
    done = subprocess.run([*prefix, BIN, "-d", folder, "-c", "all", "--pace", "0.01", *args],
                          cwd=workdir, env=key_environment(service), capture_output=True, timeout=60,
                          start_new_session=True)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def traced_calls(workdir, service, folder, *args):
    """The calls of RECOVERY_CALLS an uninterrupted run into folder makes, with
    the paths of their files."""
    trace = workdir / f"{folder}.calls.txt"
    tracing = ("strace", "-qq", "-y", "-o", str(trace), "-e", f"trace={RECOVERY_CALLS}")
    status, _, err = kestrix_at(workdir, service, folder, *args, prefix=tracing)
    assert status == 0, err
    return trace.read_text().splitlines()


def given_files(workdir, service, fits, wrapped):
    """The account export without the first activity's file, so that one
    activity is downloaded. Wrapped, it sits in one more archive (a backup of
    it): held in memory itself, it leaves its nested part to be read through
    the one temporary file in the export folder."""
    kept = list(fits.values())[1:]
    archive = account_export(workdir, kept, service)
    if not wrapped:
        return archive
    outer = workdir / "backup.zip"
    outer.write_bytes(zipped([("Takeout/Garmin_Download.zip", archive.read_bytes())]))
    return outer


def leftovers(folder):
    temporary = sorted(p.name for p in folder.rglob(".*.kestrix-*"))
    return temporary + [name for name in RUN_FILES if (folder / name).exists()]


def check_as_uninterrupted(folder, reference):
    """folder holds what the uninterrupted run left in reference: the same
    files, each data file's bytes (an original's archive: its members' names
    and bytes), the same rows once each in the same order, the same record."""
    assert leftovers(folder) == []
    assert files(folder) == files(reference)
    assert rows(folder) == rows(reference)
    for name in files(reference):
        if name in ("kestrix.log", "activities.csv"):
            continue
        if name.endswith(".zip"):
            assert archive_members(folder / name) == archive_members(reference / name), name
        else:
            assert (folder / name).read_bytes() == (reference / name).read_bytes(), name


def kill_and_complete(workdir, service, args, reference, name, when):
    folder = f"killed-{name}-{when}"
    status, _, _ = kestrix_at(workdir, service, folder, *args, prefix=faulted("signal=SIGKILL", when, name))
    assert status == -signal.SIGKILL, (name, when)  # strace ends as the run did
    # One run with the same files finishes what the killed one began.
    status, _, err = kestrix_at(workdir, service, folder, *args)
    assert status == 0, (when, err)
    check_as_uninterrupted(workdir / folder, reference)


# Killed at every one of its calls that change the folder or make it last (not
# every Nth): some 105 to 145 kills per case, each with its completing run, on
# 8 workers. Wrapped, the nested part's copies are killed too.
@pytest.mark.parametrize("fmt, wrapped", [("original", False), ("original", True), ("unpacked", True),
                                          ("gpx", False)])
def test_a_kill_at_any_call_is_completed_by_the_next_run(kestrix, workdir, fake_service, downloaded, fmt,
                                                         wrapped):
    archive = given_files(workdir, fake_service, originals(downloaded), wrapped)
    args = (*FORMATS[fmt], "--from-files", str(archive))
    calls = traced_calls(workdir, fake_service, "reference", *args)
    reference = workdir / "reference"
    assert leftovers(reference) == []
    # Every activity's data file is renamed into place among them, so each has kills around its commit.
    committed = {found.group(1) for line in calls
                 if (found := re.search(r"^rename\(.*/activity_(\d+)\.", line))}
    assert committed == set(originals(downloaded)), calls
    assert any(NESTED_TEMPORARY in line for line in calls) == wrapped
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        runs = [pool.submit(kill_and_complete, workdir, fake_service, args, reference, name, when)
                for name, when in nth_calls(calls)]
        for run in runs:
            run.result()


def test_a_kill_while_the_nested_part_is_copied_leaves_a_copy_the_next_run_removes(kestrix, workdir,
                                                                                 fake_service, downloaded):
    # No part of over 64 MiB is needed: one inside an archive held in memory is copied too.
    archive = given_files(workdir, fake_service, originals(downloaded), wrapped=True)
    args = ("-f", "original", "--from-files", str(archive))
    calls = traced_calls(workdir, fake_service, "reference", *args)
    copying = [when for line, (name, when) in zip(calls, nth_calls(calls))
               if name == "write" and NESTED_TEMPORARY in line]
    assert len(copying) >= 2  # the part is copied once, in pieces (its matched files are kept aside)
    folder = workdir / "killed"
    # The second piece of the first copy: the file is there, half written.
    status, _, _ = kestrix_at(workdir, fake_service, "killed", *args,
                              prefix=faulted("signal=SIGKILL", copying[1], "write"))
    assert status == -signal.SIGKILL
    left = [p for p in folder.iterdir() if p.name.startswith(NESTED_TEMPORARY)]
    assert len(left) == 1 and left[0].stat().st_size > 0
    again = traced_calls(workdir, fake_service, "killed", *args)
    assert not left[0].exists()
    # Removed before the run makes its own copy: the two may not fit on the disk together.
    removed = again.index(f'unlink("{left[0].relative_to(workdir)}") = 0')
    copied = [at for at, line in enumerate(again) if line.startswith("write(") and NESTED_TEMPORARY in line]
    assert removed < copied[0]
    assert f"Removed {left[0].relative_to(workdir)}, left by a run that has ended" in \
        (folder / "kestrix.log").read_text()
    check_as_uninterrupted(folder, workdir / "reference")


def test_an_uploaded_gpx_file_gives_the_row_of_its_download_also_after_a_kill(kestrix, workdir, fake_service):
    """An activity made from a phone's GPX upload at hand has the row of its
    download, File Format "gpx" with it, also when a kill between its data
    file and its row leaves it to the next run."""
    summary = fake_service.scenario.activities[0]
    activity_id = summary["activityId"]
    gpx = uploaded_gpx(summary)
    served = zipped([(f"{activity_id}.gpx", gpx)])
    fake_service.scenario.original[activity_id] = base64.b64encode(served).decode()
    status, _, err = kestrix_at(workdir, fake_service, "downloaded", "-f", "original")
    assert status == 0, err
    downloaded = workdir / "downloaded"
    archive = workdir / "export.zip"
    archive.write_bytes(zipped([(NESTED.format(1), zipped([("ann@example.com_7.gpx", gpx)]))]))
    args = ("-f", "original", "--from-files", str(archive))
    fake_service.reset_requests()
    calls = traced_calls(workdir, fake_service, "local", *args)
    assert not [p for p in paths(fake_service) if "/download-service/" in p and str(activity_id) in p]
    assert rows(workdir / "local") == rows(downloaded)
    # Killed at the write of its row, just after its data file was renamed into place.
    renamed = next(at for at, line in enumerate(calls)
                   if re.search(rf"^rename\(.*/activity_{activity_id}\.", line))
    row = next(when for line, (name, when) in list(zip(calls, nth_calls(calls)))[renamed:]
               if name == "write" and "activities.csv>" in line)
    status, _, _ = kestrix_at(workdir, fake_service, "killed", *args,
                              prefix=faulted("signal=SIGKILL", row, "write"))
    assert status == -signal.SIGKILL
    assert (workdir / "killed" / f"activity_{activity_id}.zip").is_file()
    status, _, err = kestrix_at(workdir, fake_service, "killed", *args)
    assert status == 0, err
    assert rows(workdir / "killed") == rows(downloaded)
