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
