"""Waiting out the service's refusals with --pace: an export through a rate
limit (each form of retry hint) and bursts of 503 answers completes with
every file and every CSV row exactly once; without --pace a refusal still
ends the run; a spent wait budget ends it with advice on resuming; Ctrl-C
during a wait ends it cleanly; a refused sign-in is never tried again."""

import os
import pty
import signal
import subprocess
import time

import pytest

from conftest import BIN, entries, read_to_end, read_until, service_environment

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
FIRST = "21345678901"  # the newest activity of the small account
SECOND = "21345678886"
STATS = "/userstats-service/statistics/ann.example"
RESUME = ". Run the same command again later to resume: activities already exported are skipped."
ADVICE = ("The service is rate-limiting this program and the waits allowed (--max-wait) are spent. "
          "Run the same command with --only-new later to resume where it stopped.")


def arguments(folder, *more):
    return [*CREDENTIALS, "-d", folder, "-c", "10", *more]


def run(kestrix, fake_service, folder, *more):
    return kestrix(*arguments(folder, *more), env=service_environment(**fake_service.environment()))


def requests_to(fake_service, path):
    return [r for r in fake_service.requests if r.path == path]


@pytest.mark.parametrize(
    "limits, status",
    [
        ({"rate_limit": 10, "rate_limit_window_s": 1, "rate_limit_hint": "seconds"}, 429),
        ({"rate_limit": 10, "rate_limit_window_s": 1, "rate_limit_hint": "date"}, 429),
        ({"rate_limit": 10, "rate_limit_window_s": 1, "rate_limit_hint": "body"}, 429),
        ({"unavailable_every": 12, "unavailable_burst": 2}, 503),
    ],
)
def test_export_through_refusals_writes_every_file_and_row_once(kestrix, workdir, fake_service, limits,
                                                                 status):
    reference = run(kestrix, fake_service, "reference")
    assert reference.status == 0, reference.err
    fake_service.scenario.update(limits)
    result = run(kestrix, fake_service, "export", "--pace", "0.01")
    assert result.status == 0, result.err
    assert fake_service.refusals[status] > 0
    assert entries(workdir / "export") == entries(workdir / "reference")
    for name in ("activities.csv", "downloaded_ids.json"):
        assert (workdir / "export" / name).read_bytes() == (workdir / "reference" / name).read_bytes()
    lines = result.out.splitlines()
    waits = [line for line in lines if line.startswith(f"HTTP {status} (")]
    assert len(waits) == fake_service.refusals[status]
    assert all(line.endswith(": trying again in 1 s") for line in waits), waits
    assert lines[-1] == "Done!"
    log = (workdir / "export" / "kestrix.log").read_text()
    assert log.count(f"[INFO   ] Got HTTP {status} for ") == fake_service.refusals[status]


def test_an_open_line_is_shown_again_after_its_wait(kestrix, fake_service):
    fake_service.scenario.add_override(STATS, {"status": 429, "headers": {"Retry-After": "1"}})
    result = run(kestrix, fake_service, "export", "--pace", "0.01")
    assert result.status == 0, result.err
    assert ("Fetching user stats...\nHTTP 429 (rate limit): trying again in 1 s\nFetching user stats... Done.\n"
            in result.out)
    assert len(requests_to(fake_service, STATS)) == 2


def test_requests_for_data_start_the_pace_apart(kestrix, fake_service):
    result = run(kestrix, fake_service, "export", "-c", "2", "--pace", "0.2")
    assert result.status == 0, result.err
    data = [r for r in fake_service.requests if not r.path.startswith(("/mobile/", "/di-oauth2-service/"))]
    gaps = [later.time - earlier.time for earlier, later in zip(data, data[1:])]
    assert len(gaps) > 5
    assert min(gaps) > 0.15, gaps


@pytest.mark.parametrize("pace", [None, "0"])
def test_without_a_pace_a_refusal_ends_the_run_as_before(kestrix, fake_service, pace):
    path = f"/activity-service/activity/{FIRST}"
    fake_service.scenario.add_override(path, {"status": 429, "headers": {"Retry-After": "1"}})
    result = run(kestrix, fake_service, "export", *(["--pace", pace] if pace else []))
    assert result.status == 1
    assert result.err.splitlines()[-1] == (
        f"HTTPError: HTTP Error 429: Too Many Requests, fetching the details of activity {FIRST} "
        f"(the service asks to retry after 1 s){RESUME}")
    assert len(requests_to(fake_service, path)) == 1
    assert "trying again" not in result.out


def test_spent_wait_budget_ends_the_run_with_advice_on_resuming(kestrix, workdir, fake_service):
    path = f"/activity-service/activity/{SECOND}"
    refusal = {"status": 429, "headers": {"Retry-After": "1"}}
    fake_service.scenario.add_override(path, refusal, refusal, refusal)
    result = run(kestrix, fake_service, "export", "--pace", "0.01", "--max-wait", "0.02")
    assert result.status == 1
    ending = result.err.splitlines()[-2:]
    assert ending == [
        f"HTTPError: HTTP Error 429: Too Many Requests, fetching the details of activity {SECOND} "
        f"(the service asks to retry after 1 s){RESUME}",
        ADVICE,
    ]
    assert len(requests_to(fake_service, path)) == 2  # one wait of a second fits in 1.2 s, two do not
    folder = workdir / "export"
    assert (folder / f"activity_{FIRST}.gpx").is_file()
    assert (folder / "activities.csv").read_text().count("\n") == 2  # the header and the first row
    log = (folder / "kestrix.log").read_text()
    assert log.rstrip("\n").endswith(ending[0] + "\n" + ADVICE)


def test_refusal_of_a_data_file_after_the_budget_also_advises(kestrix, fake_service):
    path = f"/download-service/export/gpx/activity/{FIRST}?full=true"
    fake_service.scenario.add_override(path, {"status": 503})  # no hint: 15 s, more than allowed
    result = run(kestrix, fake_service, "export", "--pace", "0.01", "--max-wait", "0.1")
    assert result.status == 1
    assert result.err.splitlines()[-2].startswith("GarminException: Failed. Got an HTTP error 503 for ")
    assert result.err.splitlines()[-1] == ADVICE


def test_other_failures_get_no_advice_after_a_spent_budget(kestrix, workdir, fake_service):
    # The gear lookup gives up on its refusal and the run goes on, until a 404.
    (workdir / "columns.properties").write_text("id=Id\ngear=Gear\n")
    fake_service.scenario.add_override(f"/gear-service/gear/filterGear?activityId={FIRST}", {"status": 429})
    fake_service.scenario.add_override(f"/activity-service/activity/{SECOND}", {"status": 404})
    result = run(kestrix, fake_service, "export", "-t", "columns.properties", "--pace", "0.01",
                 "--max-wait", "0.1")
    assert result.status == 1
    assert "[INFO   ] Got HTTP 429 for " in (workdir / "export" / "kestrix.log").read_text()
    assert result.err.splitlines()[-1].startswith("HTTPError: HTTP Error 404: Not Found, fetching the details")
    assert ADVICE not in result.err


def test_sign_in_refused_429_is_not_tried_again_with_a_pace(kestrix, fake_service):
    fake_service.scenario.update({"rate_limited": True, "retry_after": "1"})
    result = run(kestrix, fake_service, "export", "--pace", "0.01")
    assert result.status == 1
    logins = [r for r in fake_service.requests if r.path.startswith("/mobile/api/login")]
    assert len(logins) == 1
    assert "trying again" not in result.out
    assert ADVICE not in result.err


def test_interrupt_during_a_wait_ends_the_run_with_everything_written(workdir, fake_service):
    fake_service.scenario.add_override(f"/activity-service/activity/{SECOND}",
                                       {"status": 429, "headers": {"Retry-After": "60"}})
    child = subprocess.Popen([BIN, *arguments("export", "--pace", "0.01")], cwd=workdir,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=service_environment(**fake_service.environment()), start_new_session=True)
    seen = read_until(child.stdout.fileno(), "trying again in 60 s\n")
    started = time.monotonic()
    child.send_signal(signal.SIGINT)
    rest, err = child.communicate(timeout=10)
    assert time.monotonic() - started < 5
    output = (seen + rest).decode()
    assert child.returncode == 130, err
    assert output.endswith("Interrupted\n")
    folder = workdir / "export"
    csv = (folder / "activities.csv").read_text()
    assert csv.count("\n") == 2 and f'"{FIRST}"' in csv
    assert (folder / f"activity_{FIRST}.gpx").is_file()
    assert not (folder / f"activity_{SECOND}.gpx").exists()
    assert not [p for p in folder.iterdir() if p.name.startswith(".")]


def test_on_a_terminal_the_wait_counts_down_on_one_line_that_goes_again(workdir, fake_service):
    fake_service.scenario.add_override(STATS, {"status": 429, "headers": {"Retry-After": "2"}})
    pid, terminal = pty.fork()
    if pid == 0:
        os.chdir(workdir)
        os.execve(BIN, [BIN, *arguments("export", "--pace", "0.01")],
                  service_environment(**fake_service.environment()))
    output = b""
    try:
        output = read_to_end(terminal, timeout=30)
    finally:
        _, status = os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, output
    text = output.decode()
    assert ("Fetching user stats...\r\n"
            "\r\x1b[KHTTP 429 (rate limit): trying again in 2 s"
            "\r\x1b[KHTTP 429 (rate limit): trying again in 1 s"
            "\r\x1b[K\x1b[A\rFetching user stats... Done.\r\n") in text, text
    assert text.endswith("Done!\r\n")
