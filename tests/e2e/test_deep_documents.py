"""Hostile documents nested 100,000 levels deep, followed by further members:
refused as no JSON wherever they come from, without a crash."""

import json

from conftest import service_environment

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
FIRST = "21345678901"  # the newest activity of the small account
LEVELS = 100_000
# Valid JSON that only its depth makes unusable.
DEEP = '{"a": ' + "[" * LEVELS + "]" * LEVELS + ', "ids": ["1"], "summaryDTO": {}}'


def run(kestrix, fake_service, *args):
    return kestrix(*CREDENTIALS, "-d", "export", "-c", "10", *args,
                   env=service_environment(**fake_service.environment()))


def test_deep_activity_details_end_the_run_as_no_json_naming_the_url(kestrix, workdir, fake_service):
    path = f"/activity-service/activity/{FIRST}"
    fake_service.scenario.add_override(path, {"status": 200, "body": DEEP,
                                              "headers": {"Content-Type": "application/json"}})
    result = run(kestrix, fake_service)
    assert result.status == 1, result.err[-2000:]
    message = f"the answer from {fake_service.url}{path} is not JSON"
    assert result.err.splitlines()[-1] == f"DocumentError: {message}"
    assert not (workdir / "export" / f"activity_{FIRST}.gpx").exists()


def test_deep_exclusion_file_is_no_valid_json(kestrix, workdir):
    (workdir / "ids.json").write_text(DEEP)
    result = kestrix("--username", "ann", "--password", "secret", "-d", "export", "--exclude", "ids.json")
    assert result.status == 1
    assert result.out == "Welcome to Kestrix!\nNo valid json in: ids.json\n"
    assert result.err == ""


def test_deep_download_record_is_moved_aside_and_the_run_goes_on(kestrix, workdir, fake_service):
    folder = workdir / "export"
    folder.mkdir()
    (folder / "downloaded_ids.json").write_text(DEEP)
    result = run(kestrix, fake_service)
    assert result.status == 0, result.err[-2000:]
    assert result.out.endswith("Done!\n")
    warnings = [line for line in result.err.splitlines() if line.startswith("[WARNING] Download record ")]
    assert len(warnings) == 1
    record = "export/downloaded_ids.json"
    assert warnings[0].startswith(f"[WARNING] Download record {record} is not valid JSON; moved it to {record}.broken-")
    assert warnings[0].endswith(" and started a new one")
    aside = [p for p in folder.iterdir() if p.name.startswith("downloaded_ids.json.broken-")]
    assert len(aside) == 1 and aside[0].read_text() == DEEP
    assert FIRST in json.loads((folder / "downloaded_ids.json").read_text())["ids"]
