"""Secrets kept from whatever else runs on the machine: the external program's
environment and descriptors, tickets off the command line, a saved key that
belongs to its host, secrets that are not UTF-8."""

import json

import pytest

from conftest import service_environment

USER = "ann@example.com"
CREDENTIALS = ("--username", USER, "--password", "secret")

VIEWER = """#!/usr/bin/python3
import json, os, sys
# readlink opens nothing, so the listing holds only what the program was given.
fds = {}
for fd in range(256):
    try:
        fds[fd] = os.readlink(f"/proc/self/fd/{fd}")
    except OSError:
        pass
with open("viewer.json", "w") as out:
    json.dump({"env": dict(os.environ), "fds": fds}, out)
"""


def viewer(workdir):
    path = workdir / "viewer.py"
    path.write_text(VIEWER)
    path.chmod(0o755)
    return str(path)


@pytest.mark.parametrize("route", ["password", "key", "ticket"])
def test_external_program_gets_no_secret_and_no_descriptor_of_the_run(kestrix, workdir, fake_service, route):
    env = service_environment(**fake_service.environment())
    args = ["-d", "export", "-e", viewer(workdir)]
    ticket = None
    if route == "key":
        env["KESTRIX_API_KEY"] = fake_service.scenario.api_key
        args += ["--pace", "0.01", "-f", "original"]
    elif route == "ticket":
        ticket = env["KESTRIX_TICKET"] = fake_service.browser_ticket()
    else:
        args += CREDENTIALS
    result = kestrix(*args, env=env)
    assert result.status == 0, result.err
    seen = json.loads((workdir / "viewer.json").read_text())
    assert sorted(int(fd) for fd in seen["fds"]) == [0, 1, 2], seen["fds"]
    assert not [name for name in seen["env"] if name in ("KESTRIX_API_KEY", "KESTRIX_TICKET")]
    assert fake_service.scenario.api_key not in json.dumps(seen["env"])
    assert ticket is None or ticket not in json.dumps(seen["env"])
    # Settings that are no secret stay.
    assert seen["env"]["KESTRIX_BASE_URL"] == env["KESTRIX_BASE_URL"]


# -- tickets off the command line ----------------------------------------------------

TOKEN = "/di-oauth2-service/oauth/token"
ON_COMMAND_LINE = ("[WARNING] A ticket on the command line can be read by every user of this machine while "
                   "the run lasts; hand it over with KESTRIX_TICKET or --ticket - instead\n")


def exchanged_tickets(service):
    return [r.form()["service_ticket"] for r in service.requests
            if r.route == TOKEN and "service_ticket" in r.form()]


@pytest.mark.parametrize("how", ["environment", "standard input", "value"])
def test_ticket_from_the_environment_from_the_prompt_or_as_a_value(kestrix, fake_service, how):
    ticket = fake_service.browser_ticket()
    env = service_environment(**fake_service.environment())
    args, stdin_text = ["-d", "export"], None
    if how == "environment":
        env["KESTRIX_TICKET"] = f" {ticket}\n"
    elif how == "standard input":
        args += ["--ticket", "-"]
        stdin_text = ticket + "\n"
    else:
        args += ["--ticket", ticket]
    result = kestrix(*args, stdin_text=stdin_text, env=env)
    assert result.status == 0, result.err
    assert result.out.startswith("Welcome to Kestrix!\nAuthenticating using OAuth...  Done.\n")
    assert exchanged_tickets(fake_service) == [ticket]
    assert not [r for r in fake_service.requests if r.route.startswith("/mobile/")]
    assert (ON_COMMAND_LINE in result.err) == (how == "value")
    if how == "standard input":
        assert result.err.startswith("Warning: ticket input may be echoed.\nTicket: ")
    assert ticket not in result.out + result.err


def test_ticket_at_a_terminal_is_asked_without_echo_and_exchanged_before_the_user_name(workdir, fake_service,
                                                                                    tmp_path):
    from test_saved_sign_in import on_terminal
    ticket = fake_service.browser_ticket()
    state = tmp_path / "state"
    env = service_environment(**fake_service.environment(), KESTRIX_STATE_DIR=str(state))
    shown, status = on_terminal(workdir, env, ["--ticket", "-", "--remember", "-d", "export"],
                                [("Ticket: ", ticket), ("Username: ", USER)])
    assert status == 0, shown
    assert ticket not in shown
    shown = shown.replace("\r\n", "\n")
    assert shown.startswith("Welcome to Kestrix!\nTicket: \nAuthenticating using OAuth...  Done.\nUsername: ")
    assert f"The sign-in of {USER} is saved in {state}" in shown
    assert exchanged_tickets(fake_service) == [ticket]


def test_ticket_in_the_environment_is_exchanged_before_the_user_name_is_asked(kestrix, fake_service, tmp_path):
    ticket = fake_service.browser_ticket()
    state = tmp_path / "state"
    env = service_environment(**fake_service.environment(), KESTRIX_STATE_DIR=str(state), KESTRIX_TICKET=ticket)
    result = kestrix("--remember", "-d", "export", stdin_text=USER + "\n", env=env)
    assert result.status == 0, result.err
    assert result.out.startswith("Welcome to Kestrix!\nAuthenticating using OAuth...  Done.\nUsername: "
                                 f"The sign-in of {USER} is saved in {state}; later runs need no password.\n")
    assert (state / "sign-in_garmin.com_ann@example.com.json").is_file()


# -- the saved key and its host ------------------------------------------------------

KEY_FILE = "api-key_garmin.com"


def remember_key(kestrix, service, state):
    env = service_environment(**service.environment(), KESTRIX_STATE_DIR=str(state),
                              KESTRIX_API_KEY=service.scenario.api_key)
    result = kestrix("-d", "first", "--pace", "0.01", "-f", "original", "--remember", env=env)
    assert result.status == 0, result.err
    service.reset_requests()


def test_saved_key_goes_only_to_the_host_it_was_saved_for(kestrix, fake_service, tmp_path):
    state = tmp_path / "state"
    remember_key(kestrix, fake_service, state)
    saved_for = fake_service.url + "/personal"
    assert (state / KEY_FILE).read_text() == f"{fake_service.scenario.api_key}\n{saved_for}\n"

    other = fake_service.url + "/other-personal"
    env = service_environment(**{**fake_service.environment(), "KESTRIX_PERSONAL_URL": other},
                              KESTRIX_STATE_DIR=str(state))
    result = kestrix("-d", "export", stdin_text=USER + "\nsecret\n", env=env)
    assert result.status == 0, result.err
    assert (f"[WARNING] The saved API key belongs to {saved_for}, not to {other}; it is not sent there, and "
            "the other ways in follow\n") in result.err
    assert "Using the saved API key." not in result.out
    assert "Username: Authenticating using OAuth...  Done.\n" in result.out
    assert not [r for r in fake_service.requests if r.header("authorization") == "ApiKey "
                + fake_service.scenario.api_key]
    assert (state / KEY_FILE).is_file()  # kept for its own host


def test_a_saved_key_of_the_key_alone_belongs_to_the_domains_own_host(kestrix, fake_service, tmp_path):
    state = tmp_path / "state"
    remember_key(kestrix, fake_service, state)
    (state / KEY_FILE).write_text(fake_service.scenario.api_key + "\n")  # as saved before keys named a host
    env = service_environment(**fake_service.environment(), KESTRIX_STATE_DIR=str(state))
    result = kestrix("-d", "export", stdin_text=USER + "\nsecret\n", env=env)
    assert result.status == 0, result.err
    assert "[WARNING] The saved API key belongs to https://personal.connectapi.garmin.com, not to" in result.err


def test_user_name_alone_leaves_the_saved_key_aside(kestrix, fake_service, tmp_path):
    state = tmp_path / "state"
    remember_key(kestrix, fake_service, state)
    env = service_environment(**fake_service.environment(), KESTRIX_STATE_DIR=str(state))
    result = kestrix("-d", "export", "--username", USER, stdin_text="secret\n", env=env)
    assert result.status == 0, result.err
    assert result.out.startswith("Welcome to Kestrix!\nAuthenticating using OAuth...  Done.\n")
    assert "Using the saved API key." not in result.out
    assert not [r for r in fake_service.requests if r.route.startswith("/personal")]


# -- leftovers of ended runs in the state folder -----------------------------------------

def dead_pid():
    import subprocess
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


def test_leftovers_of_ended_runs_are_removed_at_the_start_and_by_sign_out(kestrix, fake_service, tmp_path):
    state = tmp_path / "state"
    env = service_environment(**fake_service.environment(), KESTRIX_STATE_DIR=str(state))
    result = kestrix(*CREDENTIALS, "--remember", "-d", "export", env=env)
    assert result.status == 0, result.err
    saved = "sign-in_garmin.com_ann@example.com.json"
    ended = state / f".{saved}.kestrix-{dead_pid()}"
    running = state / f".{saved}.kestrix-1"  # init never ends
    for leftover in (ended, running):
        leftover.write_text('{"refresh_token": "unspent"}')
        leftover.chmod(0o600)

    again = kestrix("-d", "export", env=env)
    assert again.status == 0, again.err
    assert not ended.exists() and running.exists()

    ended.write_text("{}")
    signed_out = kestrix("--sign-out", env=env)
    assert signed_out.status == 0, signed_out.err
    assert f"Removed the temporary file {ended}, left by a run that has ended.\n" in signed_out.out
    assert not ended.exists()
    left = {p.name for p in state.iterdir()}
    assert running.name in left  # its run may still be saving
    assert saved not in left and ended.name not in left


# -- secrets that are not UTF-8 ----------------------------------------------------------

def test_a_password_that_is_not_utf8_is_refused_without_quoting_it(workdir, fake_service):
    import subprocess
    from conftest import BIN
    env = service_environment(**fake_service.environment())
    password = b"se\xffs\xc3cret"
    done = subprocess.run([BIN, "--username", USER, "-d", "export"], cwd=workdir, input=password + b"\n",
                          capture_output=True, env=env, timeout=60, start_new_session=True)
    assert done.returncode == 1
    err = done.stderr
    assert err.splitlines()[-1].endswith(
        b"GarminException: Authentication failure (the password is not UTF-8 text, so it cannot be sent; type "
        b"it again with the terminal set to UTF-8).")
    assert b"0x" not in err and b"\xff" not in err and b"cret" not in err
    assert not [r for r in fake_service.requests if r.route.startswith("/mobile/api/login")]
    log = (workdir / "export" / "kestrix.log").read_bytes()
    assert b"\xff" not in log and b"0x73" not in log
