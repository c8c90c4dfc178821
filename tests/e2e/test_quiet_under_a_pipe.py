"""A quiet run fed by a pipe, as cron runs it, prints nothing but failures:
no prompt and no warning that the input may be echoed, and a run with no
way in ends with the ERROR that names the ways in and one line below it.
On a terminal a quiet run still asks."""

import os
import pty
import sys

import pytest

import export_account as account
from export_account import service, template  # noqa: F401  (fixtures)
from conftest import BIN, read_to_end, read_until, service_environment

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
NO_WAY_IN = "Error: no way in: the sign-in asked a question and standard input ended"


def quiet_run(kestrix, service, template, *args, stdin_text=None, **extra):
    return kestrix("-q", "-d", "export", "-c", "10", "-t", str(template), *args, stdin_text=stdin_text,
                   env=service_environment(**service.environment(), **extra))


@pytest.mark.parametrize("args, piped", [
    (("--api-key",), "{key}\n"),
    (("--username", "ann@example.com"), "secret\n"),
    ((), "ann@example.com\nsecret\n"),
])
def test_a_secret_piped_into_a_quiet_run_is_read_without_a_word(kestrix, workdir, service, template, args,
                                                                 piped):
    result = quiet_run(kestrix, service, template, *args, stdin_text=piped.format(key=service.scenario.api_key))
    assert result.out == ""
    for asked in ("may be echoed", "Username: ", "Password: ", "API key: "):
        assert asked not in result.err
    if args[:1] == ("--api-key",):
        assert service.personal.exchanges == 1
    # The key route writes an empty file for the original the service has not
    # got; the log alone has the service's answer.
    assert (result.status, result.err) == (0, "")
    if args[:1] != ("--api-key",):
        assert len(list((workdir / "export").glob("activity_*.gpx"))) == len(account.ORDER)


@pytest.mark.parametrize("args", [(), ("--username", "ann@example.com"), ("--api-key",)])
def test_a_quiet_run_with_no_way_in_prints_the_error_and_one_line(kestrix, workdir, service, template, args):
    result = quiet_run(kestrix, service, template, *args)
    assert result.status == 1
    assert result.out == ""
    lines = result.err.splitlines()
    assert len(lines) == 2, result.err
    assert lines[0].startswith("[ERROR] Nothing to sign in with: standard input is closed or empty")
    assert lines[1] == NO_WAY_IN
    assert "EOF" not in result.err
    assert (workdir / "export" / "kestrix.log").read_text().endswith(f" [ERROR  ] {NO_WAY_IN}\n")
    assert service.requests == []


def test_without_quiet_the_piped_secret_is_still_warned_of(kestrix, workdir, service, template):
    result = kestrix("-d", "export", "-c", "10", "-t", str(template), "--username", "ann@example.com",
                     stdin_text="secret\n", env=service_environment(**service.environment()))
    assert result.status == 0, result.err
    assert "Warning: Password input may be echoed.\nPassword: " in result.err


def test_a_quiet_run_on_a_terminal_still_asks(workdir, service, template):
    pid, terminal = pty.fork()
    if pid == 0:
        os.chdir(workdir)
        os.execve(BIN, [BIN, "-q", "-d", "export", "-c", "10", "-t", str(template)],
                  service_environment(**service.environment()))
    try:
        read_until(terminal, "Username: ")
        os.write(terminal, b"ann@example.com\n")
        read_until(terminal, "Password: ")
        os.write(terminal, b"secret\n")
        output = read_to_end(terminal, timeout=30).decode()
    finally:
        _, status = os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, output
    assert "secret" not in output


def test_a_quiet_run_going_on_past_failures_shows_each_once_and_the_advice_once(kestrix, workdir, service,
                                                                                 template):
    race, bike = account.RACE, account.BIKE
    gpx = "/download-service/export/gpx/activity/{}?full=true"
    service.scenario.add_override(gpx.format(race), {"status": 500}, {"status": 500})
    service.scenario.add_override(gpx.format(bike), {"status": 500}, {"status": 500})
    result = quiet_run(kestrix, service, template, "--keep-going", *CREDENTIALS)
    assert result.status == 3, result.err
    assert result.out == ""
    base = service.environment()["KESTRIX_BASE_URL"]
    assert result.err.splitlines() == [
        "2 activities failed twice:",
        f"  {race}: GarminException: Failed. Got an HTTP error 500 for {base}{gpx.format(race)}, fetching the "
        f"GPX file of activity {race}",
        f"  {bike}: GarminException: Failed. Got an HTTP error 500 for {base}{gpx.format(bike)}, fetching the "
        f"GPX file of activity {bike}",
        f'To pass them over, put {{"ids": ["{race}", "{bike}"]}} into a file, say skip.json, and add --exclude '
        "skip.json",
        "Run the same command again later to resume: activities already exported are skipped."]
    assert result.err.count("Run the same command again") == 1
    log = (workdir / "export" / "kestrix.log").read_text()
    assert log.count(f"[ERROR  ] Activity {race} failed: ") == 2 and log.count("[ERROR  ] Activity ") == 4
    assert log.count("[ERROR  ] Server couldn't fulfill the request") == 4
