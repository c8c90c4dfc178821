"""Redirects of every kind of request: followed as a GET without a body (a
308 not at all), and nothing secret sent on to another host. The other host
is a second listener on another port, named localhost."""

from urllib.parse import quote

import pytest

from conftest import service_environment
from second_listener import plain_listener, second_listener  # noqa: F401  (fixtures)

PASSWORD = "pw-Redirect-7b1e"
CODE = "640211"
QUERY = "?clientId=GCM_ANDROID_DARK&locale=en-US&service=" + quote(
    "https://mobile.integration.garmin.com/gcm/android", safe="")
LOGIN, VERIFY = "/mobile/api/login" + QUERY, "/mobile/api/mfa/verifyCode" + QUERY
TOKEN = "/di-oauth2-service/oauth/token"
KEY_EXCHANGE = "/personal/personalapitoken-service/personal-api/personal-api-key/token"
PROFILE = "/userprofile-service/socialProfile"
SETTINGS = "/personal/userprofile-service/userprofile/settings"
ACTIVITY = "21345678901"  # the newest activity of the small account
GPX = f"/download-service/export/gpx/activity/{ACTIVITY}?full=true"
ORIGINAL = f"/personal/download-service/files/activity/{ACTIVITY}"
CREDENTIALS = ("--username", "ann@example.com", "--password", PASSWORD)
STATUSES = [301, 302, 303, 307, 308]
REASONS = {301: "Moved Permanently", 302: "Found", 303: "See Other", 307: "Temporary Redirect",
           308: "Permanent Redirect"}


def password_run(service):
    return CREDENTIALS, None, {}


def code_run(service):
    service.scenario.mfa_required = True
    service.scenario.mfa_code = CODE
    return CREDENTIALS, CODE + "\n", {}


def ticket_run(service):
    return ("--ticket", service.browser_ticket()), None, {}


def key_run(service):
    return ("--pace", "0.01"), None, {"KESTRIX_API_KEY": service.scenario.api_key}


def renewal_run(service, kestrix, state):
    """A remembered sign-in whose token is due: the next run renews it first."""
    service.scenario.access_token_lifetime = 600
    first = kestrix(*CREDENTIALS, "--remember", "-d", "export", env=environment(service, state))
    assert first.status == 0, first.err
    service.reset_requests()
    return (), None, {}


# kind: (the path redirected, with its query; how the run signs in)
KINDS = {
    "sign-in": (LOGIN, password_run),
    "code": (VERIFY, code_run),
    "ticket of the sign-in": (TOKEN, password_run),
    "browser ticket": (TOKEN, ticket_run),
    "renewal": (TOKEN, None),
    "key exchange": (KEY_EXCHANGE, key_run),
    "data": (PROFILE, password_run),
    "download": (GPX, password_run),
    "key route data": (SETTINGS, key_run),
    "key route download": (ORIGINAL, key_run),
}


def environment(service, state, **extra):
    return service_environment(**service.environment(), KESTRIX_STATE_DIR=str(state), **extra)


def prepare(kind, service, kestrix, state):
    _, how = KINDS[kind]
    service.scenario.password = PASSWORD
    return renewal_run(service, kestrix, state) if how is None else how(service)


def secrets_sent_to_the_service(service, with_cookies=True):
    """Every secret the program sent to the service: what a redirected request
    would carry on."""
    found = {PASSWORD, CODE, service.scenario.api_key}
    secret_headers = ("authorization", "cookie") if with_cookies else ("authorization",)
    for request in service.requests:
        for name, value in request.headers:
            if name.lower() in secret_headers:
                found.add(value)
                found.add(value.split(" ", 1)[-1])
        if request.body.startswith(b"{"):
            sent = request.json()
            found.update(str(sent[k]) for k in ("password", "mfaVerificationCode") if k in sent)
        elif request.body:
            found.update(v for k, v in request.form().items() if k in ("service_ticket", "refresh_token"))
    return {secret for secret in found if secret}


def redirected(kestrix, service, state, kind, status, location):
    """Runs the program with the request of `kind` answered by a redirect of
    `status` to `location`; gives the run's result."""
    args, stdin_text, env = prepare(kind, service, kestrix, state)
    path = KINDS[kind][0]
    service.scenario.add_override(path, {"status": status, "headers": {"Location": location}})
    result = kestrix(*args, "-d", "export", stdin_text=stdin_text, env=environment(service, state, **env))
    assert [r for r in service.requests if r.path == path], result.err
    return result


def assert_nothing_secret_in(caught, service, with_cookies=True):
    text = caught.text()
    for secret in secrets_sent_to_the_service(service, with_cookies):
        assert secret not in text
    for word in ("Bearer", "Basic", "ApiKey", "ST-", "password", "refresh_token"):
        assert word not in text
    assert caught.header("Authorization") is None
    if with_cookies:
        assert caught.header("Cookie") is None


@pytest.mark.parametrize("status", STATUSES)
@pytest.mark.parametrize("kind", list(KINDS))
def test_nothing_secret_goes_to_another_host(kestrix, fake_service, second_listener,  # noqa: F811
                                             tmp_path, kind, status):
    redirected(kestrix, fake_service, tmp_path / "state", kind, status, second_listener.url + "/elsewhere")
    caught = second_listener.caught
    if status == 308:
        assert caught == []
        return
    # Followed once, as a GET without a body, whatever the first request was.
    assert [(c.method, c.path, c.body) for c in caught] == [("GET", "/elsewhere", b"")]
    assert caught[0].header("Content-Length") is None
    assert caught[0].header("Host") == second_listener.url.removeprefix("https://")
    assert_nothing_secret_in(caught[0], fake_service)


@pytest.mark.parametrize("status", [302, 307])
@pytest.mark.parametrize("kind", ["ticket of the sign-in", "key exchange", "data"])
def test_another_port_of_the_same_host_is_another_host(kestrix, fake_service, second_listener,  # noqa: F811
                                                       tmp_path, kind, status):
    elsewhere = second_listener.url.replace("localhost", "127.0.0.1") + "/elsewhere"
    redirected(kestrix, fake_service, tmp_path / "state", kind, status, elsewhere)
    caught = second_listener.caught
    assert [(c.method, c.body) for c in caught] == [("GET", b"")]
    # Cookies follow the cookie rules, under which a host's cookies are the
    # same on all its ports; everything else stays behind.
    assert_nothing_secret_in(caught[0], fake_service, with_cookies=False)


def test_a_redirect_to_plain_http_is_not_followed(kestrix, fake_service, plain_listener, tmp_path):  # noqa: F811
    elsewhere = plain_listener.url + "/elsewhere"
    result = redirected(kestrix, fake_service, tmp_path / "state", "data", 302, elsewhere)
    assert plain_listener.caught == []
    assert result.err.splitlines()[-1].startswith("HTTPError: HTTP Error 302: Found")


@pytest.mark.parametrize("status", STATUSES)
def test_a_data_request_follows_its_redirect_with_a_get_on_the_same_host(kestrix, fake_service, tmp_path,
                                                                         status):
    fake_service.scenario.add_override(PROFILE, {"status": status, "headers": {"Location": "/moved/profile"}})
    fake_service.scenario.add_override("/moved/profile",
                                       {"status": 200, "body": {"displayName": "ann.example"}})
    fake_service.scenario.password = PASSWORD
    result = kestrix(*CREDENTIALS, "-d", "export", env=environment(fake_service, tmp_path / "state"))
    moved = [r for r in fake_service.requests if r.path == "/moved/profile"]
    if status == 308:
        assert result.status == 1
        assert moved == []
        assert result.err.splitlines()[-1].startswith(f"HTTPError: HTTP Error 308: {REASONS[308]}")
        return
    assert result.status == 0, result.err
    assert "Getting display name... Done. displayName=ann.example" in result.out
    assert [(r.method, r.body) for r in moved] == [("GET", b"")]
    # The same host: the request's own headers go along, its token among them.
    first = next(r for r in fake_service.requests if r.path == PROFILE)
    assert moved[0].header("authorization") == first.header("authorization")


@pytest.mark.parametrize("status", STATUSES)
def test_a_post_is_followed_as_a_get_without_its_body(kestrix, fake_service, tmp_path, status):
    fake_service.scenario.add_override(TOKEN, {"status": status, "headers": {"Location": "/moved/token"}})
    fake_service.scenario.password = PASSWORD
    result = kestrix(*CREDENTIALS, "-d", "export", env=environment(fake_service, tmp_path / "state"))
    moved = [r for r in fake_service.requests if r.route == "/moved/token"]
    # The ticket is tried with the next client id after the refused answer.
    assert result.status == 0, result.err
    if status == 308:
        assert moved == []
        return
    assert [(r.method, r.body, r.header("Content-Length")) for r in moved] == [("GET", b"", None)]
    assert "service_ticket" not in moved[0].path


def test_a_chain_of_redirects_ends_after_ten(kestrix, fake_service, tmp_path):
    loop = {"status": 302, "headers": {"Location": PROFILE}}
    fake_service.scenario.add_override(PROFILE, *[loop] * 11)
    fake_service.scenario.password = PASSWORD
    result = kestrix(*CREDENTIALS, "-d", "export", env=environment(fake_service, tmp_path / "state"))
    # The first request and ten redirects; the eleventh redirect is the answer.
    assert [r.path for r in fake_service.requests].count(PROFILE) == 11
    assert result.err.splitlines()[-1].startswith("HTTPError: HTTP Error 302: Found")
