"""Importing a package whose compiled module is missing (the pure-Python
files laid out, _core not built, as build/python is after a build of other
targets) says that it is not built and how to build it, instead of the
interpreter's "partially initialized module ... circular import"."""

import os
import shutil
import subprocess
import sys

import secdrift


def test_unbuilt_package_says_so_and_how_to_build_it(tmp_path):
    built = os.path.dirname(secdrift.__file__)
    unbuilt = tmp_path / "python" / "secdrift"
    shutil.copytree(built, unbuilt, ignore=shutil.ignore_patterns("_core*", "__pycache__"))
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    env = dict(os.environ, PYTHONPATH=str(unbuilt.parent))
    run = subprocess.run([sys.executable, "-B", "-c", "import secdrift"], cwd=elsewhere, env=env,
                         capture_output=True, text=True)
    assert run.returncode == 1
    last = run.stderr.strip().splitlines()[-1]
    assert last == ("ImportError: secdrift: the package in %s is not built: its compiled module "
                    "secdrift._core is missing. Build it with `cmake --build BUILD --target "
                    "secdrift_core` (the plots and examples targets do not build it), or install "
                    "the package with `pip install --no-build-isolation .` from the sources"
                    % unbuilt), run.stderr
    assert "circular" not in run.stderr


def test_pip_ships_every_file_of_the_package():
    # pip's build (setup.py) takes python/secdrift/ whole and copies
    # FROM_THE_BUILD from the CMake build's layout beside the module: together
    # they must be every file that layout holds, or a pip install would lack one.
    import ast
    from conftest import ROOT
    with open(os.path.join(ROOT, "setup.py")) as f:
        tree = ast.parse(f.read())
    copied = next(ast.literal_eval(node.value) for node in tree.body
                  if isinstance(node, ast.Assign) and node.targets[0].id == "FROM_THE_BUILD")
    built = os.path.dirname(secdrift.__file__)
    laid_out = {name for name in os.listdir(built)
                if name.endswith(".py") and os.path.isfile(os.path.join(built, name))}
    sources = {name for name in os.listdir(os.path.join(ROOT, "python", "secdrift"))
               if name.endswith(".py")}
    assert laid_out == sources | set(copied)


def test_the_install_check_calls_every_public_function():
    # .ci/install runs installed_calls.py on the installed packages: one call
    # of each public function, so a function added to __all__ needs one there.
    from conftest import ROOT
    with open(os.path.join(ROOT, "tests", "python", "installed_calls.py")) as f:
        calls = f.read()
    public = [n for n in secdrift.__all__ if callable(getattr(secdrift, n))]
    assert [n for n in public if "secdrift.%s(" % n not in calls] == []
