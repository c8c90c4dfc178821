"""A run that a stop signal ends says so in its exit status (128 plus the
signal's number, as a shell reports it) and in its log, with how far it got;
everything else stays as for any interrupted run."""

import signal
import subprocess

import pytest

import export_account as account
from export_account import service, template  # noqa: F401  (fixtures)
from conftest import BIN, read_until, service_environment

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
STOPS = [(signal.SIGINT, 130, "SIGINT"), (signal.SIGTERM, 143, "SIGTERM"), (signal.SIGHUP, 129, "SIGHUP")]


def started(workdir, env, *args):
    return subprocess.Popen([BIN, *args], cwd=workdir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, start_new_session=True)


def warnings_in(log):
    return [line.split("] ", 1)[1] for line in log.read_text().splitlines() if "[WARNING]" in line]


@pytest.mark.parametrize("stop, status, name", STOPS)
def test_a_stop_in_the_item_loop_ends_with_its_status_and_logs_how_far_the_run_got(
        workdir, service, template, stop, status, name):
    service.scenario.add_override("/download-service/export/gpx/activity/1002?full=true",
                                  {"status": 200, "body": "late", "delay_ms": 20000})
    child = started(workdir, service_environment(**service.environment()),
                    *CREDENTIALS, "-d", "export", "-c", "10", "-t", str(template))
    seen = read_until(child.stdout.fileno(), "[1002] Triathlon")
    child.send_signal(stop)
    rest, err = child.communicate(timeout=10)
    assert child.returncode == status, err
    assert (seen + rest).decode().endswith("Interrupted\n")
    assert b"Interrupted by" not in rest + err  # the record is the log's alone
    folder = workdir / "export"
    assert (folder / "activities.csv").read_bytes().decode() == account.HEADER + account.ROWS[account.RUN]
    assert warnings_in(folder / "kestrix.log")[-1] == f"Interrupted by {name} after 1 of 5 activities"


@pytest.mark.parametrize("stop, status, name", STOPS)
def test_a_stop_before_the_list_says_so(workdir, stop, status, name):
    child = started(workdir, service_environment(), "-d", "export")
    read_until(child.stdout.fileno(), "Username: ")
    child.send_signal(stop)
    _, err = child.communicate(timeout=10)
    assert child.returncode == status, err
    assert warnings_in(workdir / "export" / "kestrix.log") == [
        f"Interrupted by {name} before the activities were listed"]


def test_a_completed_run_ends_with_0_and_logs_no_interruption(kestrix, workdir, service, template):
    result = kestrix(*CREDENTIALS, "-d", "export", "-c", "10", "-t", str(template),
                     env=service_environment(**service.environment()))
    assert result.status == 0, result.err
    assert not [w for w in warnings_in(workdir / "export" / "kestrix.log") if "Interrupted" in w]
