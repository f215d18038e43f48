"""pip's build of the Python package secdrift (pyproject.toml has the
metadata). The compiled module secdrift._core is built by this project's
CMake build, configured without the test suite for the interpreter running
pip, and only its target is built; the package's files are the ones that
build lays out in python/secdrift/ (the pure-Python files, the record
readers as records.py, and the interpreter the module was built for)."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
# setuptools' own scratch folders, apart from a CMake build in build/.
SCRATCH = "build-pip"
# The package's files that the CMake build makes (python/secdrift/ holds the
# others): the record readers under their package name, and the interpreter
# the module was built for. The suite checks that this and python/secdrift/
# together are every file of the build's layout.
FROM_THE_BUILD = ("records.py", "_built_for.py")


def project_version():
    """The version of project() in CMakeLists.txt, the one --version prints."""
    text = (HERE / "CMakeLists.txt").read_text()
    return re.search(r"project\(secdrift VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """Builds secdrift._core with CMake and puts the package's files beside it."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(HERE), "-B", str(build),
                     "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DSECDRIFT_TESTS=OFF",
                     "-DSECDRIFT_MPI=OFF", "-DPython3_EXECUTABLE=" + sys.executable]
        if shutil.which("ninja") and not (build / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
        subprocess.run(["cmake", "--build", str(build), "--target", "secdrift_core",
                        "--parallel", str(jobs or 1)], check=True)
        laid_out = build / "python" / "secdrift"
        modules = sorted(laid_out.glob("_core*"))
        if not modules:
            sys.exit("setup.py: the CMake build made no secdrift._core: see its configure "
                     "messages above (it needs pybind11 and numpy for %s)" % sys.executable)
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(modules[0], self.get_ext_fullpath(ext.name))
        for name in FROM_THE_BUILD:
            shutil.copyfile(laid_out / name, target / name)


os.makedirs(HERE / SCRATCH, exist_ok=True)
setup(
    version=project_version(),
    packages=["secdrift"],
    package_dir={"secdrift": "python/secdrift"},
    ext_modules=[Extension("secdrift._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": SCRATCH}, "egg_info": {"egg_base": SCRATCH}},
    zip_safe=False,
)
