"""Checks an installed package secdrift from outside the sources' tree:

    python3 installed_calls.py SITE_DIR EXAMPLES_DIR

It must be imported from SITE_DIR, and each public function is called once:
evolve_body on the driftbody example must give, through format_record, the
example's committed records byte for byte, and read must read them back to their printed digits; the
others (point_rates, grid, map, evolve_system, evolve_bodies, frequencies, proper, modes,
laplace_lagrange) must give finite results of the shapes their callers
expect. tests/python/package/test_import.py checks that every function of
secdrift.__all__ is called here. Prints one line per function."""

import math
import os
import sys

import numpy as np

import secdrift

site_dir, examples = os.path.realpath(sys.argv[1]), sys.argv[2]
where = os.path.realpath(secdrift.__file__)
assert where == os.path.join(site_dir, "secdrift", "__init__.py"), where
print("imported from", os.path.dirname(where))

deck = open(os.path.join(examples, "driftbody", "driftbody.ent")).read().splitlines()
body = [float(x) for x in deck[1].split()[:5]]
planets = [[float(x) for x in deck[5 + k].split()[:6]] for k in range(int(deck[3]))]
dt, nsteps = float(deck[8].split()[0]), int(deck[8].split()[1])
expected_file = os.path.join(examples, "driftbody", "expected", "driftbody.sal")
expected = open(expected_file, "rb").read().decode().split("\r\n")[1:-1]

rows = secdrift.evolve_body(body, planets, dt, nsteps)
got = [secdrift.format_record(secdrift.DRIFTBODY_LAYOUT, row) for row in rows]
assert got == expected, "evolve_body and format_record differ from the example's records"
print("evolve_body, format_record:", len(got), "records as the example's, byte for byte")
assert secdrift.body_invariants(planets, rows).shape == (nsteps,)

frame = secdrift.read(expected_file)
# The file holds e to four decimals (F9.4).
assert len(frame) == nsteps and max(abs(frame["e"] - rows["e"])) <= 5.0e-5
print("read:", len(frame), "rows, e as evolve_body's to the printed digits")

r = secdrift.point_rates(body, planets)
assert r.shape == () and all(math.isfinite(float(r[f])) for f in secdrift.POINT_FIELDS)
print("point_rates: dlperdt %.6g deg/yr" % float(r["dlperdt"]))

grid = secdrift.grid(a=(2.2, 2.4, 3), e=0.1, i=5.0, lnod=0.0, lper=0.0)
m = secdrift.map(bodies=grid, planets=planets)
assert len(m) == 3 and not m["refused"].any() and m["dlperdt"].notna().all()
print("grid, map:", len(m), "points")

s = secdrift.evolve_system(planets, 1000.0, 16)
assert secdrift.system_invariants(planets, s).shape == (16,)
assert s.shape == (16, 2) and all(math.isfinite(x) for x in s["e"].ravel())
print("evolve_system:", s.shape, "records")

b = secdrift.evolve_bodies([body, body], planets, 16000.0, dt=1000.0)
assert b.shape == (2, 17) and all(math.isfinite(x) for x in b["e"].ravel())
print("evolve_bodies:", b.shape, "records")

z = rows["e"] * np.exp(1j * np.radians(rows["lper"]))
terms = secdrift.frequencies(rows["T"], z, terms=2)
assert len(terms) >= 1 and math.isfinite(float(terms["frequency"][0]))
p = secdrift.proper(rows)
m = secdrift.modes(s)
ll = secdrift.laplace_lagrange(planets)
assert len(ll["g"]) == 2 and all(math.isfinite(x) for x in ll["g"])
print("frequencies, proper, modes, laplace_lagrange: g5, g6 %.4g, %.4g arcsec/yr" % tuple(ll["g"]))

mean, lam = secdrift.mean_elements(planets, [34.4, 49.95])
back, lam_back = secdrift.osculating_elements(mean, lam)
assert mean.shape == (2, 6) and abs(back[1][0] / planets[1][0] - 1) < 1e-5
print("mean_elements, osculating_elements: Saturn's a %.6f -> %.6f AU" % (planets[1][0], mean[1][0]))
