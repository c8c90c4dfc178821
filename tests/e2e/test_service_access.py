"""Talking to the service over real HTTPS: the sign-in, the four headers of a
data request, cookies across redirects, the status rules and their records,
unreachable and untrusted hosts, token renewal, and secrets kept out of the
log."""

import json
import re
from urllib.parse import quote

import pytest

from conftest import CLOSED, entries, service_environment
from fake_service import FakeService

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
PROFILE = "/userprofile-service/socialProfile"
STATS = "/userstats-service/statistics/ann.example"
SIGNED_IN = "Authenticating using OAuth...  Done.\n"


def env_for(service, **extra):
    return service_environment(**{**service.environment(), **extra})


def run_against(kestrix, service, *args, stdin_text=None, **extra_env):
    return kestrix(*args, "-d", "export", stdin_text=stdin_text, env=env_for(service, **extra_env))


def data_requests(service):
    return [r for r in service.requests if not r.path.startswith(("/mobile/", "/di-oauth2-service/"))]


def failure_line(result):
    return result.err.splitlines()[-1]


def test_sign_in_and_account_overview(kestrix, workdir, fake_service):
    result = run_against(kestrix, fake_service, *CREDENTIALS)
    assert result.out.startswith(
        "Welcome to Kestrix!\n" + SIGNED_IN +
        "Getting display name... Done. displayName=ann.example\nFetching user stats... Done.\n")
    assert json.loads((workdir / "export" / "userstats.json").read_text()) == fake_service.scenario.user_stats
    assert not (workdir / "export" / "user.json").exists()
    assert [r.path for r in data_requests(fake_service)][:2] == [PROFILE, STATS]


def test_profile_saved_above_verbosity_0(kestrix, workdir, fake_service):
    run_against(kestrix, fake_service, *CREDENTIALS, "-v")
    assert '"displayName"' in (workdir / "export" / "user.json").read_text()


def test_second_factor_is_asked_for(kestrix, fake_service):
    fake_service.scenario.mfa_required = True
    result = run_against(kestrix, fake_service, *CREDENTIALS, stdin_text="123456\n")
    assert result.out.startswith("Welcome to Kestrix!\nAuthenticating using OAuth... MFA code:  Done.\n")
    verify = [r for r in fake_service.requests if r.path.startswith("/mobile/api/mfa/verifyCode")]
    assert len(verify) == 1
    assert verify[0].json()["mfaVerificationCode"] == "123456"
    assert verify[0].json()["mfaMethod"] == "email"


def test_prompted_credentials_and_second_factor(kestrix, fake_service):
    fake_service.scenario.mfa_required = True
    result = run_against(kestrix, fake_service, stdin_text="ann@example.com\nsecret\n123456\n")
    assert result.out.startswith(
        "Welcome to Kestrix!\nUsername: Authenticating using OAuth... MFA code:  Done.\n")
    # Without a terminal the password comes from standard input, after a warning.
    assert result.err.startswith("Warning: Password input may be echoed.\nPassword: ")
    login = [r for r in fake_service.requests if r.path.startswith("/mobile/api/login")]
    assert login[0].json()["username"] == "ann@example.com"
    assert login[0].json()["password"] == "secret"


@pytest.mark.parametrize(
    "switch, value, error",
    [
        ("password", "other", "the user name or password was not accepted"),
        ("captcha_required", True, "the service asks for a CAPTCHA; sign in once in a web browser, "
                                   "then try again later"),
        ("account_locked", True, "the account is locked; unlock it on the service's web site"),
        ("rate_limited", True, "the service refused the sign-in (HTTP 429, Retry-After: 300); trying again "
                               "at once makes the block longer, so wait before the next run"),
        ("firewall", True, "the service refused the sign-in (HTTP 403); trying again at once makes the "
                           "block longer, so wait before the next run"),
    ],
)
def test_refused_sign_in_ends_the_run_with_a_clear_reason(kestrix, fake_service, switch, value, error):
    setattr(fake_service.scenario, switch, value)
    result = run_against(kestrix, fake_service, *CREDENTIALS)
    assert result.status == 1
    assert result.out == "Welcome to Kestrix!\nAuthenticating using OAuth... "
    question = " Did you enter correct credentials?" if switch == "password" else ""
    assert failure_line(result) == f"GarminException: Authentication failure ({error}).{question}"
    assert data_requests(fake_service) == []


LOGIN = "/mobile/api/login?clientId=GCM_ANDROID_DARK&locale=en-US&service=" + quote(
    "https://mobile.integration.garmin.com/gcm/android", safe="")


@pytest.mark.parametrize(
    "answer, error",
    [
        ({"status": 503, "body": "<html>down for maintenance</html>"},
         "the sign-in service failed (HTTP 503); this is no block on the account, so trying again later is fine"),
        ({"status": 500, "body": "<html>Internal Server Error</html>"},
         "the sign-in service failed (HTTP 500); this is no block on the account, so trying again later is fine"),
        ({"status": 500, "body": {"error": "internal"}, "headers": {"Retry-After": "60"}},
         "the sign-in service failed (HTTP 500, Retry-After: 60); this is no block on the account, so trying "
         "again later is fine"),
        ({"status": 403, "body": "<html>Access denied</html>"},
         "the service refused the sign-in (HTTP 403); trying again at once makes the block longer, so wait "
         "before the next run"),
        ({"status": 200, "body": "<html>Just a moment...</html>"},
         "the sign-in service sent an answer that could not be read; trying again later is fine"),
        ({"status": 200, "body": '{"responseStatus": {"type": "SUCC'},
         "the sign-in service sent an answer that could not be read; trying again later is fine"),
    ],
)
def test_failed_sign_in_service_is_told_apart_from_a_refusal(kestrix, fake_service, answer, error):
    fake_service.scenario.add_override(LOGIN, answer)
    result = run_against(kestrix, fake_service, *CREDENTIALS)
    assert result.status == 1
    assert failure_line(result) == f"GarminException: Authentication failure ({error})."
    # Neither a failing service nor an unreadable answer is a block: no talk of one.
    if "refused" not in error:
        assert "block longer" not in result.err and "firewall" not in result.err
    assert data_requests(fake_service) == []


def test_wrong_second_factor_code(kestrix, fake_service):
    fake_service.scenario.mfa_required = True
    result = run_against(kestrix, fake_service, *CREDENTIALS, stdin_text="000000\n")
    assert result.status == 1
    assert failure_line(result) == ("GarminException: Authentication failure (the code was not accepted). "
                                    "Did you enter correct credentials?")


def test_refused_sign_in_is_not_retried(kestrix, fake_service):
    fake_service.scenario.rate_limited = True
    run_against(kestrix, fake_service, *CREDENTIALS)
    assert len([r for r in fake_service.requests if r.path.startswith("/mobile/api/login")]) == 1


def test_ticket_exchange_falls_back_through_the_client_ids(kestrix, fake_service):
    fake_service.scenario.accepted_client_ids = ["GARMIN_CONNECT_MOBILE_ANDROID_DI"]
    result = run_against(kestrix, fake_service, *CREDENTIALS)
    assert SIGNED_IN in result.out
    exchanges = [r.form()["client_id"] for r in fake_service.requests
                 if r.path == "/di-oauth2-service/oauth/token"]
    assert exchanges == ["GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2", "GARMIN_CONNECT_MOBILE_ANDROID_DI_2024Q4",
                         "GARMIN_CONNECT_MOBILE_ANDROID_DI"]


def test_every_data_request_carries_exactly_the_four_headers(kestrix, fake_service):
    run_against(kestrix, fake_service, *CREDENTIALS, KESTRIX_DI_BACKEND="connectapi.example")
    requests = data_requests(fake_service)
    assert requests
    for request in requests:
        assert request.method == "GET"
        own = [(name.lower(), value) for name, value in request.headers if name.lower() not in ("host", "cookie")]
        assert [name for name, _ in own] == ["user-agent", "nk", "authorization", "di-backend"], request.path
        values = dict(own)
        assert values["user-agent"] == ("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                         "Chrome/54.0.2816.0 Safari/537.36")
        assert values["nk"] == "NT"
        assert re.fullmatch(r"Bearer [\w-]+\.[\w-]+\.[\w-]+", values["authorization"])
        assert values["di-backend"] == "connectapi.example"
        assert request.header("Accept-Encoding") is None


def test_data_requests_share_one_connection(kestrix, fake_service):
    run_against(kestrix, fake_service, *CREDENTIALS)
    connections = {r.connection for r in data_requests(fake_service)}
    assert len(connections) == 1


def test_cookie_of_a_redirect_goes_to_its_target_and_later_requests(kestrix, workdir, fake_service):
    fake_service.scenario.add_override(PROFILE, {
        "status": 302, "headers": [["Location", "/moved/profile"], ["Set-Cookie", "jar=42; Path=/"]]})
    fake_service.scenario.add_override("/moved/profile", {"status": 200, "body": {"displayName": "ann.example"}})
    result = run_against(kestrix, fake_service, *CREDENTIALS, "-vv")
    assert "Getting display name... Done. displayName=ann.example" in result.out
    paths = [r.path for r in data_requests(fake_service)]
    assert paths[:3] == [PROFILE, "/moved/profile", STATS]
    by_path = {r.path: r for r in data_requests(fake_service)}
    assert "jar" not in by_path[PROFILE].cookies
    assert by_path["/moved/profile"].cookies["jar"] == "42"
    assert by_path[STATS].cookies["jar"] == "42"
    log = (workdir / "export" / "kestrix.log").read_text()
    assert f"Got 200 in " in log
    assert re.search(r"\[DEBUG  \] Got 200 in [0-9.e-]+ s from https://127\.0\.0\.1:\d+" + re.escape(PROFILE) + "\n",
                     log)


def test_answer_204_gives_an_empty_body(kestrix, workdir, fake_service):
    fake_service.scenario.add_override(STATS, {"status": 204})
    result = run_against(kestrix, fake_service, *CREDENTIALS)
    assert "Fetching user stats... Done.\n" in result.out
    assert (workdir / "export" / "userstats.json").read_bytes() == b""
    log = (workdir / "export" / "kestrix.log").read_text()
    assert f"[INFO   ] Got 204 for {fake_service.url}{STATS}, returning empty response\n" in log


def test_answer_201_is_a_bad_return_code(kestrix, workdir, fake_service):
    fake_service.scenario.add_override(STATS, {"status": 201, "body": {}})
    result = run_against(kestrix, fake_service, *CREDENTIALS, "-v")
    assert result.status == 1
    assert result.out.endswith("Fetching user stats...")
    assert failure_line(result) == f"GarminException: Bad return code (201) for: {fake_service.url}{STATS}"
    log = (workdir / "export" / "kestrix.log").read_text()
    assert f"[DEBUG  ] Got 201 in " in log
    assert not (workdir / "export" / "userstats.json").exists()


def test_answer_404_is_logged_and_ends_the_run(kestrix, workdir, fake_service):
    fake_service.scenario.add_override(PROFILE, {"status": 404, "body": "gone",
                                                 "headers": [["Set-Cookie", "trace=abc123; Path=/"]]})
    result = run_against(kestrix, fake_service, *CREDENTIALS)
    url = fake_service.url + PROFILE
    assert result.status == 1
    assert result.out.endswith("Getting display name...")
    error = f"[ERROR] Server couldn't fulfill the request, url {url}, code 404, error: HTTP Error 404: Not Found"
    assert error in result.err.splitlines()
    assert failure_line(result) == "HTTPError: HTTP Error 404: Not Found"
    log = (workdir / "export" / "kestrix.log").read_text()
    assert f"[ERROR  ] Server couldn't fulfill the request, url {url}, code 404" in log
    assert "[INFO   ] Headers returned:\n" in log
    assert "Set-Cookie: trace=<redacted>\n" in log
    assert "abc123" not in log


def test_unreachable_data_host_is_a_connection_failure(kestrix, workdir, fake_service):
    result = run_against(kestrix, fake_service, *CREDENTIALS, KESTRIX_BASE_URL=CLOSED)
    assert result.status == 1
    assert SIGNED_IN in result.out
    assert re.search(rf"^\[ERROR\] Failed to reach url {CLOSED}{PROFILE}, error: .+$", result.err, re.M)
    assert re.fullmatch(rf"ConnectionError: cannot reach {CLOSED}: .+; check the network connection, then run "
                        "the same command again to resume", failure_line(result))


def test_host_that_cannot_be_resolved_is_named_with_what_to_check(kestrix, workdir, fake_service):
    result = run_against(kestrix, fake_service, *CREDENTIALS, KESTRIX_BASE_URL="https://nowhere.invalid")
    assert result.status == 1
    assert re.fullmatch(r"ConnectionError: cannot reach https://nowhere\.invalid: .*nowhere\.invalid.*; check the "
                        "network connection, then run the same command again to resume", failure_line(result))
    assert "credentials" not in result.err
    sign_in = run_against(kestrix, fake_service, *CREDENTIALS, KESTRIX_SSO_URL="https://nowhere.invalid")
    assert sign_in.status == 1
    assert re.fullmatch(r"GarminException: Authentication failure \(cannot reach the sign-in service: .*"
                        r"nowhere\.invalid.*; check the network connection and try again\)\.",
                        failure_line(sign_in))


def test_untrusted_certificate_is_refused(kestrix, workdir, fake_service):
    with FakeService(fake_service.scenario, untrusted=True) as impostor:
        env = env_for(fake_service, KESTRIX_BASE_URL=impostor.url)
        result = kestrix(*CREDENTIALS, "-d", "export", env=env)
        assert impostor.requests == []  # not a single request got through
    assert result.status == 1
    assert re.search(r"^\[ERROR\] Failed to reach url https://127\.0\.0\.1:\d+" + PROFILE + ", error: .*certificate",
                     result.err, re.M | re.I)
    assert failure_line(result).startswith("ConnectionError: ")

    with FakeService(fake_service.scenario, untrusted=True) as impostor:
        result = kestrix(*CREDENTIALS, "-d", "export", env=env_for(impostor, SSL_CERT_FILE=fake_service.ca_file))
    assert result.status == 1
    assert failure_line(result).startswith(
        "GarminException: Authentication failure (cannot reach the sign-in service: ")


def test_short_lived_token_is_renewed_with_the_rotated_refresh_token(kestrix, fake_service):
    fake_service.scenario.access_token_lifetime = 600  # under 15 minutes: renew before every request
    result = run_against(kestrix, fake_service, *CREDENTIALS)
    assert "Fetching user stats... Done." in result.out
    renewals = [r.form() for r in fake_service.requests
                if r.path == "/di-oauth2-service/oauth/token" and r.form().get("grant_type") == "refresh_token"]
    assert len(renewals) >= 2
    assert len({form["refresh_token"] for form in renewals}) == len(renewals)  # each one used once
    tokens = [r.header("authorization") for r in data_requests(fake_service)]
    assert len(set(tokens)) == len(tokens)


def test_https_only_settings(kestrix, workdir):
    result = kestrix(*CREDENTIALS, "-d", "export", env=service_environment(KESTRIX_BASE_URL="http://127.0.0.1:1"))
    assert result.status == 1
    assert result.out == ""
    assert failure_line(result) == ("ConfigurationError: KESTRIX_BASE_URL must be an https:// address, "
                                    "not 'http://127.0.0.1:1'")
    assert entries(workdir) == []


def test_log_holds_no_secret_at_verbosity_2(kestrix, workdir, fake_service):
    fake_service.scenario.add_override(PROFILE, {
        "status": 302, "headers": [["Location", "/moved/profile"], ["Set-Cookie", "jar=cookievalue42; Path=/"]]})
    fake_service.scenario.add_override("/moved/profile", {"status": 200, "body": {"displayName": "ann.example"}})
    result = run_against(kestrix, fake_service, *CREDENTIALS, "-vv")
    log = (workdir / "export" / "kestrix.log").read_text()
    secrets = {"secret", "cookievalue42"}
    for request in fake_service.requests:
        if request.header("authorization"):
            secrets.add(request.header("authorization").split()[-1])
        secrets.update(request.cookies.values())
        if request.path == "/di-oauth2-service/oauth/token":
            secrets.update(v for k, v in request.form().items() if k in ("service_ticket", "refresh_token"))
    secrets.discard("")
    for secret in secrets:
        assert secret not in log
        assert secret not in result.err
        assert secret not in result.out
