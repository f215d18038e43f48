"""The examples/python scripts print the very records of the programs they
stand for: pointgrad_scan.py those of the README's loop of pointgrad runs over
a = 2.1..2.5 AU, driftsys_giants.py those of the driftsys example."""

import os
import subprocess
import sys

import pytest

from conftest import EXAMPLES, run_pointgrad

SCRIPT = os.path.join(EXAMPLES, "python", "pointgrad_scan.py")


def test_scan_prints_the_records_of_the_pointgrad_loop(tmp_path):
    pytest.importorskip("matplotlib")
    with open(os.path.join(EXAMPLES, "pointgrad", "pointgrad.ent")) as f:
        lines = f.read().splitlines()
    vesta = [float(v) for v in lines[3].split()]
    planets = [[float(v) for v in line.split()] for line in lines[7:15]]
    expected = []
    for k, a in enumerate((2.1, 2.2, 2.3, 2.4, 2.5)):
        status, record, stderr = run_pointgrad(str(tmp_path / str(k)), [a] + vesta[1:], planets)
        assert status == 0, stderr
        expected.append(record)
    out = tmp_path / "scan.png"
    done = subprocess.run([sys.executable, SCRIPT, "-o", str(out)], capture_output=True,
                          text=True, check=True, timeout=120)
    assert done.stdout.splitlines()[:5] == expected
    assert out.stat().st_size > 0


def test_giants_script_prints_the_records_of_the_driftsys_example(tmp_path):
    # The committed records of examples/driftsys, which the suite checks
    # driftsys itself against, from one evolve_system call.
    pytest.importorskip("matplotlib")
    script = os.path.join(EXAMPLES, "python", "driftsys_giants.py")
    with open(os.path.join(EXAMPLES, "driftsys", "expected", "evolucion.sal"), "rb") as f:
        expected = f.read().decode("ascii").split("\r\n")[:-1]
    out = tmp_path / "giants.png"
    done = subprocess.run([sys.executable, script, "-o", str(out)], capture_output=True,
                          text=True, check=True, timeout=120)
    assert done.stdout.splitlines()[:-1] == expected
    assert out.stat().st_size > 0
