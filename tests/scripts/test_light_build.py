"""The release build, which `make run` and `make install` use, configures on a
machine with only what `scripts/install-deps` installs without --test: no
GoogleTest and no Google Benchmark."""

import pathlib
import subprocess

ROOT = pathlib.Path(__file__).resolve().parents[2]


def configure(tmp_path, preset):
    return subprocess.run(
        ["cmake", "--preset", preset, "-S", str(ROOT), "-B", str(tmp_path / preset),
         # As if the test tools' packages were not installed.
         "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"],
        capture_output=True, text=True, timeout=120)


def test_the_release_build_needs_no_test_tool(tmp_path):
    done = configure(tmp_path, "release")
    assert done.returncode == 0, done.stdout + done.stderr
    assert "building the program without its micro-benchmarks" in done.stdout
    targets = subprocess.run(["cmake", "--build", str(tmp_path / "release"), "--target", "help"],
                             capture_output=True, text=True, timeout=60).stdout
    assert "kestrix_manual" in targets and "kestrix_fit_convert_bench" not in targets


def test_the_test_build_still_insists_on_them(tmp_path):
    done = configure(tmp_path, "dev")
    assert done.returncode != 0
    assert "benchmark" in done.stderr or "GTest" in done.stderr
