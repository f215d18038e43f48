"""secdrift.evolve_bodies: many bodies under one evolution of the planets. A body's bits do
not depend on how many bodies share the planets' run nor on the threads; one body's run is
driftbody --planets evolving's to the printed digits; the planets' modes appear in the
bodies' signals; and its refusals."""

import math
import os
import subprocess

import numpy as np
import pytest

import secdrift

GIANTS = [[5.20288700, 0.04838624, 1.30439695, 100.47390909, 14.72847983, 9.54792e-04],
          [9.53667594, 0.05386179, 2.48599187, 113.66242448, 92.59887831, 2.85886e-04],
          [19.18916464, 0.04725744, 0.77263783, 74.01692503, 170.95427630, 4.36624e-05],
          [30.06992276, 0.00859048, 1.77004347, 131.78422574, 44.96476227, 5.15138e-05]]

BODIES = [[2.3, 0.1, 5.0, 0.0, 0.0], [2.6, 0.1, 2.0, 60.0, 120.0], [2.45, 0.05, 8.0, 200.0, 30.0],
          [3.0, 0.12, 3.0, 300.0, 250.0]]


@pytest.mark.parametrize("method,averaging", [("adaptive", "rings"), ("rk4", "rings"),
                                              ("adaptive", "sampled")])
def test_bits_do_not_depend_on_the_other_bodies_nor_the_threads(method, averaging):
    span = 20000.0 if averaging == "sampled" else 200000.0
    every = secdrift.evolve_bodies(BODIES, GIANTS, span, dt=1000.0, method=method,
                                   averaging=averaging, threads=3)
    assert every.shape == (4, int(span / 1000.0) + 1)
    for k, body in enumerate(BODIES):
        alone = secdrift.evolve_bodies([body], GIANTS, span, dt=1000.0, method=method,
                                       averaging=averaging, threads=1)
        assert alone.tobytes() == every[k:k + 1].tobytes(), k
    reordered = secdrift.evolve_bodies(BODIES[::-1], GIANTS, span, dt=1000.0, method=method,
                                       averaging=averaging, threads=2)
    assert reordered[::-1].tobytes() == every.tobytes()


def test_one_body_is_driftbody_planets_evolving(tmp_path):
    body = BODIES[1]
    deck = ("Test body\n%s\nNumber of planets\n4\nPlanets\n%s\ndt nsteps\n1000.0 301\n"
            "Central mass\n1.0\n" % (" ".join(map(str, body)),
                                     "\n".join(" ".join(map(repr, p)) for p in GIANTS)))
    (tmp_path / "driftbody.ent").write_text(deck)
    driftbody = os.environ.get("SECDRIFT_DRIFTBODY") or os.path.join(
        os.environ.get("SECDRIFT_BIN", ""), "driftbody")
    if not os.path.exists(driftbody):
        pytest.skip("no driftbody program at " + driftbody)
    subprocess.run([driftbody, "--planets", "evolving", "--method", "adaptive", "--averaging",
                    "rings"], cwd=tmp_path, check=True, capture_output=True)
    frame = secdrift.read(str(tmp_path / "driftbody.sal"))
    ours = secdrift.evolve_bodies([body], GIANTS, 300000.0, dt=1000.0)[0]
    assert len(frame) == len(ours)
    # The program's records print e to 1e-4 and angles to 1e-4 degrees.
    assert np.max(np.abs(frame["e"].to_numpy() - ours["e"])) <= 5.1e-5
    assert np.max(np.abs(frame["i"].to_numpy() - ours["i"])) <= 5.1e-5


def test_the_planets_modes_are_in_every_body():
    # 5 Myr: the bodies' z carry g5 and g6 (measured from the planets' own run) as
    # forced terms; their proper g lies away from both.
    span = 5.0e6
    bodies = secdrift.evolve_bodies(BODIES[:2], GIANTS, span, dt=1000.0)
    system = secdrift.evolve_system(GIANTS, 1000.0, int(span / 1000.0) + 1, method="adaptive",
                                    averaging="rings")
    modes = secdrift.modes(system)
    for k in range(2):
        p = secdrift.proper(bodies[k], g_modes=modes["g"], s_modes=modes["s"])
        forced = p["forced_z"]
        for j in (0, 1):  # g5, g6
            assert forced["frequency"][j] == pytest.approx(modes["g"][j], abs=2e-3)
        assert all(abs(p["g"] - g) > 1.0 for g in modes["g"])
        assert 0.05 < p["e_proper"] < 0.2


@pytest.mark.parametrize("kwargs,message", [
    (dict(method="euler"), "rk4"),
    (dict(bodies=[[2.5, 0.1, 5.0, 0.0]]), "shape"),
    (dict(bodies=[[2.5, 1.2, 5.0, 0.0, 0.0]]), "body 0"),
    (dict(dt=0.0), "dt"),
    (dict(span=-1.0), "span"),
])
def test_refusals(kwargs, message):
    args = dict(bodies=BODIES[:1], planets=GIANTS, span=10000.0)
    args.update(kwargs)
    with pytest.raises(ValueError, match=message):
        secdrift.evolve_bodies(**args)
