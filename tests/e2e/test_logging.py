"""The log file and the console records: formats, thresholds by verbosity and
where the log file goes."""

import re

import pytest

from conftest import BIN

TIME = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3}"
RECORD = re.compile(TIME + r" \[(DEBUG  |INFO   |WARNING|ERROR  )\] (.*)")


def records(log_file):
    """(level, message) of every record line of a log file."""
    found = []
    for line in log_file.read_text().splitlines():
        match = RECORD.fullmatch(line)
        if match:
            found.append((match.group(1).strip(), match.group(2)))
    return found


def console_records(err):
    return [line for line in err.splitlines() if re.match(r"\[(DEBUG|INFO|WARNING|ERROR)\] ", line)]


def signed_in_run(kestrix, *extra):
    return kestrix("--username", "ann", "--password", "secret", "-d", "export", *extra)


def test_verbosity_0_file_takes_info_console_only_warnings(kestrix, workdir):
    result = signed_in_run(kestrix)
    assert result.status == 1
    log = records(workdir / "export" / "kestrix.log")
    assert log[0][0] == "INFO"
    assert log[0][1].startswith(f"Starting {BIN} version 4.1.0, ")
    assert log[1] == ("INFO", "New logfile level: INFO")
    assert all(level != "DEBUG" for level, _ in log)
    assert not any(message.startswith("New console log level") for _, message in log)
    assert all(re.match(r"\[(WARNING|ERROR)\] ", line) for line in console_records(result.err))


def test_verbosity_1_file_takes_debug_console_info(kestrix, workdir):
    result = signed_in_run(kestrix, "-v")
    log = records(workdir / "export" / "kestrix.log")
    assert log[1:3] == [("INFO", "New logfile level: DEBUG"), ("DEBUG", "New console log level: INFO")]
    assert not any("New logfile level" in line or "New console log level" in line
                   for line in console_records(result.err))


def test_verbosity_2_console_shows_debug(kestrix, workdir):
    result = signed_in_run(kestrix, "-vv")
    log = records(workdir / "export" / "kestrix.log")
    assert log[1:3] == [("INFO", "New logfile level: DEBUG"), ("DEBUG", "New console log level: DEBUG")]
    assert console_records(result.err)[0] == "[DEBUG] New console log level: DEBUG"


def test_file_lines_have_the_exact_layout(kestrix, workdir):
    signed_in_run(kestrix)
    first = (workdir / "export" / "kestrix.log").read_text().splitlines()[0]
    assert re.fullmatch(TIME + r" \[INFO   \] Starting .+ version 4\.1\.0, .+", first), first


def test_two_runs_append_to_one_log_file(kestrix, workdir):
    signed_in_run(kestrix)
    signed_in_run(kestrix)
    log = records(workdir / "export" / "kestrix.log")
    starts = [i for i, (_, message) in enumerate(log) if message.startswith("Starting ")]
    assert len(starts) == 2
    assert log[starts[1] + 2] == (
        "WARNING",
        "Output directory export already exists. Will skip already-downloaded files and append to the "
        "CSV file.",
    )


def test_missing_export_directory_and_parents_are_created_for_the_log(kestrix, workdir):
    kestrix("--username", "ann", "--password", "secret", "-d", "a/b/export")
    assert (workdir / "a" / "b" / "export" / "kestrix.log").is_file()


def test_logpath_gets_the_log_and_the_driver_makes_the_export_directory(kestrix, workdir):
    result = kestrix("--username", "ann", "--password", "secret", "-d", "export", "-lp", "logs/run")
    assert (workdir / "logs" / "run" / "kestrix.log").is_file()
    assert (workdir / "export").is_dir()
    assert not (workdir / "export" / "kestrix.log").exists()
    assert "already exists" not in result.err


def test_empty_logpath_means_the_export_directory(kestrix, workdir):
    kestrix("--username", "ann", "--password", "secret", "-d", "export", "--logpath=")
    assert (workdir / "export" / "kestrix.log").is_file()


@pytest.mark.parametrize("logpath", ["a-file", "a-file/below"])
def test_log_directory_that_cannot_be_made_ends_the_run_before_any_output(kestrix, workdir, logpath):
    (workdir / "a-file").write_text("not a directory")
    result = kestrix("--username", "ann", "-d", "export", "-lp", logpath)
    assert result.status == 1
    assert result.out == ""
    assert result.err.startswith(f"OSError: cannot create the log directory {logpath}: ")
    assert not (workdir / "export").exists()


def test_log_file_that_cannot_be_opened_ends_the_run(kestrix, workdir):
    (workdir / "export" / "kestrix.log").mkdir(parents=True)
    result = kestrix("--username", "ann", "-d", "export")
    assert (result.status, result.out) == (1, "")
    assert result.err.startswith("OSError: cannot open the log file export/kestrix.log: ")
