"""An archive nested like the service's account export, for bench/run
--from-files: an outer ZIP whose DI_CONNECT/DI-Connect-Uploaded-Files/ holds
two nested parts, UploadedFiles_0-_Part1.zip and ..._Part2.zip, with the FIT
original of every listed activity of a generated account (the very file the
fake serves as that activity's original) and as many non-activity files
(a day of monitoring each, file_id type 32), under e-mail names as in the
real export, split over the two parts.

Made once per account and kept in a temporary folder, keyed by the number of
activities, the account's variant and the text of the code the files are
made with, so a repeated benchmark does not make it again."""

import hashlib
import multiprocessing
import os
import pathlib
import tempfile
import time
import zipfile

from fake_service import datafiles, fit_encoder, generator

HERE = pathlib.Path(__file__).resolve().parent
PARTS = "DI_CONNECT/DI-Connect-Uploaded-Files/UploadedFiles_0-_Part{}.zip"
SUMMARY = "DI_CONNECT/DI-Connect-Fitness/ann@example.com_0_summarizedActivities.json"
CHUNK = 200
STALE_AFTER_S = 3600
MONITORING_STEP = 60  # a monitoring message every minute of a day

_account = None  # the generated account, for the processes that make the files


def monitoring_fit(day):
    """A day of monitoring, day counted in days since 1970: no activity."""
    start = day * 86400 - fit_encoder.FIT_EPOCH
    out = fit_encoder.FitWriter()
    out.define(0, 0, [(0, 1, fit_encoder.ENUM), (1, 2, fit_encoder.UINT16), (2, 2, fit_encoder.UINT16),
                      (3, 4, fit_encoder.UINT32Z), (4, 4, fit_encoder.UINT32)])
    out.message(0, 32, 1, 3113, 3_900_000_000 + day % 1_000_000, start)
    out.define(1, 103, [(253, 4, fit_encoder.UINT32), (0, 4, fit_encoder.UINT32)])
    out.message(1, start, start)
    out.define(2, 55, [(253, 4, fit_encoder.UINT32), (5, 1, fit_encoder.ENUM), (3, 4, fit_encoder.UINT32),
                       (4, 4, fit_encoder.UINT32), (19, 2, fit_encoder.UINT16)])
    for step in range(0, 86400, MONITORING_STEP):
        steps = (day * 7 + step // MONITORING_STEP * 13) % 400
        out.message(2, start + step, 6 if steps else 8, steps, steps * 1000, steps // 20)
    return out.file()


def _files(positions):
    """The members of a run of list positions: each activity's original FIT
    file, then a monitoring file of another day."""
    made = []
    for position in positions:
        track = _account.track((position, 0))
        made.append((f"ann@example.com_{2 * position}.fit", datafiles.make_fit(track)))
        made.append((f"ann@example.com_{2 * position + 1}.fit", monitoring_fit(track.start // 86400 - 1)))
    return made


def _start(account):
    global _account
    _account = account


def _digest():
    """What the files depend on: the code that makes them."""
    digest = hashlib.sha256()
    for path in (HERE / "account_export.py", pathlib.Path(datafiles.__file__),
                 pathlib.Path(fit_encoder.__file__), pathlib.Path(generator.__file__)):
        digest.update(path.read_bytes())
    return digest.hexdigest()[:12]


def _write(account, n, path, workers):
    """Writes the archive to path: the parts first, each in a file of its
    own beside it, then the outer archive around them."""
    half = (n + 1) // 2
    halves = [range(0, half), range(half, n)]
    part_paths = [path.with_name(path.name + f".part{k + 1}") for k in range(2)]
    with multiprocessing.get_context("fork").Pool(workers, initializer=_start, initargs=(account,)) as pool:
        for positions, part_path in zip(halves, part_paths):
            chunks = [positions[i:i + CHUNK] for i in range(0, len(positions), CHUNK)]
            with zipfile.ZipFile(part_path, "w", zipfile.ZIP_DEFLATED) as part:
                for made in pool.imap(_files, chunks):
                    for name, data in made:
                        part.writestr(name, data)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as outer:
        outer.writestr(SUMMARY, b"[]")
        for number, part_path in enumerate(part_paths, start=1):
            outer.write(part_path, PARTS.format(number))
            part_path.unlink()


def account_export_archive(scenario, n, variant, workers=None):
    """The path of the archive for the generated account scenario of n
    listed activities, made now unless made before with the same code."""
    folder = pathlib.Path(tempfile.gettempdir()) / "kestrix-bench-archives"
    folder.mkdir(exist_ok=True)
    prefix = f"account-export-n{n}-v{variant}-"
    path = folder / f"{prefix}{_digest()}.zip"
    if path.exists():
        return path, False
    # Those made by other versions of the code are of no more use, once no
    # benchmark of another copy of the code can still be reading them.
    for stale in folder.glob(prefix + "*.zip"):
        if time.time() - stale.stat().st_mtime > STALE_AFTER_S:
            stale.unlink(missing_ok=True)
    partial = folder / f"{path.name}.{os.getpid()}.partial"
    try:
        _write(scenario.source, n, partial, workers or min(4, os.cpu_count() or 1))
        os.replace(partial, path)
    finally:
        for leftover in folder.glob(f"{partial.name}*"):
            leftover.unlink(missing_ok=True)
    return path, True
