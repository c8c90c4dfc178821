"""Runs killed at every file commit or append and run again: every activity
ends with exactly one CSV row, its record entry and its data file; a data
file found without its record entry gets one and no second row."""

import json

import pytest

import export_account as account
from durable_runs import FORMATS, WRITES, kestrix_in, stop_at_every_commit
from export_account import service, template  # noqa: F401  (fixtures)


@pytest.mark.parametrize("fmt", FORMATS)
def test_a_kill_at_any_commit_is_completed_by_the_next_run(kestrix, workdir, service, template, fmt):
    stop_at_every_commit(workdir, service, template, fmt, "signal=SIGKILL", lambda status, out, err: None)


def test_a_kill_at_any_write_is_completed_by_the_next_run(kestrix, workdir, service, template):
    stop_at_every_commit(workdir, service, template, "gpx", "signal=SIGKILL", lambda status, out, err: None,
                         calls=WRITES)


def test_a_data_file_without_its_record_entry_gets_one_and_no_row(kestrix, workdir, service, template):
    status, _, err = kestrix_in(workdir, service, template, "export")
    assert status == 0, err
    folder = workdir / "export"
    (folder / "downloaded_ids.json").write_text(json.dumps({"ids": [str(account.RUN)]}))
    rows_before = (folder / "activities.csv").read_bytes()
    status, out, err = kestrix_in(workdir, service, template, "export")
    assert status == 0, err
    assert (folder / "activities.csv").read_bytes() == rows_before
    assert out.count("\tData file already exists; skipping...") == len(account.ORDER)
    assert sorted(json.loads((folder / "downloaded_ids.json").read_text())["ids"]) == sorted(
        str(i) for i in account.ORDER)
    log = (folder / "kestrix.log").read_text()
    assert f"Activity {account.BIKE} has a data file but was not in " in log
    assert f"Activity {account.RUN} has a data file" not in log
