"""The config file: its options come before the command line's, which
override them; --no-config and --config choose; a secret in it, or a file
that someone else could have written, is refused before any request."""

import os
import pwd

import pytest

from export_account import service, template  # noqa: F401  (fixtures)
from conftest import entries, service_environment

CREDENTIALS = ("--username", "ann@example.com", "--password", "secret")


@pytest.fixture
def config_home(tmp_path):
    home = tmp_path / "config-home"
    (home / "kestrix").mkdir(parents=True)
    (home / "kestrix").chmod(0o700)
    return home


def write_config(config_home, text, mode=0o644):
    path = config_home / "kestrix" / "config"
    path.write_text(text)
    path.chmod(mode)
    return path


def export(kestrix, service, template, config_home, *args):
    return kestrix(*CREDENTIALS, "-c", "10", "-t", str(template), *args,
                   env=service_environment(XDG_CONFIG_HOME=str(config_home), **service.environment()))


def data_files(folder):
    return sorted(p.name for p in folder.iterdir() if p.suffix in (".gpx", ".tcx"))


def test_the_command_line_overrides_the_file(kestrix, workdir, service, template, config_home):
    write_config(config_home, "# nightly\n--directory from-file\n\n--format tcx\n--only-new\n")
    first = export(kestrix, service, template, config_home)
    assert first.status == 0, first.err
    made = data_files(workdir / "from-file")
    assert made and all(n.endswith(".tcx") for n in made)
    again = export(kestrix, service, template, config_home, "-d", "given", "-f", "gpx")
    assert again.status == 0, again.err
    assert data_files(workdir / "given") and all(n.endswith(".gpx") for n in data_files(workdir / "given"))
    # --only-new from the file still holds: a second run into from-file fetches nothing.
    before = len(service.requests)
    third = export(kestrix, service, template, config_home)
    assert third.status == 0, third.err
    assert not [r.path for r in service.requests[before:] if r.path.startswith("/download-service/")]


def test_no_config_ignores_the_file(kestrix, workdir, service, template, config_home):
    write_config(config_home, "--format tcx\n--directory from-file\n")
    result = export(kestrix, service, template, config_home, "--no-config", "-d", "export")
    assert result.status == 0, result.err
    assert all(n.endswith(".gpx") for n in data_files(workdir / "export"))
    assert not (workdir / "from-file").exists()


def test_verbose_run_logs_the_file_it_read(kestrix, workdir, service, template, config_home):
    path = write_config(config_home, "--directory export\n")
    result = export(kestrix, service, template, config_home, "-v")
    assert result.status == 0, result.err
    record = f"Options read from the config file {path}"
    assert f"[INFO] {record}" in result.err.splitlines()
    assert record in (workdir / "export" / "kestrix.log").read_text()
    quiet = export(kestrix, service, template, config_home, "--no-config", "-d", "other", "-v")
    assert "config file" not in quiet.err
    assert "config file" not in (workdir / "other" / "kestrix.log").read_text()


def refused(kestrix, workdir, service, template, config_home):
    result = export(kestrix, service, template, config_home, "-d", "export")
    assert result.status == 2
    assert result.out == ""
    assert service.requests == []
    assert entries(workdir) == ["columns.properties"]
    return result.err.splitlines()[-1]


@pytest.mark.parametrize("line", ["--password hunter2", "--pass=hunter2", "--api-key", "--ticket ST-hunter2"])
def test_a_secret_in_the_file_is_refused(kestrix, workdir, service, template, config_home, line):
    path = write_config(config_home, "--only-new\n" + line + "\n")
    error = refused(kestrix, workdir, service, template, config_home)
    name = line.split()[0].split("=")[0]
    assert error.startswith(f"kestrix: error: config file {path}, line 2: {name} is refused: a config file "
                            "keeps no secret")
    assert "--remember" in error and "KESTRIX_API_KEY" in error
    assert "hunter2" not in error


@pytest.mark.parametrize("mode", [0o664, 0o646])
def test_a_file_others_can_write_is_refused(kestrix, workdir, service, template, config_home, mode):
    path = write_config(config_home, "--only-new\n", mode)
    error = refused(kestrix, workdir, service, template, config_home)
    assert error == (f"kestrix: error: the config file {path} is not used: group or others can write to it; "
                     f"make it yours alone to change with chmod go-w {path}")


def test_a_folder_others_can_write_is_refused(kestrix, workdir, service, template, config_home):
    path = write_config(config_home, "--only-new\n")
    path.parent.chmod(0o770)
    error = refused(kestrix, workdir, service, template, config_home)
    assert error.startswith(f"kestrix: error: the config file {path} is not used: its folder {path.parent}: "
                            "group or others can write to it")


@pytest.mark.skipif(os.geteuid() != 0, reason="only root can give a file away")
def test_a_file_of_another_user_is_refused(kestrix, workdir, service, template, config_home):
    path = write_config(config_home, "--only-new\n")
    os.chown(path, pwd.getpwnam("nobody").pw_uid, -1)
    error = refused(kestrix, workdir, service, template, config_home)
    assert error == (f"kestrix: error: the config file {path} is not used: it belongs to another user; "
                     "copy it to a file of your own")


def test_the_help_names_the_file(kestrix, config_home):
    env = service_environment(XDG_CONFIG_HOME=str(config_home))
    path = config_home / "kestrix" / "config"
    assert f"\nconfig file:\n  {path} (not present)\n" in kestrix("--help", env=env).out
    write_config(config_home, "--only-new\n")
    assert f"\nconfig file:\n  {path} (read)\n" in kestrix("--help", env=env).out
    assert "\nconfig file:\n  none (--no-config)\n" in kestrix("--no-config", "--help", env=env).out


def test_config_chooses_another_file(kestrix, workdir, service, template, config_home):
    write_config(config_home, "--format tcx\n")
    other = workdir / "nightly.conf"
    other.write_text("--directory=export\n")
    result = export(kestrix, service, template, config_home, "--conf", str(other))
    assert result.status == 0, result.err
    assert all(n.endswith(".gpx") for n in data_files(workdir / "export"))
