"""A saved sign-in shared by runs that overlap (a scheduled run and a manual
one), renewed rather than dropped when the service ends an access token
early, and the temporary files of a run killed in the middle of saving it."""

import json
import subprocess

from conftest import BIN, service_environment

USER = "ann@example.com"
CREDENTIALS = ("--username", USER, "--password", "secret")
TOKEN = "/di-oauth2-service/oauth/token"
SAVED_NAME = "sign-in_garmin.com_ann@example.com.json"
USING = f"Using the saved sign-in of {USER}.\n"


def environment(service, state):
    return service_environment(**service.environment(), KESTRIX_STATE_DIR=str(state))


def renewals(service):
    return [r.form() for r in service.requests
            if r.path == TOKEN and r.form().get("grant_type") == "refresh_token"]


def sign_in_requests(service):
    return [r for r in service.requests if r.path.startswith("/mobile/")]


def saved(state):
    return json.loads((state / SAVED_NAME).read_text())


def remember(kestrix, service, state):
    result = kestrix(*CREDENTIALS, "--remember", "-d", "export", env=environment(service, state))
    assert result.status == 0, result.err
    service.reset_requests()


def test_two_runs_due_for_renewal_both_go_on_with_one_saved_sign_in(kestrix, workdir, fake_service,
                                                                    tmp_path):
    state = tmp_path / "state"
    fake_service.scenario.access_token_lifetime = 600  # under 15 minutes: due for renewal at once
    remember(kestrix, fake_service, state)
    fake_service.scenario.access_token_lifetime = 86400
    # A slow renewal: the other run's renewal arrives while this one is under way.
    fake_service.scenario.renewal_delay_ms = 700

    runs = [subprocess.Popen([BIN, "-d", f"export{n}"], cwd=workdir, env=environment(fake_service, state),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True) for n in (1, 2)]
    results = [(run.wait(timeout=120), run.stdout.read().decode(), run.stderr.read().decode())
               for run in runs]
    for status, out, err in results:
        assert status == 0, err
        assert out.startswith("Welcome to Kestrix!\n" + USING)
        assert "Password" not in err and "WARNING" not in err
        assert "Done!" in out
    assert sign_in_requests(fake_service) == []
    spent = [form["refresh_token"] for form in renewals(fake_service)]
    assert len(spent) == len(set(spent)) == 1  # the second run took up the first one's renewal

    # The saved sign-in holds the live refresh token.
    fake_service.scenario.renewal_delay_ms = 0
    fake_service.expire_tokens()
    fake_service.reset_requests()
    after = kestrix("-d", "export3", env=environment(fake_service, state))
    assert after.status == 0, after.err
    assert "Password" not in after.err
    assert sign_in_requests(fake_service) == []


def test_access_token_refused_early_is_renewed_with_the_saved_refresh_token(kestrix, fake_service, tmp_path):
    state = tmp_path / "state"
    remember(kestrix, fake_service, state)
    before = saved(state)
    fake_service.expire_tokens()  # the service ends the access token early; the refresh token still works

    result = kestrix("-d", "again", env=environment(fake_service, state))
    assert result.status == 0, result.err
    assert result.out.startswith("Welcome to Kestrix!\n" + USING + "Getting display name... Done.")
    assert "Password" not in result.err and "WARNING" not in result.err
    assert sign_in_requests(fake_service) == []
    assert [form["refresh_token"] for form in renewals(fake_service)] == [before["refresh_token"]]
    after = saved(state)
    assert after["refresh_token"] != before["refresh_token"]
    data = [r for r in fake_service.requests if r.path != TOKEN]
    assert data[-1].header("authorization") == "Bearer " + after["access_token"]


def test_refused_access_token_whose_renewal_is_refused_too_falls_back_to_the_password(kestrix, fake_service,
                                                                                      tmp_path):
    state = tmp_path / "state"
    remember(kestrix, fake_service, state)
    fake_service.revoke_tokens()

    result = kestrix("-d", "again", stdin_text="secret\n", env=environment(fake_service, state))
    assert result.status == 0, result.err
    assert (f"[WARNING] The saved sign-in of {USER} is no longer accepted (the service says its token is "
            "not active, and its renewal was refused); it is removed") in result.err
    assert len(renewals(fake_service)) == 1
    assert "Password: " in result.err
    assert not (state / SAVED_NAME).exists()
