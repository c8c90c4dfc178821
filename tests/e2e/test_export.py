"""The export end to end: data files, documents, the download record and the
CSV rows of a first run, byte for byte, and a second run over the same folder
that adds nothing."""

import base64
import io
import json
import os
import re
import signal
import subprocess
import time
import zipfile

import pytest

import export_account as account
from export_account import service, template  # noqa: F401  (fixtures)
from conftest import BIN, service_environment

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
HEAD = ("Welcome to Kestrix!\nAuthenticating using OAuth...  Done.\n"
        "Getting display name... Done. displayName=ann.example\nFetching user stats... Done.\n"
        "Querying list of activities 1..10... Done.\n")


def export(kestrix, service, template, *args):
    return kestrix(*CREDENTIALS, "-d", "export", "-c", "10", "-t", str(template), *args,
                   env=service_environment(**service.environment()))


def downloads(service):
    return [r.path for r in service.requests if r.path.startswith("/download-service/")]


def files(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())


def test_first_run_writes_files_record_and_rows(kestrix, workdir, service, template):
    result = export(kestrix, service, template)
    assert result.status == 0, result.err
    assert result.out == HEAD + "".join(account.PROGRESS[i] for i in account.ORDER) + "Done!\n"
    folder = workdir / "export"
    assert (folder / "activities.csv").read_bytes().decode() == account.HEADER + "".join(
        account.ROWS[i] for i in account.ORDER)
    assert (folder / "downloaded_ids.json").read_bytes() == b'{"ids": ["1001", "1002", "1003", "1004", "1005"]}'
    for i in account.ORDER:
        assert (folder / f"activity_{i}.gpx").read_text() == account.gpx(i)
        assert (folder / f"activity_{i}_zones.json").is_file()
    assert json.loads((folder / "device_3456.json").read_text())["productDisplayName"] == "Forerunner 955"
    assert files(folder) == sorted(
        ["activities-1-10.json", "activities.csv", "device_3456.json", "downloaded_ids.json", "kestrix.log",
         "userstats.json"] + [f"activity_{i}.gpx" for i in account.ORDER]
        + [f"activity_{i}_zones.json" for i in account.ORDER])
    # One device request for the whole run; the ride has no metadata.
    assert [r.path for r in service.requests].count("/device-service/deviceservice/app-info/3456") == 1
    assert result.err.splitlines() == ["[WARNING] HR Zones 1002 are empty", "[WARNING] HR Zones 1003 are empty",
                                       "[WARNING] HR Zones 1004 are empty", "[WARNING] no metadataDTO"]


def test_second_run_adds_nothing(kestrix, workdir, service, template):
    export(kestrix, service, template)
    folder = workdir / "export"
    csv_before = (folder / "activities.csv").read_bytes()
    record_before = (folder / "downloaded_ids.json").read_bytes()
    service.reset_requests()
    result = export(kestrix, service, template)
    assert result.status == 0
    assert downloads(service) == []
    assert result.out.count("\tData file already exists; skipping...\n") == 5
    assert (folder / "activities.csv").read_bytes() == csv_before
    assert (folder / "downloaded_ids.json").read_bytes() == record_before
    assert result.err.splitlines()[0].startswith("[WARNING] Output directory export already exists.")


def test_skipped_and_excluded_activities(kestrix, workdir, service, template):
    (workdir / "skip.json").write_text('{"ids": ["1004", "1001", 1005]}')
    result = export(kestrix, service, template, "-sa", "2", "-ex", "skip.json")
    assert "Skipping   : Garmin Connect activity (1/5) [1001]\n" in result.out
    assert "Excluding  : Garmin Connect activity (4/5) [1004]\n" in result.out
    assert "Downloading: Garmin Connect activity (5/5) [1005] Evening Ride\n" in result.out
    rows = (workdir / "export" / "activities.csv").read_bytes().decode()
    assert rows == account.HEADER + account.ROWS[account.RACE] + account.ROWS[account.SWIM] + account.ROWS[account.RIDE]
    assert downloads(service) == [f"/download-service/export/gpx/activity/{i}?full=true"
                                  for i in (account.RACE, account.SWIM, account.RIDE)]


def test_tcx_with_an_empty_file_for_a_missing_one(kestrix, workdir, service, template):
    result = export(kestrix, service, template, "-f", "tcx")
    assert result.status == 0
    folder = workdir / "export"
    assert (folder / "activity_1001.tcx").read_text() == "<TrainingCenterDatabase>1001</TrainingCenterDatabase>\n"
    assert (folder / "activity_1003.tcx").read_bytes() == b""
    assert account.ROWS[account.SWIM] in (folder / "activities.csv").read_bytes().decode()
    log = (folder / "kestrix.log").read_text()
    assert "[INFO   ] Writing empty file since Garmin did not generate a TCX file for this activity...\n" in log


def test_tcx_other_error_ends_the_run(kestrix, workdir, service, template):
    service.scenario.add_override("/download-service/export/tcx/activity/1001?full=true", {"status": 404})
    result = export(kestrix, service, template, "-f", "tcx")
    assert result.status == 1
    assert result.err.splitlines()[-1] == (
        f"GarminException: Failed. Got an HTTP error 404 for {service.url}"
        "/download-service/export/tcx/activity/1001?full=true, fetching the TCX file of activity 1001. "
        "Run the same command again later to resume: activities already exported are skipped.")
    assert not (workdir / "export" / "activity_1001.tcx").exists()
    assert (workdir / "export" / "activities.csv").read_bytes().decode() == account.HEADER


def test_json_format_writes_the_details_as_received(kestrix, workdir, service, template):
    result = export(kestrix, service, template, "-f", "json")
    assert result.status == 0
    assert downloads(service) == []
    text = (workdir / "export" / "activity_1001.json").read_text()
    assert json.loads(text) == account.export_account().details[account.RUN]


def test_original_unpacked_renamed_and_recognised(kestrix, workdir, service, template):
    result = export(kestrix, service, template, "-f", "original", "-u", "-fp", "--desc", "5")
    assert result.status == 0, result.err
    assert "\tSkipping 0Kb zip file.\n" in result.out
    folder = workdir / "export"
    fits = sorted(p.name for p in folder.glob("*.fit"))
    assert fits == ["20200531-183000-activity_1005_Eveni.fit", "20200531-183000-activity_escaped_Eveni.fit",
                    "20200601-080000-activity_1002_Triat.fit", "20200601T083100.0-activity_1004_Bike_.fit",
                    "20200602-070509-activity_1001_Morni.fit"]
    assert (folder / "20200602-070509-activity_1001_Morni.fit").read_bytes() == b".FIT-run"
    assert list(folder.glob("*.zip")) == []
    assert not (workdir / "escaped_ACTIVITY.fit").exists()
    assert not (workdir.parent / "escaped_ACTIVITY.fit").exists()

    service.reset_requests()
    again = export(kestrix, service, template, "-f", "original", "-u", "-fp", "--desc", "5")
    assert again.out.count("\tOriginal data file already exists; skipping...\n") == 4
    # The swim had no original: its empty archive left nothing, so it is asked for again.
    assert downloads(service) == ["/download-service/files/activity/1003"]


def bomb():
    """An archive of a few kilobytes that would unpack to 64 MiB of zeros."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        with archive.open(f"{account.RUN}_ACTIVITY.fit", "w") as member:
            for _ in range(64):
                member.write(bytes(1 << 20))
    return base64.b64encode(buffer.getvalue()).decode()


def crowd():
    return account.zipped({f"{account.RUN}_{i}.fit": b"x" for i in range(101)})


@pytest.mark.parametrize("archive, cap", [
    (bomb, "would unpack to more than 100 times its size"),
    (crowd, "holds more than 100 members"),
])
def test_an_archive_over_a_cap_stays_packed_and_the_run_goes_on(kestrix, workdir, service, template, archive, cap):
    service.scenario.original[account.RUN] = archive()
    result = export(kestrix, service, template, "-f", "original", "-u")
    assert result.status == 0, result.err
    assert f"[WARNING] The archive export/activity_1001.zip {cap}; kept it packed." in result.err.splitlines()
    folder = workdir / "export"
    assert (folder / "activity_1001.zip").read_bytes() == base64.b64decode(service.scenario.original[account.RUN])
    assert sorted(p.name for p in folder.glob("activity_1001*")) == ["activity_1001.zip", "activity_1001_zones.json"]
    assert sorted(p.name for p in folder.glob("*.fit")) == ["activity_1002.fit", "activity_1004.fit",
                                                            "activity_1005.fit", "activity_escaped.fit"]
    assert not [p for p in folder.iterdir() if p.name.startswith(".")]
    assert account.ROWS[account.RUN] in (folder / "activities.csv").read_bytes().decode()
    assert "1001" in json.loads((folder / "downloaded_ids.json").read_text())["ids"]

    service.reset_requests()
    again = export(kestrix, service, template, "-f", "original", "-u")
    assert again.out.count("\tData file already exists; skipping...\n") == 1
    assert again.out.count("\tOriginal data file already exists; skipping...\n") == 3
    assert downloads(service) == ["/download-service/files/activity/1003"]


def test_subdirectory_with_placeholders_prefix_and_description(kestrix, workdir, service, template):
    result = export(kestrix, service, template, "-s", "{YYYY}/{MM}", "-fp", "-fp", "--desc")
    assert result.status == 0, result.err
    folder = workdir / "export"
    assert (folder / "2020" / "06" / "20200602-070509-activity_1001_Morning_Run.gpx").is_file()
    assert (folder / "2020" / "05" / "20200531-183000-activity_1005_Evening_Ride.gpx").is_file()
    assert (folder / "2020" / "06" / "20200601T080000.0-activity_1003_Swim_leg.gpx").is_file()
    assert (folder / "downloaded_ids.json").is_file()
    assert (folder / "activity_1001_zones.json").is_file()


def test_original_time_on_written_files(kestrix, workdir, service, template):
    export(kestrix, service, template, "-ot")
    folder = workdir / "export"
    for i in account.ORDER:
        assert int(os.stat(folder / f"activity_{i}.gpx").st_mtime) == account.START_SECONDS[i]
        assert int(os.stat(folder / f"activity_{i}_zones.json").st_mtime) == account.START_SECONDS[i]
    assert int(os.stat(folder / "device_3456.json").st_mtime) == account.START_SECONDS[account.RUN]
    assert int(os.stat(folder / "userstats.json").st_mtime) > account.START_SECONDS[account.RUN] + 10**8


def test_interrupt_keeps_the_rows_written(workdir, service, template):
    service.scenario.add_override("/download-service/export/gpx/activity/1002?full=true",
                                  {"status": 200, "body": "late", "delay_ms": 20000})
    child = subprocess.Popen([BIN, *CREDENTIALS, "-d", "export", "-c", "10", "-t", str(template)], cwd=workdir,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=service_environment(**service.environment()), start_new_session=True)
    seen = b""
    deadline = time.monotonic() + 20
    while b"[1002] Triathlon" not in seen and time.monotonic() < deadline:
        seen += os.read(child.stdout.fileno(), 4096)
    time.sleep(0.5)
    child.send_signal(signal.SIGINT)
    rest, _ = child.communicate(timeout=10)
    output = (seen + rest).decode()
    assert child.returncode == 130
    assert output.endswith("Interrupted\n")
    folder = workdir / "export"
    assert (folder / "activities.csv").read_bytes().decode() == account.HEADER + account.ROWS[account.RUN]
    assert not (folder / "activity_1002.gpx").exists()
    assert not [p for p in folder.iterdir() if p.name.startswith(".")]


def test_unreadable_template_creates_no_csv_file(kestrix, workdir, service):
    result = export(kestrix, service, workdir / "missing.properties")
    assert result.status == 1
    assert result.err.splitlines()[-2].startswith("OSError: cannot read the column template ")
    assert not (workdir / "export" / "activities.csv").exists()
    assert downloads(service) == []


def test_external_program_gets_the_csv(kestrix, workdir, service, template):
    viewer = workdir / "viewer.sh"
    viewer.write_text('#!/bin/sh\nprintf "%s|" "$@" > viewer-args.txt\nexit 3\n')
    viewer.chmod(0o755)
    result = export(kestrix, service, template, "-e", str(viewer), "-a", "open now")
    assert result.status == 0
    assert result.out.endswith("Open CSV output.\nexport/activities.csv\nDone!\n")
    assert (workdir / "viewer-args.txt").read_text() == "--open now|export/activities.csv|"


def test_external_program_that_cannot_start(kestrix, workdir, service, template):
    result = export(kestrix, service, template, "-e", "kestrix-no-such-viewer")
    assert result.status == 1
    assert result.out.endswith("Open CSV output.\nexport/activities.csv\n")
    assert result.err.splitlines()[-1].startswith("OSError: cannot start kestrix-no-such-viewer")


@pytest.mark.parametrize("data_format", ["gpx", "tcx", "json", "original"])
def test_second_run_in_every_format_adds_nothing(kestrix, workdir, service, template, data_format):
    first = export(kestrix, service, template, "-f", data_format)
    assert first.status == 0, first.err
    folder = workdir / "export"
    rows = (folder / "activities.csv").read_bytes()
    assert rows.count(b"\r\n") == 6
    service.reset_requests()
    second = export(kestrix, service, template, "-f", data_format)
    assert second.status == 0
    assert downloads(service) == []
    assert (folder / "activities.csv").read_bytes() == rows


# An archive without members: the end of its central directory and nothing else.
EMPTY_ZIP = b"PK\x05\x06" + bytes(18)


def test_an_archive_without_members_stays_one_or_unpacks_to_nothing(kestrix, workdir, service, template):
    service.scenario.original[account.RACE] = base64.b64encode(EMPTY_ZIP).decode()
    kept = export(kestrix, service, template, "-f", "original")
    assert kept.status == 0, kept.err
    folder = workdir / "export"
    race = f"activity_{account.RACE}"
    assert sorted(p.name for p in folder.glob(race + ".*")) == [race + ".zip"]
    assert (folder / (race + ".zip")).read_bytes() == EMPTY_ZIP

    # Unpacked to nothing and removed, as an archive of no bytes is.
    unpacked = kestrix(*CREDENTIALS, "-d", "unpacked", "-c", "10", "-t", str(template), "-f", "original",
                       "-u", env=service_environment(**service.environment()))
    assert unpacked.status == 0, unpacked.err
    folder = workdir / "unpacked"
    assert list(folder.glob(race + ".*")) == []
    assert (folder / f"activity_{account.RUN}.fit").read_bytes() == b".FIT-run"
    assert account.ROWS[account.RACE] in (folder / "activities.csv").read_bytes().decode()
    assert str(account.RACE) in json.loads((folder / "downloaded_ids.json").read_text())["ids"]


def test_unpacking_logs_each_members_renaming(kestrix, workdir, service, template):
    result = export(kestrix, service, template, "-f", "original", "-u", "-v")
    assert result.status == 0, result.err
    log = (workdir / "export" / "kestrix.log").read_text()
    renamed = [line.split("] ", 1)[1] for line in log.splitlines() if "] renaming " in line]
    assert renamed == [
        "renaming export/1001_ACTIVITY.fit to export/activity_1001.fit",
        "renaming export/1002_ACTIVITY.fit to export/activity_1002.fit",
        "renaming export/1004_ACTIVITY.fit to export/activity_1004.fit",
        "renaming export/escaped_ACTIVITY.fit to export/activity_escaped.fit",
        "renaming export/1005_ACTIVITY.fit to export/activity_1005.fit",
    ]
    assert "[DEBUG  ] renaming export/1001_ACTIVITY.fit to export/activity_1001.fit\n" in log
