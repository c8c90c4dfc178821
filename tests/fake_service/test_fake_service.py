"""Self-tests of the fake service, talking to it over real TLS."""

import base64
import email.utils
import http.client
import io
import json
import ssl
import time
import zipfile
from urllib.parse import quote, urlencode

import pytest

from fake_service import CLIENT_IDS, FakeService, Scenario, generate_account
from fake_service.generator import small_account
from fake_service.signin import TICKET_GRANT

SERVICE_URL = "https://mobile.integration.garmin.com/gcm/android"
QUERY = ("clientId=GCM_ANDROID_DARK&locale=en-US&service=" + quote(SERVICE_URL, safe=""))
CREDENTIALS = {"username": "ann@example.com", "password": "secret", "rememberMe": False,
               "captchaToken": ""}


class Client:
    """A keep-alive HTTPS connection with a cookie jar just big enough here."""

    def __init__(self, service):
        self.context = ssl.create_default_context(cafile=service.ca_file)
        self.connection = http.client.HTTPSConnection("127.0.0.1", service.port,
                                                      context=self.context, timeout=10)
        self.cookies = {}
        self.token = None

    def call(self, method, path, body=None, headers=None):
        headers = dict(headers or {})
        if self.cookies:
            headers["Cookie"] = "; ".join(f"{k}={v}" for k, v in self.cookies.items())
        if isinstance(body, dict):
            body, headers["Content-Type"] = json.dumps(body), "application/json"
        self.connection.request(method, path, body=body, headers=headers)
        answer = self.connection.getresponse()
        data = answer.read()
        for cookie in answer.headers.get_all("Set-Cookie") or []:
            name, _, value = cookie.split(";")[0].partition("=")
            self.cookies[name] = value
        return answer, data

    def get(self, path, token=None):
        token = token or self.token
        headers = {"nk": "NT", "di-backend": "connectapi.garmin.com"}
        if token:
            headers["authorization"] = f"Bearer {token}"
        return self.call("GET", path, headers=headers)

    def log_in(self, credentials=CREDENTIALS):
        self.call("GET", "/mobile/sso/en/sign-in?clientId=GCM_ANDROID_DARK")
        answer, data = self.call("POST", f"/mobile/api/login?{QUERY}", credentials)
        return answer, json.loads(data)

    def exchange(self, client_id, fields, basic_client=None):
        basic = base64.b64encode(f"{basic_client or client_id}:".encode()).decode()
        answer, data = self.call("POST", "/di-oauth2-service/oauth/token",
                                 urlencode({"client_id": client_id, **fields}),
                                 {"Authorization": f"Basic {basic}",
                                  "Content-Type": "application/x-www-form-urlencoded"})
        return answer, json.loads(data)

    def ticket_for_token(self, ticket, client_id=CLIENT_IDS[0], service_url=SERVICE_URL):
        return self.exchange(client_id, {"service_ticket": ticket, "grant_type": TICKET_GRANT,
                                         "service_url": service_url})

    def sign_in(self):
        _, status = self.log_in()
        answer, tokens = self.ticket_for_token(status["serviceTicketId"])
        assert answer.status == 200, tokens
        self.token = tokens["access_token"]
        return tokens


@pytest.fixture
def service():
    with FakeService(small_account()) as running:
        yield running


@pytest.fixture
def client(service):
    return Client(service)


def kind(status):
    return status["responseStatus"]["type"]


# -- sign-in ------------------------------------------------------------------------


def test_sign_in_gives_a_jwt_that_opens_the_data_endpoints(client):
    tokens = client.sign_in()
    assert tokens["token_type"] == "Bearer" and tokens["expires_in"] == 86400
    assert {"refresh_token", "refresh_token_expires_in", "scope", "jti"} <= set(tokens)
    header, payload, signature = tokens["access_token"].split(".")
    claims = json.loads(base64.urlsafe_b64decode(payload + "=="))
    assert claims["exp"] > time.time() and signature
    answer, data = client.get("/userprofile-service/socialProfile")
    assert answer.status == 200
    assert answer.getheader("Content-Type") == "application/json;charset=UTF-8"
    name = json.loads(data)["displayName"]
    assert client.get(f"/userstats-service/statistics/{name}")[0].status == 200


def test_login_without_the_page_cookie_is_a_expired_session(client):
    answer, data = client.call("POST", f"/mobile/api/login?{QUERY}", CREDENTIALS)
    assert answer.status == 401 and kind(json.loads(data)) == "SESSION_EXPIRED"


def test_wrong_password_is_refused_with_401(client):
    answer, status = client.log_in({**CREDENTIALS, "password": "wrong"})
    assert answer.status == 401 and kind(status) == "INVALID_USERNAME_PASSWORD"


@pytest.mark.parametrize("switch, expected", [("captcha_required", "CAPTCHA_REQUIRED"),
                                              ("account_locked", "ACCOUNT_LOCKED")])
def test_switches_refuse_the_sign_in(service, client, switch, expected):
    setattr(service.scenario, switch, True)
    assert kind(client.log_in()[1]) == expected


def test_second_factor(service, client):
    service.scenario.mfa_required = True
    answer, status = client.log_in()
    assert kind(status) == "MFA_REQUIRED"
    assert status["customerMfaInfo"]["mfaLastMethodUsed"] == "email"
    code = {"mfaMethod": "email", "mfaVerificationCode": "000000", "rememberMyBrowser": False,
            "reconsentList": [], "mfaSetup": False}
    _, data = client.call("POST", f"/mobile/api/mfa/verifyCode?{QUERY}", code)
    assert kind(json.loads(data)) == "MFA_CODE_INVALID"
    _, data = client.call("POST", f"/mobile/api/mfa/verifyCode?{QUERY}",
                          {**code, "mfaVerificationCode": "123456"})
    ticket = json.loads(data)["serviceTicketId"]
    assert ticket.startswith("ST-")
    assert client.ticket_for_token(ticket)[0].status == 200


def test_rate_limit_answers_429_with_retry_after(service, client):
    service.scenario.rate_limited = True
    answer, _ = client.call("POST", f"/mobile/api/login?{QUERY}", CREDENTIALS)
    assert answer.status == 429 and answer.getheader("Retry-After") == "300"


def test_firewall_answers_a_html_page(service, client):
    service.scenario.firewall = True
    answer, data = client.call("POST", f"/mobile/api/login?{QUERY}", CREDENTIALS)
    assert answer.status == 403 and data.startswith(b"<!DOCTYPE html>")
    with pytest.raises(ValueError):
        json.loads(data)


@pytest.mark.parametrize("answer, status, body", [
    ("access_denied", 403, b"<title>Access denied | sso.garmin.com used Cloudflare to restrict access</title>"),
    ("error_1020", 403, b"error code: 1020"),
    ("error_1015", 429, b"error code: 1015"),
    ("rate_limit", 429, b'{"message":"Too Many Requests"}'),
])
def test_firewall_answers_come_from_cloudflare(service, client, answer, status, body):
    service.scenario.firewall_answer = answer
    for method, path in (("GET", "/mobile/sso/en/sign-in?clientId=GCM_ANDROID_DARK"),
                         ("POST", f"/mobile/api/login?{QUERY}")):
        reply, data = client.call(method, path, CREDENTIALS if method == "POST" else None)
        assert (reply.status, reply.getheader("Server")) == (status, "cloudflare")
        assert reply.getheader("CF-RAY")
        assert body in data
        assert (reply.getheader("Retry-After") == "300") == (status == 429)


def test_browser_ticket_is_bound_to_its_service_and_single_use(client, service):
    other = "https://connect.garmin.com/modern/"
    ticket = service.browser_ticket(other)
    assert client.ticket_for_token(ticket)[0].status == 400
    assert client.ticket_for_token(ticket, service_url=other)[0].status == 200
    answer, data = client.ticket_for_token(ticket, service_url=other)
    assert (answer.status, data["error_description"]) == (400, "service ticket already used")


def test_browser_ticket_expires(client, service):
    answer, data = client.ticket_for_token(service.browser_ticket(lifetime=0))
    assert (answer.status, data["error_description"]) == (400, "service ticket expired")
    assert client.ticket_for_token(service.browser_ticket())[0].status == 200


def test_browser_success_page_holds_a_ticket_for_the_asked_service(client, service):
    service.scenario.firewall_answer = "access_denied"
    answer, data = client.call("GET", "/sso/signin?service=" + quote(SERVICE_URL, safe=""))
    assert answer.status == 200 and b"<title>Success</title>" in data
    ticket = data.decode().split("ticket=")[1].split('"')[0]
    assert client.ticket_for_token(ticket)[0].status == 200


def test_client_ids_fall_back_to_an_accepted_one_with_the_same_ticket(service, client):
    service.scenario.accepted_client_ids = ["GARMIN_CONNECT_MOBILE_ANDROID_DI"]
    ticket = client.log_in()[1]["serviceTicketId"]
    for client_id in CLIENT_IDS[:2]:
        answer, data = client.ticket_for_token(ticket, client_id)
        assert (answer.status, data["error"]) == (401, "invalid_client")
    assert client.ticket_for_token(ticket, CLIENT_IDS[2])[0].status == 200
    answer, data = client.ticket_for_token(ticket, CLIENT_IDS[2])
    assert (answer.status, data["error"]) == (400, "invalid_grant")


def test_ticket_exchange_checks_basic_header_and_service_url(client):
    ticket = client.log_in()[1]["serviceTicketId"]
    answer, _ = client.exchange(CLIENT_IDS[0], {"service_ticket": ticket, "grant_type":
                                                TICKET_GRANT, "service_url": SERVICE_URL},
                                basic_client=CLIENT_IDS[1])
    assert answer.status == 401
    answer, _ = client.ticket_for_token(ticket, service_url="https://example.com/")
    assert answer.status == 400
    answer, _ = client.ticket_for_token("ST-0000001-forged-cas")
    assert answer.status == 400


def test_refresh_rotates_the_refresh_token_and_rejects_its_reuse(client):
    first = client.sign_in()
    answer, second = client.exchange(CLIENT_IDS[0], {"grant_type": "refresh_token",
                                                     "refresh_token": first["refresh_token"]})
    assert answer.status == 200
    assert second["refresh_token"] != first["refresh_token"]
    assert second["access_token"] != first["access_token"]
    answer, data = client.exchange(CLIENT_IDS[0], {"grant_type": "refresh_token",
                                                   "refresh_token": first["refresh_token"]})
    assert (answer.status, data["error"]) == (400, "invalid_grant")
    for token in (first["access_token"], second["access_token"]):
        assert client.get("/userprofile-service/socialProfile", token)[0].status == 200
    answer, _ = client.exchange(CLIENT_IDS[0], {"grant_type": "refresh_token",
                                                "refresh_token": second["refresh_token"]})
    assert answer.status == 200


def test_data_needs_a_live_token(service, client):
    assert client.get("/userprofile-service/socialProfile")[0].status == 401
    assert client.get("/userprofile-service/socialProfile", "not-a-token")[0].status == 401
    service.scenario.access_token_lifetime = 1
    client.sign_in()
    assert client.get("/userprofile-service/socialProfile")[0].status == 200
    time.sleep(1.05)
    assert client.get("/userprofile-service/socialProfile")[0].status == 401


@pytest.mark.parametrize("end", ["expire", "revoke"])
def test_a_dead_token_is_told_apart_from_a_missing_one(service, client, end):
    tokens = client.sign_in()
    getattr(service, f"{end}_tokens")()
    answer, _ = client.get("/userprofile-service/socialProfile", tokens["access_token"])
    assert answer.status == 401
    assert answer.getheader("WWW-Authenticate") == (
        'Bearer error="invalid_token", error_description="Token is not active"')
    answer, _ = client.get("/userprofile-service/socialProfile", "not-a-token")
    assert answer.getheader("WWW-Authenticate") == 'Bearer realm="connectapi"'


@pytest.mark.parametrize("end, status, problem", [
    ("expire_tokens", 200, None),
    ("revoke_tokens", 400, "refresh token revoked"),
])
def test_revoked_refresh_tokens_are_refused_expired_access_tokens_are_not(service, client, end, status,
                                                                          problem):
    tokens = client.sign_in()
    getattr(service, end)()
    answer, data = client.exchange(CLIENT_IDS[0], {"grant_type": "refresh_token",
                                                   "refresh_token": tokens["refresh_token"]})
    assert answer.status == status
    if problem:
        assert (data["error"], data["error_description"]) == ("invalid_grant", problem)


def test_refresh_tokens_run_out(service, client):
    service.scenario.refresh_token_lifetime = 1
    tokens = client.sign_in()
    time.sleep(1.05)
    answer, data = client.exchange(CLIENT_IDS[0], {"grant_type": "refresh_token",
                                                   "refresh_token": tokens["refresh_token"]})
    assert (answer.status, data["error"], data["error_description"]) == (
        400, "invalid_grant", "refresh token expired")


# -- data -------------------------------------------------------------------------


def test_list_pages_are_slices_of_at_most_1000():
    with FakeService(generate_account(2500, multisport_every=0)) as service:
        client = Client(service)
        client.token = service.grant_token()["access_token"]
        path = "/activitylist-service/activities/search/activities?start={}&limit={}"
        pages = [json.loads(client.get(path.format(s, 1000))[1]) for s in (0, 1000, 2000)]
        assert [len(p) for p in pages] == [1000, 1000, 500]
        ids = [a["activityId"] for page in pages for a in page]
        assert ids == sorted(ids, reverse=True) and len(set(ids)) == 2500
        assert json.loads(client.get(path.format(1000, 1))[1])[0]["activityId"] == ids[1000]
        assert len(json.loads(client.get(path.format(0, 5000))[1])) == 1000
        assert 2000 <= len(client.get(path.format(0, 1))[1]) <= 3500


@pytest.mark.parametrize("generated", [True, False])
def test_list_filters_take_the_local_start_day_both_ends_inclusive(generated):
    account = generate_account(60, multisport_every=0)
    scenario = account if generated else account.materialize()
    with FakeService(scenario) as service:
        client = Client(service)
        client.token = service.grant_token()["access_token"]
        path = "/activitylist-service/activities/search/activities?start={}&limit={}"

        def page(start, limit, query=""):
            return json.loads(client.get(path.format(start, limit) + query)[1])

        everything = page(0, 100)
        days = [a["startTimeLocal"][:10] for a in everything]
        since, until = days[40], days[10]
        inside = [a for a, day in zip(everything, days) if since <= day <= until]
        assert 20 < len(inside) < 60
        assert page(0, 100, f"&startDate={since}&endDate={until}") == inside
        assert page(5, 3, f"&startDate={since}&endDate={until}") == inside[5:8]
        assert page(0, 100, f"&startDate={since}") == [a for a, d in zip(everything, days) if d >= since]
        assert page(0, 100, f"&endDate={until}") == [a for a, d in zip(everything, days) if d <= until]
        assert page(0, 100, "&startDate=2100-01-01") == []


def test_request_counts_by_path_with_or_without_query(service, client):
    client.token = service.grant_token()["access_token"]
    for query in ("start=0&limit=1", "start=0&limit=1", "start=1&limit=1"):
        client.get("/activitylist-service/activities/search/activities?" + query)
    client.get("/userprofile-service/socialProfile")
    counts = service.request_counts()
    assert counts["/activitylist-service/activities/search/activities"] == 3
    assert counts["/userprofile-service/socialProfile"] == 1
    by_query = service.request_counts(with_query=True)
    assert by_query["/activitylist-service/activities/search/activities?start=0&limit=1"] == 2
    assert by_query["/activitylist-service/activities/search/activities?start=1&limit=1"] == 1


def test_multisport_parts_are_in_the_details_not_in_the_list(service, client):
    client.token = service.grant_token()["access_token"]
    listed = json.loads(client.get(
        "/activitylist-service/activities/search/activities?start=0&limit=20")[1])
    assert len(listed) == 6
    parents = [a for a in listed if a["activityType"]["typeKey"] == "multi_sport"]
    assert len(parents) == 1
    details = json.loads(client.get(f"/activity-service/activity/{parents[0]['activityId']}")[1])
    children = details["metadataDTO"]["childIds"]
    assert len(children) == 2
    assert not set(children) & {a["activityId"] for a in listed}
    for child in children:
        part = json.loads(client.get(f"/activity-service/activity/{child}")[1])
        assert part["activityId"] == child and part["summaryDTO"]


def test_documents_and_files_of_an_activity(service, client):
    client.token = service.grant_token()["access_token"]
    activity = service.scenario.activities[0]["activityId"]
    details = json.loads(client.get(f"/activity-service/activity/{activity}")[1])
    assert 4000 < len(json.dumps(details)) < 12000
    installation = details["metadataDTO"]["deviceApplicationInstallationId"]
    answer, data = client.get(f"/device-service/deviceservice/app-info/{installation}")
    assert answer.status == 200 and json.loads(data)["productDisplayName"]
    answer, data = client.get("/device-service/deviceservice/app-info/1")
    assert answer.status == 204 and data == b""
    zones = json.loads(client.get(f"/activity-service/activity/{activity}/hrTimeInZones")[1])
    assert [z["zoneNumber"] for z in zones] == [1, 2, 3, 4, 5]
    assert json.loads(client.get(f"/gear-service/gear/filterGear?activityId={activity}")[1])
    samples = client.get(f"/activity-service/activity/{activity}/details")[1]
    assert "metricsCount" in json.loads(samples)
    gpx = client.get(f"/download-service/export/gpx/activity/{activity}?full=true")[1]
    assert gpx.startswith(b"<?xml") and b"<gpx" in gpx
    assert b"<TrainingCenterDatabase" in client.get(
        f"/download-service/export/tcx/activity/{activity}?full=true")[1]
    original = client.get(f"/download-service/files/activity/{activity}")[1]
    archive = zipfile.ZipFile(io.BytesIO(original))
    assert archive.namelist() == [f"{activity}_ACTIVITY.fit"]
    assert archive.read(archive.namelist()[0])[8:12] == b".FIT"
    for name in ("activity_types/activity_types", "event_types/event_types"):
        answer, data = client.get(f"/modern/main/js/properties/{name}.properties")
        assert answer.status == 200 and b"=" in data
    service.scenario.tcx[activity] = None
    service.scenario.original[activity] = None
    tcx = f"/download-service/export/tcx/activity/{activity}?full=true"
    assert client.get(tcx)[0].status == 500
    assert client.get(f"/download-service/files/activity/{activity}")[0].status == 404
    assert client.get("/activity-service/activity/1")[0].status == 404
    assert client.get("/no/such/path")[0].status == 404


def test_display_name_is_compared_percent_decoded(service, client):
    service.scenario.profile = {"displayName": "Ann Ö+1"}
    client.token = service.grant_token()["access_token"]
    assert client.get(f"/userstats-service/statistics/{quote('Ann Ö+1')}")[0].status == 200
    assert client.get("/userstats-service/statistics/someone")[0].status == 404


def test_hand_written_scenario_round_trips_through_json(tmp_path):
    path = tmp_path / "account.json"
    path.write_text(json.dumps({"activities": [{"activityId": 7, "activityName": "Run",
                                                "activityType": {"typeKey": "running"},
                                                "startTimeGMT": "2024-05-01 07:00:00",
                                                "startLatitude": 52.5, "startLongitude": 13.4,
                                                "duration": 600.0, "distance": 2000.0}],
                                "gear": {"7": [{"displayName": "Shoes"}]},
                                "latency_ms": 0}))
    with FakeService(Scenario.load(path)) as service:
        client = Client(service)
        client.token = service.grant_token()["access_token"]
        details = json.loads(client.get("/activity-service/activity/7")[1])
        assert details["summaryDTO"]["duration"] == 600.0
        assert json.loads(client.get("/gear-service/gear/filterGear?activityId=7")[1]) == [
            {"displayName": "Shoes"}]
        assert b"<trkpt" in client.get("/download-service/export/gpx/activity/7?full=true")[1]


# -- scripted answers, connections, record ------------------------------------------


def test_overrides_are_served_in_turn_then_the_normal_answer(service, client):
    client.token = service.grant_token()["access_token"]
    path = "/userprofile-service/socialProfile"
    service.scenario.add_override(path, {"status": 500, "body": {"error": "boom"}},
                                  {"status": 302, "headers": [["Location", "/target"],
                                                              ["Set-Cookie", "c=1; Path=/"]]},
                                  {"status": 200, "body": "plain", "delay_ms": 50})
    answer, data = client.get(path)
    assert (answer.status, json.loads(data)) == (500, {"error": "boom"})
    answer, _ = client.get(path)
    assert answer.status == 302 and answer.getheader("Location") == "/target"
    assert client.cookies["c"] == "1"
    started = time.monotonic()
    assert client.get(path)[1] == b"plain"
    assert time.monotonic() - started >= 0.05
    assert json.loads(client.get(path)[1])["displayName"]


def test_a_trickling_answer_comes_a_byte_at_a_time_and_an_endless_one_never_ends(service, client):
    client.token = service.grant_token()["access_token"]
    path = "/userprofile-service/socialProfile"
    service.scenario.add_override(path, {"body": "slow", "trickle_s": 0.05}, {"body": "ab", "endless": True})
    started = time.monotonic()
    answer, data = client.get(path)
    assert (answer.status, data) == (200, b"slow")
    assert time.monotonic() - started >= 0.14  # three gaps between four bytes
    client.connection = http.client.HTTPSConnection("127.0.0.1", service.port, context=client.context, timeout=10)
    client.connection.request("GET", path, headers={"authorization": f"Bearer {client.token}"})
    answer = client.connection.getresponse()
    assert answer.getheader("Transfer-Encoding") == "chunked"
    received = answer.read(1 << 20)
    assert len(received) == 1 << 20 and set(received) == {ord("a"), ord("b")}
    client.connection.close()


@pytest.mark.parametrize("hint", ["seconds", "date", "body", None])
def test_rate_limit_refuses_data_requests_beyond_the_window_with_its_hint(service, client, hint):
    service.scenario.update({"rate_limit": 2, "rate_limit_window_s": 3600, "rate_limit_hint": hint})
    client.sign_in()  # sign-in and token requests are not counted
    path = "/userprofile-service/socialProfile"
    served = [client.get(path)[0].status for _ in range(2)]
    answer, data = client.get(path)
    assert served == [200, 200]
    assert answer.status == 429
    body = json.loads(data)
    retry_after = answer.getheader("Retry-After")
    if hint == "seconds":
        assert 1 <= int(retry_after) <= 3600
    elif hint == "date":
        left = email.utils.parsedate_to_datetime(retry_after).timestamp() - time.time()
        assert 0 < left <= 3601
    else:
        assert retry_after is None
    assert ("retryInSeconds" in body) == (hint == "body")
    assert service.refusals == {429: 1, 503: 0}


def test_unavailable_bursts_come_every_so_many_data_requests(service, client):
    service.scenario.update({"unavailable_every": 3, "unavailable_burst": 2})
    client.token = service.grant_token()["access_token"]
    answers = [client.get("/userprofile-service/socialProfile")[0] for _ in range(7)]
    assert [a.status for a in answers] == [200, 200, 503, 503, 200, 503, 503]
    assert answers[2].getheader("Retry-After") == "1"
    service.scenario.unavailable_retry_after = None
    eighth, ninth = (client.get("/userprofile-service/socialProfile")[0] for _ in range(2))
    assert (eighth.status, ninth.status) == (200, 503)
    assert ninth.getheader("Retry-After") is None
    assert service.refusals == {429: 0, 503: 5}


def test_keep_alive_and_connection_close(service, client):
    client.call("GET", "/mobile/sso/en/sign-in?clientId=GCM_ANDROID_DARK")
    client.call("GET", "/mobile/sso/en/sign-in?clientId=GCM_ANDROID_DARK")
    assert service.connections == 1
    answer, _ = client.call("GET", "/mobile/sso/en/sign-in?clientId=GCM_ANDROID_DARK",
                            headers={"Connection": "close"})
    assert answer.getheader("Connection") == "close"
    client.call("GET", "/mobile/sso/en/sign-in?clientId=GCM_ANDROID_DARK")
    assert service.connections == 2
    assert [r.connection for r in service.requests] == [1, 1, 1, 2]


def test_requests_are_recorded_as_received(service, client):
    client.call("POST", "/di-oauth2-service/oauth/token", "a=1",
                {"X-First": "1", "content-type": "application/x-www-form-urlencoded"})
    request = service.requests[-1]
    assert request.method == "POST" and request.path == "/di-oauth2-service/oauth/token"
    names = request.header_names()
    assert names.index("X-First") < names.index("content-type")
    assert request.body == b"a=1" and request.header("CONTENT-TYPE").startswith("application/x")
    service.reset_requests()
    assert service.requests == []


def test_latency_delays_data_answers_but_not_the_busy_time(service, client):
    client.token = service.grant_token()["access_token"]
    service.scenario.latency_ms = 200
    started = time.monotonic()
    client.get("/userprofile-service/socialProfile")
    assert time.monotonic() - started >= 0.14  # three gaps between four bytes
    assert service.busy_seconds < 0.15


@pytest.mark.parametrize("option", ["untrusted", "wrong_host"])
def test_client_trusting_the_ca_refuses_a_bad_certificate(option):
    with FakeService(small_account(), **{option: True}) as service:
        with pytest.raises(ssl.SSLCertVerificationError):
            Client(service).call("GET", "/mobile/sso/en/sign-in?clientId=GCM_ANDROID_DARK")
        deadline = time.monotonic() + 2
        while service.handshake_failures == 0 and time.monotonic() < deadline:
            time.sleep(0.01)
        assert service.handshake_failures == 1


# -- the Personal API ------------------------------------------------------------------
P = "/personal"
EXCHANGE = P + "/personalapitoken-service/personal-api/personal-api-key/token"
ZIP_ACCEPT = "application/zip, application/x-zip-compressed, application/octet-stream"


def exchange(client, key):
    return client.call("POST", EXCHANGE, b"", {"Authorization": f"ApiKey {key}", "Accept": "*/*"})


def get(client, token, path, accept="application/json"):
    return client.call("GET", P + path, headers={"Authorization": f"Bearer {token}", "Accept": accept})


def token_of(service, client):
    answer, body = exchange(client, service.scenario.api_key)
    assert answer.status == 200
    return body.decode()


def test_the_key_is_exchanged_for_a_plain_jwt_with_its_end(service):
    client = Client(service)
    service.scenario.api_token_lifetime = 600
    token = token_of(service, client)
    claims = json.loads(base64.urlsafe_b64decode(token.split(".")[1] + "=="))
    assert abs(claims["exp"] - (time.time() + 600)) < 5
    service.scenario.api_token_quoted = True
    _, body = exchange(client, service.scenario.api_key)
    assert body.startswith(b'"') and body.endswith(b'"\n')


def test_wrong_and_deleted_keys(service):
    client = Client(service)
    assert exchange(client, "wrong")[0].status == 401
    service.scenario.api_keys_deleted = ["gone"]
    answer, body = exchange(client, "gone")
    assert answer.status == 404 and json.loads(body)["error"] == "NotFoundException"


def test_data_needs_the_key_token_not_a_sign_in_token(service):
    client = Client(service)
    assert get(client, service.grant_token(), "/userprofile-service/userprofile/settings")[0].status == 401
    token = token_of(service, client)
    answer, body = get(client, token, "/userprofile-service/userprofile/settings")
    assert answer.status == 200 and json.loads(body)["displayName"] == "ann.example"
    service.expire_tokens()
    assert get(client, token, "/userprofile-service/userprofile/settings")[0].status == 401


def test_what_the_host_does_not_serve_is_404(service):
    client = Client(service)
    token = token_of(service, client)
    activity = service.scenario.activities[0]["activityId"]
    for path in ["/userprofile-service/socialProfile", "/userstats-service/statistics/ann.example",
                 f"/activity-service/activity/{activity}/hrTimeInZones",
                 f"/download-service/export/gpx/activity/{activity}",
                 "/modern/main/js/properties/event_types/event_types.properties"]:
        assert get(client, token, path)[0].status == 404, path
    assert get(client, token, f"/activity-service/activity/{activity}")[0].status == 200
    # The properties texts come from the web site, which asks for no token.
    answer, _ = client.call("GET", "/modern/main/js/properties/event_types/event_types.properties")
    assert answer.status == 200


def test_large_list_pages_fail(service):
    client = Client(service)
    token = token_of(service, client)
    path = "/activitylist-service/activities/search/activities?start=0&limit="
    assert get(client, token, path + "101")[0].status == 500
    answer, body = get(client, token, path + "100")
    assert answer.status == 200 and len(json.loads(body)) == len(service.scenario.activities)


def test_originals_zip_bare_fit_missing_forbidden_and_octet_stream_alone(service):
    client = Client(service)
    token = token_of(service, client)
    first, second, third, fourth = [a["activityId"] for a in service.scenario.activities[:4]]
    path = "/download-service/files/activity/"
    answer, body = get(client, token, path + str(first), ZIP_ACCEPT)
    assert answer.status == 200 and body.startswith(b"PK\x03\x04")
    assert get(client, token, path + str(first), "application/octet-stream")[0].status == 406
    service.scenario.api_bare_fit = [second]
    service.scenario.api_no_file = [third]
    service.scenario.api_forbidden_file = [fourth]
    answer, body = get(client, token, path + str(second), ZIP_ACCEPT)
    assert answer.status == 200 and body[8:12] == b".FIT"
    assert get(client, token, path + str(third), ZIP_ACCEPT)[0].status == 404
    assert get(client, token, path + str(fourth), ZIP_ACCEPT)[0].status == 403


def test_rate_limit_answers_429_for_a_while(service):
    client = Client(service)
    service.scenario.api_rate_limit = 3
    service.scenario.api_rate_block = 0.5
    token = token_of(service, client)
    statuses = [get(client, token, "/userprofile-service/userprofile/settings")[0].status
                for _ in range(4)]
    assert statuses == [200, 200, 429, 429]
    assert service.personal.refusals == 2
    time.sleep(0.6)
    assert get(client, token, "/userprofile-service/userprofile/settings")[0].status == 200
