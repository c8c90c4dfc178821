"""The bash completion offers the values of --format and --count, also after
"--format=", as bash hands the words to it; zsh is told that a long option's
value may follow an "=" too."""

import pathlib
import subprocess

import pytest

from conftest import BIN

MANUAL = pathlib.Path(BIN).resolve().parent / "manual"


def offered(*words):
    """What the completion offers for the last of `words`, split as bash
    splits a command line at "=" (its COMP_WORDBREAKS)."""
    script = (f"source {MANUAL / 'kestrix.bash'}\n"
              f"COMP_WORDS=(kestrix {' '.join(repr(w) for w in words)}); COMP_CWORD={len(words)}\n"
              "_kestrix_complete\n"
              "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
    done = subprocess.run(["bash", "-c", script], capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr
    return done.stdout.split()


@pytest.mark.parametrize("words, expected", [
    (("--format", ""), ["gpx", "tcx", "original", "json"]),
    (("-f", "o"), ["original"]),
    (("--format", "="), ["gpx", "tcx", "original", "json"]),
    (("--format", "=", "t"), ["tcx"]),
    (("--count", ""), ["all", "10", "100"]),
    (("-c", "a"), ["all"]),
    (("--count", "=", ""), ["all", "10", "100"]),
    (("--only-n",), ["--only-new"]),
])
def test_bash_offers_the_values_of_an_option(words, expected):
    assert offered(*words) == expected


def test_zsh_takes_a_long_options_value_after_an_equals_sign():
    zsh = (MANUAL / "_kestrix").read_text()
    assert "'--format=[" in zsh and ": :(gpx tcx original json)'" in zsh
    assert "'--count=[" in zsh and ": :(all 10 100)'" in zsh
    assert "'-f[" in zsh  # a short option's value stands in the next word
