"""Writes the FIT reader's fuzzing seeds into the folder given: the kinds of
file the tests make (a run, a ride, a treadmill run, a pool swim with its
chained heart-rate file, a file cut short, a big-endian file, developer
fields, compressed-timestamp headers)."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests"))

from fake_service import datafiles, fit_encoder  # noqa: E402


def main(folder):
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    start = 1781170200
    tracks = {
        "run": datafiles.Track(1, "Run", "running", start, 1200.0, 3000.0, 52.5, 13.4, 140.0, 40),
        "ride": datafiles.Track(2, "Ride", "cycling", start, 1200.0, 9000.0, -23.5, -46.6, 130.0, 40),
        "treadmill": datafiles.Track(3, "Treadmill", "treadmill_running", start, 900.0, 2500.0, None, None,
                                     150.0, 30),
        "swim": datafiles.Track(4, "Swim", "lap_swimming", start, 600.0, 800.0, None, None, 120.0, 40),
    }
    for name, track in tracks.items():
        (out / f"{name}.fit").write_bytes(datafiles.make_fit(track))
    (out / "cut.fit").write_bytes(datafiles.make_fit(tracks["run"], cut=True))

    fit_time = start - fit_encoder.FIT_EPOCH
    big = fit_encoder.FitWriter(big_endian=True)
    big.define(0, 20, [(253, 4, fit_encoder.UINT32), (3, 1, fit_encoder.UINT8), (2, 2, fit_encoder.UINT16)])
    for i in range(8):
        big.message(0, fit_time + i, 120 + i, 2700 + i)
    (out / "big_endian.fit").write_bytes(big.file(checksum=True))

    packed = fit_encoder.FitWriter()
    packed.define(0, 20, [(253, 4, fit_encoder.UINT32), (8, 3, fit_encoder.BYTE)])
    packed.message(0, fit_time, b"\x5e\x01\x00")
    packed.define(1, 20, [(3, 1, fit_encoder.UINT8), (8, 3, fit_encoder.BYTE)])
    for i in range(8):
        packed.compressed(1, (fit_time + i + 1) & 0x1F, 120 + i, bytes([0x5e, 0x01 | (i << 4), i]))
    (out / "compressed.fit").write_bytes(packed.file(checksum=True))

    developer = fit_encoder.FitWriter()
    developer.chunks.append(bytes([0x60, 0, 0, 20, 0, 2, 253, 4, 0x86, 3, 1, 0x02, 1, 0, 4, 0]))
    developer.defs[0] = (__import__("struct").Struct("<IB4s"), [0xFFFFFFFF, 0xFF, b"\xff" * 4])
    for i in range(4):
        developer.message(0, fit_time + i, 130 + i, b"\x01\x02\x03\x04")
    (out / "developer.fit").write_bytes(developer.file(checksum=True))


if __name__ == "__main__":
    main(sys.argv[1])
