"""Answers that are not what was asked for, answers that trickle or never end,
and a template or exclusion file without end are refused, and nothing of
them is kept."""

import json
import subprocess

import pytest

import export_account as account
from conftest import BIN, service_environment
from durable_runs import CREDENTIALS, kestrix_in
from export_account import service, template  # noqa: F401  (fixtures)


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
        if given == "/dev/zero":  # a device is refused before it is read
            assert "cannot read the column template /dev/zero: it is not a regular file" in done.stderr.decode()
        else:
            assert f"{what} {given} is larger than 1 MiB; refused" in done.stderr.decode()
