"""Writes the fuzzing seeds of the reading of given files into the folder
given: plain FIT, GPX and TCX files, and ZIP archives nested as the account's
data export nests them (parts inside the export, an original inside a part),
with the cases the caps are about (too deep, too many members, a member that
unpacks far past its size), each small enough for the fuzzer's caps."""

import io
import sys
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))

from fake_service import datafiles  # noqa: E402

START = 1781170200
PARTS = "DI_CONNECT/DI-Connect-Uploaded-Files/"


def zip_of(members, deflated=True):
    """An archive of (name, bytes) members, in order; a name ending in "/" is a folder."""
    buffer = io.BytesIO()
    method = zipfile.ZIP_DEFLATED if deflated else zipfile.ZIP_STORED
    with zipfile.ZipFile(buffer, "w", compression=method) as archive:
        for name, content in members:
            archive.writestr(zipfile.ZipInfo(name, date_time=(2026, 6, 11, 9, 30, 0)), content,
                             compress_type=None if name.endswith("/") else method)
    return buffer.getvalue()


def gpx(times):
    points = "".join(f'<trkpt lat="52.5" lon="13.4"><time>{t}</time></trkpt>' for t in times)
    return ('<?xml version="1.0"?>\n<gpx version="1.1"><metadata><time>2026-06-11T08:30:00Z</time>'
            f"</metadata><trk><trkseg>{points}</trkseg></trk></gpx>\n").encode()


def tcx(times):
    points = "".join(f"<Trackpoint><Time>{t}</Time></Trackpoint>" for t in times)
    return ('<?xml version="1.0"?>\n<TrainingCenterDatabase><Activities><Activity>'
            f'<Id>{times[0]}</Id><Lap StartTime="{times[0]}"><Track>{points}</Track></Lap>'
            "</Activity></Activities></TrainingCenterDatabase>\n").encode()


def main(folder):
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    run = datafiles.Track(1, "Run", "running", START, 600.0, 1500.0, 52.5, 13.4, 140.0, 6)
    swim = datafiles.Track(2, "Swim", "lap_swimming", START + 86400, 600.0, 800.0, None, None, 120.0, 6)
    run_fit = datafiles.make_fit(run)
    swim_fit = datafiles.make_fit(swim)
    walk = gpx(["2026-06-11T09:30:00Z", "2026-06-11T09:30:05.250+02:00", "2026-06-11 10:00:00"])
    ride = tcx(["2026-06-12T09:30:00Z", "2026-06-12T09:45:00-0130"])

    (out / "run.fit").write_bytes(run_fit)
    (out / "cut.fit").write_bytes(datafiles.make_fit(run, cut=True))
    (out / "walk.gpx").write_bytes(walk)
    (out / "ride.tcx").write_bytes(ride)

    # A part small enough to be held in memory, and one read through the temporary file
    # that holds an original as the service serves it (an archive in the part).
    small_part = zip_of([("user@example.com_1001.fit", run_fit), ("walk.gpx", walk)], deflated=False)
    original = datafiles.make_original_zip(swim, content=walk, name="2_ACTIVITY.gpx")
    large_part = zip_of([("ride.TCX", ride), ("2_ACTIVITY.zip", original), ("swim.fit", swim_fit),
                         ("notes.txt", b"not read")])
    (out / "export.zip").write_bytes(zip_of([
        ("DI_CONNECT/DI-Connect-Fitness/user_0_summarizedActivities.json", b"[]"),
        (PARTS, b""),
        (PARTS + "UploadedFiles_0-_Part1.zip", small_part),
        (PARTS + "UploadedFiles_0-_Part2.zip", large_part),
    ]))
    (out / "part.zip").write_bytes(large_part)
    (out / "stored.zip").write_bytes(zip_of([("a.fit", run_fit), ("b.gpx", walk), ("c.tcx", ride)], False))

    deep = zip_of([("last.gpx", walk)])
    for level in range(4):
        deep = zip_of([(f"level{level}.zip", deep), (f"beside{level}.tcx", ride)])
    (out / "deep.zip").write_bytes(deep)
    # Small enough for memory, holding one large enough for the temporary file, holding one more.
    point = b"<trkpt><time>2026-06-11T09:30:00Z</time></trkpt>"
    large = zip_of([("inner.zip", zip_of([("last.gpx", point)])), ("pad.gpx", point * 20)], deflated=False)
    (out / "depth.zip").write_bytes(zip_of([("small.zip", zip_of([("large.zip", large)]))]))
    (out / "many.zip").write_bytes(zip_of([(f"m{i}.gpx", b"<gpx/>") for i in range(70)]))
    (out / "bomb.zip").write_bytes(zip_of([("zeros.fit", bytes(100000)), ("after.gpx", walk)]))
    # A track that packs past the ratio: what a cap on ratio keeps out is an activity too.
    (out / "packed.zip").write_bytes(zip_of([("long.gpx", gpx(["2026-06-11T09:30:00Z"] * 3000))]))


if __name__ == "__main__":
    main(sys.argv[1])
