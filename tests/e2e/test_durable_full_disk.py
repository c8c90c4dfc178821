"""Runs that find the disk full at every file commit fail saying what to do,
and the next run completes what they left."""

import pytest

from durable_runs import FORMATS, stop_at_every_commit
from export_account import service, template  # noqa: F401  (fixtures)


@pytest.mark.parametrize("fmt", FORMATS)
def test_a_full_disk_at_any_commit_is_completed_by_the_next_run(kestrix, workdir, service, template, fmt):
    def failed(status, out, err):
        assert status == 1
        assert "No space left on device" in err
        if "Downloading" in out:
            assert "Free some space (or mend the cause above) and run the same command again" in err

    stop_at_every_commit(workdir, service, template, fmt, "error=ENOSPC", failed)
