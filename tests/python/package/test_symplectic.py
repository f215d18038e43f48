"""method="symplectic" in the package: its records are the programs' own,
byte for byte, under both averagings and with a tolerance given; a run
forward and then back from where it ended returns to its start to 1e-12
(the splitting is symmetric); the same bits on every thread count."""

import numpy as np
import pytest

import secdrift
import test_evolve as te


@pytest.mark.parametrize("averaging,tolerance", [("sampled", None), ("rings", None),
                                                 ("rings", 1e-12)])
def test_records_are_the_programs(driftbody, driftsys, averaging, tolerance):
    dt, nsteps = te.BODY_DECK[4]
    rows = te.check_body(driftbody, te.VESTA, te.BODY_PLANETS, dt, int(nsteps), 1.0,
                         "symplectic", averaging, tolerance)
    assert rows is not None and (rows["Rsec"] > 0.0).all()
    result = te.check_system(driftsys, te.GIANTS, 2000.0, 30, 1.0, "symplectic", averaging,
                             tolerance)
    assert result is not None and (result["Rsec"] > 0.0).all()


def elements(row):
    return np.array([[p["e"], p["i"], p["lnod"], p["lper"]] for p in row])


@pytest.mark.parametrize("averaging,bound", [("rings", 1e-12), ("sampled", 2e-9)])
def test_a_run_back_returns_to_its_start(averaging, bound):
    # 100 steps of 2000 yr forward, then 100 of -2000 yr from the last
    # record: the deck again, each e within `bound` and each angle within
    # bound/e (a turn of the perihelion by the same distance). Under the
    # rings the solve converges to rounding, and the return is to 1e-12;
    # the sampled average's differenced partials carry noise of ~3e-11 per
    # step that no iteration removes (the solve stops at that floor), so
    # the return is only to ~4e-10 (measured).
    planets = np.array(te.GIANTS)
    forward = secdrift.evolve_system(planets, 2000.0, 100, method="symplectic",
                                     averaging=averaging)
    end = planets.copy()
    end[:, 1:5] = elements(forward[-1])
    back = secdrift.evolve_system(end, -2000.0, 100, method="symplectic", averaging=averaging)
    again = elements(back[-1])
    assert np.max(np.abs(again[:, 0] - planets[:, 1])) < bound
    radians = np.pi / 180.0
    assert np.max(np.abs(again[:, 1] - planets[:, 2]) * radians) < bound
    turn = ((again[:, 2:] - planets[:, 3:5] + 180.0) % 360.0 - 180.0) * radians
    assert np.max(np.abs(turn[:, 1]) * planets[:, 1]) < bound
    assert np.max(np.abs(turn[:, 0]) * planets[:, 2] * radians) < bound
    # Far from the start halfway: the run went somewhere and came back.
    assert np.max(np.abs(elements(forward[-1])[:, 0] - planets[:, 1])) > 1e-3


def test_thread_counts_give_the_same_bits():
    base = secdrift.evolve_system(te.GIANTS, 2000.0, 10, method="symplectic", threads=1)
    for threads in (2, None):
        again = secdrift.evolve_system(te.GIANTS, 2000.0, 10, method="symplectic",
                                       threads=threads)
        assert again.tobytes() == base.tobytes()


def test_invariants_are_driftsys_reports(driftsys):
    # system_invariants of a run's last record against driftsys --report's
    # end line for the same run (rings: the record's Rsec and the report's
    # are the same ring averages), and the AMD kept by the symplectic run.
    planets = np.array(te.GIANTS)
    result = secdrift.evolve_system(planets, 2000.0, 50, method="symplectic", averaging="rings")
    inv = secdrift.system_invariants(planets, result)
    status, _, stderr = driftsys(planets, 2000.0, 50, 1.0,
                                 ["--method", "symplectic", "--averaging", "rings", "--report"])
    assert status == 0, stderr
    end = [l for l in stderr.splitlines() if l.startswith("driftsys: report: end")][0]
    numbers = [float(w.strip("(),")) for w in end.replace("=", " ").split()
               if w.strip("(),").replace(".", "").replace("-", "").replace("e", "").isdigit()]
    t, lx, ly, lz, amd, h = numbers[:6]
    assert t == 100000.0
    for mine, theirs in ((inv["Lx"][-1], lx), (inv["Ly"][-1], ly), (inv["Lz"][-1], lz),
                         (inv["AMD"][-1], amd), (inv["H"][-1], h)):
        assert abs(mine - theirs) <= 1e-12 * abs(theirs)
    assert np.abs(inv["AMD"] / inv["AMD"][0] - 1).max() < 1e-12


def test_body_invariants_are_driftbody_reports(driftbody):
    # body_invariants of a run's first and last records against driftbody --report's
    # start and end lines for the same run (rings, symplectic: the records' Rsec are the
    # report's), and the example's field, not axisymmetric, keeps E but not h_axis.
    planets = np.array(te.BODY_PLANETS)
    dt, nsteps = te.BODY_DECK[4]
    result = secdrift.evolve_body(te.VESTA, planets, dt, int(nsteps), method="symplectic",
                                  averaging="rings")
    inv = secdrift.body_invariants(planets, result)
    status, _, stderr = driftbody(te.VESTA, planets, dt, int(nsteps), 1.0,
                                  ["--method", "symplectic", "--averaging", "rings", "--report"])
    assert status == 0, stderr
    for when, k in (("start", 0), ("end", -1)):
        line = [l for l in stderr.splitlines() if l.startswith("driftbody: report: body: " + when)][0]
        numbers = [float(w.strip("(),")) for w in line.replace("=", " ").split()
                   if w.strip("(),").replace(".", "").replace("-", "").replace("e", "").isdigit()]
        t, hx, hy, hz, haxis, energy = numbers[:6]
        assert t == result["T"][k]
        for mine, theirs in ((inv["hx"][k], hx), (inv["hy"][k], hy), (inv["hz"][k], hz),
                             (inv["h_axis"][k], haxis), (inv["E"][k], energy)):
            assert abs(mine - theirs) <= 1e-12 * abs(theirs)
    assert abs(inv["E"][-1] / inv["E"][0] - 1) < 1e-6
    assert abs(inv["h_axis"][-1] / inv["h_axis"][0] - 1) > 1e-4
