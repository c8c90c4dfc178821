"""The saved Personal API key: --remember with a key keeps it in the state
folder, later runs that name no way in use it, a key the service no longer
accepts is removed, --sign-out removes it, and another way in leaves it be."""

import os
import stat

import pytest

from conftest import service_environment
from test_key_route import DETAILS_NOTE, PERSONAL

KEY_FILE = "api-key_garmin.com"
USING = "Using the saved API key.\n"
REMOVED = "[WARNING] The saved API key is no longer accepted; it is removed\n"
EXCHANGE = PERSONAL + "/personalapitoken-service/personal-api/personal-api-key/token"


@pytest.fixture
def state(tmp_path):
    return tmp_path / "state"


def run(kestrix, service, state, *args, key=None, stdin_text=None):
    """A run into the folder "export" with the state folder; the key, when
    given, in the environment."""
    extra = {"KESTRIX_API_KEY": key} if key else {}
    env = service_environment(**service.environment(), KESTRIX_STATE_DIR=str(state), **extra)
    return kestrix("-d", "export", "-c", "all", "-f", "original", "--pace", "0.01", *args,
                   stdin_text=stdin_text, env=env)


def remember_key(kestrix, service, state, *args):
    result = run(kestrix, service, state, "--remember", *args, key=service.scenario.api_key)
    assert result.status == 0, result.err
    service.reset_requests()
    return result


def saved_text(service):
    """The saved key's file: the key, then the Personal API host it was saved for."""
    return f"{service.scenario.api_key}\n{service.url}{PERSONAL}\n"


def exchanged_keys(service):
    return [r.header("authorization") for r in service.requests if r.route == EXCHANGE]


def test_remember_saves_the_key_privately_and_nowhere_else(kestrix, workdir, fake_service, state):
    key = fake_service.scenario.api_key
    result = remember_key(kestrix, fake_service, state, "-vv")
    assert (f"Authenticating using the API key...  Done.\nThe API key is saved in {state}; later runs need no "
            "key.\n") in result.out
    assert sorted(p.name for p in state.iterdir()) == [KEY_FILE]
    assert (state / KEY_FILE).read_text() == saved_text(fake_service)  # the key and its host
    assert stat.S_IMODE(os.stat(state).st_mode) == 0o700
    assert stat.S_IMODE(os.stat(state / KEY_FILE).st_mode) == 0o600
    assert (workdir / "export" / "kestrix.log").stat().st_size > 0
    for text in (result.out, result.err):
        assert key not in text
    for path in workdir.rglob("*"):
        if path.is_file():
            assert key.encode() not in path.read_bytes(), path


def test_a_key_that_is_not_accepted_is_not_saved(kestrix, workdir, fake_service, state):
    result = run(kestrix, fake_service, state, "--remember", key="kx-wrong-key")
    assert result.status == 1
    assert "saved" not in result.out
    assert not state.exists()


def test_a_run_that_names_no_way_in_uses_the_saved_key(kestrix, workdir, fake_service, state):
    remember_key(kestrix, fake_service, state)
    (workdir / "export").rename(workdir / "first")
    # Nothing on standard input: a prompt would end the run.
    result = run(kestrix, fake_service, state)
    assert result.status == 0, result.err
    assert result.out.startswith("Welcome to Kestrix!\nWith the API key these columns stay empty: device\n" +
                                 DETAILS_NOTE + "\n" + USING +
                                 "Authenticating using the API key...  Done.\n")
    assert "API key: " not in result.err and "Username" not in result.out
    assert "saved in" not in result.out
    assert exchanged_keys(fake_service) == ["ApiKey " + fake_service.scenario.api_key]
    assert all(r.route.startswith((PERSONAL, "/modern/")) for r in fake_service.requests)
    assert (workdir / "export" / "activities.csv").read_bytes() == (workdir / "first" / "activities.csv").read_bytes()


@pytest.mark.parametrize("refusal, status", [("wrong", 401), ("deleted", 404)])
def test_a_saved_key_no_longer_accepted_is_removed(kestrix, workdir, fake_service, state, refusal, status):
    remember_key(kestrix, fake_service, state)
    old = fake_service.scenario.api_key
    if refusal == "wrong":
        fake_service.scenario.api_key = "kx-a-new-key-made-since"
    else:
        fake_service.scenario.api_keys_deleted = [old]
    result = run(kestrix, fake_service, state)
    assert result.status == 1
    assert result.out.endswith(USING + "Authenticating using the API key... \n")
    assert REMOVED in result.err
    assert f"the API key was not accepted (HTTP {status})" in result.err.splitlines()[-1]
    assert not (state / KEY_FILE).exists()
    assert [r.route for r in fake_service.requests] == [EXCHANGE]
    assert old not in result.out + result.err

    # Gone: the next run has no key and asks for the user name, as ever.
    fake_service.reset_requests()
    again = run(kestrix, fake_service, state)
    assert again.status == 1
    assert USING not in again.out and "Username: " in again.out
    assert fake_service.requests == []


def test_sign_out_removes_the_saved_key(kestrix, workdir, fake_service, state):
    remember_key(kestrix, fake_service, state)
    result = run(kestrix, fake_service, state, "--sign-out")
    assert (result.status, result.err) == (0, "")
    assert result.out == "Removed the saved key for garmin.com.\n"
    assert list(state.iterdir()) == []
    assert fake_service.requests == []

    remember_key(kestrix, fake_service, state)
    result = run(kestrix, fake_service, state, "--sign-out", "--username", "ann@example.com")
    assert (result.status, result.out) == (0, "Removed the saved key for garmin.com.\n")
    assert list(state.iterdir()) == []


@pytest.mark.parametrize("way", ["password", "ticket"])
def test_another_way_in_leaves_the_saved_key_unused(kestrix, workdir, fake_service, state, way):
    remember_key(kestrix, fake_service, state)
    if way == "password":
        args = ("--username", "ann@example.com", "--password", "secret")
    else:
        args = ("--ticket", fake_service.browser_ticket())
    result = run(kestrix, fake_service, state, *args)
    assert result.status == 0, result.err
    assert result.out.startswith("Welcome to Kestrix!\nAuthenticating using OAuth...  Done.\n")
    assert USING not in result.out
    assert not any(r.route.startswith(PERSONAL) for r in fake_service.requests)
    assert (state / KEY_FILE).read_text() == saved_text(fake_service)


@pytest.mark.parametrize("answer, ending", [
    ({"status": 429, "headers": {"Retry-After": "1"}},
     "HTTPError: HTTP Error 429: Too Many Requests, fetching a token for the API key (the service asks to retry "
     "after 1 s). "),
    ({"status": 503}, "HTTPError: HTTP Error 503: Service Unavailable, fetching a token for the API key. "),
    ({"status": 500}, "AuthenticationError: the service gave no token for the API key (HTTP 500)"),
])
def test_a_saved_key_met_by_a_refusal_or_a_failing_service_is_kept(kestrix, workdir, fake_service, state, answer,
                                                                   ending):
    remember_key(kestrix, fake_service, state)
    fake_service.scenario.add_override(EXCHANGE, answer)
    result = run(kestrix, fake_service, state, "--pace", "0")
    assert result.status == 1
    assert "not accepted" not in result.err
    assert result.err.splitlines()[-1].startswith(ending), result.err
    assert (state / KEY_FILE).read_text() == saved_text(fake_service)


def test_a_rate_limited_exchange_is_waited_out_with_a_pace(kestrix, workdir, fake_service, state):
    remember_key(kestrix, fake_service, state)
    refusal = {"status": 429, "headers": {"Retry-After": "1"}}
    fake_service.scenario.add_override(EXCHANGE, refusal, refusal)
    result = run(kestrix, fake_service, state)
    assert result.status == 0, result.err
    assert result.out.count("HTTP 429 (rate limit): trying again in 1 s\n") == 2
    assert len(exchanged_keys(fake_service)) == 3
    assert (state / KEY_FILE).exists()
