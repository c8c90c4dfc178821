"""--list-columns: every column a template can name, with its default header
and what it holds, printed before any setting, folder or request."""

import csv
import io
import pathlib

from conftest import BIN, entries, service_environment

DEFAULT_TEMPLATE = pathlib.Path(BIN).parent / "csv_header_default.properties"
CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")


def template_lines(text):
    """The key and header of each line of a template that holds both."""
    return [tuple(part.strip() for part in line.split("=", 1))
            for line in text.splitlines() if line.strip() and not line.lstrip().startswith("#")]


def test_lists_every_default_column_with_its_header_and_asks_nothing(kestrix, workdir, fake_service):
    env = service_environment(**fake_service.environment(), KESTRIX_API_KEY="k" * 40)
    result = kestrix("--list-columns", *CREDENTIALS, "-d", "export", env=env)
    assert (result.status, result.err) == (0, "")
    listed = template_lines(result.out)
    assert len(listed) == 90
    assert len({key for key, _ in listed}) == len({header for _, header in listed}) == 90
    default = template_lines(DEFAULT_TEMPLATE.read_text(encoding="utf-8"))
    assert default and set(default) <= set(listed)
    # Each column's line follows the comment that says what it holds.
    lines = result.out.splitlines()
    for key, header in listed:
        at = lines.index(f"{key}={header}")
        assert lines[at - 1].startswith("# ") and len(lines[at - 1]) > 4, key
    assert fake_service.requests == []
    assert entries(workdir) == []


def test_abbreviated_it_lists_the_same(kestrix):
    assert kestrix("--lis").out == kestrix("--list-columns").out


def test_the_list_is_a_template_of_every_column(kestrix, workdir, fake_service):
    listed = kestrix("--list-columns").out
    (workdir / "all.properties").write_text(listed, encoding="utf-8")
    result = kestrix(*CREDENTIALS, "-d", "export", "-c", "1", "-t", "all.properties",
                     env=service_environment(**fake_service.environment()))
    assert result.status == 0, result.err
    assert "WARNING" not in result.err + result.out
    rows = list(csv.reader(io.StringIO((workdir / "export" / "activities.csv").read_text(encoding="utf-8"))))
    assert rows[0] == [header for _, header in template_lines(listed)]
    assert len(rows) == 2 and rows[1][0] != ""


def test_a_mistyped_option_gets_a_suggestion_after_the_error_line(kestrix, workdir):
    result = kestrix("--list-colums", "-d", "export")
    assert result.status == 2
    assert result.out == ""
    assert result.err.startswith("usage: kestrix [-h]")
    assert result.err.endswith("kestrix: error: unrecognized arguments: --list-colums\n"
                               "kestrix: --list-colums: did you mean '--list-columns'?\n")
    assert entries(workdir) == []


def test_a_template_that_fills_nothing_warns_and_is_read_as_before(kestrix, workdir, fake_service):
    (workdir / "t.properties").write_bytes(b"id=Id\nactivtyName=Name\n\ndevice\n")
    result = kestrix(*CREDENTIALS, "-d", "export", "-c", "1", "-t", "t.properties",
                     env=service_environment(**fake_service.environment()))
    assert result.status == 0, result.err
    warnings = [
        'The column template t.properties, line 2: "activtyName" is no column key, so its column stays '
        "empty (--list-columns lists them)",
        'The column template t.properties, line 4: "device" has no "=" and no header after it, so its '
        "column's header is empty",
    ]
    log = (workdir / "export" / "kestrix.log").read_text(encoding="utf-8")
    for warning in warnings:
        assert (result.err + result.out).count(f"[WARNING] {warning}") == 1
        assert log.count(f"[WARNING] {warning}") == 1
    csv_text = (workdir / "export" / "activities.csv").read_bytes()
    assert csv_text.startswith(b'"Id","Name",""\r\n"')
    assert len(csv_text.split(b"\r\n")) == 3
