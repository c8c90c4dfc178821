"""Runs stopped at every file commit (killed, told to stop, or out of disk
space) and run again: every activity ends with exactly one CSV row, its
record entry and its data file. Answers that are not what was asked for,
answers that trickle or never end, and a template without end are refused."""

import json
import subprocess

import pytest

import export_account as account
from conftest import BIN, service_environment
from durable_runs import (COMMITS, CREDENTIALS, FORMATS, WRITES, check_complete, commits_of_a_run, faulted,
                          files_of_every_activity, kestrix_in)
from export_account import service, template  # noqa: F401  (fixtures)


def stop_at_every_commit(workdir, service, template, fmt, fault, check_first, calls=COMMITS):
    files_of_every_activity(service)
    options = FORMATS[fmt]
    commits = commits_of_a_run(workdir, service, template, options, calls)
    assert commits > 2 * len(account.ORDER)
    for when in range(1, commits + 1):
        folder = f"export-{when}"
        status, out, err = kestrix_in(workdir, service, template, folder, *options,
                                      prefix=faulted(fault, when, calls))
        check_first(status, out, err)
        status, _, err = kestrix_in(workdir, service, template, folder, *options)
        assert status == 0, (when, err)
        status, _, err = kestrix_in(workdir, service, template, folder, *options, "--only-new")
        assert status == 0, (when, err)
        check_complete(workdir / folder, fmt)


@pytest.mark.parametrize("fmt", FORMATS)
def test_a_kill_at_any_commit_is_completed_by_the_next_run(kestrix, workdir, service, template, fmt):
    stop_at_every_commit(workdir, service, template, fmt, "signal=SIGKILL", lambda status, out, err: None)


def test_a_kill_at_any_write_is_completed_by_the_next_run(kestrix, workdir, service, template):
    stop_at_every_commit(workdir, service, template, "gpx", "signal=SIGKILL", lambda status, out, err: None,
                         calls=WRITES)


@pytest.mark.parametrize("fmt", FORMATS)
def test_sigterm_at_any_commit_ends_the_run_as_interrupted(kestrix, workdir, service, template, fmt):
    def interrupted(status, out, err):
        assert status == 0, err
        assert out.endswith("Interrupted\n")

    stop_at_every_commit(workdir, service, template, fmt, "signal=SIGTERM", interrupted)


@pytest.mark.parametrize("fmt", FORMATS)
def test_a_full_disk_at_any_commit_is_completed_by_the_next_run(kestrix, workdir, service, template, fmt):
    def failed(status, out, err):
        assert status == 1
        assert "No space left on device" in err
        if "Downloading" in out:
            assert "Free some space (or mend the cause above) and run the same command again" in err

    stop_at_every_commit(workdir, service, template, fmt, "error=ENOSPC", failed)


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


GPX_PATH = f"/download-service/export/gpx/activity/{account.RUN}?full=true"
ORIGINAL_PATH = f"/download-service/files/activity/{account.RUN}"


@pytest.mark.parametrize("fmt, path, answer, said", [
    ("gpx", GPX_PATH, {"body": "<!DOCTYPE html><html><body>Sign in</body></html>",
                       "headers": {"Content-Type": "text/html"}}, "is not a GPX file but a web page"),
    ("gpx", GPX_PATH, {"body": "plain words"}, "is not a GPX file"),
    ("original", ORIGINAL_PATH, {"body": "<html>blocked</html>"}, "is not a ZIP archive or a FIT file"),
    ("gpx", GPX_PATH, {"body": "<gpx/>", "headers": {"Content-Encoding": "gzip"}},
     'came encoded as "gzip", which was not asked for'),
])
def test_an_answer_of_the_wrong_form_is_no_data_file(kestrix, workdir, service, template, fmt, path, answer,
                                                     said):
    service.scenario.add_override(path, answer)
    status, out, err = kestrix_in(workdir, service, template, "export", "-f", fmt)
    assert status == 1
    assert said in err
    assert str(account.RUN) in err.splitlines()[-1]
    folder = workdir / "export"
    assert [p.name for p in folder.glob(f"activity_{account.RUN}.*")] == []
    record = folder / "downloaded_ids.json"
    assert not record.exists() or str(account.RUN) not in json.loads(record.read_text())["ids"]
    # The next run, answered properly, exports the activity.
    status, _, err = kestrix_in(workdir, service, template, "export", "-f", fmt)
    assert status == 0, err
    assert list(folder.glob(f"activity_{account.RUN}.*")) != []


def test_an_answer_that_trickles_ends_as_a_failed_request(kestrix, workdir, service, template):
    # Two bytes a second, under the 100 of the stall limit, for the 2 seconds set here (a minute unset).
    service.scenario.add_override(GPX_PATH, {"body": "<gpx>" + " " * 200 + "</gpx>", "trickle_s": 0.5})
    status, out, err = kestrix_in(workdir, service, template, "export", settings={"KESTRIX_STALL_SECONDS": "2"})
    assert status == 1
    assert f"the service stopped sending the answer from {service.url}{GPX_PATH}" in err
    assert not (workdir / "export" / f"activity_{account.RUN}.gpx").exists()


def test_an_answer_without_end_ends_as_a_failed_request(kestrix, workdir, service, template):
    service.scenario.add_override(GPX_PATH, {"body": "<trkpt/>", "endless": True})
    status, out, err = kestrix_in(workdir, service, template, "export", timeout=300)
    assert status == 1
    assert f"the answer from {service.url}{GPX_PATH} is larger than 512 MiB; stopped receiving it" in err
    assert not (workdir / "export" / f"activity_{account.RUN}.gpx").exists()


@pytest.mark.parametrize("option", ["-t", "--exclude"])
def test_a_template_or_exclusion_file_without_end_is_refused(kestrix, workdir, service, option):
    what = "The column template" if option == "-t" else "The exclusion file"
    big = workdir / "big"
    big.write_text("x" * ((1 << 20) + 1))
    for given in (["/dev/zero"] if option == "-t" else []) + [str(big)]:
        done = subprocess.run([BIN, *CREDENTIALS, "-d", "export", option, given], cwd=workdir,
                              env=service_environment(**service.environment()), capture_output=True, timeout=60,
                              start_new_session=True)
        assert done.returncode == 1
        assert f"{what} {given} is larger than 1 MiB; refused" in done.stderr.decode()


def test_sighup_ends_the_run_as_interrupted_and_the_next_run_completes_it(kestrix, workdir, service, template):
    commits = commits_of_a_run(workdir, service, template, FORMATS["gpx"])
    status, out, err = kestrix_in(workdir, service, template, "export", prefix=faulted("signal=SIGHUP", commits // 2))
    assert status == 0, err
    assert out.endswith("Interrupted\n")
    assert "Done!" not in out
    status, _, err = kestrix_in(workdir, service, template, "export")
    assert status == 0, err
    check_complete(workdir / "export", "gpx")
