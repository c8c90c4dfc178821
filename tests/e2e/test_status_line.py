"""What a person at a terminal sees of a long run: the status line below the
progress lines with the time left, the countdown of a wait, both cut to the
terminal's width, the files counted while --from-files reads them, and the
summary before "Done!"; away from a terminal none of it."""

import fcntl
import os
import pty
import re
import struct
import termios

import pytest

import export_account as account
from export_account import service, template  # noqa: F401  (fixtures)
from conftest import BIN, read_to_end, service_environment

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")
CLEAR = "\r\x1b[K"


def on_terminal(workdir, service, template, columns, *more):
    """Runs an export on a pseudo-terminal of the given width; gives what the
    terminal received and the exit status."""
    pid, terminal = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        os.chdir(workdir)
        os.execve(BIN, [BIN, *CREDENTIALS, "-d", "export", "-c", "10", "-t", str(template), *more],
                  service_environment(**service.environment()))
    output = b""
    try:
        output = read_to_end(terminal, timeout=60)
    finally:
        _, status = os.waitpid(pid, 0)
    return output.decode(), os.waitstatus_to_exitcode(status)


def drawn(text):
    """Every piece drawn in place: what stands after the last line end that
    follows an erase, up to the next erase. Lines that end are printed once
    and may wrap; these are rewritten and must not."""
    return [piece.split("\r\n")[-1] for piece in text.split(CLEAR)[1:]]


@pytest.mark.parametrize("columns", [40, 80])
def test_status_line_and_countdown_fit_the_terminal(workdir, service, template, columns):
    # The last activity's details are refused once: a wait inside the loop.
    service.scenario.add_override("/activity-service/activity/1005",
                                  {"status": 429, "headers": {"Retry-After": "2"}})
    text, status = on_terminal(workdir, service, template, columns, "--pace", "0.01")
    assert status == 0, text
    pieces = [p for p in drawn(text) if p]
    assert pieces, text
    for piece in pieces:
        assert len(piece) < columns, (piece, text)  # never wraps, so it is rewritten in place

    statuses = [p for p in pieces if re.match(r"\[\d/5\] ", p)]
    # Redrawn below every line printed, it counts the items up one by one.
    assert list(dict.fromkeys(s.split("]")[0] for s in statuses)) == ["[1/5", "[2/5", "[3/5", "[4/5",
                                                                     "[5/5"], statuses
    assert statuses[0] == "[1/5] 0% · 0:00"
    last_of_four = [s for s in statuses if s.startswith("[4/5]")][-1]
    if columns == 80:
        assert re.fullmatch(r"\[4/5\] 60% · 0:0\d · about \d+ s left", last_of_four), statuses
    else:
        assert re.fullmatch(r"\[4/5\] 60% · (0:0\d · )?(about )?\d+ s left", last_of_four), statuses
    # The countdown takes the status line's place during the wait.
    at_wait = text.index("trying again in")
    assert text.rindex("[5/5] 80% · ", 0, at_wait) > text.rindex("Downloading", 0, at_wait)
    waits = [p for p in pieces if "trying again in" in p]
    assert waits and all(re.search(r"trying again in [12] s$", w) for w in waits), waits
    if columns == 40:
        assert waits[0].startswith("…")

    # Progress lines go above the status line, which is gone at the end; the
    # summary comes before "Done!".
    lines = text.split("\r\n")
    assert "Downloading: Garmin Connect activity (5/5) [1005] Evening Ride" in text
    assert lines[-1] == ""
    assert lines[-2] == "Done!"
    assert lines[-5].endswith(
        "Summary: 5 new, 0 present (passed over), 0 already there, 0 excluded, 0 failed")
    assert re.fullmatch(r"         1 wait for rate limits, 0:02 in all; took 0:0\d", lines[-4]), lines[-4]
    assert lines[-3] == "         folder export, 5 CSV rows added"


def test_quiet_on_a_terminal_shows_nothing(workdir, service, template):
    text, status = on_terminal(workdir, service, template, 80, "-q")
    assert (status, text) == (0, "")


def test_away_from_a_terminal_no_status_line_and_no_summary(kestrix, service, template):
    result = kestrix(*CREDENTIALS, "-d", "export", "-c", "10", "-t", str(template),
                     env=service_environment(**service.environment()))
    assert result.status == 0, result.err
    assert "\x1b" not in result.out and "\r" not in result.out
    assert "Summary" not in result.out
    assert result.out.endswith("Downloading: Garmin Connect activity (5/5) [1005] Evening Ride\n"
                               "\t2020-05-31T18:30:00-05:00, 01:00:00, 0.000 km\nDone!\n")


@pytest.mark.parametrize("columns", [30, 120])
def test_the_reading_of_files_at_hand_shows_on_the_status_line(workdir, service, template, columns):
    folder = workdir / "watch"
    folder.mkdir()
    for n in range(3):
        (folder / f"{n}.fit").write_bytes(b"no FIT file")
    text, status = on_terminal(workdir, service, template, columns, "--from-files", str(folder))
    assert status == 0, text
    reading = [p for p in drawn(text) if p.startswith("Reading: ")]
    assert reading, text
    for piece in reading:
        assert len(piece) < columns, (piece, text)
    # It counts the files as they are read, the counts first so that a narrow terminal still shows them.
    assert reading[0] == f"Reading: 1 files, 0 activity files in {folder}"[:columns - 1], reading
    # Taken away before the line that tells what was read, which is printed once.
    told = f"Reading 3 files in {folder}: 0 activity files, 0 matched\r\n"
    assert text.count(told) == 1
    after = text[text.index(told) + len(told):]
    assert not after.startswith("Reading: ") and not [p for p in drawn(after) if p.startswith("Reading: ")], text
