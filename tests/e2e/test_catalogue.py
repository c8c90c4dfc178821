"""Which activities a run sees: the paged activity list with its console
lines, files and offsets, the wanted total, multisport parts and the retries
of activity details."""

import re

import pytest

from conftest import service_environment
from fake_service import FakeService, generate_account

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
LIST = "/activitylist-service/activities/search/activities"
MULTISPORT = 21345678783
PARTS = [21345678784, 21345678785]


def run(kestrix, service, *args):
    # Skipping every listed activity keeps these runs to the listing itself.
    return kestrix(*CREDENTIALS, "-d", "export", "-sa", "100000", *args,
                   env=service_environment(**service.environment()))


def list_queries(service):
    return [r.path.split("?", 1)[1] for r in service.requests if r.path.startswith(LIST + "?")]


def page_files(workdir):
    return sorted(p.name for p in (workdir / "export").glob("activities-*.json"))


@pytest.fixture(scope="module")
def big_service():
    service = FakeService(generate_account(10500, variant=7))
    service.start()
    yield service
    service.stop()


@pytest.fixture
def big(big_service):
    big_service.reset_requests()
    return big_service


def test_count_1_asks_for_one_summary(kestrix, workdir, fake_service):
    result = run(kestrix, fake_service)
    assert result.status == 0
    assert "Querying list of activities 1..1... Done.\n" in result.out
    assert list_queries(fake_service) == ["start=0&limit=1"]
    assert page_files(workdir) == ["activities-1-1.json"]


def test_count_2500_takes_three_pages(kestrix, workdir, big):
    result = run(kestrix, big, "-c", "2500")
    assert result.status == 0
    assert re.findall(r"Querying list of activities \S+ Done\.", result.out) == [
        "Querying list of activities 1..1000... Done.",
        "Querying list of activities 1001..2000... Done.",
        "Querying list of activities 2001..2500... Done.",
    ]
    assert list_queries(big) == ["start=0&limit=1000", "start=1000&limit=1000", "start=2000&limit=500"]
    assert page_files(workdir) == ["activities-1-1000.json", "activities-1001-2000.json",
                                   "activities-2001-2500.json"]


def test_count_1000_is_one_request(kestrix, big):
    run(kestrix, big, "-c", "1000")
    assert list_queries(big) == ["start=0&limit=1000"]


def test_all_stops_at_ten_thousand(kestrix, workdir, big):
    result = run(kestrix, big, "-c", "all")
    assert result.status == 0
    assert list_queries(big) == [f"start={n * 1000}&limit=1000" for n in range(10)]
    assert len(page_files(workdir)) == 10


def test_all_with_fewer_activities_stops_at_the_short_page(kestrix, workdir):
    with FakeService(generate_account(999, variant=2)) as service:
        run(kestrix, service, "-c", "all")
        assert list_queries(service) == ["start=0&limit=1000"]
    assert page_files(workdir) == ["activities-1-1000.json"]


@pytest.mark.parametrize("count", ["0", "-3"])
def test_nothing_wanted_means_no_list_request(kestrix, workdir, fake_service, count):
    result = run(kestrix, fake_service, "-c", count)
    assert result.status == 0
    assert list_queries(fake_service) == []
    assert page_files(workdir) == []
    assert result.out.endswith("Fetching user stats... Done.\nDone!\n")


@pytest.mark.parametrize("count", [" 7 ", "+7", "7"])
def test_count_with_sign_or_blanks(kestrix, fake_service, count):
    run(kestrix, fake_service, "-c", count)
    assert list_queries(fake_service) == ["start=0&limit=7"]


@pytest.mark.parametrize("count", ["All", "ten", "5.0"])
def test_unusable_count_ends_the_run_before_the_sign_in(kestrix, workdir, fake_service, count):
    result = run(kestrix, fake_service, "-c", count)
    assert result.status == 1
    assert result.out == "Welcome to Kestrix!\n"
    assert result.err.splitlines()[-1] == f"ValueError: the count '{count}' is neither 'all' nor a whole number"
    assert fake_service.requests == []
    assert not (workdir / "export" / "activities.csv").exists()


def test_multisport_parts_are_fetched_last_to_first(kestrix, workdir, fake_service):
    result = run(kestrix, fake_service, "-c", "10", "-v")
    assert result.status == 0
    details = [r.path for r in fake_service.requests if r.path.startswith("/activity-service/activity/")]
    assert details == [f"/activity-service/activity/{i}" for i in (MULTISPORT, PARTS[1], PARTS[0])]
    for part in PARTS:
        assert (workdir / "export" / f"child_{part}.json").is_file()


def test_parts_are_saved_only_above_verbosity_0(kestrix, workdir, fake_service):
    run(kestrix, fake_service, "-c", "10")
    assert list((workdir / "export").glob("child_*.json")) == []


def test_details_are_asked_for_again_without_summary_values(kestrix, workdir, fake_service):
    url = f"/activity-service/activity/{MULTISPORT}"
    fake_service.scenario.add_override(url, {"status": 200, "body": {"summaryDTO": {}}},
                                       {"status": 200, "body": {"activityId": MULTISPORT}})
    result = run(kestrix, fake_service, "-c", "10")
    assert result.status == 0
    assert [r.path for r in fake_service.requests].count(url) == 3
    log = (workdir / "export" / "kestrix.log").read_text()
    assert log.count(f"[INFO   ] Retrying activity details download {fake_service.url}{url}\n") == 2


def test_details_without_summary_values_three_times_end_the_run(kestrix, workdir, fake_service):
    url = f"/activity-service/activity/{MULTISPORT}"
    fake_service.scenario.add_override(url, *[{"status": 200, "body": {"summaryDTO": None}}] * 3)
    result = run(kestrix, fake_service, "-c", "10")
    assert result.status == 1
    assert [r.path for r in fake_service.requests].count(url) == 3
    assert result.err.splitlines()[-1] == (
        f'GarminException: Didn\'t get "summaryDTO" after 3 tries for {MULTISPORT}')
    log = (workdir / "export" / "kestrix.log").read_text()
    assert log.count("Retrying activity details download") == 3
