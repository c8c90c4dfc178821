"""--from-files at its edges: the same file twice, files and activities that
start close together, a multisport file, the password route, and archives
that try to harm: a bomb, names that leave the folder, a part too large for
memory."""

import base64
import datetime
import os
import threading
import time
import zipfile

import pytest

from conftest import BIN, entries, run, service_environment
from fake_service import datafiles, fit_encoder
from fake_service.data import track_of
from test_from_files import downloaded  # noqa: F401  (a fixture)
from test_from_files import (NESTED, account_export, archive_members, downloads, originals,
                             reading_line, zipped)
from test_key_route import export, files, key_environment, rows

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
MIB = 1 << 20


def ordinary_ids(service):
    """The listed activities that are no multisport activity, newest first."""
    return [a["activityId"] for a in service.scenario.activities
            if not service.scenario.details.get(a["activityId"], {}).get("metadataDTO", {}).get("childIds")]


def shifted_fit(service, activity_id, seconds):
    """The activity's own FIT file as if the watch had started it seconds later."""
    track = track_of(service.scenario, activity_id)
    return datafiles.make_fit(track._replace(start=track.start + seconds))


def member_of(folder, activity_id):
    """The bytes of the one member of an activity's original archive."""
    [(_, data)] = archive_members(folder / f"activity_{activity_id}.zip")
    return data


def local_lines(out, activity_id):
    """The activity's progress lines that say it comes from the local file."""
    return [line for line in out.splitlines()
            if line.endswith(" from the local file") and f"[{activity_id}]" in line]


def from_local(out, activity_id):
    return bool(local_lines(out, activity_id))


# -- the same file twice --------------------------------------------------------------------------


def test_the_same_file_in_two_nested_parts_is_one_activity(kestrix, workdir, fake_service, downloaded):
    fits = originals(downloaded)
    part = zipped([(f"ann@example.com_{n}.fit", data) for n, data in enumerate(fits.values())])
    archive = workdir / "twice.zip"
    archive.write_bytes(zipped([(NESTED.format(1), part), (NESTED.format(2), part)]))
    result = export(kestrix, fake_service, "-f", "original", "-d", "local", "--from-files", str(archive))
    assert result.status == 0, result.err
    # Every copy is counted; each activity is matched once, the other copy passed over.
    assert reading_line(archive, 2 * len(fits), 2 * len(fits), len(fits)) in result.out.splitlines()
    folder = workdir / "local"
    for activity_id, data in fits.items():
        assert member_of(folder, activity_id) == data
        assert len(local_lines(result.out, activity_id)) == 1
    assert downloads(fake_service) == []
    assert rows(folder) == rows(downloaded)
    assert (folder / "downloaded_ids.json").read_bytes() == (downloaded / "downloaded_ids.json").read_bytes()


def test_the_same_file_in_a_folder_and_in_an_archive_is_one_activity(kestrix, workdir, fake_service,
                                                                      downloaded):
    fits = originals(downloaded)
    watch = workdir / "watch"
    watch.mkdir()
    for n, data in enumerate(fits.values()):
        (watch / f"{n}.fit").write_bytes(data)
    archive = account_export(workdir, list(fits.values()), fake_service)
    result = export(kestrix, fake_service, "-f", "original", "-d", "local",
                    "--from-files", str(watch), "--from-files", str(archive))
    assert result.status == 0, result.err
    lines = result.out.splitlines()
    # The folder's copies are matched; the archive's are read, counted and passed over.
    assert reading_line(watch, len(fits), len(fits), len(fits)) in lines
    assert reading_line(archive, len(fits) + 2, len(fits) + 1, 0) in lines
    folder = workdir / "local"
    for activity_id, data in fits.items():
        assert member_of(folder, activity_id) == data
    assert downloads(fake_service) == []
    assert files(folder) == files(downloaded)
    assert rows(folder) == rows(downloaded)


# -- files and activities that start close together -------------------------------------------------


@pytest.mark.parametrize("nearer_first", [True, False])
def test_of_two_files_near_one_activity_the_nearer_wins(kestrix, workdir, fake_service, nearer_first):
    activity_id = ordinary_ids(fake_service)[0]
    nearer, farther = shifted_fit(fake_service, activity_id, 30), shifted_fit(fake_service, activity_id, -90)
    pair = [("a.fit", nearer), ("b.fit", farther)]
    if not nearer_first:
        pair = [("a.fit", farther), ("b.fit", nearer)]
    archive = workdir / "export.zip"
    archive.write_bytes(zipped([(NESTED.format(1), zipped(pair))]))
    result = export(kestrix, fake_service, "-f", "original", "-d", "local", "--from-files", str(archive))
    assert result.status == 0, result.err
    assert reading_line(archive, 2, 2, 1) in result.out.splitlines()
    assert member_of(workdir / "local", activity_id) == nearer
    assert from_local(result.out, activity_id)
    assert downloads(fake_service) and not [p for p in downloads(fake_service) if str(activity_id) in p]


def move_start(service, activity_id, like, seconds):
    """Gives a listed activity the start (seconds after) and the lengths of another."""
    activity = service.scenario.summary(activity_id)
    model = service.scenario.summary(like)
    apart = (model["beginTimestamp"] - activity["beginTimestamp"]) // 1000
    shift = datetime.timedelta(seconds=apart + seconds)
    activity["beginTimestamp"] = model["beginTimestamp"] + seconds * 1000
    for key in ("startTimeGMT", "startTimeLocal"):
        moved = datetime.datetime.fromisoformat(activity[key]) + shift
        activity[key] = moved.strftime("%Y-%m-%d %H:%M:%S")
    for key in ("duration", "elapsedDuration"):
        activity[key] = model[key]


def test_one_file_near_two_activities_goes_to_the_nearer(kestrix, workdir, fake_service):
    first, second = ordinary_ids(fake_service)[:2]
    # The second starts 100 s after the first; a file 70 s after the first is 30 s from the second.
    move_start(fake_service, second, first, 100)
    data = shifted_fit(fake_service, first, 70)
    archive = workdir / "export.zip"
    archive.write_bytes(zipped([(NESTED.format(1), zipped([("ann@example.com_1.fit", data)]))]))
    result = export(kestrix, fake_service, "-f", "original", "-d", "local", "--from-files", str(archive))
    assert result.status == 0, result.err
    assert reading_line(archive, 1, 1, 1) in result.out.splitlines()
    folder = workdir / "local"
    assert member_of(folder, second) == data
    assert from_local(result.out, second) and not from_local(result.out, first)
    # The other is downloaded, its own file.
    assert [p for p in downloads(fake_service) if str(first) in p]
    assert not [p for p in downloads(fake_service) if str(second) in p]
    assert member_of(folder, first) == datafiles.make_fit(track_of(fake_service.scenario, first))


def test_the_nearest_pair_wins_over_the_order_of_the_activities(kestrix, workdir, fake_service):
    first, second = ordinary_ids(fake_service)[:2]
    # The second starts 40 s after the first. One file is 30 s after the first
    # and 10 s before the second; the other 50 s before the first. The nearest
    # pair ties the first file to the second activity, which leaves the other
    # file to the first: each activity gets a file.
    move_start(fake_service, second, first, 40)
    between, before = shifted_fit(fake_service, first, 30), shifted_fit(fake_service, first, -50)
    archive = workdir / "export.zip"
    archive.write_bytes(zipped([(NESTED.format(1), zipped([("x.fit", between), ("y.fit", before)]))]))
    result = export(kestrix, fake_service, "-f", "original", "-d", "local", "--from-files", str(archive))
    assert result.status == 0, result.err
    assert reading_line(archive, 2, 2, 2) in result.out.splitlines()
    folder = workdir / "local"
    assert member_of(folder, second) == between
    assert member_of(folder, first) == before
    assert not [p for p in downloads(fake_service) if str(first) in p or str(second) in p]


def test_the_nearest_pair_wins_across_the_given_paths(kestrix, workdir, fake_service):
    first, second = ordinary_ids(fake_service)[:2]
    # The second starts 100 s after the first. A folder given first holds a
    # file 40 s before the second (60 s after the first); an archive given
    # after it holds the second's own file. The second's own file is the
    # nearest pair of all, whichever path holds it; the first gets the other.
    move_start(fake_service, second, first, 100)
    near_both = shifted_fit(fake_service, first, 60)
    own = datafiles.make_fit(track_of(fake_service.scenario, second))
    watch = workdir / "watch"
    watch.mkdir()
    (watch / "1.fit").write_bytes(near_both)
    archive = workdir / "export.zip"
    archive.write_bytes(zipped([(NESTED.format(1), zipped([("ann@example.com_2.fit", own)]))]))
    result = export(kestrix, fake_service, "-f", "original", "-d", "local",
                    "--from-files", str(watch), "--from-files", str(archive))
    assert result.status == 0, result.err
    lines = result.out.splitlines()
    assert reading_line(watch, 1, 1, 1) in lines
    assert reading_line(archive, 1, 1, 1) in lines
    folder = workdir / "local"
    assert member_of(folder, second) == own
    assert member_of(folder, first) == near_both
    assert not [p for p in downloads(fake_service) if str(first) in p or str(second) in p]


# -- a multisport file ------------------------------------------------------------------------------


def multisport_fit(service, parts):
    """One FIT file of a multisport activity: the records of every leg, and a
    session per leg with a transition session of 95 s between legs."""
    out = fit_encoder.FitWriter()
    tracks = [track_of(service.scenario, part) for part in parts]
    start = tracks[0].start - fit_encoder.FIT_EPOCH
    out.define(0, 0, [(0, 1, fit_encoder.ENUM), (1, 2, fit_encoder.UINT16), (2, 2, fit_encoder.UINT16),
                      (3, 4, fit_encoder.UINT32Z), (4, 4, fit_encoder.UINT32)])
    out.message(0, 4, 1, 3113, 3_900_123_456, start)
    out.define(2, 20, datafiles.RECORD_FIELDS)
    out.define(4, 18, [(253, 4, fit_encoder.UINT32), (2, 4, fit_encoder.UINT32), (7, 4, fit_encoder.UINT32),
                       (5, 1, fit_encoder.ENUM)])
    for n, track in enumerate(tracks):
        points = datafiles.fit_points(track)
        for t, lat, lon, ele, hr, cad, dist, speed, temp in points:
            out.message(2, t, lat, lon, int(round((ele + 500) * 5)), hr, cad, int(round(dist * 100)),
                        int(round(speed * 1000)), temp)
        leg_start = track.start - fit_encoder.FIT_EPOCH
        out.message(4, points[-1][0], leg_start, int(track.duration * 1000),
                    datafiles.FIT_SPORTS.get(track.type_key, 0))
        if n + 1 < len(tracks):
            transition = leg_start + int(track.duration)
            out.message(4, transition + 95, transition, 95_000, 3)
    return out.file()


def test_a_multisport_file_matches_the_multisport_activity_its_parts_as_today(kestrix, workdir, fake_service):
    scenario = fake_service.scenario
    ordinary = ordinary_ids(fake_service)
    [parent] = [a["activityId"] for a in scenario.activities if a["activityId"] not in ordinary]
    parts = scenario.details[parent]["metadataDTO"]["childIds"]
    data = multisport_fit(fake_service, parts)
    # The service's original of the multisport activity is that very file.
    scenario.original[parent] = base64.b64encode(
        datafiles.make_original_zip(track_of(scenario, parent), content=data)).decode()
    first = export(kestrix, fake_service, "-f", "original", "-d", "downloaded")
    assert first.status == 0, first.err
    downloaded = workdir / "downloaded"
    assert member_of(downloaded, parent) == data
    fake_service.reset_requests()

    archive = workdir / "export.zip"
    archive.write_bytes(zipped([(NESTED.format(1), zipped([("ann@example.com_9.fit", data)]))]))
    result = export(kestrix, fake_service, "-f", "original", "-d", "local", "--from-files", str(archive))
    assert result.status == 0, result.err
    assert reading_line(archive, 1, 1, 1) in result.out.splitlines()
    folder = workdir / "local"
    assert from_local(result.out, parent)
    assert not [p for p in downloads(fake_service) if str(parent) in p]
    # The parts are downloaded as ever, each its own file.
    for part in parts:
        assert [p for p in downloads(fake_service) if p.endswith(f"/{part}")], part
        assert not from_local(result.out, part)
    assert files(folder) == files(downloaded)
    for name in originals(downloaded):
        assert member_of(folder, name) == member_of(downloaded, name), name
    assert rows(folder) == rows(downloaded)
    assert (folder / "downloaded_ids.json").read_bytes() == (downloaded / "downloaded_ids.json").read_bytes()


# -- the password route -----------------------------------------------------------------------------


def password_export(kestrix, service, *args):
    return kestrix(*CREDENTIALS, "-c", "all", *args, env=service_environment(**service.environment()))


def same_folders(made, downloaded, apart=()):
    """Every file of the two folders alike: an archive by its members, any
    other file by its bytes; the log and the files named in apart aside."""
    assert files(made) == files(downloaded)
    for name in files(downloaded):
        if name == "kestrix.log" or name in apart:
            continue
        if name.endswith(".zip"):
            assert archive_members(made / name) == archive_members(downloaded / name), name
        else:
            assert (made / name).read_bytes() == (downloaded / name).read_bytes(), name


@pytest.mark.parametrize("data_format", ["original", "gpx"])
def test_on_the_password_route_a_matched_activity_costs_no_download(kestrix, workdir, fake_service,
                                                                    data_format):
    first = password_export(kestrix, fake_service, "-f", "original", "-d", "originals")
    assert first.status == 0, first.err
    fits = originals(workdir / "originals")
    assert len(fits) >= 2
    made = password_export(kestrix, fake_service, "-f", data_format, "-d", "downloaded")
    assert made.status == 0, made.err
    # The GPX made from a FIT file is the one the key route makes.
    from_fit = export(kestrix, fake_service, "-f", data_format, "-d", "from_fit")
    assert from_fit.status == 0, from_fit.err
    fake_service.reset_requests()

    kept = dict(list(fits.items())[1:])
    left_out = list(fits)[0]
    archive = account_export(workdir, list(kept.values()), fake_service)
    result = password_export(kestrix, fake_service, "-f", data_format, "-d", "local",
                             "--from-files", str(archive))
    assert result.status == 0, result.err
    assert "Authenticating using OAuth" in result.out
    assert reading_line(archive, len(kept) + 2, len(kept) + 1, len(kept)) in result.out.splitlines()
    for activity_id in kept:
        assert from_local(result.out, activity_id), activity_id
        assert not [p for p in downloads(fake_service) if activity_id in p], activity_id
    assert [p for p in downloads(fake_service) if left_out in p]
    folder = workdir / "local"
    made_from_fit = set()
    if data_format == "gpx":
        made_from_fit = {f"activity_{i}.gpx" for i in kept}
        for name in made_from_fit:
            assert (folder / name).read_bytes() == (workdir / "from_fit" / name).read_bytes(), name
    same_folders(folder, workdir / "downloaded", apart=made_from_fit)


# -- archives that try to harm ----------------------------------------------------------------------


def zeros_member(archive, name, size, compress_type=zipfile.ZIP_DEFLATED):
    """A member of size zero bytes, written a piece at a time."""
    info = zipfile.ZipInfo(name)
    info.compress_type = compress_type
    piece = bytes(MIB)
    with archive.open(info, "w", force_zip64=True) as member:
        for _ in range(size // MIB):
            member.write(piece)


def folder_bytes(folder):
    return sum(p.stat().st_size for p in folder.rglob("*") if p.is_file())


def bomb_export(workdir, fits, padding, bomb_kind="file"):
    """An account export whose second part holds a bomb that packs to a few
    kilobytes: a file of 48 MiB of zeros, or an archive too large for memory
    (80 MiB) that holds them. The first part and a third hold the files of
    fits; padding bytes of photos, which nobody reads, give the archive its
    size."""
    bomb = workdir / "bomb-part.zip"
    with zipfile.ZipFile(bomb, "w") as part:
        if bomb_kind == "file":
            zeros_member(part, "ann@example.com_bomb.fit", 48 * MIB)
        else:
            inner = workdir / "inner.zip"
            with zipfile.ZipFile(inner, "w") as stored:
                zeros_member(stored, "zeros.bin", 80 * MIB, zipfile.ZIP_STORED)
            part.write(inner, "more-uploads.zip", zipfile.ZIP_DEFLATED)
            inner.unlink()
    archive = workdir / "Garmin_Download.zip"
    ids = list(fits)
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as outer:
        outer.writestr(NESTED.format(1), zipped([(f"ann@example.com_{i}.fit", fits[i]) for i in ids[:2]]))
        outer.write(bomb, NESTED.format(2), zipfile.ZIP_STORED)
        outer.writestr(NESTED.format(3), zipped([(f"ann@example.com_{i}.fit", fits[i]) for i in ids[2:]]))
        if padding:
            outer.writestr(zipfile.ZipInfo("DI_CONNECT/photos.jpg"), os.urandom(padding))
    bomb.unlink()
    return archive


@pytest.mark.parametrize("bomb_kind", ["file", "archive"])
def test_a_bomb_in_a_nested_part_is_passed_over_and_the_rest_is_used(kestrix, workdir, fake_service,
                                                                     downloaded, bomb_kind):
    fits = originals(downloaded)
    # An export of 2 MiB: the bomb breaks the cap of its own part, not of the whole.
    archive = bomb_export(workdir, dict(list(fits.items())[:-1]), 2 * MIB, bomb_kind)
    assert archive.stat().st_size < 3 * MIB
    last_id = list(fits)[-1]
    last = workdir / "watch.zip"
    last.write_bytes(zipped([("ann@example.com_last.fit", fits[last_id])]))
    result = export(kestrix, fake_service, "-f", "original", "-d", "local",
                    "--from-files", str(archive), "--from-files", str(last))
    assert result.status == 0, result.err
    warnings = [line for line in result.err.splitlines() if "WARNING" in line]
    cap = "it would unpack to more than 100 times its size"
    assert warnings == [f"[WARNING] {archive} > {NESTED.format(2)}: {cap}"]
    lines = result.out.splitlines()
    assert reading_line(archive, len(fits) - 1, len(fits) - 1, len(fits) - 1) in lines
    assert reading_line(last, 1, 1, 1) in lines
    folder = workdir / "local"
    for activity_id, data in fits.items():
        assert from_local(result.out, activity_id), activity_id
        assert member_of(folder, activity_id) == data
    assert downloads(fake_service) == []
    assert rows(folder) == rows(downloaded)
    assert folder_bytes(folder) < folder_bytes(downloaded) + MIB
    assert not [name for name in entries(folder) if ".nested-archive.zip.kestrix-" in name]


def test_a_small_archive_that_unpacks_to_a_bomb_is_passed_over_as_a_whole(kestrix, workdir, fake_service,
                                                                         downloaded):
    fits = originals(downloaded)
    ids = list(fits)
    # Without the padding the whole export breaks the cap: its files are
    # passed over from the part that breaks it on; another path is read as ever.
    archive = bomb_export(workdir, dict(list(fits.items())[:-1]), 0)
    last = workdir / "watch.zip"
    last.write_bytes(zipped([("ann@example.com_last.fit", fits[ids[-1]])]))
    result = export(kestrix, fake_service, "-f", "original", "-d", "local",
                    "--from-files", str(archive), "--from-files", str(last))
    assert result.status == 0, result.err
    assert [line for line in result.err.splitlines() if "WARNING" in line] == \
        [f"[WARNING] {archive}: it would unpack to more than 100 times its size"]
    assert reading_line(archive, 2, 2, 2) in result.out.splitlines()
    folder = workdir / "local"
    for activity_id in [*ids[:2], ids[-1]]:
        assert from_local(result.out, activity_id), activity_id
        assert member_of(folder, activity_id) == fits[activity_id]
    for activity_id in ids[2:-1]:
        assert [p for p in downloads(fake_service) if activity_id in p], activity_id
    assert rows(folder) == rows(downloaded)
    assert folder_bytes(folder) < folder_bytes(downloaded) + MIB
# Names that mean other places if taken as paths.
ESCAPING = ["../../escaped.fit", "/abs/x.fit", "..\\..\\escaped-too.fit", "a\\..\\..\\..\\b.fit",
            "DI_CONNECT/../../../up.fit"]


@pytest.mark.parametrize("unpack", [False, True])
def test_names_that_leave_the_folder_are_read_by_content_and_never_used(kestrix, workdir, tmp_path,
                                                                         fake_service, downloaded, unpack):
    fits = originals(downloaded)
    ids = list(fits)[:len(ESCAPING)]
    members = [(name, fits[i]) for name, i in zip(ESCAPING, ids)]
    nested = zipped(members)
    archive = workdir / "export.zip"
    archive.write_bytes(zipped([*members[:2], (NESTED.format(1), nested)]))
    with zipfile.ZipFile(archive) as check:
        assert check.namelist()[:2] == ESCAPING[:2]
    before = entries(tmp_path)
    result = export(kestrix, fake_service, "-f", "original", *(["-u"] if unpack else []), "-d", "local",
                    "--from-files", str(archive))
    assert result.status == 0, result.err
    # Every copy read; each activity matched once, from either place.
    assert reading_line(archive, len(members) + 2, len(members) + 2, len(ids)) in result.out.splitlines()
    folder = workdir / "local"
    for activity_id in ids:
        if unpack:
            assert (folder / f"activity_{activity_id}.fit").read_bytes() == fits[activity_id]
        else:
            assert member_of(folder, activity_id) == fits[activity_id]
        assert not [p for p in downloads(fake_service) if activity_id in p]
    assert not os.path.exists("/abs/x.fit")
    added = set(entries(tmp_path)) - set(before)
    assert {name for name in added if not name.startswith("work/local")} == set()
    made = files(folder)
    for name in made:
        assert "escaped" not in name and "\\" not in name and not name.endswith(("x.fit", "b.fit", "up.fit"))
    if not unpack:
        for activity_id in ids:
            assert [n for n, _ in archive_members(folder / f"activity_{activity_id}.zip")] == \
                [f"{activity_id}_ACTIVITY.fit"]


def large_export(workdir, fits):
    """An export whose one part is stored and past the memory cap of 64 MiB:
    random bytes of photos, and the FIT files."""
    part = workdir / "large-part.zip"
    with zipfile.ZipFile(part, "w", zipfile.ZIP_STORED) as nested:
        with nested.open("DI_CONNECT/photos.bin", "w", force_zip64=True) as member:
            for _ in range(66):
                member.write(os.urandom(MIB))
        for n, data in enumerate(fits.values()):
            nested.writestr(f"ann@example.com_{n}.fit", data)
    archive = workdir / "Garmin_Download.zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as outer:
        outer.write(part, NESTED.format(1))
    part.unlink()
    return archive


def test_a_part_too_large_for_memory_goes_through_one_temporary_file(kestrix, workdir, fake_service,
                                                                     downloaded):
    fits = originals(downloaded)
    archive = large_export(workdir, fits)
    folder = workdir / "local"
    seen = set()
    done = threading.Event()

    def watch():
        # The temporary file lives while the part is read, twice: to find the
        # files, and to read the matched ones again.
        while not done.is_set():
            try:
                seen.update(n for n in os.listdir(folder) if n.startswith(".nested-archive.zip.kestrix-"))
            except FileNotFoundError:
                pass
            time.sleep(0.002)

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        result = export(kestrix, fake_service, "-f", "original", "-d", "local", "--from-files", str(archive))
    finally:
        done.set()
        watcher.join()
    assert result.status == 0, result.err
    assert "WARNING" not in result.err
    assert reading_line(archive, len(fits), len(fits), len(fits)) in result.out.splitlines()
    assert seen, "the part went through the temporary file"
    assert not [name for name in entries(folder) if ".nested-archive.zip.kestrix-" in name]
    for activity_id, data in fits.items():
        assert member_of(folder, activity_id) == data
    assert downloads(fake_service) == []
    assert files(folder) == files(downloaded)


@pytest.mark.parametrize("folder_there", [True, False])
def test_a_dry_run_and_a_part_too_large_for_memory(kestrix, workdir, fake_service, downloaded, folder_there):
    fits = originals(downloaded)
    archive = large_export(workdir, fits)
    folder = workdir / "local"
    if folder_there:
        folder.mkdir()
    result = export(kestrix, fake_service, "-f", "original", "-d", "local", "--dry-run",
                    "--from-files", str(archive))
    assert result.status == 0, result.err
    lines = result.out.splitlines()
    would = [line for line in lines
             if line.startswith("Would fetch  ") and line.endswith(" from the local file")]
    if folder_there:
        # Unpacked to the folder there, which is left as it was.
        assert "WARNING" not in result.err
        assert reading_line(archive, len(fits), len(fits), len(fits)) in lines
        assert len(would) == len(fits)
        assert entries(folder) == []
    else:
        # A dry run makes no folder, and unpacks nothing anywhere else: it says so.
        assert [line for line in result.err.splitlines() if "WARNING" in line] == [
            f"[WARNING] {archive} > {NESTED.format(1)}: it is larger than 64 MiB, and the export folder "
            "that would hold its temporary copy does not exist yet; create the folder to read it on a dry run"]
        assert reading_line(archive, 0, 0, 0) in lines
        assert would == []
        assert not folder.exists()
    assert downloads(fake_service) == []


def test_a_large_part_is_copied_once_and_its_matched_files_kept_aside(kestrix, workdir, fake_service,
                                                                       downloaded):
    # Reading the matched files again from their part would copy the part once more per batch: the
    # files are kept aside while the part is first read, in a file that has no name once made.
    fits = originals(downloaded)
    archive = large_export(workdir, fits)
    trace = workdir / "calls.txt"
    result = run(["-qq", "-f", "-o", str(trace), "-e", "trace=openat,unlink,unlinkat", BIN,
                  "-d", "local", "-c", "all", "--pace", "0.01", "-f", "original", "--from-files", str(archive)],
                 workdir, env=key_environment(fake_service), program="strace")
    assert result.status == 0, result.err
    calls = trace.read_text().splitlines()
    copies = [c for c in calls if ".nested-archive.zip.kestrix-" in c and "O_CREAT" in c]
    assert len(copies) == 1, copies
    spooled = [c for c in calls if ".local-files.kestrix-" in c]
    assert len(spooled) == 2 and "O_CREAT" in spooled[0] and "unlink" in spooled[1], spooled
    for activity_id, data in fits.items():
        assert member_of(folder := workdir / "local", activity_id) == data
    assert not [name for name in entries(folder) if ".kestrix-" in name]
    assert downloads(fake_service) == []
