"""Signing in without the password, with a ticket fetched in a web browser,
and what a refused sign-in tells the person to do."""

import base64
import http.client
import ssl
from urllib.parse import quote

import pytest

from conftest import entries, service_environment
from fake_service.signin import BROWSER_SIGN_IN
from test_saved_sign_in import on_terminal

TOKEN = "/di-oauth2-service/oauth/token"
FIRST_CLIENT = "GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2"
MOBILE = "https://mobile.integration.garmin.com/gcm/android"
CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
SIGNED_IN = "Welcome to Kestrix!\nAuthenticating using OAuth...  Done.\n"
TICKET_REFUSED = ("GarminException: Authentication failure (the service did not accept the ticket (HTTP 400); "
                  "a ticket lives about a minute and works once, so fetch a new one).")


def run_against(kestrix, service, *args, stdin_text=None):
    return kestrix(*args, "-d", "export", stdin_text=stdin_text,
                   env=service_environment(**service.environment()))


def token_requests(service):
    return [r for r in service.requests if r.route == TOKEN]


def sign_in_requests(service):
    return [r for r in service.requests if r.route.startswith("/mobile/")]


def basic_client(request):
    return base64.b64decode(request.header("Authorization").split()[1]).decode().rstrip(":")


def browser_route(service):
    return (f"  1. Open {service.url}/mobile/sso/en_US/sign-in?clientId=GCM_ANDROID_DARK&service={MOBILE} "
            "and sign in.\n")


# -- the browser ticket -------------------------------------------------------------


@pytest.mark.parametrize("address, service_url", [
    (None, MOBILE),
    (MOBILE + "?ticket={}", MOBILE),
    ("https://connect.garmin.com/modern/?lang=en&ticket={}#top", "https://connect.garmin.com/modern/?lang=en"),
])
def test_browser_ticket_is_exchanged_once_and_nothing_is_asked(kestrix, fake_service, address, service_url):
    ticket = fake_service.browser_ticket(service_url)
    result = run_against(kestrix, fake_service, "--ticket", address.format(ticket) if address else ticket)
    assert result.status == 0, result.err
    assert result.out.startswith(SIGNED_IN + "Getting display name... Done.")
    assert "Username" not in result.out + result.err and "Password" not in result.out + result.err
    assert sign_in_requests(fake_service) == []
    [exchange] = token_requests(fake_service)
    form = exchange.form()
    assert (form["client_id"], basic_client(exchange)) == (FIRST_CLIENT, FIRST_CLIENT)
    assert (form["service_ticket"], form["service_url"]) == (ticket, service_url)


def test_ticket_from_the_browser_success_page_works_too(kestrix, fake_service):
    connection = http.client.HTTPSConnection("127.0.0.1", fake_service.port,
                                             context=ssl.create_default_context(cafile=fake_service.ca_file))
    connection.request("GET", BROWSER_SIGN_IN + "?service=" + quote(MOBILE, safe=""))
    page = connection.getresponse().read().decode()
    address = page.split('href="')[1].split('"')[0]
    result = run_against(kestrix, fake_service, "--ticket", address)
    assert result.status == 0, result.err


def test_ticket_is_exchanged_with_the_first_client_id_only(kestrix, fake_service):
    fake_service.scenario.accepted_client_ids = ["GARMIN_CONNECT_MOBILE_ANDROID_DI"]
    result = run_against(kestrix, fake_service, "--ticket", fake_service.browser_ticket())
    assert result.status == 1
    assert len(token_requests(fake_service)) == 1
    assert result.err.splitlines()[-1] == TICKET_REFUSED.replace("HTTP 400", "HTTP 401")


@pytest.mark.parametrize("on_a_terminal", [False, True])
def test_remembered_ticket_sign_in_is_named_by_a_user_name_asked_after_the_exchange(kestrix, workdir, fake_service,
                                                                                     tmp_path, on_a_terminal):
    state = tmp_path / "state"
    env = service_environment(**fake_service.environment(), KESTRIX_STATE_DIR=str(state),
                              KESTRIX_TICKET=fake_service.browser_ticket())
    args = ["--remember", "-d", "export"]
    if on_a_terminal:
        shown, status = on_terminal(workdir, env, args, [("Username: ", "ann@example.com")])
        shown = shown.replace("\r\n", "\n").replace("ann@example.com\n", "", 1)  # the echoed reply
    else:
        result = kestrix(*args, stdin_text="ann@example.com\n", env=env)
        shown, status = result.out, result.status
    assert status == 0, shown
    # Asked after the exchange: a ticket that waits for a prompt can be taken by another user first.
    assert shown.startswith("Welcome to Kestrix!\nAuthenticating using OAuth...  Done.\nUsername: "
                            f"The sign-in of ann@example.com is saved in {state}; later runs need no password.\n")
    assert len(token_requests(fake_service)) == 1 and sign_in_requests(fake_service) == []
    assert (state / "sign-in_garmin.com_ann@example.com.json").is_file()

    fake_service.reset_requests()
    del env["KESTRIX_TICKET"]  # spent
    again = kestrix("-d", "again", env=env)  # nothing on standard input: a prompt would end the run
    assert again.status == 0, again.err
    assert again.out.startswith("Welcome to Kestrix!\nUsing the saved sign-in of ann@example.com.\n")
    assert token_requests(fake_service) == [] and sign_in_requests(fake_service) == []


@pytest.mark.parametrize("case", ["expired", "reused", "other service"])
def test_refused_ticket_ends_the_run_with_how_to_get_a_new_one(kestrix, fake_service, case):
    if case == "expired":
        ticket = fake_service.browser_ticket(lifetime=0)
    elif case == "reused":
        ticket = fake_service.browser_ticket()
        assert run_against(kestrix, fake_service, "--ticket", ticket).status == 0
        fake_service.reset_requests()
    else:
        ticket = fake_service.browser_ticket("https://connect.garmin.com/modern/")
    result = run_against(kestrix, fake_service, "--ticket", ticket)
    assert result.status == 1
    assert result.out == "Welcome to Kestrix!\nAuthenticating using OAuth... "
    assert len(token_requests(fake_service)) == 1
    assert ("The service did not accept the ticket. A ticket lives about a minute and works once only: fetch a "
            "new one in the browser and use it at once.") in result.err.splitlines()
    assert browser_route(fake_service) in result.err
    assert result.err.splitlines()[-1] == TICKET_REFUSED
    assert ticket not in result.err


def test_garbled_ticket_is_a_usage_error_that_does_not_quote_it(kestrix, fake_service):
    result = run_against(kestrix, fake_service, "--ticket", "https://example.com/?ticket=ST-12 34")
    assert result.status == 2
    assert result.err.endswith("kestrix: error: argument --ticket: the address holds blanks or characters that "
                               "no web address has\n")
    assert "12 34" not in result.err
    assert fake_service.requests == []


def test_ticket_and_tokens_stay_out_of_log_console_and_files(kestrix, workdir, fake_service):
    ticket = fake_service.browser_ticket()
    result = run_against(kestrix, fake_service, "--ticket", ticket, "-vv")
    assert result.status == 0, result.err
    [exchange] = token_requests(fake_service)
    secrets = {ticket, exchange.form()["service_ticket"]}
    secrets.update(r.header("authorization").split()[-1] for r in fake_service.requests
                   if r.header("authorization") and r.route != TOKEN)
    files = [workdir / name for name in entries(workdir) if (workdir / name).is_file()]
    assert any(path.name == "kestrix.log" for path in files)
    for secret in secrets:
        assert secret not in result.out and secret not in result.err
        for path in files:
            assert secret.encode() not in path.read_bytes(), path


# -- refusals explained ----------------------------------------------------------------

REFUSED = "the service refused the sign-in ({}); trying again at once makes the block longer, so wait before " \
          "the next run"
RATE_LIMIT = "The service takes no more sign-ins for this account for a while (HTTP 429"
CREDENTIALS_REFUSED = ("the user name or password was not accepted", "the code was not accepted")


@pytest.mark.parametrize("settings, stdin_text, says, reason, route", [
    ({"firewall_answer": "access_denied"}, None,
     "The service's firewall (Cloudflare, ray 8f1e2d3c4b5a6978-AMS) turned this program away before the "
     "password was checked", REFUSED.format("HTTP 403"), True),
    ({"firewall": True}, None, "The service's firewall turned this program away", REFUSED.format("HTTP 403"), True),
    ({"firewall_answer": "error_1020"}, None,
     "A rule of the service's firewall (Cloudflare, ray 8f1e2d3c4b5a6978-AMS) denies this program access "
     "(error 1020)", REFUSED.format("HTTP 403"), True),
    ({"firewall_answer": "error_1015"}, None,
     "limits the requests from this network address (error 1015, Retry-After: 300). Wait",
     REFUSED.format("HTTP 429, Retry-After: 300"), True),
    ({"firewall_answer": "rate_limit"}, None, RATE_LIMIT + ", Retry-After: 300). Such a block",
     REFUSED.format("HTTP 429, Retry-After: 300"), True),
    ({"rate_limited": True, "retry_after": None}, None, RATE_LIMIT + "). Such a block usually clears",
     REFUSED.format("HTTP 429"), True),
    ({"firewall_answer": "json_429"}, None, RATE_LIMIT + ", Retry-After: 300). Such a block",
     REFUSED.format("HTTP 200 reporting 429, Retry-After: 300"), True),
    ({"firewall_answer": "access_denied_429"}, None,
     "The service's firewall (Cloudflare, ray 8f1e2d3c4b5a6978-AMS) limits the requests from this network "
     "address (HTTP 429, Retry-After: 300). Wait", REFUSED.format("HTTP 429, Retry-After: 300"), True),
    ({"captcha_required": True}, None, "(it asks for a CAPTCHA)",
     "the service asks for a CAPTCHA; sign in once in a web browser, then try again later", True),
    ({"account_locked": True}, None,
     "The service has locked the account, usually after several wrong passwords. Unlock it by signing in on "
     "https://connect.garmin.com in a web browser, then run Kestrix again.",
     "the account is locked; unlock it on the service's web site", False),
    ({"password": "other"}, None, "The service did not accept this user name and password.",
     "the user name or password was not accepted", False),
    ({"mfa_required": True}, "000000\n", "The service did not accept the second-factor code.",
     "the code was not accepted", False),
])
def test_each_refusal_says_what_happened_and_what_to_do(kestrix, workdir, fake_service, settings, stdin_text,
                                                         says, reason, route):
    fake_service.scenario.update(settings)
    result = run_against(kestrix, fake_service, *CREDENTIALS, stdin_text=stdin_text)
    assert result.status == 1
    lines = result.err.splitlines()
    # Only a refusal of the credentials asks the person to check them.
    question = " Did you enter correct credentials?" if reason in CREDENTIALS_REFUSED else ""
    assert lines[-1] == f"GarminException: Authentication failure ({reason}).{question}"
    assert says in lines[0] if stdin_text is None else says in result.err
    assert (browser_route(fake_service) in result.err) == route
    assert ("kestrix --ticket 'ST-...' --remember ...\n" in result.err) == route
    assert ("The dependable alternative is a Personal API key: KESTRIX_API_KEY=... kestrix -f original ... "
            "(or --api-key).\n" in result.err) == route
    assert result.err.count("Authentication failure") == 1
    assert len([r for r in sign_in_requests(fake_service) if r.route == "/mobile/api/login"]) == 1
    assert says in (workdir / "export" / "kestrix.log").read_text()
