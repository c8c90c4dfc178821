"""What a power cut cannot undo: every file that a run renames into place was
synced before the rename, so that after a cut the name holds either the whole
file or nothing (a killed run is tested elsewhere; a kill cannot show a
missing sync, a trace of the calls can)."""

import re

import pytest

from durable_runs import FORMATS, files_of_every_activity, kestrix_in
from export_account import service, template  # noqa: F401  (fixtures)

SYNC = re.compile(r'^\d+ +f(?:data)?sync\(\d+<(?P<path>[^>]*)>\) = 0')
RENAME = re.compile(r'^\d+ +rename(?:at2?)?\((?:[^,]*, )?"(?P<old>[^"]*)", (?:[^,]*, )?"(?P<new>[^"]*)"')


def renames_without_sync(trace_text):
    synced, unsynced = set(), []
    for line in trace_text.splitlines():
        if match := SYNC.match(line):
            synced.add(match["path"].rsplit("/", 1)[-1])
        elif match := RENAME.match(line):
            temporary = match["old"].rsplit("/", 1)[-1]
            if ".kestrix-" in temporary and temporary not in synced:
                unsynced.append(match["new"])
    return unsynced


@pytest.mark.parametrize("fmt", FORMATS)
def test_every_file_renamed_into_place_was_synced_first(kestrix, workdir, service, template, fmt):
    files_of_every_activity(service)
    trace = workdir / "calls.txt"
    status, _, err = kestrix_in(workdir, service, template, "export", *FORMATS[fmt],
                                prefix=("strace", "-f", "-qq", "-y", "-o", str(trace), "-e",
                                        "trace=fsync,fdatasync,rename,renameat,renameat2"))
    assert status == 0, err
    text = trace.read_text()
    renamed = [m["new"] for m in map(RENAME.match, text.splitlines()) if m and ".kestrix-" in m["old"]]
    assert any("activity_" in name for name in renamed), text  # the data files went through the rename
    assert any("downloaded_ids.json" in name for name in renamed), text
    assert renames_without_sync(text) == []
