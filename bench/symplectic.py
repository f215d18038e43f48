#!/usr/bin/env python3
"""The symplectic method on one thread: speed at equal accuracy against
--method adaptive --averaging rings, whole program against whole program
(driftsys, wall clock, best of REPEATS), and its conserved quantities over
long runs. Accuracy and the invariants come from secdrift.evolve_system,
whose records are the program's doubles (tests/python/package). The
reference is adaptive under the rings at tolerance 1e-12.

  AMD = sum Lambda (1 - sqrt(1 - e^2) cos i), Lambda = m sqrt(k^2 (M + m) a)
  H   = -(1/2) sum_p m_p Rsec_p  (each pair once), Msun AU^2/day^2

    SECDRIFT_THREADS=1 PYTHONPATH=build/python /usr/bin/python3 bench/symplectic.py build/bin \
        [--spans 1e6,1e7] [--long 1e8] [--repeats 3]
"""

import argparse
import os
import subprocess
import tempfile
import time

import numpy as np

import secdrift

HERE = os.path.dirname(os.path.abspath(__file__))
K2 = 0.01720209895 ** 2
GIANTS = np.array([
    [5.20288700, 0.04838624, 1.30439695, 100.47390909, 14.72847983, 9.54792e-04],
    [9.53667594, 0.05386179, 2.48599187, 113.66242448, 92.59887831, 2.85886e-04],
    [19.18916464, 0.04725744, 0.77263783, 74.01692503, 170.95427630, 4.36624e-05],
    [30.06992276, 0.00859048, 1.77004347, 131.78422574, 44.96476227, 5.15138e-05]])


def deck(planets, dt, n):
    lines = ["Number of planets", str(len(planets)), "Planets: a e i lnod lper m"]
    lines += [" ".join("%.17g" % v for v in row) for row in planets]
    lines += ["dt nsteps", "%.17g %d" % (dt, n), "Central mass", "1.0", ""]
    return "\n".join(lines)


def program_time(bindir, planets, dt, n, args, repeats):
    best = None
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "driftsys.ent"), "w") as f:
            f.write(deck(planets, dt, n))
        for _ in range(repeats):
            out = os.path.join(work, "evolucion.sal")
            if os.path.exists(out):
                os.remove(out)
            t0 = time.perf_counter()
            subprocess.run([os.path.join(bindir, "driftsys")] + args, cwd=work, check=True,
                           stdout=subprocess.DEVNULL, env=dict(os.environ, SECDRIFT_THREADS="1"))
            t = time.perf_counter() - t0
            best = t if best is None else min(best, t)
    return best


def amd(planets, r):
    m, a = planets[:, 5], planets[:, 0]
    lam = m * np.sqrt(K2 * (1.0 + m) * a)
    e, i = r["e"], np.radians(r["i"])
    return (lam * (1.0 - np.sqrt(1.0 - e * e) * np.cos(i))).sum(axis=-1)


def energy(planets, r):
    return -0.5 * (planets[:, 5] * r["Rsec"]).sum(axis=-1)


def errors(run, ref, every):
    sub = ref[every - 1::every][:len(run)]
    de = np.abs(run["e"] - sub["e"]).max()
    di = np.abs(run["i"] - sub["i"]).max()
    return de, di


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bindir")
    ap.add_argument("--spans", default="1e6,1e7")
    ap.add_argument("--long", type=float, default=0.0)
    ap.add_argument("--repeats", type=int, default=3)
    o = ap.parse_args()
    o.bindir = os.path.abspath(o.bindir)
    base = 1000.0
    for span in [float(s) for s in o.spans.split(",")]:
        n = int(span / base)
        ref = secdrift.evolve_system(GIANTS, base, n, method="adaptive", averaging="rings",
                                     tolerance=1e-12, threads=1)
        print("span %.0e yr, reference adaptive rings 1e-12 at dt = %g yr" % (span, base))
        rows = []
        for h in (2000.0, 5000.0, 10000.0):
            every = int(h / base)
            run = secdrift.evolve_system(GIANTS, h, int(span / h), method="symplectic",
                                         averaging="rings", threads=1)
            de, di = errors(run, ref, every)
            a = amd(GIANTS, run)
            t = program_time(o.bindir, GIANTS, h, int(span / h),
                             ["--method", "symplectic", "--averaging", "rings"], o.repeats)
            rows.append(("symplectic dt=%g" % h, t, de, di, np.abs(a / a[0] - 1).max()))
        for h in (2000.0, 5000.0, 10000.0):
            every = int(h / base)
            run = secdrift.evolve_system(GIANTS, h, int(span / h), method="adaptive",
                                         averaging="rings", threads=1)
            de, di = errors(run, ref, every)
            a = amd(GIANTS, run)
            t = program_time(o.bindir, GIANTS, h, int(span / h),
                             ["--method", "adaptive", "--averaging", "rings"], o.repeats)
            rows.append(("adaptive default dt=%g" % h, t, de, di, np.abs(a / a[0] - 1).max()))
        for name, t, de, di, da in rows:
            print("  %-26s %8.3f s  e err %.2e  i err %.2e deg  AMD drift %.1e"
                  % (name, t, de, di, da))
    if o.long > 0:
        for h, averaging in ((5000.0, "rings"), (2000.0, "rings")):
            n = int(o.long / h)
            t0 = time.perf_counter()
            run = secdrift.evolve_system(GIANTS, h, n, method="symplectic", averaging=averaging,
                                         threads=1)
            t = time.perf_counter() - t0
            a, en = amd(GIANTS, run), energy(GIANTS, run)
            q = len(a) // 10
            print("long %.0e yr symplectic %s dt=%g: %.1f s (package), AMD max rel %.2e "
                  "(last tenth %.2e), energy max rel %.2e (first tenth %.2e, last tenth %.2e)"
                  % (o.long, averaging, h, t, np.abs(a / a[0] - 1).max(),
                     np.abs(a[-q:] / a[0] - 1).max(), np.abs(en / en[0] - 1).max(),
                     np.abs(en[:q] / en[0] - 1).max(), np.abs(en[-q:] / en[0] - 1).max()))


if __name__ == "__main__":
    main()
