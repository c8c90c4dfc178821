"""--from-files: activity files the person already has, in a ZIP archive
nested like the service's account export, stand in for the downloads of the
activities they match; the rest is downloaded as usual."""

import datetime
import json
import io
import zipfile

import pytest

from fake_service import datafiles, fit_encoder
from fake_service.data import track_of
from test_key_route import export, files, paths, rows

NESTED = "DI_CONNECT/DI-Connect-Uploaded-Files/UploadedFiles_0-_Part{}.zip"


def zipped(members):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members:
            archive.writestr(name, data)
    return out.getvalue()


def monitoring_fit():
    """A FIT file that is no activity: file_id type 32 (monitoring)."""
    out = fit_encoder.FitWriter()
    out.define(0, 0, [(0, 1, fit_encoder.ENUM), (1, 2, fit_encoder.UINT16), (4, 4, fit_encoder.UINT32)])
    out.message(0, 32, 1, 1_000_000_000)
    return out.file()


def originals(folder):
    """The FIT files of a downloaded folder's original archives, by activity id."""
    found = {}
    for path in sorted(folder.glob("activity_*.zip")):
        with zipfile.ZipFile(path) as archive:
            for name in archive.namelist():
                found[path.stem.removeprefix("activity_")] = archive.read(name)
    return found


def downloads(service):
    return [p for p in paths(service) if "/download-service/" in p]


def archive_members(path):
    with zipfile.ZipFile(path) as archive:
        return [(name, archive.read(name)) for name in archive.namelist()]


def member_times(path):
    with zipfile.ZipFile(path) as archive:
        return [info.date_time for info in archive.infolist()]


@pytest.fixture
def downloaded(kestrix, workdir, fake_service):
    """A first run that downloads every original, and what the fake saw of it."""
    result = export(kestrix, fake_service, "-f", "original", "-d", "downloaded")
    assert result.status == 0, result.err
    fake_service.reset_requests()
    return workdir / "downloaded"


def unlisted_fit(service):
    """An activity file a day before the first listed activity: it matches none."""
    first = service.scenario.activities[0]["activityId"]
    track = track_of(service.scenario, first)
    return datafiles.make_fit(track._replace(start=track.start - 86400))


def account_export(workdir, fits, service, damaged=False):
    """An archive like the account export: the FIT files under e-mail names in
    a nested part, a monitoring file and a file of no listed activity beside
    them, and optionally a damaged second part."""
    members = [(f"ann@example.com_{n}.fit", data) for n, data in enumerate(fits)]
    members.append(("ann@example.com_monitoring.fit", monitoring_fit()))
    members.append(("ann@example.com_unlisted.fit", unlisted_fit(service)))
    members.append(("notes.txt", b"not a data file"))
    outer = [(NESTED.format(1), zipped(members)), ("DI_CONNECT/summary.json", b"{}")]
    if damaged:
        outer.append((NESTED.format(2), b"PK\x03\x04 this is no archive at all"))
    path = workdir / "Garmin_Download.zip"
    path.write_bytes(zipped(outer))
    return path


def reading_line(path, files, activities, matched):
    return f"Reading {files} files in {path}: {activities} activity files, {matched} matched"


def test_matched_originals_are_downloaded_ones_without_a_download(kestrix, workdir, fake_service, downloaded):
    fits = originals(downloaded)
    assert len(fits) >= 2
    # One activity is left out of the archive: it is downloaded as usual.
    kept = dict(list(fits.items())[1:])
    left_out = list(fits)[0]
    archive = account_export(workdir, list(kept.values()), fake_service, damaged=True)
    result = export(kestrix, fake_service, "-f", "original", "-d", "local", "--from-files", str(archive))
    assert result.status == 0, result.err
    folder = workdir / "local"
    assert reading_line(archive, len(kept) + 2, len(kept) + 1, len(kept)) in result.out.splitlines()
    assert "\r" not in result.out and "\x1b" not in result.out  # no status line away from a terminal
    assert "UploadedFiles_0-_Part2.zip" in result.err and "WARNING" in result.err
    for activity_id in kept:
        assert archive_members(folder / f"activity_{activity_id}.zip") == \
            archive_members(downloaded / f"activity_{activity_id}.zip")
        # The member's time is the activity's start in UTC, as in the fake's originals.
        assert member_times(folder / f"activity_{activity_id}.zip") == \
            member_times(downloaded / f"activity_{activity_id}.zip")
        assert not [p for p in downloads(fake_service) if activity_id in p], activity_id
        assert [line for line in result.out.splitlines()
                if line.endswith("from the local file") and activity_id in line], activity_id
    assert any(left_out in p for p in paths(fake_service))
    assert rows(folder) == rows(downloaded)
    assert (folder / "downloaded_ids.json").read_bytes() == (downloaded / "downloaded_ids.json").read_bytes()


def test_unpacked_originals_are_the_downloaded_bytes(kestrix, workdir, fake_service, downloaded):
    fits = originals(downloaded)
    archive = account_export(workdir, list(fits.values()), fake_service)
    result = export(kestrix, fake_service, "-f", "original", "-u", "-d", "local",
                    "--from-files", str(archive))
    assert result.status == 0, result.err
    for activity_id, data in fits.items():
        assert (workdir / "local" / f"activity_{activity_id}.fit").read_bytes() == data
    assert downloads(fake_service) == []


def test_gpx_made_from_local_files_is_the_gpx_made_from_downloads(kestrix, workdir, fake_service, downloaded):
    fits = originals(downloaded)
    first = export(kestrix, fake_service, "-f", "gpx", "-d", "gpx_downloaded")
    assert first.status == 0, first.err
    fake_service.reset_requests()
    archive = account_export(workdir, list(fits.values()), fake_service)
    result = export(kestrix, fake_service, "-f", "gpx", "-d", "gpx_local", "--from-files", str(archive))
    assert result.status == 0, result.err
    for activity_id in fits:
        name = f"activity_{activity_id}.gpx"
        assert (workdir / "gpx_local" / name).read_bytes() == (workdir / "gpx_downloaded" / name).read_bytes()
        assert not [p for p in downloads(fake_service) if activity_id in p], activity_id


def test_a_folder_of_files_and_a_path_that_is_not_there(kestrix, workdir, fake_service, downloaded):
    fits = originals(downloaded)
    watch = workdir / "GARMIN" / "Activity"
    watch.mkdir(parents=True)
    for n, data in enumerate(fits.values()):
        (watch / f"{n}.FIT").write_bytes(data)
    (watch / "settings.fit").write_bytes(monitoring_fit())
    missing = workdir / "nowhere"
    refused = export(kestrix, fake_service, "-d", "local",
                     "--from-files", str(watch), "--from-files", str(missing))
    assert refused.status == 2
    assert str(missing) in refused.err
    assert paths(fake_service) == []
    assert not (workdir / "local").exists()
    given = workdir / "GARMIN"
    result = export(kestrix, fake_service, "-f", "original", "-d", "local", "--from-files", str(given))
    assert result.status == 0, result.err
    assert reading_line(given, len(fits) + 1, len(fits), len(fits)) in result.out.splitlines()
    assert files(workdir / "local") == files(downloaded)
    assert downloads(fake_service) == []


def test_a_dry_run_says_which_activities_would_come_from_local_files(kestrix, workdir, fake_service,
                                                                     downloaded):
    fits = originals(downloaded)
    archive = account_export(workdir, list(fits.values()), fake_service)
    result = export(kestrix, fake_service, "-f", "original", "-d", "local", "--dry-run",
                    "--from-files", str(archive))
    assert result.status == 0, result.err
    lines = result.out.splitlines()
    for activity_id in fits:
        assert [line for line in lines if line.startswith("Would fetch  ") and f"[{activity_id}]" in line
                and line.endswith(" from the local file")], activity_id
    counted = f"({len(fits)} from local files)"
    assert [line for line in lines if line.startswith("Dry run: ") and counted in line]
    assert downloads(fake_service) == []
    assert not (workdir / "local").exists() or files(workdir / "local") == []


def test_json_lines_and_the_summary_count_them_apart(kestrix, workdir, fake_service, downloaded):
    fits = originals(downloaded)
    archive = account_export(workdir, list(fits.values()), fake_service)
    result = export(kestrix, fake_service, "-f", "original", "-d", "local", "--json",
                    "--from-files", str(archive))
    assert result.status == 0, result.err
    assert downloads(fake_service) == []
    log = (workdir / "local" / "kestrix.log").read_text()
    assert f"Summary: {len(fits)} new ({len(fits)} from local files), " in log
    # Each activity made from a local file says so; the summary counts them apart.
    *activities, summary = [json.loads(line) for line in result.out.splitlines()]
    made = {a["id"] for a in activities if a["outcome"] == "from_local_file"}
    assert made == {int(i) for i in fits}
    assert summary["counts"]["from_local_file"] == len(fits)
    assert summary["counts"]["new"] == len(activities) - len(fits)
    for activity_id in fits:
        assert archive_members(workdir / "local" / f"activity_{activity_id}.zip") == \
            archive_members(downloaded / f"activity_{activity_id}.zip")


def uploaded_gpx(summary):
    """A phone's GPX upload of the activity: its first and last points."""
    start = datetime.datetime.fromisoformat(summary["startTimeGMT"] + "+00:00")
    end = start + datetime.timedelta(seconds=round(summary.get("elapsedDuration") or summary["duration"]))
    points = "".join(f'<trkpt lat="47.1" lon="8.5"><time>{t.strftime("%Y-%m-%dT%H:%M:%SZ")}</time></trkpt>'
                     for t in (start, end))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="a phone" '
            'xmlns="http://www.topografix.com/GPX/1/1">'
            f'<trk><trkseg>{points}</trkseg></trk></gpx>\n').encode()


@pytest.mark.parametrize("data_format", ["original", "gpx"])
def test_an_uploaded_gpx_file_is_the_original_and_the_gpx(kestrix, workdir, fake_service, data_format):
    summary = fake_service.scenario.activities[0]
    activity_id = str(summary["activityId"])
    gpx = uploaded_gpx(summary)
    archive = workdir / "export.zip"
    archive.write_bytes(zipped([(NESTED.format(1), zipped([("ann@example.com_7.gpx", gpx)]))]))
    result = export(kestrix, fake_service, "-f", data_format, "-d", "local", "--from-files", str(archive))
    assert result.status == 0, result.err
    assert reading_line(archive, 1, 1, 1) in result.out.splitlines()
    assert not [p for p in downloads(fake_service) if activity_id in p]
    folder = workdir / "local"
    if data_format == "original":
        member = (f"{activity_id}_ACTIVITY.gpx", gpx)
        assert archive_members(folder / f"activity_{activity_id}.zip") == [member]
    else:
        assert (folder / f"activity_{activity_id}.gpx").read_bytes() == gpx
