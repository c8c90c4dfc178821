"""Mistakes on the command line end the run before it asks the service
anything, on both routes: each sign-in counts against a limit that blocks the
account, so a bad count, date, format, template or exclusion file must not
cost one. Each keeps its kind and status; the fake's request log stays empty."""

import os

import pytest

from conftest import service_environment

PASSWORD = ("--username", "ann@example.com", "--password", "secret")
TEMPLATE_ADVICE = ("Give --template a readable file of UTF-8 lines, one column each (key=header), or leave "
                   "the option out for the default template.")


def prepare(workdir, setup):
    if setup == "directory":
        (workdir / "columns").mkdir()
    elif setup == "not utf-8":
        (workdir / "columns").write_bytes(b"activityId=Id\n\xff=x\n")
    elif setup == "fifo":
        os.mkfifo(workdir / "columns")
    elif setup == "broken json":
        (workdir / "ids.json").write_text('{"ids": ["1"')


CASES = [
    # (setup, options, status, last line of standard error, the line after it)
    (None, ("-c", "ten"), 1, "ValueError: the count 'ten' is neither 'all' nor a whole number", None),
    (None, ("-c", ""), 1, "ValueError: the count '' is neither 'all' nor a whole number", None),
    (None, ("-c", "ALL"), 1, "ValueError: the count 'ALL' is neither 'all' nor a whole number", None),
    (None, ("-t", "missing.properties"), 1,
     "OSError: cannot read the column template missing.properties: No such file or directory", TEMPLATE_ADVICE),
    ("directory", ("-t", "columns"), 1,
     "OSError: cannot read the column template columns: it is not a regular file", TEMPLATE_ADVICE),
    ("fifo", ("-t", "columns"), 1,
     "OSError: cannot read the column template columns: it is not a regular file", TEMPLATE_ADVICE),
    ("not utf-8", ("-t", "columns"), 1, "Error: The column template columns is not valid UTF-8", TEMPLATE_ADVICE),
    (None, ("--since", "2024-02-30"), 2, None, None),
    (None, ("--until", "yesterday"), 2, None, None),
    (None, ("--since", "2024-03-01", "--until", "2024-02-01"), 2, None, None),
    (None, ("-f", "fit"), 2, None, None),
]


def check(result, status, last, after):
    assert result.status == status, result.err
    lines = result.err.splitlines()
    if status == 2:
        assert lines[0].startswith("usage: kestrix ")
    elif after is None:
        assert lines[-1] == last
    else:
        assert lines[-2:] == [last, after]


@pytest.mark.parametrize("setup, options, status, last, after", CASES)
def test_password_route_checks_before_the_sign_in(kestrix, workdir, fake_service, setup, options, status, last,
                                                  after):
    prepare(workdir, setup)
    result = kestrix(*PASSWORD, "-d", "export", *options, env=service_environment(**fake_service.environment()))
    check(result, status, last, after)
    assert fake_service.requests == []
    if status == 1:
        assert result.out == "Welcome to Kestrix!\n"
        assert not (workdir / "export" / "activities.csv").exists()


@pytest.mark.parametrize("setup, options, status, last, after", CASES)
def test_key_route_checks_before_the_key_is_used(kestrix, workdir, fake_service, setup, options, status, last,
                                                 after):
    prepare(workdir, setup)
    env = service_environment(**fake_service.environment(), KESTRIX_API_KEY=fake_service.scenario.api_key)
    result = kestrix("-d", "export", *options, env=env)
    check(result, status, last, after)
    assert fake_service.requests == []


@pytest.mark.parametrize("setup, given, line", [
    (None, "missing.json", "File not found: missing.json"),
    ("broken json", "ids.json", "No valid json in: ids.json"),
])
def test_an_unusable_exclusion_file_ends_the_run_before_any_request(kestrix, workdir, fake_service, setup,
                                                                    given, line):
    prepare(workdir, setup)
    result = kestrix(*PASSWORD, "-d", "export", "-ex", given,
                     env=service_environment(**fake_service.environment()))
    assert result.status == 1
    assert result.out == f"Welcome to Kestrix!\n{line}\n"  # the reader's line, nothing more
    assert fake_service.requests == []


def test_good_values_go_on_to_the_sign_in(kestrix, workdir, fake_service):
    (workdir / "columns").write_text("activityId=Id\n")
    result = kestrix(*PASSWORD, "-d", "export", "-c", " 2 ", "-t", "columns", "--since", "2020-01-01",
                     env=service_environment(**fake_service.environment()))
    assert result.status == 0, result.err
    assert fake_service.requests != []
