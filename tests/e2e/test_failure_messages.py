"""What a person reads when a run ends early or a lookup fails: which request
failed, why and what to do next; the same ending in the log file; no source
paths of the program on the console."""

import re

import pytest

from conftest import service_environment

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
FIRST = "21345678901"  # the newest activity of the small account
DEVICE = "3308406187"  # its one device
RESUME = ". Run the same command again later to resume: activities already exported are skipped."
TIME = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}"
TEMPLATE = "id=Id\nactivityName=Name\nsampleCount=Samples\ngear=Gear\n"


def run(kestrix, fake_service, *args):
    return kestrix(*CREDENTIALS, "-d", "export", "-c", "10", *args,
                   env=service_environment(**fake_service.environment()))


def records(log_file):
    """(level, message) of every record; a message goes on to the next record."""
    text = log_file.read_text()
    found = re.findall(TIME + r" \[(\w+) *\] (.*?)(?=\n" + TIME + r" |\Z)", text, re.S)
    return [(level, message.rstrip("\n")) for level, message in found]


@pytest.mark.parametrize(
    "path, what",
    [
        (f"/activity-service/activity/{FIRST}", f"the details of activity {FIRST}"),
        ("/activitylist-service/activities/search/activities?start=0&limit=10", "the activity list 1..10"),
        (f"/activity-service/activity/{FIRST}/hrTimeInZones", f"the heart-rate zones of activity {FIRST}"),
        (f"/device-service/deviceservice/app-info/{DEVICE}", f"the device {DEVICE}"),
        ("/modern/main/js/properties/activity_types/activity_types.properties", "the activity types"),
        ("/modern/main/js/properties/event_types/event_types.properties", "the event types"),
    ],
)
def test_http_error_names_the_request_the_wait_and_how_to_resume(kestrix, fake_service, path, what):
    fake_service.scenario.add_override(path, {"status": 503, "headers": {"Retry-After": "120"}})
    result = run(kestrix, fake_service)
    assert result.status == 1
    assert result.err.splitlines()[-1] == (
        f"HTTPError: HTTP Error 503: Service Unavailable, fetching {what} "
        f"(the service asks to retry after 120 s){RESUME}")


@pytest.mark.parametrize("data_format, path, what", [
    ("gpx", f"/download-service/export/gpx/activity/{FIRST}?full=true", "GPX"),
    ("original", f"/download-service/files/activity/{FIRST}", "original"),
])
def test_failed_data_file_names_the_activity_the_format_the_wait_and_how_to_resume(kestrix, fake_service,
                                                                                   data_format, path, what):
    fake_service.scenario.add_override(path, {"status": 503, "headers": {"Retry-After": "120"}})
    result = run(kestrix, fake_service, "-f", data_format)
    assert result.status == 1
    assert result.err.splitlines()[-1] == (
        f"GarminException: Failed. Got an HTTP error 503 for {fake_service.url}{path}, fetching the {what} file "
        f"of activity {FIRST} (the service asks to retry after 120 s){RESUME}")


def test_http_error_without_retry_after_quotes_no_wait(kestrix, fake_service):
    fake_service.scenario.add_override(f"/activity-service/activity/{FIRST}", {"status": 500})
    result = run(kestrix, fake_service)
    assert result.err.splitlines()[-1] == (
        f"HTTPError: HTTP Error 500: Internal Server Error, fetching the details of activity {FIRST}{RESUME}")


def test_run_ending_failure_is_the_last_log_record_and_shows_once(kestrix, workdir, fake_service):
    fake_service.scenario.add_override(f"/activity-service/activity/{FIRST}", {"status": 404})
    result = run(kestrix, fake_service)
    assert result.status == 1
    ending = result.err.splitlines()[-1]
    assert ending.startswith("HTTPError: HTTP Error 404: Not Found, fetching the details of activity ")
    assert result.err.count(ending) == 1
    log = records(workdir / "export" / "kestrix.log")
    assert log[-1] == ("ERROR", ending)


def test_run_ending_failure_keeps_its_trace_in_the_log_above_verbosity_0(kestrix, workdir, fake_service):
    fake_service.scenario.add_override(f"/activity-service/activity/{FIRST}", {"status": 404})
    result = run(kestrix, fake_service, "-v")
    ending = result.err.splitlines()[-1]
    log = records(workdir / "export" / "kestrix.log")
    assert log[-2] == ("ERROR", ending)
    assert log[-1][0] == "DEBUG"
    assert log[-1][1].startswith(ending + "\n  raised in ")
    assert "raised in" not in result.err


def test_failure_before_logging_goes_to_the_console_alone(kestrix, workdir):
    (workdir / "taken").write_text("a file where the log directory should be")
    result = kestrix("-d", "export", "--logpath", "taken/logs")
    assert result.status == 1
    assert result.err.startswith("OSError: cannot create the log directory taken/logs")
    assert result.err.count("\n") == 1


def test_absorbed_samples_failure_shows_no_source_path(kestrix, workdir, fake_service):
    (workdir / "columns.properties").write_text(TEMPLATE)
    fake_service.scenario.add_override(f"/activity-service/activity/{FIRST}/details", {"status": 404})
    result = run(kestrix, fake_service, "-t", "columns.properties")
    assert result.status == 0, result.err
    assert "[ERROR] HTTP Error 404: Not Found\n" in result.err
    assert "raised in" not in result.err
    assert ".cpp" not in result.err
    assert "raised in" not in (workdir / "export" / "kestrix.log").read_text()


def test_absorbed_samples_failure_keeps_its_trace_in_the_log_above_verbosity_0(kestrix, workdir, fake_service):
    (workdir / "columns.properties").write_text(TEMPLATE)
    fake_service.scenario.add_override(f"/activity-service/activity/{FIRST}/details", {"status": 404})
    result = run(kestrix, fake_service, "-t", "columns.properties", "-v")
    assert result.status == 0, result.err
    assert "raised in" not in result.err
    log = records(workdir / "export" / "kestrix.log")
    index = log.index(("ERROR", "HTTP Error 404: Not Found"))
    assert log[index + 1][0] == "DEBUG"
    assert log[index + 1][1].startswith("HTTPError: HTTP Error 404: Not Found\n  raised in ")


@pytest.mark.parametrize("data_format, extension", [("gpx", ".gpx"), ("original", ".fit")])
def test_very_long_name_with_desc_is_cut_to_fit_and_found_again(kestrix, workdir, fake_service, data_format,
                                                                extension):
    fake_service.scenario.activities[0]["activityName"] = "Long run " * 12000
    args = ("--desc", "-fp", "-f", data_format, "-u")
    first = run(kestrix, fake_service, *args)
    assert first.status == 0, first.err[-2000:]
    folder = workdir / "export"
    written = [p.name for p in folder.iterdir() if f"activity_{FIRST}_L" in p.name]
    assert len(written) == 1, written
    name = written[0]
    # 255 bytes less the 17 that the temporary name of the atomic write adds
    assert len(name.encode()) == 238
    assert re.fullmatch(rf"\d{{8}}-\d{{6}}-activity_{FIRST}_(Long_run_)+(L|Lo|Lon|Long|Long_|Long_r|Long_ru|Long_run)?"
                        + re.escape(extension), name), name
    again = run(kestrix, fake_service, *args)
    assert again.status == 0, again.err[-2000:]
    assert "already exists; skipping..." in again.out
    assert [p.name for p in folder.iterdir() if f"activity_{FIRST}_L" in p.name] == [name]
