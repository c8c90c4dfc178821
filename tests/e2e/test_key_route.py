"""The key route end to end: the Personal API key exchanged for a token, the
data read from the Personal API host, and what that host does not serve."""

import csv
import json

import pytest

from conftest import CLOSED, service_environment

PERSONAL = "/personal"
KEY_PAGE = "https://connect.garmin.com/app/settings/personalApiToken"
# The note's line for the default template's columns that only the details fill.
DETAILS_NOTE = ("Only the activity details fill these columns: averageMovingSpeedPace, strideLength, "
                "averageTemperature, tz; --with-details fills them at a second request per activity")


def key_environment(service, key=None, **extra):
    return service_environment(**{**service.environment(), "KESTRIX_API_KEY": key or service.scenario.api_key,
                                  **extra})


def export(kestrix, service, *args, key=None, env=None):
    """Exports every activity with the key. The route's pace of a second is
    shortened to keep the tests quick, unless the test chooses one."""
    pace = () if "--pace" in args else ("--pace", "0.01")
    return kestrix("-d", "export", "-c", "all", *pace, *args, env=env or key_environment(service, key))


def rows(folder):
    with open(folder / "activities.csv", newline="", encoding="utf-8") as file:
        return list(csv.reader(file))


def paths(service, prefix=""):
    return [r.path for r in service.requests if r.path.startswith(prefix)]


def files(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())


def test_first_export_of_originals(kestrix, workdir, fake_service):
    result = export(kestrix, fake_service, "-f", "original")
    assert result.status == 0, result.err
    lines = result.out.splitlines()
    assert lines[:5] == ["Welcome to Kestrix!", "With the API key these columns stay empty: device",
                         DETAILS_NOTE,
                         "Authenticating using the API key...  Done.",
                         "Getting display name... Done. displayName=ann.example"]
    assert "Fetching user stats..." not in result.out
    assert "Type names could not be fetched" not in result.err
    folder = workdir / "export"
    every = json.loads((folder / "downloaded_ids.json").read_text())["ids"]
    assert {str(a["activityId"]) for a in fake_service.scenario.activities} < set(every)  # parts too
    for activity_id in every:
        assert (folder / f"activity_{activity_id}.zip").read_bytes().startswith(b"PK\x03\x04")
    assert not (folder / "userstats.json").exists()
    assert "User statistics are not fetched" in (folder / "kestrix.log").read_text()
    written = rows(folder)
    assert sorted(row[0] for row in written[1:]) == sorted(every)
    assert "Stride Length (cm)" in written[0]  # the service gives centimetres
    assert all(row[written[0].index("Device")] == "" for row in written[1:])
    # Every data request went to the Personal API host with the key's token;
    # only the properties texts came from the web site, without it.
    for request in fake_service.requests:
        if request.path.startswith("/modern/"):
            assert request.header("authorization") is None
            continue
        assert request.path.startswith(PERSONAL), request.path
        if "/personal-api-key/token" in request.path:
            continue
        assert request.header("authorization").startswith("Bearer ")
        accept = request.header("accept")
        if "/download-service/" in request.path:
            # The host answers 406 to JSON and to a bare octet-stream: a catch-all ends the list.
            assert accept == "application/zip, application/x-zip-compressed, application/octet-stream, */*;q=0.1"
        else:
            assert accept == "application/json"
    asked = " ".join(paths(fake_service))
    for unserved in ("hrTimeInZones", "device-service", "socialProfile", "userstats-service"):
        assert unserved not in asked
    lists = paths(fake_service, PERSONAL + "/activitylist-service/")
    assert lists == [PERSONAL + "/activitylist-service/activities/search/activities?start=0&limit=50"]
    assert fake_service.personal.exchanges == 1

    # A second run over the folder downloads nothing again.
    fake_service.reset_requests()
    again = export(kestrix, fake_service, "-f", "original")
    assert again.status == 0, again.err
    assert paths(fake_service, PERSONAL + "/download-service/") == []
    assert rows(folder) == written


def test_gear_is_not_asked_for_and_its_column_is_named_as_staying_empty(kestrix, workdir, fake_service, tmp_path):
    template = tmp_path / "gear.properties"
    template.write_text("id=Id\ngear=Gear\n")
    result = export(kestrix, fake_service, "-f", "json", "-t", str(template))
    assert result.status == 0, result.err
    assert result.out.splitlines()[1] == "With the API key these columns stay empty: gear"
    assert "gear-service" not in " ".join(paths(fake_service))
    assert "[ERROR]" not in result.err
    written = rows(workdir / "export")
    assert len(written) > 1 and all(row[1] == "" for row in written[1:])


def test_first_export_of_json_with_zone_seconds_from_the_summary(kestrix, workdir, fake_service, tmp_path):
    template = tmp_path / "zones.properties"
    template.write_text("id=Id\nhrZone1Seconds=Z1\nhrZone1Low=Z1 low\ndevice=Device\n")
    result = export(kestrix, fake_service, "-f", "json", "-t", str(template))
    assert result.status == 0, result.err
    assert result.out.splitlines()[1] == "With the API key these columns stay empty: device, hrZone1Low"
    folder = workdir / "export"
    first = fake_service.scenario.activities[0]
    assert json.loads((folder / f"activity_{first['activityId']}.json").read_text())["activityId"] == \
        first["activityId"]
    assert paths(fake_service, PERSONAL + "/download-service/") == []
    assert rows(folder)[1] == [str(first["activityId"]), str(round(first["hrTimeInZone_1"])), "", ""]


def test_a_password_beside_a_key_is_a_usage_error(kestrix, workdir, fake_service):
    result = export(kestrix, fake_service, "-f", "original", "--username", "ann@example.com")
    assert result.status == 2
    assert result.err.startswith("usage: kestrix")
    assert "choose one way" in result.err
    assert fake_service.requests == []


@pytest.mark.parametrize("way", [("--ticket", "ST-0123456-abcdefXYZ-cas"), ("--password", "secret")])
def test_a_ticket_or_a_password_beside_a_key_is_a_usage_error(kestrix, workdir, fake_service, way):
    result = export(kestrix, fake_service, "-f", "original", *way)
    assert (result.status, result.out) == (2, "")
    assert result.err.startswith("usage: kestrix")
    assert result.err.endswith("kestrix: error: an API key and --username/--password/--ticket are two ways in; "
                               "choose one way\n")
    assert way[1] not in result.err
    assert fake_service.requests == []
    assert not (workdir / "export").exists()


def test_wrong_and_deleted_keys_end_the_run_before_anything_is_written(kestrix, workdir, fake_service):
    fake_service.scenario.api_keys_deleted = ["deleted-key"]
    for key, status in (("wrong-key", 401), ("deleted-key", 404)):
        result = export(kestrix, fake_service, "-f", "original", key=key)
        assert result.status == 1
        assert "not accepted" in result.err and f"HTTP {status}" in result.err, result.err
        assert KEY_PAGE in result.err
        assert files(workdir / "export") == ["kestrix.log"]
        assert paths(fake_service, PERSONAL + "/userprofile-service/") == []


def test_the_key_page_follows_the_domain(kestrix, workdir, fake_service):
    env = key_environment(fake_service, "wrong-key", KESTRIX_DOMAIN="garmin.cn")
    result = export(kestrix, fake_service, "-f", "original", env=env)
    assert result.status == 1
    assert "https://connect.garmin.cn/app/settings/personalApiToken" in result.err


def test_a_token_near_its_end_is_exchanged_again(kestrix, workdir, fake_service):
    # Less than 15 minutes from the start: every request wants a new token.
    fake_service.scenario.api_token_lifetime = 600
    result = export(kestrix, fake_service, "-f", "original")
    assert result.status == 0, result.err
    assert fake_service.personal.exchanges > 3


def test_bare_fit_missing_and_refused_originals(kestrix, workdir, fake_service):
    bare, manual, old = [a["activityId"] for a in fake_service.scenario.activities[:3]]
    fake_service.scenario.api_bare_fit = [bare]
    fake_service.scenario.api_no_file = [manual]
    fake_service.scenario.api_forbidden_file = [old]
    result = export(kestrix, fake_service, "-f", "original", "-fp")
    assert result.status == 0, result.err
    folder = workdir / "export"
    fit = [name for name in files(folder) if name.endswith(f"activity_{bare}.fit")]
    assert len(fit) == 1 and fit[0] != f"activity_{bare}.fit"  # the prefix is kept
    assert (folder / fit[0]).read_bytes()[8:12] == b".FIT"
    for empty in (manual, old):
        [name] = [n for n in files(folder) if n.endswith(f"activity_{empty}.zip")]
        assert (folder / name).stat().st_size == 0
    assert f"[WARNING] The original file of activity {old} was refused (HTTP 403)" in result.err
    assert f"[WARNING] The original file of activity {manual}" not in result.err
    recorded = json.loads((folder / "downloaded_ids.json").read_text())["ids"]
    assert {str(bare), str(manual), str(old)} <= set(recorded)

    fake_service.reset_requests()
    again = export(kestrix, fake_service, "-f", "original", "-fp")
    assert again.status == 0, again.err
    assert paths(fake_service, PERSONAL + "/download-service/") == []


def test_type_names_fall_back_to_the_keys_words(kestrix, workdir, fake_service, tmp_path):
    template = tmp_path / "types.properties"
    template.write_text("id=Id\nactivityType=Type\nactivityParent=Parent\neventType=Event\n")
    env = key_environment(fake_service, KESTRIX_BASE_URL=CLOSED)
    result = export(kestrix, fake_service, "-f", "json", "-t", str(template), env=env)
    assert result.status == 0, result.err
    assert "Type names could not be fetched" in result.err
    written = rows(workdir / "export")
    first = fake_service.scenario.activities[0]
    assert written[1] == [str(first["activityId"]), "Treadmill Running", "Running", "Transportation"]
    assert all("activity_type_" not in field for row in written for field in row)


def test_a_list_page_answered_500_is_asked_again_with_half_the_limit(kestrix, workdir, fake_service):
    fake_service.scenario.api_page_limit = 40
    result = export(kestrix, fake_service, "-f", "json")
    assert result.status == 0, result.err
    lists = paths(fake_service, PERSONAL + "/activitylist-service/")
    assert [p.rsplit("limit=", 1)[1] for p in lists] == ["50", "25"]


def test_the_key_can_be_typed_in(kestrix, workdir, fake_service):
    env = service_environment(**fake_service.environment())
    result = kestrix("-d", "export", "-c", "1", "-f", "json", "--api-key",
                     stdin_text=fake_service.scenario.api_key + "\n", env=env)
    assert result.status == 0, result.err
    assert "Warning: API key input may be echoed." in result.err
    assert fake_service.personal.exchanges == 1


def test_the_key_and_the_tokens_are_never_shown_or_written(kestrix, workdir, fake_service):
    fake_service.scenario.api_token_quoted = True
    fake_service.scenario.api_token_lifetime = 600  # several tokens
    result = export(kestrix, fake_service, "-f", "original", "-vv", "-u")
    assert result.status == 0, result.err
    tokens = {r.header("authorization")[7:] for r in fake_service.requests
              if (r.header("authorization") or "").startswith("Bearer ")}
    assert len(tokens) > 1
    secrets = [fake_service.scenario.api_key, *tokens]
    texts = [result.out, result.err]
    texts += [p.read_bytes().decode("utf-8", "replace") for p in (workdir / "export").rglob("*") if p.is_file()]
    for text in texts:
        for secret in secrets:
            assert secret not in text
            assert secret.split(".")[-1] not in text
