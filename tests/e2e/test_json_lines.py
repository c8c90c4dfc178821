"""--json: standard output carries JSON lines only, one object per activity
as its outcome is final and a summary object last, each with "kestrix": 1;
the human text is off as with -q, prompts and errors go to standard error."""

import json

import pytest

import export_account as account
from export_account import service, template  # noqa: F401  (fixtures)
from conftest import Result, service_environment
from durable_runs import FORMATS, commits_of_a_run, faulted, kestrix_in

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
RUN, RACE, SWIM, BIKE, RIDE = account.RUN, account.RACE, account.SWIM, account.BIKE, account.RIDE
NAMES = {RUN: "Morning Run", RACE: "Triathlon", SWIM: "Swim leg", BIKE: "Bike leg", RIDE: "Evening Ride"}
STARTS = {RUN: "2020-06-02T07:05:09+02:00", RACE: "2020-06-01T08:00:00+02:00",
          SWIM: "2020-06-01T08:00:00+02:00", BIKE: "2020-06-01T08:31:00+02:00",
          RIDE: "2020-05-31T18:30:00-05:00"}
ACTIVITY_KEYS = ["kestrix", "type", "id", "name", "start", "outcome", "files", "message"]
SUMMARY_KEYS = ["kestrix", "type", "counts", "waits", "waited_seconds", "seconds", "folder", "dry_run",
                "exit_status", "message"]
OUTCOMES = ["new", "present", "already_there", "excluded", "skipped", "failed", "would_fetch", "from_local_file"]


def export(kestrix, service, template, *args, credentials=CREDENTIALS):
    return kestrix(*credentials, "-d", "export", "-c", "10", "-t", str(template), "--json", *args,
                   env=service_environment(**service.environment()))


def json_lines(result):
    """Every line of standard output read as JSON: the activities and the summary."""
    assert result.out.endswith("\n") and not result.out.startswith("\n")
    objects = [json.loads(line) for line in result.out.splitlines()]
    for thing in objects:
        assert isinstance(thing, dict) and thing["kestrix"] == 1, thing
    *activities, summary = objects
    for activity in activities:
        assert list(activity) == ACTIVITY_KEYS and activity["type"] == "activity"
        assert activity["name"] == NAMES[activity["id"]] and activity["start"] == STARTS[activity["id"]]
    assert list(summary) == SUMMARY_KEYS and summary["type"] == "summary"
    assert list(summary["counts"]) == OUTCOMES
    assert summary["exit_status"] == result.status
    return activities, summary


def outcomes(activities):
    return [(a["id"], a["outcome"]) for a in activities]


def counts(**given):
    return {name: given.get(name, 0) for name in OUTCOMES}


def test_first_and_second_run_over_one_folder(kestrix, workdir, service, template):
    first = export(kestrix, service, template)
    assert first.status == 0, first.err
    activities, summary = json_lines(first)
    assert outcomes(activities) == [(i, "new") for i in account.ORDER]
    for activity in activities:
        # The lookups kept beside come first (the device once, when it is fetched), the data file last.
        assert activity["files"][-1] == f"export/activity_{activity['id']}.gpx"
        assert all((workdir / path).is_file() for path in activity["files"])
        assert activity["message"] is None
    assert activities[0]["files"] == ["export/device_3456.json", f"export/activity_{RUN}_zones.json",
                                      f"export/activity_{RUN}.gpx"]
    assert summary["counts"] == counts(new=5)
    assert (summary["folder"], summary["dry_run"], summary["message"]) == ("export", False, None)
    assert (summary["waits"], summary["waited_seconds"]) == (0, 0)
    assert summary["seconds"] >= 0
    # No human text: no welcome, no progress, no "Done!" on either stream's stdout.
    assert "Welcome" not in first.out and "Done!" not in first.out
    assert "Welcome" not in first.err and "Downloading" not in first.err

    second = export(kestrix, service, template)
    assert second.status == 0, second.err
    activities, summary = json_lines(second)
    assert outcomes(activities) == [(i, "already_there") for i in account.ORDER]
    # Its lookups are fetched and kept again; no data file is written.
    assert not [path for a in activities for path in a["files"] if path.endswith(".gpx")]
    assert summary["counts"] == counts(already_there=5)

    only_new = export(kestrix, service, template, "--only-new")
    activities, summary = json_lines(only_new)
    assert outcomes(activities) == [(i, "present") for i in account.ORDER]
    assert summary["counts"] == counts(present=5)


def test_excluded_and_skipped_activities(kestrix, workdir, service, template):
    (workdir / "skip.json").write_text('{"ids": ["1005"]}')
    result = export(kestrix, service, template, "--exclude", "skip.json", "-sa", "2")
    assert result.status == 0, result.err
    activities, summary = json_lines(result)
    assert outcomes(activities) == [(RUN, "skipped"), (RACE, "new"), (SWIM, "new"), (BIKE, "new"),
                                    (RIDE, "excluded")]
    assert [a["files"] for a in activities if a["outcome"] != "new"] == [[], []]
    assert summary["counts"] == counts(new=3, excluded=1, skipped=1)


def gpx_path(activity_id):
    return f"/download-service/export/gpx/activity/{activity_id}?full=true"


def test_failed_activities_with_keep_going(kestrix, workdir, service, template):
    service.scenario.add_override(gpx_path(RACE), {"status": 500}, {"status": 500})
    service.scenario.add_override(gpx_path(BIKE), {"status": 500})
    result = export(kestrix, service, template, "--keep-going")
    assert result.status == 3, result.err
    activities, summary = json_lines(result)
    # One object per activity with its final outcome: the bike leg failed once, then was written.
    assert outcomes(activities) == [(RUN, "new"), (SWIM, "new"), (RIDE, "new"), (RACE, "failed"),
                                    (BIKE, "new")]
    race = activities[3]
    assert race["files"] == []
    assert race["message"].startswith("GarminException: Failed. Got an HTTP error 500 for ")
    assert race["message"].endswith(f"fetching the GPX file of activity {RACE}. Run the same command again "
                                    "later to resume: activities already exported are skipped.")
    assert summary["counts"] == counts(new=4, failed=1)
    assert summary["message"] is None
    # Quiet as with -q: each failure is shown once, in the list of what still
    # fails on standard error, and its ERROR records go to the log.
    assert "1 activity failed twice:" in result.err
    assert f"  {RACE}: GarminException: Failed. Got an HTTP error 500 for " in result.err
    assert result.err.count(f"{RACE}: GarminException") == 1


def test_failure_that_ends_the_run_names_its_activity(kestrix, workdir, service, template):
    service.scenario.add_override(gpx_path(SWIM), {"status": 500})
    result = export(kestrix, service, template)
    assert result.status == 1
    activities, summary = json_lines(result)
    assert outcomes(activities) == [(RUN, "new"), (RACE, "new"), (SWIM, "failed")]
    assert activities[2]["message"] == summary["message"].splitlines()[0]
    assert summary["counts"] == counts(new=2, failed=1)
    assert result.err.splitlines()[-1].startswith("GarminException: Failed. Got an HTTP error 500")


@pytest.mark.parametrize("credentials, message", [
    (("--username", "ann@example.com", "--password", "wrong"), "GarminException: Authentication failure"),
    ((), "Error: no way in: the sign-in asked a question and standard input ended"),
])
def test_a_run_that_cannot_sign_in_ends_with_its_summary(kestrix, workdir, service, template, credentials,
                                                         message):
    result = export(kestrix, service, template, credentials=credentials)
    assert result.status == 1
    activities, summary = json_lines(result)
    assert activities == []
    assert summary["message"].startswith(message)
    assert summary["counts"] == counts()
    # Quiet as with -q: no question is shown when standard input is no
    # terminal, and nothing comes between the JSON lines.
    assert "Username: " not in result.out + result.err


def test_dry_run_says_what_it_would_do(kestrix, workdir, service, template):
    assert export(kestrix, service, template, "-c", "1").status == 0
    (workdir / "skip.json").write_text('{"ids": ["1005"]}')
    result = export(kestrix, service, template, "--dry-run", "-ex", "skip.json")
    assert result.status == 0, result.err
    activities, summary = json_lines(result)
    assert outcomes(activities) == [(RUN, "already_there"), (RACE, "would_fetch"), (SWIM, "would_fetch"),
                                    (BIKE, "would_fetch"), (RIDE, "excluded")]
    assert summary["counts"] == counts(already_there=1, would_fetch=3, excluded=1)
    assert summary["dry_run"] is True
    assert "Would fetch" not in result.out


def test_unpacked_originals_list_the_files_kept(kestrix, workdir, service, template):
    result = export(kestrix, service, template, "-f", "original", "--unzip")
    assert result.status == 0, result.err
    activities, _ = json_lines(result)
    files = {a["id"]: a["files"] for a in activities}
    # The archive was unpacked and removed: its member is what is kept.
    assert files[BIKE][-1] == f"export/activity_{BIKE}.fit"
    for listed in files.values():
        assert all((workdir / path).is_file() for path in listed)
        assert not [path for path in listed if path.endswith(".zip")]


def test_the_external_programs_output_goes_to_standard_error(kestrix, workdir, service, template):
    result = export(kestrix, service, template, "-c", "1", "-e", "echo", "-a", "opened")
    assert result.status == 0, result.err
    json_lines(result)
    assert "--opened export/activities.csv\n" in result.err


@pytest.mark.parametrize("spelled", ["--js", "--jso", "--json"])
def test_abbreviations_of_json(kestrix, workdir, service, template, spelled):
    result = kestrix(*CREDENTIALS, "-d", "export", "-c", "1", "-t", str(template), spelled,
                     env=service_environment(**service.environment()))
    assert result.status == 0, result.err
    assert json.loads(result.out.splitlines()[-1])["type"] == "summary"


def test_an_interrupted_run_ends_with_its_summary(kestrix, workdir, service, template):
    commits = commits_of_a_run(workdir, service, template, FORMATS["gpx"])
    status, out, err = kestrix_in(workdir, service, template, "export", "--json",
                                  prefix=faulted("signal=SIGTERM", commits // 2))
    activities, summary = json_lines(Result(status, out, err))
    assert 0 < len(activities) < 5
    assert summary["message"] == "Interrupted"
    # Said on standard error, where it keeps out of the JSON lines.
    assert err.endswith("Interrupted\n")


def test_the_key_route_with_a_key_from_a_pipe(kestrix, workdir, fake_service):
    """The key read from a pipe: quiet as with -q, no prompt and no warning
    are shown, and each listed activity gets its line."""
    result = kestrix("--api-key", "-d", "export", "-c", "all", "--pace", "0.01", "--json", "-f", "original",
                     stdin_text=fake_service.scenario.api_key + "\n",
                     env=service_environment(**fake_service.environment()))
    assert result.status == 0, result.err
    objects = [json.loads(line) for line in result.out.splitlines()]
    assert all(thing["kestrix"] == 1 for thing in objects)
    *activities, summary = objects
    assert activities and all(a["outcome"] == "new" and a["files"] for a in activities)
    assert summary["counts"]["new"] == len(activities) and summary["exit_status"] == 0
    assert "API key: " not in result.out + result.err
    assert fake_service.scenario.api_key not in result.out + result.err
