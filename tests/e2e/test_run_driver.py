"""The run driver: the order of its console lines, the export directory, the
run-ending rule and the keyboard interrupt."""

import os
import pty
import signal
import subprocess
import sys
import time

import pytest

from conftest import BIN, entries, read_to_end, read_until, service_environment

WARNING = ("[WARNING] Output directory {} already exists. Will skip already-downloaded files and "
           "append to the CSV file.")


def test_first_run_creates_the_default_directory_without_warning(kestrix, workdir):
    today = time.strftime("%Y-%m-%d")
    result = kestrix("--username", "ann", "--password", "secret")
    assert result.out.startswith("Welcome to Kestrix!\n")
    assert (workdir / f"{today}_kestrix" / "kestrix.log").is_file()
    assert "[WARNING]" not in result.err


def test_second_run_warns_that_the_directory_exists(kestrix, workdir):
    today = time.strftime("%Y-%m-%d")
    kestrix("--username", "ann", "--password", "secret")
    result = kestrix("--username", "ann", "--password", "secret")
    assert WARNING.format(f"./{today}_kestrix") in result.err.splitlines()


def test_existing_directory_given_by_name_is_named_as_given(kestrix, workdir):
    (workdir / "mine").mkdir()
    result = kestrix("--username", "ann", "--password", "secret", "-d", "mine/")
    assert result.err.splitlines()[0] == WARNING.format("mine/")


def test_missing_parent_of_export_directory_ends_the_run_before_the_sign_in(kestrix, workdir):
    result = kestrix("--username", "ann", "--password", "secret", "-lp", "logs", "-d", "no/export")
    assert result.status == 1
    assert result.out == "Welcome to Kestrix!\n"
    assert result.err.startswith("OSError: cannot create the export directory no/export: ")
    assert entries(workdir) == ["logs", "logs/kestrix.log"]


def test_failure_goes_to_standard_error_once_and_ends_the_log(kestrix, workdir):
    result = kestrix("--username", "ann", "--password", "secret", "-d", "export")
    assert result.status == 1
    assert result.out == "Welcome to Kestrix!\nAuthenticating using OAuth... "
    last = result.err.splitlines()[-1]
    assert last.startswith("GarminException: Authentication failure (")
    assert last.endswith("; check the network connection and try again).")
    assert result.err.count("Authentication failure") == 1
    assert (workdir / "export" / "kestrix.log").read_text().endswith(f" [ERROR  ] {last}\n")


def test_empty_username_is_asked_for(kestrix):
    result = kestrix("--username", "", "--password", "secret", "-d", "export", stdin_text="ann\n")
    assert result.out == "Welcome to Kestrix!\nUsername: Authenticating using OAuth... "


def test_end_of_input_at_the_username_prompt_ends_the_run(kestrix):
    result = kestrix("-d", "export")
    assert result.status == 1
    assert result.out == "Welcome to Kestrix!\nUsername: "
    assert result.err.splitlines()[-1] == "EOFError: EOF when reading a line"


def test_interrupt_at_the_username_prompt(workdir):
    child = subprocess.Popen([BIN, "-d", "export"], cwd=workdir, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=service_environment(), start_new_session=True)
    shown = read_until(child.stdout.fileno(), "Username: ")
    child.send_signal(signal.SIGINT)
    rest, err = child.communicate(timeout=10)
    assert (shown + rest).decode() == "Welcome to Kestrix!\nUsername: Interrupted\n", err
    assert child.returncode == 130
    assert err == b""


# Runs kestrix on the terminal that pty.fork gave this helper, ignoring Ctrl-C
# itself, then reports whether the terminal echoes again.
TERMINAL_HELPER = """
import signal, subprocess, sys, termios
signal.signal(signal.SIGINT, signal.SIG_IGN)
status = subprocess.call(sys.argv[1:])
echo = termios.tcgetattr(0)[3] & termios.ECHO
print(f"STATUS={status} ECHO={int(bool(echo))}", flush=True)
"""


def test_interrupt_at_the_password_prompt_leaves_echo_on(workdir):
    pid, terminal = pty.fork()
    if pid == 0:
        os.chdir(workdir)
        os.execve(sys.executable,
                  [sys.executable, "-c", TERMINAL_HELPER, BIN, "--username", "ann", "-d", "export"],
                  service_environment())
    try:
        read_until(terminal, "Password: ")
        os.write(terminal, b"hidden")
        time.sleep(0.3)
        os.write(terminal, b"\x03")  # Ctrl-C: SIGINT to the terminal's foreground processes
        output = read_to_end(terminal).decode()
    finally:
        os.waitpid(pid, 0)
    assert "hidden" not in output
    assert "Interrupted\r\n" in output
    assert "STATUS=130 ECHO=1" in output


@pytest.mark.parametrize(
    "setup, given, line",
    [
        (None, "missing.json", "File not found: missing.json"),
        (None, "", "File not found: "),
        ("directory", "ids", "Not a file: ids"),
        ("broken", "ids.json", "No valid json in: ids.json"),
    ],
)
def test_unusable_exclusion_file_ends_the_run_before_the_sign_in(kestrix, workdir, setup, given, line):
    if setup == "directory":
        (workdir / given).mkdir()
    if setup == "broken":
        (workdir / given).write_text('{"ids": ["1"')
    result = kestrix("--username", "ann", "--password", "secret", "-d", "export", "--exclude", given)
    assert result.status == 1
    assert result.out == f"Welcome to Kestrix!\n{line}\n"
    assert result.err == ""
    log = (workdir / "export" / "kestrix.log").read_text()
    assert "Starting " in log
    assert "already exists" not in log


def test_usable_exclusion_file_lets_the_run_go_on_to_the_sign_in(kestrix, workdir):
    (workdir / "ids.json").write_text('{"ids": ["6176888711"]}')
    result = kestrix("--username", "ann", "--password", "secret", "-d", "export", "-ex", "ids.json")
    assert result.out == "Welcome to Kestrix!\nAuthenticating using OAuth... "
