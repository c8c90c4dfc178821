"""The export folder under attack: symbolic links where the program appends,
leftovers of a killed run, two runs into one folder, and who may read the
personal files."""

import fcntl
import os
import stat
import subprocess
import sys

import pytest

import export_account as account
from export_account import service, template  # noqa: F401  (fixtures)
from conftest import service_environment

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")


@pytest.fixture
def folder(workdir):
    made = workdir / "export"
    made.mkdir()
    return made


def export(kestrix, service, template, *args):
    return kestrix(*CREDENTIALS, "-d", "export", "-c", "10", "-t", str(template), *args,
                   env=service_environment(**service.environment()))


def dead_pid():
    """The id of a process that has ended and been reaped."""
    child = subprocess.Popen([sys.executable, "-c", "pass"])
    child.wait()
    return child.pid


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


@pytest.mark.parametrize("name, message", [
    ("activities.csv", "OSError: cannot open export/activities.csv: it is a symbolic link; "
                       "remove it or choose another export folder"),
    ("kestrix.log", "OSError: cannot open the log file export/kestrix.log: it is a symbolic link; "
                    "remove it or choose another log folder"),
])
def test_a_link_where_the_program_appends_ends_the_run_and_its_target_stays(
        kestrix, workdir, folder, service, template, name, message):
    outside = workdir / "outside.txt"
    outside.write_bytes(b"keep me")
    (folder / name).symlink_to(outside)
    result = export(kestrix, service, template)
    assert result.status == 1
    assert result.err.splitlines()[-1] == message
    assert outside.read_bytes() == b"keep me"
    assert (folder / name).is_symlink()
    assert not [r.path for r in service.requests if r.path.startswith("/download-service/")]


def test_a_linked_download_record_is_moved_aside_before_anything_is_written(
        kestrix, workdir, folder, service, template):
    outside = workdir / "elsewhere.json"
    outside.write_bytes(b'{"ids": ["1"]}')
    (folder / "downloaded_ids.json").symlink_to(outside)
    result = export(kestrix, service, template)
    assert result.status == 0, result.err
    assert outside.read_bytes() == b'{"ids": ["1"]}'
    record = folder / "downloaded_ids.json"
    assert not record.is_symlink()
    assert record.read_bytes() == b'{"ids": ["1001", "1002", "1003", "1004", "1005"]}'
    asides = [p for p in folder.iterdir() if p.name.startswith("downloaded_ids.json.broken-")]
    assert len(asides) == 1 and asides[0].is_symlink()
    assert (f"[WARNING] Download record export/downloaded_ids.json is a symbolic link; moved it to "
            f"export/{asides[0].name} and started a new one") in result.err.splitlines()
    assert (folder / "activities.csv").read_bytes().decode() == account.HEADER + "".join(
        account.ROWS[i] for i in account.ORDER)


def test_leftovers_of_ended_runs_are_removed_those_of_running_ones_stay(
        kestrix, workdir, folder, service, template):
    gone, alive = dead_pid(), os.getpid()
    (folder / "2020").mkdir()
    elsewhere = workdir / "elsewhere"
    elsewhere.mkdir()
    (folder / "linked").symlink_to(elsewhere, target_is_directory=True)
    stale = [folder / f".activity_1001.gpx.kestrix-{gone}", folder / "2020" / f".x.json.kestrix-{gone}",
             folder / f".downloaded_ids.json.kestrix-{gone}"]
    kept = [folder / f".activities-1-10.json.kestrix-{alive}", folder / f".notes.kestrix-{gone}x",
            folder / f"activity.kestrix-{gone}", elsewhere / f".y.json.kestrix-{gone}"]
    for path in stale + kept:
        path.write_bytes(b"half")
    result = export(kestrix, service, template, "-v")
    assert result.status == 0, result.err
    assert [p for p in stale if os.path.lexists(p)] == []
    assert [p for p in kept if not p.exists()] == []
    log = (folder / "kestrix.log").read_text()
    assert f"Removed export/2020/.x.json.kestrix-{gone}, left by a run that has ended\n" in log


def test_a_second_run_into_a_busy_folder_ends_at_once(kestrix, folder, service, template):
    with open(folder / ".kestrix.lock", "w") as held:
        fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
        held.write("4242")
        held.flush()
        result = export(kestrix, service, template)
    assert result.status == 1
    assert result.err.splitlines()[-1] == ("Error: another Kestrix run (process 4242) is exporting into export; "
                                           "wait for it to finish or choose another folder")
    assert result.out == "Welcome to Kestrix!\n"
    assert service.requests == []
    assert not (folder / "activities.csv").exists()


def test_a_lock_file_left_by_a_killed_run_does_not_stop_the_next(kestrix, folder, service, template):
    (folder / ".kestrix.lock").write_text(str(dead_pid()))
    result = export(kestrix, service, template)
    assert result.status == 0, result.err
    assert (folder / "activities.csv").is_file()


def test_personal_files_are_private_the_others_follow_the_umask(kestrix, workdir, service, template):
    before = os.umask(0o022)
    try:
        result = export(kestrix, service, template, "-v")
    finally:
        os.umask(before)
    assert result.status == 0, result.err
    folder = workdir / "export"
    assert {name: oct(mode(folder / name)) for name in
            ["user.json", "kestrix.log", "activities.csv", "activity_1001.gpx", "userstats.json"]} == {
        "user.json": "0o600", "kestrix.log": "0o600", "activities.csv": "0o644", "activity_1001.gpx": "0o644",
        "userstats.json": "0o644"}
