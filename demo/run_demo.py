#!/usr/bin/env python3
"""See Kestrix work without an account: starts the project's fake of the
service on 127.0.0.1 with a sample account of twelve activities, eighteen
with the parts of its multisport races (runs, rides, a swim, indoor
activities without a track, two devices, gear and heart-rate zones), exports
it with the real kestrix into a fresh folder, runs it again over the same
folder with --only-new to show that nothing is fetched twice, and tells where
to look."""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

REPO = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests"))

from fake_service import FakeService, generate_account  # noqa: E402

USER = ("--username", "ann@example.com", "--password", "secret")


def sample_account():
    return generate_account(12, variant=42, multisport_every=5, multisport_parts=3, devices=2)


def run(binary, folder, service, *options):
    command = [binary, *USER, "-d", str(folder), *options]
    print("$ kestrix " + " ".join(["-d", str(folder), *options]), flush=True)
    env = dict(os.environ)
    env.update(service.environment())
    # A state folder of its own, so no saved sign-in of the person running it is read or written,
    # and no config file of theirs changes what the demo shows.
    with tempfile.TemporaryDirectory(prefix="kestrix-state-") as state:
        env["KESTRIX_STATE_DIR"] = state
        env["XDG_CONFIG_HOME"] = os.path.join(state, "no-config")
        status = subprocess.call(command, env=env, stdin=subprocess.DEVNULL)
    if status != 0:
        sys.exit(f"kestrix ended with status {status}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=str(REPO / "build" / "release" / "src" / "kestrix"))
    parser.add_argument("--output", default="demo-export")
    options = parser.parse_args()
    folder = pathlib.Path(options.output)
    if folder.exists():
        shutil.rmtree(folder)

    with FakeService(sample_account()) as service:
        print(f"Fake service with a sample account on {service.url}\n", flush=True)
        run(options.binary, folder, service, "-c", "all", "--desc", "24", "-s", "{YYYY}/{MM}")
        downloads = [r for r in service.requests if r.path.startswith("/download-service/")]
        print(f"\nFirst run: {len(downloads)} data files downloaded.\n", flush=True)

        service.reset_requests()
        run(options.binary, folder, service, "-c", "all", "--desc", "24", "-s", "{YYYY}/{MM}", "--only-new")
        downloads = [r for r in service.requests if r.path.startswith("/download-service/")]
        print(f"\nSecond run over the same folder, with --only-new: {len(downloads)} data files "
              "downloaded.\n")
        if downloads:
            sys.exit("the second run should have found every data file in place")

    rows = (folder / "activities.csv").read_bytes().decode().count("\r\n") - 1
    data_files = sorted(str(p.relative_to(folder)) for p in folder.rglob("*.gpx"))
    print(f"Look in {folder}/:")
    print(f"  activities.csv        one row per activity ({rows} rows), columns from the default template")
    print(f"  {data_files[0]}")
    print(f"                        and {len(data_files) - 1} more GPX files, in year/month folders")
    print("  downloaded_ids.json   the ids exported so far; usable as an --exclude file")
    print("  kestrix.log           what both runs did")


if __name__ == "__main__":
    main()
