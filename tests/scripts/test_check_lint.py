"""The lint check fails on a finding under src/, passes on clean code, and
refuses a build folder whose compile commands name nothing under src/.

The script and .clang-tidy are copied into a small tree of its own with a
hand-written compile_commands.json, so each case runs clang-tidy on one tiny file.
"""

import json
import pathlib
import shutil
import subprocess

REPO = pathlib.Path(__file__).resolve().parents[2]

# A const local returned by value is copied, not moved: performance-no-automatic-move.
FUNCTION = '#include <string>\nstd::string name(const char* s) {{\n    {}std::string n = s;\n    return n;\n}}\n'
FINDING = FUNCTION.format("const ")
CLEAN = FUNCTION.format("")
# g++ accepts this under -Wdouble-promotion -Werror; clang warns. Its warning
# is not one of the checks, so it must not fail the lint.
PROMOTION = 'double widen(float f) { return double{f}; }\n'
FLAGS = "-std=c++20 -Wall -Wextra -Wdouble-promotion -Werror"


def tree(tmp_path, sources, listed=None):
    """A tree with the script, the committed config and the given src/ files."""
    (tmp_path / "scripts").mkdir()
    shutil.copy(REPO / "scripts" / "check-lint", tmp_path / "scripts" / "check-lint")
    shutil.copy(REPO / ".clang-tidy", tmp_path / ".clang-tidy")
    (tmp_path / "src").mkdir()
    (tmp_path / "elsewhere").mkdir()
    entries = []
    for name, text in sources.items():
        path = tmp_path / name
        path.write_text(text)
        if path.suffix != ".cpp":
            continue
        entries.append({"directory": str(tmp_path), "file": str(path),
                        "command": f"/usr/bin/c++ {FLAGS} -c {path} -o /dev/null"})
    build = tmp_path / "build" / "dev"
    build.mkdir(parents=True)
    (build / "compile_commands.json").write_text(json.dumps(entries if listed is None else listed))
    return tmp_path


def lint(root):
    return subprocess.run([str(root / "scripts" / "check-lint")], cwd=root, capture_output=True,
                          text=True, timeout=120, env={"PATH": "/usr/bin:/bin", "KESTRIX_LINT_JOBS": "2"})


def test_a_finding_under_src_fails_and_is_printed(tmp_path):
    result = lint(tree(tmp_path, {"src/a.cpp": FINDING}))
    assert result.returncode == 1, result.stdout + result.stderr
    assert "src/a.cpp:4:" in result.stderr
    assert "performance-no-automatic-move" in result.stderr
    # Only the findings are shown, without the colours or each file's command line.
    assert "\x1b[" not in result.stderr
    assert "-p=" not in result.stderr


def test_a_finding_in_a_header_under_src_fails(tmp_path):
    header = FINDING.replace("std::string name", "inline std::string name")
    result = lint(tree(tmp_path, {"src/n.hpp": header, "src/a.cpp": '#include "n.hpp"\n'}))
    assert result.returncode == 1, result.stdout + result.stderr
    assert "src/n.hpp:4:" in result.stderr


def test_clean_code_passes_and_clang_warnings_do_not_count(tmp_path):
    result = lint(tree(tmp_path, {"src/a.cpp": CLEAN, "src/b.cpp": PROMOTION}))
    assert result.returncode == 0, result.stdout + result.stderr
    assert "nothing in src/ (2 files," in result.stdout


def test_files_outside_src_are_not_linted(tmp_path):
    result = lint(tree(tmp_path, {"src/a.cpp": CLEAN, "elsewhere/b.cpp": FINDING}))
    assert result.returncode == 0, result.stdout + result.stderr
    assert "(1 files," in result.stdout


def test_a_database_without_src_files_is_refused(tmp_path):
    # Another tree's compile commands would otherwise lint nothing and pass.
    result = lint(tree(tmp_path, {"elsewhere/b.cpp": FINDING}))
    assert result.returncode == 2
    assert "lists no file under" in result.stderr


def test_a_missing_database_is_refused(tmp_path):
    root = tree(tmp_path, {})
    (root / "build" / "dev" / "compile_commands.json").unlink()
    result = lint(root)
    assert result.returncode == 2
    assert "cmake --preset dev" in result.stderr
