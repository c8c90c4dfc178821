"""GPX and TCX on the key route: the Personal API serves neither, so they are
made from the original FIT file with the summary's name, type and start."""

import json
import struct
import time
import xml.etree.ElementTree as ET

from fake_service import datafiles
from fake_service.data import track_of
from fake_service.fit_encoder import FIT_EPOCH
from test_key_route import PERSONAL, export, files, key_environment, paths, rows

GPX = "{http://www.topografix.com/GPX/1/1}"
TPX = "{http://www.garmin.com/xmlschemas/TrackPointExtension/v1}"
TCX = "{http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2}"


def points_of(service, activity_id):
    """The records the fake service wrote into the activity's FIT file."""
    return datafiles.fit_points(track_of(service.scenario, activity_id))


def as_float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def utc(fit_time):
    return time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime(fit_time + FIT_EPOCH))


def listed(service):
    return {a["activityId"]: a for a in service.scenario.activities}


def test_the_default_format_is_gpx_made_from_the_fit_file(kestrix, workdir, fake_service):
    result = export(kestrix, fake_service)
    assert result.status == 0, result.err
    assert "WARNING" not in result.err, result.err
    folder = workdir / "export"
    for activity_id, summary in listed(fake_service).items():
        root = ET.parse(folder / f"activity_{activity_id}.gpx").getroot()
        assert root.tag == GPX + "gpx" and root.get("version") == "1.1"
        assert root.find(f"{GPX}metadata/{GPX}time").text == summary["startTimeGMT"].replace(" ", "T") + ".000Z"
        track = root.find(GPX + "trk")
        assert track.find(GPX + "name").text == summary["activityName"]
        assert track.find(GPX + "type").text == summary["activityType"]["typeKey"]
        written = track.findall(f"{GPX}trkseg/{GPX}trkpt")
        expected = [p for p in points_of(fake_service, activity_id) if p[1] is not None]
        assert len(written) == len(expected)
        for point, (t, lat, lon, ele, hr, cad, _, _, temp) in zip(written, expected):
            assert float(point.get("lat")) == lat * 180 / 2 ** 31
            assert float(point.get("lon")) == lon * 180 / 2 ** 31
            assert float(point.find(GPX + "ele").text) == as_float32(round((ele + 500) * 5) / 5 - 500)
            assert point.find(GPX + "time").text == utc(t)
            extension = point.find(f"{GPX}extensions/{TPX}TrackPointExtension")
            assert [child.tag for child in extension] == [TPX + "atemp", TPX + "hr", TPX + "cad"]
            assert extension.find(TPX + "atemp").text == f"{temp}.0"
            assert int(extension.find(TPX + "hr").text) == hr
            assert int(extension.find(TPX + "cad").text) == cad
    # The treadmill run has no position: an empty segment.
    treadmill = next(i for i, a in listed(fake_service).items()
                     if a["activityType"]["typeKey"] == "treadmill_running")
    assert b"<trkseg/>" in (folder / f"activity_{treadmill}.gpx").read_bytes()
    # Only originals were downloaded, and none was kept.
    downloads = paths(fake_service, PERSONAL + "/download-service/")
    assert downloads and all("/download-service/files/activity/" in d for d in downloads)
    assert not any(name.endswith((".zip", ".fit")) for name in files(folder))
    recorded = json.loads((folder / "downloaded_ids.json").read_text())["ids"]
    assert sorted(row[0] for row in rows(folder)[1:]) == sorted(recorded)

    # --only-new (the key route's default) counts the GPX files as data files.
    fake_service.reset_requests()
    again = export(kestrix, fake_service)
    assert again.status == 0, again.err
    assert paths(fake_service, PERSONAL + "/download-service/") == []


def test_tcx_laps_trackpoints_and_the_swims_heart_rate(kestrix, workdir, fake_service):
    result = export(kestrix, fake_service, "-f", "tcx")
    assert result.status == 0, result.err
    folder = workdir / "export"
    for activity_id, summary in listed(fake_service).items():
        root = ET.parse(folder / f"activity_{activity_id}.tcx").getroot()
        activity = root.find(f"{TCX}Activities/{TCX}Activity")
        key = summary["activityType"]["typeKey"]
        assert activity.get("Sport") == {"running": "Running", "treadmill_running": "Running"}.get(key, "Other")
        assert activity.find(TCX + "Id").text == summary["startTimeGMT"].replace(" ", "T") + ".000Z"
        points = points_of(fake_service, activity_id)
        laps = activity.findall(TCX + "Lap")
        assert len(laps) == 2
        trackpoints = [tp for lap in laps for tp in lap.findall(f"{TCX}Track/{TCX}Trackpoint")]
        assert len(trackpoints) == len(points) + 1  # the boundary record in both laps
        half = len(points) // 2
        assert laps[1].get("StartTime") == utc(points[half][0])
        assert float(laps[0].find(TCX + "TotalTimeSeconds").text) == points[half][0] - points[0][0]
        # The lap's distance: the raw value over its scale as a double, not a float.
        assert laps[1].find(TCX + "DistanceMeters").text == repr(
            round((points[-1][6] - points[half][6]) * 100) / 100)
        assert activity.find(f"{TCX}Creator/{TCX}Name").text == "Forerunner 945"
        assert activity.find(f"{TCX}Creator/{TCX}Version/{TCX}VersionMinor").text == "50"
        beats = [tp.find(f"{TCX}HeartRateBpm/{TCX}Value") for tp in trackpoints]
        if key == "lap_swimming":
            # The watch records no heart rate in the water: it comes from the strap's chained file.
            assert all(tp.find(TCX + "Position") is None for tp in trackpoints)
            values = [int(b.text) for b in beats if b is not None]
            assert len(values) >= len(trackpoints) - 2
            strap = track_of(fake_service.scenario, activity_id).heart_rate
            assert all(abs(v - strap) <= 11 for v in values)
        else:
            assert all(b is not None for b in beats)
        if key == "treadmill_running":
            assert all(tp.find(TCX + "Position") is None for tp in trackpoints)


def test_cut_foreign_uploaded_bare_missing_and_refused_originals(kestrix, workdir, fake_service):
    treadmill, manual, cut, old, uploaded, bare = listed(fake_service)
    scenario = fake_service.scenario
    scenario.api_foreign_file = [treadmill]
    scenario.api_no_file = [manual]
    scenario.api_cut_fit = [cut]
    scenario.api_forbidden_file = [old]
    scenario.api_uploaded_gpx = [uploaded]
    scenario.api_bare_fit = [bare]
    for form in ("gpx", "tcx"):
        env = key_environment(fake_service)
        result = kestrix("-d", form, "-c", "all", "--pace", "0.01", "-f", form, env=env)
        assert result.status == 0, result.err
        folder = workdir / form
        names = files(folder)
        # A file that is no FIT is kept as it came, with a warning naming it.
        assert f"activity_{treadmill}.zip" in names and f"activity_{treadmill}.{form}" not in names
        assert (f"[WARNING] No {form.upper()} file for activity {treadmill}: the original is no FIT file; "
                f"its original is kept as it came, as activity_{treadmill}.zip") in result.err
        # A cut file gives what it holds.
        assert f"[WARNING] The FIT file of activity {cut} is cut short" in result.err
        made = (folder / f"activity_{cut}.{form}").read_text()
        whole = len(points_of(fake_service, cut))
        if form == "gpx":
            assert 0 < made.count("<trkpt ") < whole
        else:
            assert made.count("<Lap StartTime=") == 1 and 0 < made.count("<Trackpoint>") < whole
            assert "in one lap made from them" in result.err
        # No file, and a refused one: an empty file, as for originals.
        assert (folder / f"activity_{manual}.{form}").read_bytes() == b""
        assert (folder / f"activity_{old}.{form}").read_bytes() == b""
        assert f"The original file of activity {old} was refused (HTTP 403)" in result.err
        # A bare FIT file is made into the format like a zipped one.
        assert f"<Creator" in (folder / f"activity_{bare}.{form}").read_text() or form == "gpx"
        assert (folder / f"activity_{bare}.{form}").read_text().count("<time>" if form == "gpx" else "<Time>")
        # An uploaded GPX: itself when GPX is asked for, else kept as it came.
        track = track_of(scenario, uploaded)
        if form == "gpx":
            assert (folder / f"activity_{uploaded}.gpx").read_bytes() == datafiles.make_gpx(track)
        else:
            assert f"activity_{uploaded}.zip" in names
            assert (f"[WARNING] No TCX file for activity {uploaded}: the original is an uploaded GPX file"
                    in result.err)
        # Every activity got its row and its place in the record.
        recorded = json.loads((folder / "downloaded_ids.json").read_text())["ids"]
        assert {str(i) for i in listed(fake_service)} <= set(recorded)
        assert sorted(row[0] for row in rows(folder)[1:]) == sorted(recorded)
        assert not any(name.endswith(".fit") for name in names)
