"""secmap's [proper] map against the package: each point's g, s, e_proper, sini_proper, dg
and ds are what proper() gives for the same body's evolve_bodies run, its modes measured
by modes() from evolve_system of the same planets.

The contract: the body's evolution is the same (evolve_bodies's track, records, method,
averaging and error goal; its elements the same bits), the signals differ in rounding only
(secmap forms z and zeta from the radians, proper() from the degrees evolve_bodies
returns), and the modes only tell the forced terms from the free one, so the analyses
agree to the frequency analysis's own conditioning: g and s within 1e-6 arcsec/yr (the
largest difference measured is 6e-8), e_p and sin i_p within 1e-8 (measured 7e-10). A
Python map of a [proper] map file is refused: secmap computes those."""

import csv
import os
import subprocess

import numpy as np
import pytest

import secdrift
from conftest import BIN

GIANTS = [[5.20288700, 0.04838624, 1.30439695, 100.47390909, 14.72847983, 9.54792e-04],
          [9.53667594, 0.05386179, 2.48599187, 113.66242448, 92.59887831, 2.85886e-04],
          [19.18916464, 0.04725744, 0.77263783, 74.01692503, 170.95427630, 4.36624e-05],
          [30.06992276, 0.00859048, 1.77004347, 131.78422574, 44.96476227, 5.15138e-05]]

SPAN, DT = 1.0e6, 1000.0

MAP = """central_mass = 1.0
planets = [
%s]
[body]
a = { from = 2.2, to = 2.8, steps = 3 }
e = 0.1
i = { from = 2, to = 10, steps = 2 }
lnod = 30
lper = 60
[proper]
span = 1e6
records = 1001
averaging = "rings"
""" % "".join("  [%s],\n" % ", ".join(repr(v) for v in p) for p in GIANTS)


@pytest.fixture(scope="module")
def proper_map(tmp_path_factory):
    folder = tmp_path_factory.mktemp("proper-map")
    mapfile = folder / "map.toml"
    mapfile.write_text(MAP)
    done = subprocess.run([os.path.join(BIN, "secmap"), "--threads", "2", str(mapfile)],
                          capture_output=True, timeout=300)
    assert done.returncode == 0, done.stderr
    with open(folder / "map.csv", newline="") as f:
        return mapfile, list(csv.DictReader(f))


def test_every_point_is_proper_of_its_evolve_bodies_run(proper_map):
    _, rows = proper_map
    assert len(rows) == 6
    bodies = [[float(r[k]) for k in ("a_AU", "e", "i_deg", "lnod_deg", "lper_deg")]
              for r in rows]
    runs = secdrift.evolve_bodies(bodies, GIANTS, SPAN, dt=DT, method="adaptive",
                                  averaging="rings")
    system = secdrift.evolve_system(GIANTS, DT, runs.shape[1], method="adaptive",
                                    averaging="rings")
    modes = secdrift.modes(system)
    for row, run in zip(rows, runs):
        p = secdrift.proper(run, g_modes=modes["g"], s_modes=modes["s"])
        for ours, theirs, within in (("g", "g_arcsec_per_yr", 1e-6),
                                     ("s", "s_arcsec_per_yr", 1e-6),
                                     ("dg", "dg", 1e-6), ("ds", "ds", 1e-6),
                                     ("e_proper", "e_proper", 1e-8),
                                     ("sini_proper", "sini_proper", 1e-8)):
            assert abs(p[ours] - float(row[theirs])) <= within, (row, ours, p[ours])
        # Proper, not forced: away from every mode of the planets.
        assert min(abs(p["g"] - g) for g in modes["g"]) > 1.0


def test_a_proper_map_file_is_secmaps(proper_map):
    mapfile, _ = proper_map
    with pytest.raises(ValueError, match=r"\[proper\] table; secmap computes"):
        secdrift.map(str(mapfile))
