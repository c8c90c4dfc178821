"""`make install` (cmake --install) puts the program, its template, the man
page and the bash and zsh completions in place, and the installed pieces
name every option that --help lists."""

import os
import pathlib
import re
import subprocess

from conftest import BIN


def test_install_puts_man_page_and_completions_beside_the_program(tmp_path):
    build = pathlib.Path(BIN).resolve().parents[1]
    prefix = tmp_path / "prefix"
    done = subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    man = prefix / "share" / "man" / "man1" / "kestrix.1"
    bash = prefix / "share" / "bash-completion" / "completions" / "kestrix"
    zsh = prefix / "share" / "zsh" / "site-functions" / "_kestrix"
    for path in (man, bash, zsh, prefix / "lib" / "kestrix" / "csv_header_default.properties"):
        assert path.is_file(), path
    assert os.readlink(prefix / "bin" / "kestrix") == "../lib/kestrix/kestrix"

    help_text = subprocess.run([str(prefix / "bin" / "kestrix"), "--help"], capture_output=True, text=True,
                               timeout=30).stdout
    names = set(re.findall(r"^  (-[\w-]+)(?:[ ,]|$)", help_text, re.M))
    names |= set(re.findall(r", (--[\w-]+)", help_text))
    assert {"-h", "--help", "--keep-going", "--dry-run", "-q", "--quiet", "--api-key", "-lp"} <= names
    man_text, bash_text, zsh_text = man.read_text(), bash.read_text(), zsh.read_text()
    for name in names:
        assert "\\fB" + name.replace("-", "\\-") in man_text, name
        assert re.search(r"[ ']" + re.escape(name) + r"[ ']", bash_text), name
        assert re.search(r"'\*?" + re.escape(name) + r"\[", zsh_text), name
