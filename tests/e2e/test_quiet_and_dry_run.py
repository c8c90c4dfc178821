"""Runs for cron and for a look ahead: -q shows only errors, --dry-run says
what a run would do and writes nothing, and a run without a terminal and
without a way in ends at once naming the ways in."""

import pytest

import export_account as account
from export_account import service, template  # noqa: F401  (fixtures)
from conftest import entries, service_environment

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")


def export(kestrix, service, template, *args, credentials=CREDENTIALS, stdin_text=None):
    return kestrix(*credentials, "-d", "export", "-c", "10", "-t", str(template), *args,
                   stdin_text=stdin_text, env=service_environment(**service.environment()))


@pytest.mark.parametrize("quiet", ["-q", "--quiet", "--qu"])
def test_quiet_run_of_an_up_to_date_folder_prints_nothing(kestrix, workdir, service, template, quiet):
    first = export(kestrix, service, template)
    assert first.status == 0, first.err
    # A wait for a rate limit keeps quiet too.
    service.scenario.add_override("/userstats-service/statistics/ann.example",
                                  {"status": 429, "headers": {"Retry-After": "1"}})
    again = export(kestrix, service, template, "--only-new", "--pace", "0.01", quiet)
    assert (again.status, again.out, again.err) == (0, "", "")
    # The log still has everything, the warning of the existing folder included.
    log = (workdir / "export" / "kestrix.log").read_text()
    assert log.count("Output directory export already exists.") == 1
    assert "Summary: 0 new, 5 present (passed over)" in log.splitlines()[-1]
    assert "1 wait for rate limits, 0:01 in all" in log.splitlines()[-1]


def test_quiet_run_shows_errors_and_the_failed_list(kestrix, workdir, service, template):
    service.scenario.add_override(f"/download-service/export/gpx/activity/{account.RIDE}?full=true",
                                  {"status": 500}, {"status": 500})
    result = export(kestrix, service, template, "-q", "--keep-going")
    assert result.status == 3
    assert result.out == ""
    lines = [line for line in result.err.splitlines() if not line.startswith("[ERROR] Server couldn't")]
    assert [line[:30] for line in lines] == [
        "1 activity failed twice:", "  1005: GarminException: Faile", 'To pass them over, put {"ids":',
        "Run the same command again lat"]
    # The log keeps the ERROR record of each failed try.
    assert (workdir / "export" / "kestrix.log").read_text().count("[ERROR  ] Activity 1005 failed: ") == 2
    assert "[WARNING]" not in result.err  # the empty zones stay in the log


def test_quiet_run_ending_by_a_failure_shows_the_failure(kestrix, workdir, service, template):
    result = export(kestrix, service, template, "-q", credentials=("--username", "ann@example.com",
                                                                    "--password", "wrong"))
    assert result.status == 1
    assert result.out == ""
    assert result.err.splitlines()[-1].startswith("GarminException: Authentication failure")


def test_dry_run_says_what_a_run_would_do_and_writes_nothing(kestrix, workdir, service, template):
    result = export(kestrix, service, template, "--dry-run")
    assert result.status == 0, result.err
    assert entries(workdir) == ["columns.properties"]  # the template, and nothing else
    assert result.out.splitlines()[-6:] == [
        "Would fetch  : Garmin Connect activity (1/5) [1001] Morning Run",
        "Would fetch  : Garmin Connect activity (2/5) [1002] Triathlon",
        "Would fetch  : Garmin Connect activity (3/5) [1003] Swim leg",
        "Would fetch  : Garmin Connect activity (4/5) [1004] Bike leg",
        "Would fetch  : Garmin Connect activity (5/5) [1005] Evening Ride",
        "Dry run: 5 to fetch, 0 present, 0 already there, 0 excluded; nothing was written."]
    assert not [r for r in service.requests if r.path.startswith("/download-service/")]


def test_dry_run_over_an_export_folder_changes_nothing_in_it(kestrix, workdir, service, template):
    first = export(kestrix, service, template)
    assert first.status == 0, first.err
    (workdir / "export" / "activity_1003.gpx").unlink()
    (workdir / "skip.json").write_text('{"ids": ["1005"]}')
    before = {p: (p.stat().st_mtime_ns, p.read_bytes()) for p in (workdir / "export").rglob("*")}
    result = export(kestrix, service, template, "--dry-run", "-vv", "--only-new", "-ex", "skip.json")
    assert result.status == 0, result.err
    after = {p: (p.stat().st_mtime_ns, p.read_bytes()) for p in (workdir / "export").rglob("*")}
    assert after == before
    assert result.out.splitlines()[-6:] == [
        "Present      : Garmin Connect activity (1/5) [1001]",
        "Present      : Garmin Connect activity (2/5) [1002]",
        "Would fetch  : Garmin Connect activity (3/5) [1003] Swim leg",
        "Present      : Garmin Connect activity (4/5) [1004]",
        "Excluding    : Garmin Connect activity (5/5) [1005]",
        "Dry run: 1 to fetch, 3 present, 0 already there, 1 excluded; nothing was written."]
    # The log goes to standard error at the verbosity asked; -vv saves nothing either.
    assert "[DEBUG] New console log level: DEBUG" in result.err

    plain = export(kestrix, service, template, "--dry-run")
    assert "Already there: Garmin Connect activity (1/5) [1001] Morning Run" in plain.out
    assert "Would fetch  : Garmin Connect activity (3/5) [1003] Swim leg" in plain.out


@pytest.mark.parametrize("credentials, asked", [
    ((), "Username: "),
    (("--username", "ann@example.com"), ""),
])
def test_closed_standard_input_ends_the_run_naming_the_ways_in(kestrix, workdir, service, template,
                                                               credentials, asked):
    result = export(kestrix, service, template, credentials=credentials)
    assert result.status == 1
    assert result.out == "Welcome to Kestrix!\n" + asked
    lines = result.err.splitlines()
    assert lines[-1] == "EOFError: EOF when reading a line"
    assert lines[-2].startswith("[ERROR] Nothing to sign in with: standard input is closed or empty")
    for way in ("--remember", "KESTRIX_API_KEY", "--password"):
        assert way in lines[-2]
    assert not [r for r in service.requests if "/signin" in r.path or "/sso/" in r.path]
