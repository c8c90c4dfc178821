"""Every GPX and TCX file made from an original FIT file on the key route
validates against the published schemas (GPX 1.1 with Garmin's
TrackPointExtension v1, Training Center Database v2 with ActivityExtension
v2), checked by xmllint against the local copies in tests/schemas and never
fetching anything.

One adjustment, made in a copy: GPX lat, lon and ele are xs:decimal, and the
exact decimal expansion of a double (up to 31 digits, as the service writes
it) is beyond the 24 digits that libxml2 accepts for a decimal, so the
service's own files fail the same check. The copy truncates such numbers to
24 digits: toward zero, by less than 1e-20, so no value crosses a bound the
schema sets (all of them whole numbers), at most it lands on one."""

import base64
import re
import subprocess
from pathlib import Path

import pytest

from fake_service import datafiles, fit_encoder
from fake_service.data import track_of
from test_key_route import export

SCHEMAS = Path(__file__).resolve().parents[1] / "schemas"
LIBXML2_DECIMAL_DIGITS = 24
GPX_DECIMAL = re.compile(r'((?:lat|lon)="|<ele>)(-?)(\d+)\.(\d+)')


def within_decimal_digits(text):
    """text with every GPX decimal cut to the digits libxml2 reads."""
    def cut(match):
        opening, sign, whole, fraction = match.groups()
        keep = max(1, LIBXML2_DECIMAL_DIGITS - len(whole))
        return f"{opening}{sign}{whole}.{fraction[:keep]}"
    return GPX_DECIMAL.sub(cut, text)


def schema_errors(path, kind, tmp_path):
    """xmllint's complaints about the file, "" when it validates."""
    text = path.read_text(encoding="utf-8")
    if kind == "gpx":
        text = within_decimal_digits(text)
    copy = tmp_path / f"checked-{path.name}"
    copy.write_text(text, encoding="utf-8")
    command = ["xmllint", "--noout", "--nonet", "--schema", str(SCHEMAS / f"{kind}.xsd"), str(copy)]
    result = subprocess.run(command, capture_output=True, text=True, timeout=60)
    return "" if result.returncode == 0 else result.stderr or f"exit status {result.returncode}"


def written(folder, kind):
    return sorted(folder.glob(f"activity_*.{kind}"))


def export_and_check(kestrix, workdir, fake_service, kind, tmp_path):
    result = export(kestrix, fake_service, "-f", kind)
    assert result.status == 0, result.err
    files = written(workdir / "export", kind)
    return files, {path.name: schema_errors(path, kind, tmp_path) for path in files}


def serve_fit(service, activity_id, fit):
    """The activity's original becomes an archive holding fit."""
    track = track_of(service.scenario, activity_id)
    service.scenario.original[activity_id] = base64.b64encode(
        datafiles.make_original_zip(track, fit)).decode("ascii")


def small_fit(heart_rates, laps=True):
    """A run from a Garmin watch: one record a second with a position and the
    heart rates given, one lap over them (unless laps is false) and a
    session."""
    out = fit_encoder.FitWriter()
    start = 1_781_170_200 - fit_encoder.FIT_EPOCH
    out.define(0, 0, [(0, 1, fit_encoder.ENUM), (1, 2, fit_encoder.UINT16), (2, 2, fit_encoder.UINT16),
                      (3, 4, fit_encoder.UINT32Z)])
    out.message(0, 4, 1, 3113, 3_912_345_678)
    out.define(1, 23, [(253, 4, fit_encoder.UINT32), (0, 1, fit_encoder.UINT8), (5, 2, fit_encoder.UINT16)])
    out.message(1, start, 0, 250)
    out.define(2, 20, [(253, 4, fit_encoder.UINT32), (0, 4, fit_encoder.SINT32), (1, 4, fit_encoder.SINT32),
                       (3, 1, fit_encoder.UINT8), (5, 4, fit_encoder.UINT32)])
    for i, bpm in enumerate(heart_rates):
        out.message(2, start + i, fit_encoder.semicircles(52.5 + i * 1e-4), fit_encoder.semicircles(13.4),
                    bpm, i * 300)
    if laps and heart_rates:
        u16, u32 = fit_encoder.UINT16, fit_encoder.UINT32
        out.define(3, 19, [(253, 4, u32), (2, 4, u32), (7, 4, u32), (8, 4, u32), (9, 4, u32), (11, 2, u16)])
        span = len(heart_rates) - 1
        out.message(3, start + span, start, span * 1000, span * 1000, span * 300, 1)
    out.define(4, 18, [(253, 4, fit_encoder.UINT32), (2, 4, fit_encoder.UINT32), (5, 1, fit_encoder.ENUM)])
    out.message(4, start + max(len(heart_rates) - 1, 0), start, 1)
    return out.file(checksum=True)


@pytest.mark.parametrize("text, checked", [
    # The exact expansions the service writes, cut to 24 digits toward zero.
    ('lat="41.16303957067430019378662109375"', 'lat="41.1630395706743001937866"'),
    ('lon="-8.514337241649627685546875"', 'lon="-8.51433724164962768554687"'),
    ("<ele>0.1000000000000000055511151231257827</ele>", "<ele>0.10000000000000000555111</ele>"),
    ("<ele>-12345.67890123456789012345</ele>", "<ele>-12345.6789012345678901234</ele>"),
    # Numbers within the digits, and other texts, stay as they are.
    ('lat="52.5" lon="13.4"', 'lat="52.5" lon="13.4"'),
    ("<ele>147.1999969482421875</ele>", "<ele>147.1999969482421875</ele>"),
    ("<ele>237</ele><ns3:atemp>30.0</ns3:atemp>", "<ele>237</ele><ns3:atemp>30.0</ns3:atemp>"),
    ("<time>2026-06-11T09:30:00.000Z</time>", "<time>2026-06-11T09:30:00.000Z</time>"),
])
def test_long_gpx_decimals_are_cut_to_what_libxml2_reads(text, checked):
    assert within_decimal_digits(text) == checked


def test_the_schemas_are_read_from_the_local_copies_only():
    for schema in sorted(SCHEMAS.glob("*.xsd")):
        command = ["xmllint", "--noout", "--nonet", str(schema)]
        result = subprocess.run(command, capture_output=True, text=True, timeout=60)
        assert result.returncode == 0, result.stderr
        for location in re.findall(r'schemaLocation="([^"]+)"', schema.read_text(encoding="utf-8")):
            assert (SCHEMAS / location).is_file(), f"{schema.name} imports {location}"


@pytest.mark.parametrize("kind", ["gpx", "tcx"])
def test_the_files_made_from_the_sample_fit_files_validate(kestrix, workdir, fake_service, kind, tmp_path):
    # Every kind of sample the fake serves (runs, a ride, a treadmill run without position, a pool swim
    # with its strap's chained file), and a file cut short whose laps are missing.
    cut = next(iter(a["activityId"] for a in fake_service.scenario.activities))
    fake_service.scenario.api_cut_fit = [cut]
    files, errors = export_and_check(kestrix, workdir, fake_service, kind, tmp_path)
    listed = {f"activity_{a['activityId']}.{kind}" for a in fake_service.scenario.activities}
    assert listed <= {path.name for path in files}  # and the multisport parts
    assert {name: e for name, e in errors.items() if e} == {}


BREAKS = {
    "gpx": [(r"<ns3:hr>\d+<", "<ns3:hr>0<"),                         # a heart rate of 0
            (r"<ns3:cad>", "<ns3:bogus/><ns3:cad>"),                 # no such extension element
            (r'<trkpt lat="', '<trkpt lat="9')],                     # a latitude beyond 90
    "tcx": [(r"<Value>\d+<", "<Value>0<"),                           # a heart rate of 0
            (r"<ns3:AvgSpeed>", "<ns3:Bogus/><ns3:AvgSpeed>"),       # no such extension element
            (r"<Intensity>Active<", "<Intensity>Moderate<")],        # no such intensity
}


@pytest.mark.parametrize("kind", ["gpx", "tcx"])
def test_the_check_rejects_what_the_schemas_forbid(kestrix, workdir, fake_service, kind, tmp_path):
    """The check itself: a written file that validates stops validating when
    an element of either namespace breaks its schema."""
    files, errors = export_and_check(kestrix, workdir, fake_service, kind, tmp_path)
    texts = [p.read_text(encoding="utf-8") for p in files if not errors[p.name]]
    text = next(t for t in texts if all(re.search(old, t) for old, _ in BREAKS[kind]))
    for old, new in BREAKS[kind]:
        broken = tmp_path / f"broken.{kind}"
        broken.write_text(re.sub(old, new, text, count=1), encoding="utf-8")
        assert schema_errors(broken, kind, tmp_path), f"{new} was not rejected"


# FIT files at the edges of what the schemas allow: nothing to put in a lap
# (the original is kept instead of a TCX without a Lap), and heart rates of 0
# (below both schemas' minimum of 1, so they are left out).
UNUSUAL = {
    "no records or laps": dict(heart_rates=[], laps=False),
    "heart rate of 0": dict(heart_rates=[121, 0, 0, 124]),
}


@pytest.mark.parametrize("kind", ["gpx", "tcx"])
@pytest.mark.parametrize("case", sorted(UNUSUAL))
def test_files_made_from_unusual_fit_files_validate(kestrix, workdir, fake_service, case, kind, tmp_path):
    fit_args = UNUSUAL[case]
    first = fake_service.scenario.activities[0]["activityId"]
    serve_fit(fake_service, first, small_fit(**fit_args))
    result = export(kestrix, fake_service, "-f", kind)
    assert result.status == 0, result.err
    # A writer may instead keep the original (with a warning): then there is no file to check.
    errors = {p.name: schema_errors(p, kind, tmp_path) for p in written(workdir / "export", kind)}
    kept_instead = case == "no records or laps" and kind == "tcx"
    assert (f"activity_{first}.{kind}" in errors) != kept_instead, sorted(errors)
    assert {name: e for name, e in errors.items() if e} == {}
