"""Going on past a failed activity (--keep-going, the key route's default):
the failure's ERROR record, a second try at the end, the list of what still
fails with the way to pass it over, status 3; and the summary that ends every
run's log."""

import json
import re

import pytest

import export_account as account
from export_account import service, template  # noqa: F401  (fixtures)
from conftest import service_environment

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
RACE, BIKE = account.RACE, account.BIKE


def gpx_path(activity_id):
    return f"/download-service/export/gpx/activity/{activity_id}?full=true"


def export(kestrix, service, template, *args):
    return kestrix(*CREDENTIALS, "-d", "export", "-c", "10", "-t", str(template), *args,
                   env=service_environment(**service.environment()))


def log_of(workdir):
    return (workdir / "export" / "kestrix.log").read_text()


def test_one_activity_failing_twice_and_one_failing_once(kestrix, workdir, service, template):
    service.scenario.add_override(gpx_path(RACE), {"status": 500}, {"status": 500})
    service.scenario.add_override(gpx_path(BIKE), {"status": 500})
    result = export(kestrix, service, template, "--keep-going")
    assert result.status == 3, result.err

    # Every activity was tried; the two failures were tried once more at the end.
    out = result.out.splitlines()
    assert "Trying the 2 failed activities once more." in out
    again = out[out.index("Trying the 2 failed activities once more."):]
    assert [line for line in again if line.startswith("Downloading")] == [
        "Downloading: Garmin Connect activity (2/5) [1002] Triathlon",
        "Downloading: Garmin Connect activity (4/5) [1004] Bike leg"]
    assert "Done!" not in out

    # One ERROR record per failed try, naming the activity, the request and the reason.
    errors = [line for line in result.err.splitlines() if line.startswith("[ERROR] Activity ")]
    resume = ". Run the same command again later to resume: activities already exported are skipped."
    race_failure = (f"GarminException: Failed. Got an HTTP error 500 for "
                    f"{service.environment()['KESTRIX_BASE_URL']}{gpx_path(RACE)}, fetching the GPX file of "
                    f"activity {RACE}{resume}")
    assert errors == [f"[ERROR] Activity 1002 failed: {race_failure}",
                      "[ERROR] Activity 1004 failed: GarminException: Failed. Got an HTTP error 500 for "
                      f"{service.environment()['KESTRIX_BASE_URL']}{gpx_path(BIKE)}, fetching the GPX file of "
                      f"activity {BIKE}{resume}",
                      f"[ERROR] Activity 1002 failed: {race_failure}"]
    # The list of what still fails ends standard error.
    assert result.err.splitlines()[-3:] == [
        "1 activity failed twice:",
        f"  1002: {race_failure}",
        'To pass them over, put {"ids": ["1002"]} into a file, say skip.json, and add --exclude skip.json']

    # The failed activity has no data file, no record entry and no CSV row;
    # the one that failed once has all three.
    folder = workdir / "export"
    assert not (folder / "activity_1002.gpx").exists()
    assert (folder / "activity_1004.gpx").read_text() == account.gpx(BIKE)
    assert json.loads((folder / "downloaded_ids.json").read_text())["ids"] == ["1001", "1003", "1004", "1005"]
    rows = (folder / "activities.csv").read_text().splitlines()
    assert [row.split(",")[0] for row in rows[1:]] == ['"1001"', '"1003"', '"1005"', '"1004"']
    assert rows[4] + "\r\n" == account.ROWS[BIKE]

    log = log_of(workdir)
    assert log.count("[ERROR  ] Activity 1002 failed: ") == 2
    info = [line for line in log.splitlines() if "[INFO   ]" in line]
    assert re.search(r"\[INFO   \] Summary: 4 new, 0 present \(passed over\), 0 already there, 0 excluded, "
                     r"1 failed; no waits for rate limits; took 0:\d\d; folder export, 4 CSV rows added$",
                     info[-1]), info[-1]
    # The list follows the summary in the log, as on the console.
    assert log.index("] Summary: ") < log.index("[ERROR  ] 1 activity failed twice:\n  1002: ")
    assert log.endswith("add --exclude skip.json\n")

    # Passing it over as the line says ends the next run normally.
    (workdir / "skip.json").write_text('{"ids": ["1002"]}')
    service.scenario.add_override(gpx_path(RACE), {"status": 500})
    rerun = export(kestrix, service, template, "--keep-going", "--exclude", "skip.json")
    assert rerun.status == 0, rerun.err
    assert rerun.out.endswith("Done!\n")


def test_without_keep_going_the_first_failure_still_ends_the_run(kestrix, workdir, service, template):
    service.scenario.add_override(gpx_path(RACE), {"status": 500})
    result = export(kestrix, service, template)
    assert result.status == 1
    assert result.out.splitlines()[-2:] == ["Downloading: Garmin Connect activity (2/5) [1002] Triathlon",
                                            "\t2020-06-01T08:00:00+02:00, 02:01:00, 51.500 km"]
    assert result.err.splitlines()[-1].startswith("GarminException: Failed. Got an HTTP error 500 for ")
    assert "Summary" not in log_of(workdir)
    assert not (workdir / "export" / "activity_1003.gpx").exists()


def test_a_failure_of_the_whole_run_still_ends_it(kestrix, workdir, service, template):
    # The folder for the data files cannot be made: every activity would fail the same way.
    (workdir / "export").mkdir()
    (workdir / "export" / "2020").write_text("in the way")
    result = export(kestrix, service, template, "--keep-going", "-s", "{YYYY}/{MM}")
    assert result.status == 1
    assert "failed twice" not in result.err
    assert "Trying the" not in result.out


def test_the_summary_ends_the_log_of_every_completed_run(kestrix, workdir, service, template):
    result = export(kestrix, service, template)
    assert result.status == 0, result.err
    assert result.out.endswith("Done!\n") and "Summary" not in result.out  # no terminal: output as before
    last = log_of(workdir).splitlines()[-1]
    assert re.search(r"\[INFO   \] Summary: 5 new, 0 present \(passed over\), 0 already there, 0 excluded, "
                     r"0 failed; no waits for rate limits; took 0:\d\d; folder export, 5 CSV rows added$",
                     last)

    again = export(kestrix, service, template, "--only-new", "-sa", "2")
    assert again.status == 0, again.err
    last = log_of(workdir).splitlines()[-1]
    assert ("Summary: 0 new, 4 present (passed over), 0 already there, 0 excluded, 0 failed, 1 skipped;"
            in last)
    assert last.endswith("folder export, 0 CSV rows added")

    third = export(kestrix, service, template)
    last = log_of(workdir).splitlines()[-1]
    assert "Summary: 0 new, 0 present (passed over), 5 already there, 0 excluded, 0 failed;" in last


def test_the_key_route_goes_on_past_a_failed_activity_by_default(kestrix, workdir, fake_service):
    failing = fake_service.scenario.activities[1]["activityId"]
    path = f"/personal/download-service/files/activity/{failing}"
    fake_service.scenario.add_override(path, {"status": 500}, {"status": 500})
    env = service_environment(**{**fake_service.environment(),
                                 "KESTRIX_API_KEY": fake_service.scenario.api_key})
    result = kestrix("-d", "export", "-c", "all", "--pace", "0.01", "-f", "original", env=env)
    assert result.status == 3, result.err
    assert f"[ERROR] Activity {failing} failed: " in result.err
    assert result.err.splitlines()[-1] == (f'To pass them over, put {{"ids": ["{failing}"]}} into a file, '
                                           "say skip.json, and add --exclude skip.json")
    folder = workdir / "export"
    assert not list(folder.glob(f"activity_{failing}.*"))
    others = [a["activityId"] for a in fake_service.scenario.activities if a["activityId"] != failing]
    assert all(list(folder.glob(f"activity_{other}.zip")) for other in others)
