"""`make install` (cmake --install) puts the program, its template, the man
page and the bash and zsh completions in place, and the installed pieces
name every option that --help lists; `make deb` packages the same for Debian,
and the installed package exports an account."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

from conftest import BIN, REPO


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
        assert re.search(r"'\*?" + re.escape(name) + r"=?\[", zsh_text), name


# `make deb`: the package is built once, in the release preset, as `make deb` builds it.
PACKAGE_FILES = {
    "usr/lib/kestrix/kestrix", "usr/lib/kestrix/csv_header_default.properties",
    "usr/share/man/man1/kestrix.1", "usr/share/bash-completion/completions/kestrix",
    # Debian's zsh reads packaged completions from vendor-completions.
    "usr/share/zsh/vendor-completions/_kestrix",
}


@pytest.fixture(scope="module")
def package(tmp_path_factory):
    out = tmp_path_factory.mktemp("deb")
    for command in (["cmake", "--preset", "release"],
                    ["cmake", "--build", "--preset", "release", "--parallel", "6"],
                    ["cpack", "-G", "DEB", "--config", "build/release/CPackConfig.cmake", "-B", str(out)]):
        done = subprocess.run(command, cwd=REPO, capture_output=True, text=True, timeout=480)
        assert done.returncode == 0, done.stdout + done.stderr
    debs = list(out.glob("kestrix_*.deb"))
    assert len(debs) == 1, debs
    return debs[0]


def output(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def deb_entries(deb):
    """path -> link target (or None) of every file and link in the package."""
    listing = output("dpkg-deb", "-c", str(deb))
    entries = {}
    for line in listing.splitlines():
        mode, name = line.split()[0], line.split(None, 5)[5]
        if mode.startswith("-"):
            entries[name.removeprefix("./")] = None
        elif mode.startswith("l"):
            name, target = name.split(" -> ")
            entries[name.removeprefix("./")] = target
    return entries


def depended_on(deb):
    depends = output("dpkg-deb", "-f", str(deb), "Depends")
    return {part.split()[0] for part in depends.split(",") if part.strip()}


def packages_of_needed_libraries(binary):
    """The Debian packages that hold the shared libraries the binary is linked
    against, each with the names it provides (a Depends may name either)."""
    dynamic, cache = output("readelf", "-d", str(binary)), output("/sbin/ldconfig", "-p")
    owners = {}
    for library in re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic):
        found = re.search(r"^\s*" + re.escape(library) + r" \(libc6,x86-64\) => (\S+)$", cache, re.M)
        assert found, library
        path = os.path.realpath(found.group(1))
        owner = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True)
        if owner.returncode != 0:  # /usr/lib is reached through the /lib link on a merged /usr
            owner = subprocess.run(["dpkg-query", "-S", path.replace("/usr/lib/", "/lib/", 1)],
                                   capture_output=True, text=True, check=True)
        name = owner.stdout.split(":")[0]
        provides = output("dpkg-query", "-W", "-f=${Provides}", name)
        owners[name] = {name} | {part.split()[0] for part in provides.split(",") if part.strip()}
    return owners


def test_the_package_holds_the_installed_layout_and_depends_on_its_libraries(package, tmp_path):
    entries = deb_entries(package)
    assert PACKAGE_FILES <= {name for name, target in entries.items() if target is None}, entries
    assert entries["usr/bin/kestrix"] == "../lib/kestrix/kestrix"
    assert not [name for name in entries if not name.startswith("usr/")], entries

    depends = depended_on(package)
    assert not [name for name in depends if name.endswith("-dev")], depends
    subprocess.run(["dpkg-deb", "-x", str(package), str(tmp_path)], check=True)
    needed = packages_of_needed_libraries(tmp_path / "usr" / "lib" / "kestrix" / "kestrix")
    assert {"libcurl4", "libzip4", "libstdc++6", "libc6"} <= needed.keys()
    assert not [name for name, names in needed.items() if not names & depends], (needed, depends)


def installed(package_name):
    status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package_name], capture_output=True,
                            text=True)
    return status.stdout == "install ok installed"


def test_the_installed_package_runs_and_exports_the_demo_account(package, tmp_path):
    if os.geteuid() != 0:
        pytest.skip("installing the package needs root")
    paths = ["/" + name for name in PACKAGE_FILES | {"usr/bin/kestrix"}]
    if installed("kestrix") or any(os.path.lexists(path) for path in paths):
        pytest.skip("kestrix is installed on this machine already; the test leaves it alone")
    done = subprocess.run(["dpkg", "-i", str(package)], capture_output=True, text=True, timeout=120)
    try:
        assert done.returncode == 0, done.stdout + done.stderr
        help_run = subprocess.run(["kestrix", "--help"], capture_output=True, text=True, timeout=30,
                                  env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"})
        assert help_run.returncode == 0 and "--api-key" in help_run.stdout, help_run.stderr
        for path in ("/usr/share/bash-completion/completions/kestrix",
                     "/usr/share/zsh/vendor-completions/_kestrix"):
            assert os.path.isfile(path), path

        env = {k: v for k, v in os.environ.items() if not k.startswith("KESTRIX_")}
        demo = subprocess.run([sys.executable, str(REPO / "demo" / "run_demo.py"),
                               "--binary", "/usr/bin/kestrix", "--output", str(tmp_path / "export")],
                              cwd=tmp_path, env=env, capture_output=True, text=True, timeout=300)
        assert demo.returncode == 0, demo.stdout + demo.stderr
        assert "one row per activity (18 rows)" in demo.stdout
        # The installed program found the template installed beside it.
        template = pathlib.Path("/usr/lib/kestrix/csv_header_default.properties").read_text()
        header = ",".join('"' + line.split("=", 1)[1] + '"' for line in template.splitlines() if line)
        assert (tmp_path / "export" / "activities.csv").read_bytes().decode().startswith(header + "\r\n")
    finally:
        removed = subprocess.run(["dpkg", "-r", "kestrix"], capture_output=True, text=True, timeout=120)
    assert removed.returncode == 0, removed.stdout + removed.stderr
    assert not installed("kestrix")
    assert not [path for path in paths if os.path.lexists(path)]
