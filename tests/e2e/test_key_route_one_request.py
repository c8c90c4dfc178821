"""The key route at one request per activity: an activity's row is made from
the list's summary, and its details are fetched only where the run cannot do
without them (JSON data files, multisport activities and their parts,
--with-details)."""

import csv
import json

from fake_service import FakeService
from fake_service.generator import generate_account
from test_key_route import DETAILS_NOTE, PERSONAL, export, key_environment, paths
from test_key_route_reruns import details_asked, multisport_and_parts

DOWNLOADS = PERSONAL + "/download-service/"
# The default template's columns that only the details fill, by their headers.
DETAILS_ONLY = ["Average Moving Speed (km/h or min/km)", "Stride Length (cm)", "Average Temperature (°C)",
                "Time Zone"]


def table(folder):
    """The CSV file's rows by activity id, each a dict by header."""
    with open(folder / "activities.csv", newline="", encoding="utf-8") as file:
        return {row["Activity ID"]: row for row in csv.DictReader(file)}


def data_files(folder):
    return {p.name: p.read_bytes() for p in folder.glob("activity_*") if p.is_file()}


def per_activity(service, activity_id):
    """The requests that name the activity: its details, its original."""
    return [r.route for r in service.requests if r.route.rsplit("/", 1)[-1] == str(activity_id)]


def test_one_request_per_activity_and_the_same_values_as_with_the_details(kestrix, workdir, fake_service):
    result = export(kestrix, fake_service)
    assert result.status == 0, result.err
    assert DETAILS_NOTE in result.out.splitlines()[:3]
    folder = workdir / "export"
    rows = table(folder)
    several = multisport_and_parts(fake_service)
    assert several, "the account has a multisport activity"
    ordinary = [i for i in rows if int(i) not in several]
    assert len(ordinary) >= 4
    for activity_id in ordinary:
        assert per_activity(fake_service, activity_id) == [DOWNLOADS + "files/activity/" + activity_id]
    # A multisport activity and its parts: the listing asks for their details,
    # and so does their export, as on the password route.
    assert sorted(details_asked(fake_service)) == sorted(several * 2)
    assert len(paths(fake_service, DOWNLOADS)) == len(rows)
    others = {r.route for r in fake_service.requests
              if not r.route.startswith((DOWNLOADS, PERSONAL + "/activity-service/"))}
    assert others == {PERSONAL + "/personalapitoken-service/personal-api/personal-api-key/token",
                      PERSONAL + "/userprofile-service/userprofile/settings",
                      PERSONAL + "/activitylist-service/activities/search/activities",
                      "/modern/main/js/properties/activity_types/activity_types.properties",
                      "/modern/main/js/properties/event_types/event_types.properties"}

    fake_service.reset_requests()
    detailed = export(kestrix, fake_service, "--with-details", "-d", "detailed")
    assert detailed.status == 0, detailed.err
    assert DETAILS_NOTE not in detailed.out
    assert sorted(set(details_asked(fake_service))) == sorted(int(i) for i in rows)
    with_details = table(workdir / "detailed")
    assert data_files(workdir / "detailed") == data_files(folder)
    assert detailed.out.split("Querying")[1:] == result.out.split("Querying")[1:]  # the same lines
    assert with_details.keys() == rows.keys()
    for activity_id, row in rows.items():
        for header, value in row.items():
            if header in DETAILS_ONLY and activity_id in ordinary:
                assert value == "", (activity_id, header)
            else:
                assert value == with_details[activity_id][header], (activity_id, header)
    for activity_id in ordinary:
        assert with_details[activity_id]["Time Zone"]
        # The file format is the original's own, as the details say.
        assert rows[activity_id]["File Format"] == with_details[activity_id]["File Format"] == "fit"

    # A second run over the folder asks for no activity.
    fake_service.reset_requests()
    again = export(kestrix, fake_service)
    assert again.status == 0, again.err
    assert paths(fake_service, DOWNLOADS) == []
    assert sorted(details_asked(fake_service)) == sorted(several)  # the listing's, as ever
    assert table(folder) == rows


def test_json_data_files_are_the_details_of_every_activity(kestrix, workdir, fake_service):
    result = export(kestrix, fake_service, "-f", "json")
    assert result.status == 0, result.err
    assert DETAILS_NOTE not in result.out
    folder = workdir / "export"
    rows = table(folder)
    asked = details_asked(fake_service)
    assert set(asked) == {int(i) for i in rows}
    assert paths(fake_service, DOWNLOADS) == []
    for activity_id in rows:
        details = json.loads((folder / f"activity_{activity_id}.json").read_text(encoding="utf-8"))
        assert str(details["activityId"]) == activity_id and "summaryDTO" in details
        assert rows[activity_id]["Time Zone"] != ""


def test_the_list_is_asked_for_in_pages_of_fifty(kestrix, workdir):
    with FakeService(generate_account(120, multisport_every=0)) as service:
        result = kestrix("-d", "export", "-c", "all", "--dry-run", env=key_environment(service))
        assert result.status == 0, result.err
        lists = [p.split("?", 1)[1] for p in paths(service, PERSONAL + "/activitylist-service/")]
    assert lists == ["start=0&limit=50", "start=50&limit=50", "start=100&limit=50"]


def test_the_file_format_column_tells_the_original_that_came(kestrix, workdir, fake_service):
    ordinary = [a["activityId"] for a in fake_service.scenario.activities
                if a["activityId"] not in multisport_and_parts(fake_service)]
    bare, uploaded, manual = ordinary[:3]
    fake_service.scenario.api_bare_fit = [bare]
    fake_service.scenario.api_uploaded_gpx = [uploaded]
    fake_service.scenario.api_no_file = [manual]
    for data_format in ("original", "gpx"):
        result = export(kestrix, fake_service, "-f", data_format, "-d", data_format)
        assert result.status == 0, result.err
        rows = table(workdir / data_format)
        shown = {activity_id: rows[str(activity_id)]["File Format"] for activity_id in ordinary}
        assert shown == {**{i: "fit" for i in ordinary}, uploaded: "gpx", manual: ""}, data_format
