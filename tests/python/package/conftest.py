"""Shared pieces of the package's tests: running pointgrad on a deck written
from the same doubles the package is given, in a folder of the test's own."""

import os
import subprocess
import threading

import numpy as np
import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
EXAMPLES = os.path.join(ROOT, "examples")
BIN = os.environ.get("SECDRIFT_BIN", os.path.join(ROOT, "build", "bin"))


def example_planets():
    """The eight planets of examples/pointgrad, shape (8, 6)."""
    return np.loadtxt(os.path.join(EXAMPLES, "pointgrad", "pointgrad.ent"), skiprows=7)


def side_by_side(compute):
    """compute() from two Python threads at once, while this thread keeps
    running Python code: the two results, and how many times this thread
    looped while they ran (many when the calls release the interpreter)."""
    results = [None, None]

    def call(k):
        results[k] = compute()

    workers = [threading.Thread(target=call, args=(k,)) for k in range(2)]
    for w in workers:
        w.start()
    spins = 0
    while any(w.is_alive() for w in workers):
        spins += 1
    for w in workers:
        w.join()
    return results, spins


def _number(v):
    # repr gives the shortest text that reads back as the same double.
    return repr(float(v))


def write_point_deck(folder, body, planets, central_mass=1.0):
    lines = ["Central mass (solar masses)", _number(central_mass),
             "Small body: a(AU) e i lnod lper(deg)", " ".join(_number(v) for v in body),
             "Number of planets", str(len(planets)),
             "Planets: a e i lnod lper m"]
    lines += [" ".join(_number(v) for v in p) for p in planets]
    with open(os.path.join(folder, "pointgrad.ent"), "w") as f:
        f.write("\n".join(lines) + "\n")


def run_pointgrad(folder, body, planets, central_mass=1.0, args=()):
    """(exit status, the record line or None, standard error) of one pointgrad run."""
    os.makedirs(folder, exist_ok=True)
    write_point_deck(folder, body, planets, central_mass)
    done = subprocess.run([os.path.join(BIN, "pointgrad")] + list(args), cwd=folder,
                          capture_output=True, timeout=60)
    record = None
    path = os.path.join(folder, "pointgrad.sal")
    if os.path.exists(path):
        with open(path, "rb") as f:
            lines = f.read().split(b"\r\n")
        if len(lines) >= 3:
            record = lines[1].decode("ascii")
    return done.returncode, record, done.stderr.decode("utf-8", "replace")


@pytest.fixture
def pointgrad(tmp_path):
    """run(body, planets, central_mass=1.0, args=()) in a fresh folder per call."""
    count = [0]

    def run(body, planets, central_mass=1.0, args=()):
        count[0] += 1
        return run_pointgrad(str(tmp_path / ("run%d" % count[0])), body, planets, central_mass,
                             args)

    return run


def _lines(path):
    """The lines of a program's output file (CR LF ends), or [] without it."""
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return [line.decode("ascii") for line in f.read().split(b"\r\n")[:-1]]


def write_body_deck(folder, body, planets, dt, nsteps, central_mass=1.0):
    lines = ["Test body: a(AU) e i lnod lper(deg)", " ".join(_number(v) for v in body),
             "Number of planets", str(len(planets)),
             "Planets: a e i lnod lper m"]
    lines += [" ".join(_number(v) for v in p) for p in planets]
    lines += ["dt (years)  nsteps", "%s %d" % (_number(dt), nsteps),
              "Central mass (solar masses)", _number(central_mass)]
    with open(os.path.join(folder, "driftbody.ent"), "w") as f:
        f.write("\n".join(lines) + "\n")


def write_system_deck(folder, planets, dt, nsteps, central_mass=1.0):
    lines = ["Number of planets", str(len(planets)), "Planets: a e i lnod lper m"]
    lines += [" ".join(_number(v) for v in p) for p in planets]
    lines += ["dt (years)  nsteps", "%s %d" % (_number(dt), nsteps),
              "Central mass (solar masses)", _number(central_mass)]
    with open(os.path.join(folder, "driftsys.ent"), "w") as f:
        f.write("\n".join(lines) + "\n")


def run_evolution(folder, program, args=()):
    """(exit status, the output file's record lines, standard error) of one run in folder."""
    done = subprocess.run([os.path.join(BIN, program)] + list(args), cwd=folder,
                          capture_output=True, timeout=120)
    if program == "driftbody":
        records = _lines(os.path.join(folder, "driftbody.sal"))[1:]  # after the header line
    else:
        records = _lines(os.path.join(folder, "evolucion.sal"))
    return done.returncode, records, done.stderr.decode("utf-8", "replace")


@pytest.fixture
def driftbody(tmp_path):
    """run(body, planets, dt, nsteps, central_mass=1.0, args=()) in a fresh folder per call."""
    count = [0]

    def run(body, planets, dt, nsteps, central_mass=1.0, args=()):
        count[0] += 1
        folder = str(tmp_path / ("body%d" % count[0]))
        os.makedirs(folder)
        write_body_deck(folder, body, planets, dt, nsteps, central_mass)
        return run_evolution(folder, "driftbody", args)

    return run


@pytest.fixture
def driftsys(tmp_path):
    """run(planets, dt, nsteps, central_mass=1.0, args=()) in a fresh folder per call."""
    count = [0]

    def run(planets, dt, nsteps, central_mass=1.0, args=()):
        count[0] += 1
        folder = str(tmp_path / ("sys%d" % count[0]))
        os.makedirs(folder)
        write_system_deck(folder, planets, dt, nsteps, central_mass)
        return run_evolution(folder, "driftsys", args)

    return run
