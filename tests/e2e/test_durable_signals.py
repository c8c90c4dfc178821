"""Runs told to stop (SIGTERM, SIGHUP) at a file commit end as interrupted,
and the next run completes what they left."""

import pytest

from durable_runs import (FORMATS, check_complete, commits_of_a_run, faulted, kestrix_in,
                          stop_at_every_commit)
from export_account import service, template  # noqa: F401  (fixtures)


@pytest.mark.parametrize("fmt", FORMATS)
def test_sigterm_at_any_commit_ends_the_run_as_interrupted_with_status_143(kestrix, workdir, service, template, fmt):
    def interrupted(status, out, err):
        assert status == 143, err
        assert out.endswith("Interrupted\n")

    stop_at_every_commit(workdir, service, template, fmt, "signal=SIGTERM", interrupted)


def test_sighup_ends_the_run_as_interrupted_and_the_next_run_completes_it(kestrix, workdir, service, template):
    commits = commits_of_a_run(workdir, service, template, FORMATS["gpx"])
    status, out, err = kestrix_in(workdir, service, template, "export", prefix=faulted("signal=SIGHUP", commits // 2))
    assert status == 129, err
    assert out.endswith("Interrupted\n")
    assert "Done!" not in out
    status, _, err = kestrix_in(workdir, service, template, "export")
    assert status == 0, err
    check_complete(workdir / "export", "gpx")
