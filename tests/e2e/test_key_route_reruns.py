"""The key route's politeness by default: a re-run passes over the activities
exported before (unless --all-again), data requests start a second apart
(unless --pace 0), and the service's rate limit is waited out."""

import json
import re

import pytest

from conftest import entries
from test_key_route import PERSONAL, export, key_environment, paths

EXCHANGE = PERSONAL + "/personalapitoken-service/personal-api/personal-api-key/token"
DETAILS = re.compile(re.escape(PERSONAL) + r"/activity-service/activity/(\d+)")
SMALL = "0.01"  # a pace that keeps the tests fast but waits out refusals


def exported_ids(folder):
    return json.loads((folder / "downloaded_ids.json").read_text())["ids"]


def details_asked(service):
    return [int(m.group(1)) for m in map(DETAILS.fullmatch, (r.route for r in service.requests)) if m]


def multisport_and_parts(service):
    """The ids whose details the listing itself asks for."""
    ids = []
    for activity in service.scenario.activities:
        children = service.scenario.details.get(activity["activityId"], {}).get("metadataDTO", {}).get("childIds")
        if children:
            ids += [activity["activityId"], *children]
    return ids


def present_ids(out):
    return [line.rsplit(" [", 1)[1].rstrip("]") for line in out.splitlines() if line.startswith("Present")]


def test_a_re_run_passes_over_every_activity_exported_before(kestrix, workdir, fake_service):
    assert export(kestrix, fake_service, "-f", "original", "--pace", SMALL).status == 0
    folder = workdir / "export"
    every, before = exported_ids(folder), (folder / "activities.csv").read_bytes()
    fake_service.reset_requests()

    again = export(kestrix, fake_service, "-f", "original", "--pace", SMALL)
    assert again.status == 0, again.err
    listing = multisport_and_parts(fake_service)
    assert listing, "the account has a multisport activity"
    assert sorted(details_asked(fake_service)) == sorted(listing)
    routes = {r.route for r in fake_service.requests} - {f"{PERSONAL}/activity-service/activity/{i}" for i in listing}
    assert routes == {EXCHANGE, PERSONAL + "/userprofile-service/userprofile/settings",
                      PERSONAL + "/activitylist-service/activities/search/activities",
                      "/modern/main/js/properties/activity_types/activity_types.properties",
                      "/modern/main/js/properties/event_types/event_types.properties"}
    assert (folder / "activities.csv").read_bytes() == before
    assert sorted(present_ids(again.out)) == sorted(every)
    assert "Downloading" not in again.out

    # --all-again goes through every activity once more: the details are asked
    # for only where the run needs them (multisport activities and their
    # parts), and each data file found there is kept, its activity skipped as ever.
    fake_service.reset_requests()
    all_again = export(kestrix, fake_service, "-f", "original", "--pace", SMALL, "--all-again")
    assert all_again.status == 0, all_again.err
    assert present_ids(all_again.out) == []
    assert sorted(set(details_asked(fake_service))) == sorted(listing)
    assert paths(fake_service, PERSONAL + "/download-service/") == []
    assert all_again.out.count("\tData file already exists; skipping...\n") == len(every)
    assert (folder / "activities.csv").read_bytes() == before


def data_requests(service):
    return [r for r in service.requests if r.route != EXCHANGE]


def gaps(requests):
    return [later.time - earlier.time for earlier, later in zip(requests, requests[1:])]


def test_data_requests_start_a_second_apart_unless_pace_0(kestrix, workdir, fake_service):
    result = kestrix("-d", "paced", "-c", "2", "-f", "json", env=key_environment(fake_service))
    assert result.status == 0, result.err
    paced = data_requests(fake_service)
    assert len(paced) >= 6
    assert min(gaps(paced)) > 0.95, gaps(paced)

    fake_service.reset_requests()
    result = kestrix("-d", "unpaced", "-c", "2", "-f", "json", "--pace", "0", env=key_environment(fake_service))
    assert result.status == 0, result.err
    unpaced = data_requests(fake_service)
    assert len(unpaced) == len(paced)
    assert unpaced[-1].time - unpaced[0].time < 0.9, gaps(unpaced)


# A token of ten minutes is exchanged again before every request, so that
# the exchanges meet the rate limit too.
@pytest.mark.parametrize("form, token_lifetime", [("original", 86400), ("json", 86400), ("original", 600)])
def test_an_export_through_the_rate_limit_writes_every_file_and_row_once(kestrix, workdir, fake_service, form,
                                                                         token_lifetime):
    reference = kestrix("-d", "reference", "-c", "all", "-f", form, "--pace", "0",
                        env=key_environment(fake_service))
    assert reference.status == 0, reference.err
    fake_service.scenario.update({"api_rate_limit": 6, "api_rate_window": 60, "api_rate_block": 1,
                                  "api_retry_after": 1, "api_token_lifetime": token_lifetime})
    result = export(kestrix, fake_service, "-f", form, "--pace", SMALL)
    assert result.status == 0, result.err
    assert fake_service.personal.refusals > 0
    assert entries(workdir / "export") == entries(workdir / "reference")
    for name in ("activities.csv", "downloaded_ids.json"):
        assert (workdir / "export" / name).read_bytes() == (workdir / "reference" / name).read_bytes()
    waits = [line for line in result.out.splitlines() if line.startswith("HTTP 429 (")]
    assert len(waits) == fake_service.personal.refusals
    exchanges_refused = len([r for r in fake_service.requests if r.route == EXCHANGE]) - fake_service.personal.exchanges
    assert (exchanges_refused > 0) == (token_lifetime < 900)
    assert result.out.splitlines()[-1] == "Done!"
