"""Re-runs that cost only the list (--only-new), the list's date range
(--since, --until) and the warning of activities beyond the 10,000 listed."""

import pathlib
import re

import pytest

import export_account as account
from export_account import service, template  # noqa: F401  (fixtures)
from conftest import entries, service_environment
from fake_service import FakeService, Scenario

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
LIST = "/activitylist-service/activities/search/activities"
# The requests of one activity's processing; the listing makes none of them
# but the details of the multisport activity and its parts.
PER_ACTIVITY = ("/download-service/", "/device-service/", "/gear-service/")
NEW = 1006


def export(kestrix, service, template, *args):
    return kestrix(*CREDENTIALS, "-d", "export", "-c", "10", "-t", str(template), *args,
                   env=service_environment(**service.environment()))


def per_activity_requests(service):
    return [r.path for r in service.requests
            if r.path.startswith(PER_ACTIVITY) or r.path.endswith(("/hrTimeInZones", "/details"))]


def details_requests(service):
    return [int(r.route.rsplit("/", 1)[1]) for r in service.requests
            if re.fullmatch(r"/activity-service/activity/\d+", r.route)]


def csv_text(workdir):
    return (workdir / "export" / "activities.csv").read_bytes().decode()


def present_line(n, total, activity_id):
    return f"Present    : Garmin Connect activity ({n}/{total}) [{activity_id}]"


def data_files(workdir):
    return [p for p in entries(workdir / "export") if re.search(r"activity_\d+[^/]*\.(gpx|tcx|zip|json|fit)$", p)
            and not p.endswith(("_samples.json", "_zones.json", "-gear.json"))]


def test_an_up_to_date_folder_costs_only_the_list(kestrix, workdir, service, template):
    assert export(kestrix, service, template).status == 0
    before = csv_text(workdir)
    service.reset_requests()
    result = export(kestrix, service, template, "--only-new", "-v")
    assert result.status == 0, result.err
    assert per_activity_requests(service) == []
    # The listing's own: the multisport activity, then its parts from the last.
    assert details_requests(service) == [account.RACE, account.BIKE, account.SWIM]
    assert csv_text(workdir) == before
    assert [line for line in result.out.splitlines() if line.startswith("Present")] == [
        present_line(n, 5, i) for n, i in enumerate(account.ORDER, 1)]
    assert "Downloading" not in result.out
    log = (workdir / "export" / "kestrix.log").read_text()
    assert f"[DEBUG  ] Activity {account.RUN} was exported before; passing it over\n" in log


def test_a_mixed_folder_gets_exactly_what_is_missing(kestrix, workdir, service, template):
    assert export(kestrix, service, template).status == 0
    folder = workdir / "export"
    (folder / f"activity_{account.BIKE}.gpx").unlink()   # deleted by hand
    newest = dict(service.scenario.activities[0], activityId=NEW, activityName="Lunch Run",
                  startTimeLocal="2020-06-03 12:00:00", startTimeGMT="2020-06-03 10:00:00")
    service.scenario.activities = [newest, *service.scenario.activities]
    service.scenario.gpx[NEW] = account.gpx(NEW)
    before = csv_text(workdir)
    service.reset_requests()

    result = export(kestrix, service, template, "--only-new")
    assert result.status == 0, result.err
    downloads = [r.path for r in service.requests if r.path.startswith("/download-service/")]
    assert downloads == [f"/download-service/export/gpx/activity/{i}?full=true" for i in (NEW, account.BIKE)]
    assert details_requests(service) == [account.RACE, account.BIKE, account.SWIM, NEW, account.BIKE]
    added = csv_text(workdir)[len(before):]
    assert [row.split(",")[0] for row in added.splitlines()] == [f'"{NEW}"', f'"{account.BIKE}"']
    assert added.endswith(account.ROWS[account.BIKE])
    assert [line.split(" [")[1] for line in result.out.splitlines() if line.startswith("Present")] == [
        f"{i}]" for i in (account.RUN, account.RACE, account.SWIM, account.RIDE)]
    assert f"Downloading: Garmin Connect activity (1/6) [{NEW}] Lunch Run\n" in result.out
    assert f"Downloading: Garmin Connect activity (5/6) [{account.BIKE}] Bike leg\n" in result.out
    assert (folder / f"activity_{account.BIKE}.gpx").is_file()
    assert (folder / "downloaded_ids.json").read_text() == (
        '{"ids": ["1001", "1002", "1003", "1004", "1005", "1006"]}')


@pytest.mark.parametrize("first, again", [
    ((), ("--desc",)),
    (("--desc", "5"), ("--desc",)),
    (("--desc",), ()),
    ((), ("-s", "{YYYY}/{MM}")),
    (("-s", "old"), ("-s", "new")),
    ((), ("-fp",)),
    (("-fp", "--desc", "-s", "{YYYY}"), ()),
    ((), ("-f", "tcx")),
    (("-f", "original"), ("-f", "json")),  # the empty archive of a missing original counts
])
def test_a_data_file_under_another_name_is_not_fetched_again(kestrix, workdir, service, template, first, again):
    assert export(kestrix, service, template, *first).status == 0
    before, files = csv_text(workdir), data_files(workdir)
    assert len(files) == 5, files
    service.reset_requests()
    result = export(kestrix, service, template, "--only-new", *again)
    assert result.status == 0, result.err
    assert per_activity_requests(service) == []
    assert csv_text(workdir) == before
    assert data_files(workdir) == files


@pytest.mark.parametrize("record", [b"{broken", b'["1001"]', b'{"ids": [1001]}'])
def test_an_unusable_record_counts_nothing_as_exported(kestrix, workdir, service, template, record):
    assert export(kestrix, service, template).status == 0
    folder = workdir / "export"
    (folder / "downloaded_ids.json").write_bytes(record)
    before = csv_text(workdir)
    service.reset_requests()
    result = export(kestrix, service, template, "--only-new")
    assert result.status == 0, result.err
    assert "Present" not in result.out
    assert result.out.count("\tData file already exists; skipping...\n") == 5
    assert sorted(set(details_requests(service))) == sorted(account.ORDER)
    assert csv_text(workdir) == before
    assert (folder / "downloaded_ids.json").read_bytes() == record


def test_without_the_option_a_re_run_still_fetches_every_activity(kestrix, workdir, service, template):
    assert export(kestrix, service, template).status == 0
    service.reset_requests()
    result = export(kestrix, service, template)
    assert result.status == 0, result.err
    assert "Present" not in result.out
    assert len([p for p in per_activity_requests(service) if p.startswith("/device-service/")]) > 0


def test_a_date_range_over_the_list(kestrix, workdir, service, template):
    result = export(kestrix, service, template, "--since", "2020-06-01", "--until", "2020-06-01")
    assert result.status == 0, result.err
    assert [r.path.split("?", 1)[1] for r in service.requests if r.route == LIST] == [
        "start=0&limit=10&startDate=2020-06-01&endDate=2020-06-01"]
    assert csv_text(workdir) == account.HEADER + "".join(
        account.ROWS[i] for i in (account.RACE, account.SWIM, account.BIKE))
    assert "Downloading: Garmin Connect activity (3/3) [1004] Bike leg\n" in result.out


def test_since_alone_and_until_alone(kestrix, workdir, service, template):
    assert export(kestrix, service, template, "--until", "2020-05-31").status == 0
    assert csv_text(workdir) == account.HEADER + account.ROWS[account.RIDE]
    assert export(kestrix, service, template, "--since", "2020-06-02").status == 0
    assert csv_text(workdir) == account.HEADER + account.ROWS[account.RIDE] + account.ROWS[account.RUN]
    queries = [r.path.split("?", 1)[1] for r in service.requests if r.route == LIST]
    assert queries == ["start=0&limit=10&endDate=2020-05-31", "start=0&limit=10&startDate=2020-06-02"]


@pytest.mark.parametrize("args, problem", [
    (["--since", "2026-02-30"], "argument --since: invalid date: '2026-02-30' (a calendar date YYYY-MM-DD is expected)"),
    (["--until", "2026-2-3"], "argument --until: invalid date: '2026-2-3' (a calendar date YYYY-MM-DD is expected)"),
    (["--until", "03.02.2026"], "argument --until: invalid date: '03.02.2026' (a calendar date YYYY-MM-DD is expected)"),
    (["--since="], "argument --since: invalid date: '' (a calendar date YYYY-MM-DD is expected)"),
    (["--since", "2026-03-02", "--until", "2026-03-01"], "argument --since: 2026-03-02 is after --until 2026-03-01"),
])
def test_bad_dates_end_before_anything_is_done(kestrix, workdir, service, args, problem):
    result = kestrix(*CREDENTIALS, "-d", "export", *args, env=service_environment(**service.environment()))
    assert result.status == 2
    assert result.out == ""
    assert result.err.splitlines()[-1] == "kestrix: error: " + problem
    assert service.requests == []
    assert entries(workdir) == []


def many(n):
    """An account of n bare summaries, cheap to list; each run skips them all."""
    return Scenario(activities=[{"activityId": 50_000_000 - i, "startTimeLocal": "2019-01-01 10:00:00"}
                                for i in range(n)])


@pytest.mark.parametrize("n, options, warned", [
    (10_001, ("--only-new",), True),
    (10_000, ("--only-new",), False),
    (10_001, ("--until", "2030-01-01"), True),
    (10_001, (), False),
])
def test_the_warning_of_activities_beyond_the_ten_thousand_listed(kestrix, workdir, n, options, warned):
    with FakeService(many(n)) as fake:
        result = kestrix(*CREDENTIALS, "-d", "export", "-c", "all", "-sa", "100000", *options,
                         env=service_environment(**fake.environment()))
        queries = [r.path.split("?", 1)[1] for r in fake.requests if r.route == LIST]
    assert result.status == 0, result.err
    suffix = "&endDate=2030-01-01" if "--until" in options else ""
    expected = [f"start={s}&limit=1000{suffix}" for s in range(0, 10_000, 1000)]
    if options:
        expected.append(f"start=10000&limit=1{suffix}")
    assert queries == expected
    warning = ("[WARNING] Older activities exist beyond the 10000 listed; to reach them, run again with --until "
               "2019-01-01 (the day of the oldest one listed), or choose a range of dates with --since and --until.")
    assert (warning in result.err.splitlines()) == warned
    log = (workdir / "export" / "kestrix.log").read_text()
    assert (warning[len("[WARNING] "):] in log) == warned
