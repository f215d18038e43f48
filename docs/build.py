#!/usr/bin/env python3
"""Builds the secdrift manual: stages these pages with what the build makes
for them, then runs Sphinx with warnings as errors and every internal
reference checked.

    build.py --bin BUILD/bin --python-path BUILD/python --out BUILD/docs
             [--plots BUILD/examples-out]

The staged tree (OUT/src) is this folder plus
  _generated/help/PROGRAM.txt  each program's --help, as this build prints it
  _generated/api-members.md    an autodoc entry for each name of secdrift.__all__
  _generated/plots/            the example plots found under --plots
  guide/gallery.md             the page that shows them, each with its command
and the HTML goes to OUT/html. The interpreter running this script is the
one that imports the package for the API reference, so run it with the
interpreter the package was built for. Exit status 0 with no warning, 1 else.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent
PROGRAMS = ("pointgrad", "driftbody", "driftsys", "secmap", "secfreq")
# secplot's arguments for a map, as the plots target (cmake/run_plots.cmake)
# draws it unless the example's secplot.args says otherwise; g5, g6 and s6
# in arcsec/yr.
MAP_LINES = "--g g5=4.257,g6=28.245 --s s6=-26.345"


def help_texts(bindir, target):
    target.mkdir(parents=True, exist_ok=True)
    for program in PROGRAMS:
        exe = bindir / program
        if not exe.is_file():
            sys.exit("build.py: %s is not built: build the programs first" % exe)
        out = subprocess.run([str(exe), "--help"], capture_output=True, check=True).stdout
        (target / (program + ".txt")).write_bytes(out.replace(b"\r\n", b"\n"))
    out = subprocess.run([sys.executable, "-B", str(SOURCE / "tools" / "secplot"), "--help"],
                         capture_output=True, check=True).stdout
    (target / "secplot.txt").write_bytes(out)


def gallery(plots, staged):
    """guide/gallery.md: every example plot under plots/, with the commands that made it."""
    lines = ["# The example plots", ""]
    found = sorted(plots.glob("*/*.png")) if plots and plots.is_dir() else []
    if not found:
        lines += ["This build of the manual was made without the example plots. `.ci/examples`",
                  "(or `cmake --build build --target docs`) runs the examples, draws them and",
                  "builds the manual with them here.", ""]
    else:
        lines += ["`.ci/examples` runs every example deck under `build/examples-out/<example>/`",
                  "(`examples/run`) and draws each output file with `secplot` (the `plots`",
                  "target); each plot below was drawn by this build, and its caption gives the",
                  "command, run in that example's folder.", ""]
    target = staged / "_generated" / "plots"
    target.mkdir(parents=True, exist_ok=True)
    for png in found:
        example = png.parent.name
        name = "%s-%s" % (example, png.name)
        shutil.copyfile(png, target / name)
        data = png.with_suffix(".sal") if png.with_suffix(".sal").exists() else None
        own = SOURCE / "examples" / example / "secplot.args"
        script = SOURCE / "examples" / example / (png.stem + ".py")
        if script.is_file():
            command = "PYTHONPATH=build/python python3 examples/%s/%s" % (example, script.name)
        elif png.stem == "map":
            options = own.read_text().splitlines()[0] if own.is_file() else MAP_LINES
            command = "secplot map.csv %s" % options
        elif data is not None:
            command = "secplot %s" % data.name
        else:
            command = "secplot %s" % png.stem
        lines += ["## `%s`" % example, "",
                  "```{figure} ../_generated/plots/%s" % name,
                  ":alt: %s, %s" % (example, png.name), ":width: 100%", "",
                  "`%s` (see `examples/%s/README.md`)" % (command, example), "```", ""]
    (staged / "guide" / "gallery.md").write_text("\n".join(lines))


def api_members(python_path, target):
    """_generated/api-members.md: autodoc entries for every name in secdrift.__all__,
    in that order, functions as functions and the rest as data, so that a
    name the package comes to export appears in the reference by itself."""
    found = subprocess.run(
        [sys.executable, "-B", "-c",
         "import secdrift\nfor n in secdrift.__all__:\n"
         "    print(n, callable(getattr(secdrift, n)))"],
        env=dict(os.environ, PYTHONPATH=str(python_path)), capture_output=True, text=True)
    if found.returncode != 0:
        sys.exit("build.py: the package does not import from %s:\n%s" % (python_path, found.stderr))
    lines = ["```{eval-rst}"]
    for line in found.stdout.split("\n"):
        if line:
            name, is_function = line.split()
            kind = "autofunction" if is_function == "True" else "autodata"
            lines.append(".. %s:: secdrift.%s" % (kind, name))
    lines.append("```")
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True, type=pathlib.Path)
    parser.add_argument("--python-path", required=True, type=pathlib.Path)
    parser.add_argument("--out", required=True, type=pathlib.Path)
    parser.add_argument("--plots", type=pathlib.Path)
    args = parser.parse_args()
    staged = args.out / "src"
    if staged.exists():
        shutil.rmtree(staged)
    shutil.copytree(HERE, staged, ignore=shutil.ignore_patterns("__pycache__", "_build"))
    help_texts(args.bin.resolve(), staged / "_generated" / "help")
    gallery(args.plots, staged)
    shutil.copyfile(SOURCE / "examples" / "secmap-nu6" / "nu6-nu16.png",
                    staged / "_generated" / "nu6-nu16.png")
    env = dict(os.environ, SECDRIFT_PYTHONPATH=str(args.python_path.resolve()),
               SECDRIFT_SOURCE_DIR=str(SOURCE))
    if not (args.python_path / "secdrift" / "__init__.py").is_file():
        sys.exit("build.py: no Python package under %s: build it first "
                 "(cmake --build BUILD --target secdrift_core)" % args.python_path)
    api_members(args.python_path.resolve(), staged / "_generated" / "api-members.md")
    command = [sys.executable, "-m", "sphinx", "-W", "--keep-going", "-n", "-q", "-E", "-b", "html",
               "-d", str(args.out / "doctrees"), str(staged), str(args.out / "html")]
    status = subprocess.run(command, env=env).returncode
    if status == 0:
        print("manual: %s" % (args.out / "html" / "index.html"))
    return 1 if status else 0


if __name__ == "__main__":
    sys.exit(main())
