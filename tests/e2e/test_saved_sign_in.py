"""The saved sign-in: --remember, later runs without the password, renewals
kept, dead sign-ins falling back to the password, --sign-out, the cool-down
after a refused sign-in, and the state folder's guards."""

import datetime
import json
import os
import pty
import re
import stat

import pytest

from conftest import BIN, read_to_end, read_until, service_environment
from fake_service import FakeService

USER = "ann@example.com"
CREDENTIALS = ("--username", USER, "--password", "secret")
TOKEN = "/di-oauth2-service/oauth/token"
SAVED_NAME = "sign-in_garmin.com_ann@example.com.json"
NOTE_NAME = "cool-down_garmin.com_ann@example.com.json"
USING = f"Using the saved sign-in of {USER}.\n"
SIGNED_IN = "Authenticating using OAuth...  Done.\n"


@pytest.fixture
def state(tmp_path):
    return tmp_path / "state"


def run_with_state(kestrix, service, state, *args, stdin_text=None, **extra_env):
    env = service_environment(**service.environment(), KESTRIX_STATE_DIR=str(state), **extra_env)
    return kestrix(*args, "-d", "export", stdin_text=stdin_text, env=env)


def sign_in_requests(service):
    return [r for r in service.requests if r.path.startswith("/mobile/")]


def renewals(service):
    return [r.form() for r in service.requests
            if r.path == TOKEN and r.form().get("grant_type") == "refresh_token"]


def saved(state):
    return json.loads((state / SAVED_NAME).read_text())


def remember(kestrix, service, state, *args):
    result = run_with_state(kestrix, service, state, *CREDENTIALS, "--remember", *args)
    assert result.status == 0, result.err
    service.reset_requests()
    return result


def test_remembered_sign_in_lets_the_next_run_go_without_password_or_sign_in(kestrix, fake_service, state):
    first = remember(kestrix, fake_service, state)
    assert first.out.startswith(
        "Welcome to Kestrix!\n" + SIGNED_IN +
        f"The sign-in of {USER} is saved in {state}; later runs need no password.\n"
        "Getting display name... Done.")
    document = saved(state)
    assert document["version"] == 1
    assert (document["user_name"], document["domain"]) == (USER, "garmin.com")
    assert document["hosts"] == {"base_url": fake_service.url, "sso_url": fake_service.url,
                                 "diauth_url": fake_service.url}
    assert document["client_id"] == "GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2"
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", document["access_token_ends"])
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", document["refresh_token_ends"])
    assert "secret" not in (state / SAVED_NAME).read_text()
    assert stat.S_IMODE(os.stat(state).st_mode) == 0o700
    assert stat.S_IMODE(os.stat(state / SAVED_NAME).st_mode) == 0o600

    # No user name, no password and nothing on standard input: a prompt would end the run.
    second = run_with_state(kestrix, fake_service, state)
    assert second.status == 0, second.err
    assert second.out.startswith("Welcome to Kestrix!\n" + USING + "Getting display name... Done.")
    assert sign_in_requests(fake_service) == []
    assert renewals(fake_service) == []
    tokens = {r.header("authorization") for r in fake_service.requests}
    assert tokens == {"Bearer " + document["access_token"]}


def test_without_remember_nothing_is_saved(kestrix, fake_service, state):
    result = run_with_state(kestrix, fake_service, state, *CREDENTIALS)
    assert result.status == 0
    assert "saved" not in result.out
    assert not state.exists()


def test_token_near_its_end_is_renewed_first_and_the_rotated_refresh_token_saved(kestrix, fake_service, state):
    fake_service.scenario.access_token_lifetime = 600  # under 15 minutes: renewed before every use
    remember(kestrix, fake_service, state)
    before = saved(state)

    second = run_with_state(kestrix, fake_service, state)
    assert second.status == 0, second.err
    assert second.out.startswith("Welcome to Kestrix!\n" + USING + "Getting display name... Done.")
    spent = [form["refresh_token"] for form in renewals(fake_service)]
    assert spent[0] == before["refresh_token"]
    after = saved(state)
    assert after["refresh_token"] not in spent
    data = [r for r in fake_service.requests if r.path != TOKEN]
    assert data[-1].header("authorization") == "Bearer " + after["access_token"]

    # The saved refresh token is the live one: the fake refuses a spent one.
    fake_service.reset_requests()
    third = run_with_state(kestrix, fake_service, state)
    assert third.status == 0, third.err
    assert renewals(fake_service)[0]["refresh_token"] == after["refresh_token"]
    assert sign_in_requests(fake_service) == []


@pytest.mark.parametrize("how", ["renewal refused", "token not active"])
def test_dead_saved_sign_in_is_removed_and_the_password_asked_for(kestrix, fake_service, state, how):
    if how == "renewal refused":
        fake_service.scenario.access_token_lifetime = 600
    remember(kestrix, fake_service, state)
    fake_service.revoke_tokens()
    fake_service.scenario.access_token_lifetime = 86400

    result = run_with_state(kestrix, fake_service, state, stdin_text="secret\n")
    assert result.status == 0, result.err
    assert f"[WARNING] The saved sign-in of {USER} is no longer accepted (" in result.err
    assert "it is removed, and the password sign-in follows" in result.err
    assert "Password: " in result.err  # no terminal: asked on standard error, as ever
    assert USING in result.out
    assert SIGNED_IN in result.out
    assert "Done!" in result.out
    assert len([r for r in sign_in_requests(fake_service) if r.path.startswith("/mobile/api/login")]) == 1
    assert not (state / SAVED_NAME).exists()


def test_dead_saved_sign_in_is_replaced_when_remember_is_given_again(kestrix, fake_service, state):
    remember(kestrix, fake_service, state)
    old = saved(state)
    fake_service.revoke_tokens()
    result = run_with_state(kestrix, fake_service, state, "--password", "secret", "--remember")
    assert result.status == 0, result.err
    assert saved(state)["refresh_token"] != old["refresh_token"]


def test_sign_out_of_one_account_and_of_all(kestrix, fake_service, state, workdir):
    remember(kestrix, fake_service, state)
    (workdir / "export").rename(workdir / "first-export")
    other = state / "sign-in_garmin.com_bob%2Bruns@example.com.json"
    other.write_text((state / SAVED_NAME).read_text().replace(USER, "bob+runs@example.com"))
    os.chmod(other, 0o600)
    fake_service.reset_requests()

    result = run_with_state(kestrix, fake_service, state, "--sign-out", "--username", USER)
    assert (result.status, result.err) == (0, "")
    assert result.out == f"Removed the saved sign-in of {USER} (garmin.com).\n"
    assert sorted(p.name for p in state.iterdir()) == [other.name]

    result = run_with_state(kestrix, fake_service, state, "--sign-o")
    assert result.out == "Removed the saved sign-in of bob+runs@example.com (garmin.com).\n"
    assert list(state.iterdir()) == []

    result = run_with_state(kestrix, fake_service, state, "--sign-out")
    assert (result.status, result.out) == (0, "No saved sign-in to remove.\n")
    assert fake_service.requests == []
    assert not (workdir / "export").exists()


def test_remembered_account_is_chosen_by_user_name(kestrix, fake_service, state):
    remember(kestrix, fake_service, state)
    other = state / "sign-in_garmin.com_bob@example.com.json"
    other.write_text((state / SAVED_NAME).read_text().replace(USER, "bob@example.com"))
    os.chmod(other, 0o600)
    # Two saved: the user name decides, and the one typed is used too.
    result = run_with_state(kestrix, fake_service, state, stdin_text=USER + "\n")
    assert result.status == 0, result.err
    assert result.out.startswith("Welcome to Kestrix!\nUsername: " + USING)
    assert sign_in_requests(fake_service) == []


def cool_down_message(state):
    return ("the service asked ann@example.com to wait before the next password sign-in, until "
            r"\d{4}-\d\d-\d\d \d\d:\d\d \w+; trying earlier makes the block longer, so none was tried. "
            "Meanwhile, sign in through a web browser and hand its ticket over with --ticket, or use a "
            r"Personal API key \(KESTRIX_API_KEY or --api-key\). To try the password anyway, remove "
            + re.escape(str(state / NOTE_NAME)))


@pytest.mark.parametrize("retry_after, seconds", [("300", 300), (None, 3600)])
def test_refused_sign_in_keeps_the_next_password_sign_in_away(kestrix, fake_service, state, retry_after,
                                                               seconds):
    fake_service.scenario.rate_limited = True
    fake_service.scenario.retry_after = retry_after
    first = run_with_state(kestrix, fake_service, state, *CREDENTIALS)
    assert first.status == 1
    note = json.loads((state / NOTE_NAME).read_text())
    assert note["user_name"] == USER
    assert stat.S_IMODE(os.stat(state / NOTE_NAME).st_mode) == 0o600
    fake_service.scenario.rate_limited = False
    fake_service.reset_requests()

    second = run_with_state(kestrix, fake_service, state, *CREDENTIALS, TZ="UTC")
    assert second.status == 1
    assert second.out == "Welcome to Kestrix!\n"
    assert re.fullmatch("AuthenticationError: " + cool_down_message(state), second.err.splitlines()[-1])
    assert fake_service.requests == []
    until = second.err.splitlines()[-1].split("until ")[1].split(";")[0]
    assert until == note["until"].replace("T", " ")[:16] + " UTC"
    # The note's time is the answer's Retry-After, else an hour, from the refusal.
    end = datetime.datetime.strptime(note["until"], "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
    left = (end - datetime.datetime.now(datetime.timezone.utc)).total_seconds()
    assert seconds - 120 < left <= seconds

    (state / NOTE_NAME).unlink()  # the override the message names
    third = run_with_state(kestrix, fake_service, state, *CREDENTIALS)
    assert third.status == 0, third.err


def test_rate_limit_reported_in_a_json_body_keeps_the_account_away_too(kestrix, fake_service, state):
    fake_service.scenario.firewall_answer = "json_429"
    first = run_with_state(kestrix, fake_service, state, *CREDENTIALS)
    assert first.status == 1
    assert "takes no more sign-ins for this account" in first.err
    assert json.loads((state / NOTE_NAME).read_text())["user_name"] == USER
    fake_service.scenario.firewall_answer = None
    fake_service.reset_requests()
    second = run_with_state(kestrix, fake_service, state, *CREDENTIALS)
    assert second.status == 1
    assert re.fullmatch("AuthenticationError: " + cool_down_message(state), second.err.splitlines()[-1])
    assert fake_service.requests == []


def test_firewall_block_of_the_address_keeps_every_account_away(kestrix, fake_service, state):
    fake_service.scenario.firewall_answer = "access_denied_429"
    first = run_with_state(kestrix, fake_service, state, *CREDENTIALS)
    assert first.status == 1
    assert "limits the requests from this network address (HTTP 429, Retry-After: 300)" in first.err
    assert "for this account" not in first.err
    # The note names no account: the block is of the address.
    domain_note = state / "cool-down_garmin.com.json"
    note = json.loads(domain_note.read_text())
    assert note["user_name"] == "" and "network address" in note["applies_to"]
    assert not (state / NOTE_NAME).exists()
    assert stat.S_IMODE(os.stat(domain_note).st_mode) == 0o600
    fake_service.scenario.firewall_answer = None
    fake_service.reset_requests()

    other = run_with_state(kestrix, fake_service, state, "--username", "bob@example.com", "--password", "x")
    assert other.status == 1
    assert re.fullmatch(
        r"AuthenticationError: the service asked this network address \(every account of garmin.com\) to wait "
        r"before the next password sign-in, until .*To try the password anyway, remove "
        + re.escape(str(domain_note)), other.err.splitlines()[-1])
    assert fake_service.requests == []


def test_cool_down_of_one_account_leaves_a_saved_sign_in_usable(kestrix, fake_service, state):
    remember(kestrix, fake_service, state)
    fake_service.scenario.rate_limited = True
    (state / NOTE_NAME).write_text(json.dumps({"version": 1, "user_name": USER, "domain": "garmin.com",
                                               "until": "2999-01-01T00:00:00Z"}))
    os.chmod(state / NOTE_NAME, 0o600)
    result = run_with_state(kestrix, fake_service, state)
    assert result.status == 0, result.err
    assert USING in result.out


def corrupt(path):
    path.write_text(path.read_text()[:40])


def other_version(path):
    document = json.loads(path.read_text())
    document["version"] = 2
    path.write_text(json.dumps(document))


@pytest.mark.parametrize("spoil, why", [
    (corrupt, "it is no JSON document"),
    (other_version, "it is of another version"),
])
def test_unusable_saved_sign_in_is_moved_aside(kestrix, fake_service, state, spoil, why):
    remember(kestrix, fake_service, state)
    spoil(state / SAVED_NAME)
    result = run_with_state(kestrix, fake_service, state, *CREDENTIALS)
    assert result.status == 0, result.err
    path = state / SAVED_NAME
    assert f"[WARNING] {path} is not used: {why}; it is moved aside to {path}.unusable\n" in result.err
    assert SIGNED_IN in result.out
    assert not path.exists()
    assert (state / (SAVED_NAME + ".unusable")).exists()


def test_saved_sign_in_of_other_hosts_is_not_sent_there(kestrix, fake_service, state):
    remember(kestrix, fake_service, state)
    token = saved(state)["access_token"]
    with FakeService(fake_service.scenario) as elsewhere:
        result = run_with_state(kestrix, elsewhere, state, *CREDENTIALS)
        assert all(token not in (r.header("authorization") or "") for r in elsewhere.requests)
        assert all(token not in r.body.decode(errors="replace") for r in elsewhere.requests)
    assert result.status == 0, result.err
    path = state / SAVED_NAME
    assert (f"[WARNING] {path} is not used: it belongs to the data host {fake_service.url}, not to the run's "
            f"settings, so its tokens are not sent anywhere; it is moved aside to {path}.unusable\n") in result.err


def make_group_readable(path):
    os.chmod(path, 0o640)
    return f"group or others can read or write it; make it private with chmod 600 {path}, or remove it"


def make_link(path):
    target = path.parent / "elsewhere.json"
    path.rename(target)
    os.symlink(target, path)
    return "it is a symbolic link; remove it"


@pytest.mark.parametrize("spoil", [make_group_readable, make_link])
def test_saved_sign_in_open_to_others_or_linked_is_refused(kestrix, fake_service, state, spoil):
    remember(kestrix, fake_service, state)
    path = state / SAVED_NAME
    why = spoil(path)
    result = run_with_state(kestrix, fake_service, state, *CREDENTIALS)
    assert result.status == 0, result.err
    assert f"[WARNING] {path} is not used: {why}\n" in result.err
    assert USING not in result.out
    assert SIGNED_IN in result.out


@pytest.mark.parametrize("spoil", [make_group_readable, corrupt])
def test_refused_only_saved_sign_in_warns_once_and_asks_as_ever(kestrix, fake_service, state, spoil):
    remember(kestrix, fake_service, state)
    spoil(state / SAVED_NAME)
    result = run_with_state(kestrix, fake_service, state, stdin_text=USER + "\nsecret\n")
    assert result.status == 0, result.err
    assert result.err.count("is not used") == 1
    assert result.out.startswith("Welcome to Kestrix!\nUsername: " + SIGNED_IN)


def test_state_folder_open_to_others_is_refused(kestrix, fake_service, state):
    remember(kestrix, fake_service, state)
    os.chmod(state, 0o777)
    result = run_with_state(kestrix, fake_service, state, *CREDENTIALS)
    assert result.status == 0, result.err
    assert (f"[WARNING] The state folder {state} is not used: group or others can write to it; make it "
            f"private with chmod 700 {state}\n") in result.err
    assert SIGNED_IN in result.out


def test_state_folder_that_cannot_be_written_leaves_the_export_running(kestrix, fake_service, tmp_path):
    blocker = tmp_path / "file"
    blocker.write_text("")
    result = run_with_state(kestrix, fake_service, blocker / "state", *CREDENTIALS, "--remember")
    assert result.status == 0, result.err
    assert "[WARNING] The sign-in could not be saved (cannot create the state folder " in result.err
    assert "the next run will ask for the password again" in result.err
    assert "Done!" in result.out


def test_no_secret_reaches_log_console_or_export_files(kestrix, fake_service, state, workdir):
    fake_service.scenario.access_token_lifetime = 600
    fake_service.scenario.password = "pa55-w0rd-xyz"
    results = [run_with_state(kestrix, fake_service, state, "--username", USER, "--password", "pa55-w0rd-xyz",
                              "--remember", "-vv")]
    document = saved(state)
    fake_service.scenario.add_override("/userprofile-service/socialProfile", {"status": 401, "headers": {
        "WWW-Authenticate": 'Bearer error="invalid_token", error_description="Token is not active"'}})
    results.append(run_with_state(kestrix, fake_service, state, "-vv", "--password", "pa55-w0rd-xyz",
                                  "--remember"))
    assert results[-1].status == 0, results[-1].err
    secrets = {"pa55-w0rd-xyz", document["access_token"], document["refresh_token"], saved(state)["access_token"],
               saved(state)["refresh_token"]}
    for request in fake_service.requests:
        if request.header("authorization"):
            secrets.add(request.header("authorization").split()[-1])
        if request.path == TOKEN:
            secrets.update(v for k, v in request.form().items() if k in ("service_ticket", "refresh_token"))
    secrets.discard("")
    texts = [r.out for r in results] + [r.err for r in results]
    texts += [p.read_text(errors="replace") for p in (workdir / "export").rglob("*") if p.is_file()]
    for secret in secrets:
        for text in texts:
            assert secret not in text


def on_terminal(workdir, env, args, answers):
    """Runs kestrix on a terminal of its own, typing each reply once its
    prompt has appeared; gives everything the terminal showed and the status."""
    pid, terminal = pty.fork()
    if pid == 0:
        os.chdir(workdir)
        os.execve(BIN, [BIN, *args], env)
    shown = b""
    try:
        for prompt, reply in answers:
            shown += read_until(terminal, prompt)
            os.write(terminal, reply.encode() + b"\n")
        shown += read_to_end(terminal)
    finally:
        _, status = os.waitpid(pid, 0)
    return shown.decode(errors="replace"), os.waitstatus_to_exitcode(status)


def test_on_a_terminal_the_password_is_asked_once_then_only_when_the_saved_sign_in_dies(workdir, fake_service,
                                                                                      state):
    env = service_environment(**fake_service.environment(), KESTRIX_STATE_DIR=str(state))
    shown, status = on_terminal(workdir, env, ["-d", "export", "--remember"],
                                [("Username: ", USER), ("Password: ", "secret")])
    assert status == 0, shown
    assert "secret" not in shown  # typed without echo
    assert f"The sign-in of {USER} is saved in {state}" in shown

    shown, status = on_terminal(workdir, env, ["-d", "export"], [])
    assert status == 0, shown
    assert "Using the saved sign-in of ann@example.com.\r\n" in shown
    assert "Username: " not in shown and "Password: " not in shown

    fake_service.revoke_tokens()
    shown, status = on_terminal(workdir, env, ["-d", "export"], [("Password: ", "secret")])
    assert status == 0, shown
    assert "is no longer accepted" in shown
    assert "Username: " not in shown
    assert "Done!" in shown
