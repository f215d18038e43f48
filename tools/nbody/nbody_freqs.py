#!/usr/bin/env python3
"""Secular frequencies of an nbody run (its mean.txt), by frequency analysis.

For each object the complex series z = k + i h = e exp(i varpi) and
zeta = q + i p = sin(i/2) exp(i Omega) are decomposed into quasi-periodic terms
A exp(i (nu t + phi)) after Laskar (1988, A&A 199, 1; 1990, Icarus 88, 266;
1993, Physica D 67, 257):

  1. the series is weighted by the Hann window chi(t) = 1 - cos(2 pi t / T);
  2. a first guess of the leading frequency is the peak of the zero-padded FFT;
  3. it is refined by maximising |<f, exp(i nu t)>| (windowed inner product)
     with Brent's bounded method;
  4. the remainder is the series minus its projection on the terms found so
     far (Gram-Schmidt's result, here as one least-squares solve), and the
     search repeats on it; after each new term, every frequency is refined
     again in the series with all the other terms subtracted.

The secular modes of the planets are read off planet by planet: g5..g8 is
the largest term of z of planets 1..4 that is not a mode named before it,
s6..s8 the same in zeta of planets 2..4 (the zero frequency of the
invariable plane set aside). A test
particle's proper g (s) is the largest term of its z (zeta) that is not a
planetary mode, and its amplitude is the proper e (sin(i/2); sin i_p is
printed from it as 2 A sqrt(1 - A^2)).

Accuracy: every frequency is measured again on each half of the span, and
the larger difference from the whole-span value is printed beside it.

    nbody_freqs.py mean.txt [--terms 8] [--max-years T]
"""

import argparse
import math
import sys

import numpy as np
from scipy.optimize import minimize_scalar

ARCSEC = 180.0 * 3600.0 / math.pi  # arcsec per radian


def read_mean(path, max_years=None):
    """{object: (t, k, h, q, p)} from an nbody mean.txt."""
    rows = {}
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            t, obj, a, k, h, q, p = line.split()
            t = float(t)
            if max_years is not None and t > max_years:
                continue
            rows.setdefault(obj, []).append((t, float(a), float(k), float(h), float(q), float(p)))
    return {o: np.array(v) for o, v in rows.items()}


def analyse(t, f, terms):
    """Leading terms [(nu_rad_per_yr, amplitude, phase)] of the complex series f(t)."""
    t = np.asarray(t, float)
    t0 = t[0]
    T = t[-1] - t0
    tau = t - t0 - 0.5 * T  # centred: better conditioned phases
    w = 1.0 - np.cos(2.0 * np.pi * (t - t0) / T)
    w /= w.sum()
    dt = t[1] - t[0]
    fc = np.asarray(f, complex)
    sw = np.sqrt(w)
    freqs = []

    def amplitudes():
        # The windowed projection on the span of the terms found so far (what
        # Gram-Schmidt orthogonalisation computes), as one least-squares solve.
        if not freqs:
            return np.zeros(0, complex)
        E = np.array([np.exp(1j * nu * tau) for nu in freqs]).T
        return np.linalg.lstsq(E * sw[:, None], fc * sw, rcond=None)[0]

    def peak(part, lo, hi):
        def neg(nu):
            return -abs(np.sum(w * part * np.exp(-1j * nu * tau)))
        return minimize_scalar(neg, bounds=(lo, hi), method="bounded",
                               options={"xatol": 1e-16}).x

    def fit(amp, skip=None):
        return sum((amp[j] * np.exp(1j * freqs[j] * tau) for j in range(len(freqs)) if j != skip),
                   np.zeros_like(fc))

    amp = amplitudes()
    for _ in range(terms):
        rem = fc - fit(amp)
        pad = 1 << int(math.ceil(math.log2(len(rem) * 8)))
        spec = np.fft.fft(w * rem, pad)
        nu0 = 2.0 * np.pi * np.fft.fftfreq(pad, dt)[int(np.argmax(np.abs(spec)))]
        width = 4.0 * np.pi / (pad * dt)
        freqs.append(peak(rem, nu0 - width, nu0 + width))
        amp = amplitudes()
        # Every frequency found so far is sought again in the series with all
        # the other terms subtracted: a neighbour's window leakage then no
        # longer biases it, and the remainder holds no ghosts of stale terms.
        for k in range(len(freqs)):
            half = np.pi / T
            freqs[k] = peak(fc - fit(amp, skip=k), freqs[k] - half, freqs[k] + half)
            amp = amplitudes()
    out = []
    for nu, A in zip(freqs, amp):
        A0 = A * np.exp(-1j * nu * (0.5 * T))  # phase referred to the first sample
        out.append((nu, abs(A0), math.atan2(A0.imag, A0.real)))
    return out


def arcsec(nu):
    return nu * ARCSEC


def modes(data, terms):
    """Planetary modes {name: nu} and the per-series term lists."""
    table = {}
    for obj, arr in data.items():
        t = arr[:, 0]
        table[obj] = (analyse(t, arr[:, 2] + 1j * arr[:, 3], terms),
                      analyse(t, arr[:, 4] + 1j * arr[:, 5], terms))
    # Each mode is the largest term of its planet's series among those that
    # are not a mode already named: Uranus's z, for one, carries g5 with an
    # amplitude above its own g7's.
    m = {}

    def pick(obj, series, names, skip):
        if obj not in table:
            return
        taken = [m[n] for n in names if n in m]
        cand = [x for x in table[obj][series]
                if not skip(x[0]) and all(abs(arcsec(x[0] - nu)) > 0.05 for nu in taken)]
        return max(cand, key=lambda x: x[1])[0]

    for j, name in enumerate(["g5", "g6", "g7", "g8"]):
        nu = pick("P%d" % (j + 1), 0, ["g5", "g6", "g7", "g8"], lambda nu: False)
        if nu is not None:
            m[name] = nu
    for j, name in [(2, "s6"), (3, "s7"), (4, "s8")]:
        nu = pick("P%d" % j, 1, ["s6", "s7", "s8"], lambda nu: abs(arcsec(nu)) < 0.05)
        if nu is not None:
            m[name] = nu
    return m, table


def proper(terms_z, terms_zeta, m):
    """Proper (g, e_p, s, sin(i/2)_p) of a particle: largest non-mode terms."""
    def is_mode(nu, names):
        return any(abs(arcsec(nu) - arcsec(m[n])) < 0.02 * max(1.0, abs(arcsec(m[n])))
                   for n in names if n in m)
    gz = [x for x in terms_z if not is_mode(x[0], ["g5", "g6", "g7", "g8"])]
    sz = [x for x in terms_zeta
          if abs(arcsec(x[0])) > 0.05 and not is_mode(x[0], ["s6", "s7", "s8"])]
    g = max(gz, key=lambda x: x[1])
    s = max(sz, key=lambda x: x[1])
    return g[0], g[1], s[0], s[1]


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("mean")
    ap.add_argument("--terms", type=int, default=8)
    ap.add_argument("--max-years", type=float, default=None)
    args = ap.parse_args(argv)
    data = read_mean(args.mean, args.max_years)
    any_arr = next(iter(data.values()))
    t = any_arr[:, 0]
    n = len(t)
    halves = [{o: a[: n // 2] for o, a in data.items()}, {o: a[n // 2:] for o, a in data.items()}]
    m, table = modes(data, args.terms)
    mh = [modes(h, args.terms) for h in halves]
    print("# span %.6g yr, %d samples every %.6g yr; frequencies in arcsec/yr" %
          (t[-1] - t[0], n, t[1] - t[0]))
    print("# mode  nu_arcsec_per_yr  half_span_difference")
    for name in ["g5", "g6", "g7", "g8", "s6", "s7", "s8"]:
        if name in m:
            d = max(abs(arcsec(h[0][name] - m[name])) for h in mh)
            print("%-5s %14.6f %12.2e" % (name, arcsec(m[name]), d))
    parts = sorted(o for o in data if o.startswith("T"))
    if parts:
        print("# particle  a_AU  g  dg  e_proper  s  ds  sini_proper")
        for o in parts:
            g, ep, s, sp = proper(table[o][0], table[o][1], m)
            hs = [proper(h[1][o][0], h[1][o][1], h[0]) for h in mh]
            dg = max(abs(arcsec(x[0] - g)) for x in hs)
            ds = max(abs(arcsec(x[2] - s)) for x in hs)
            a = float(np.mean(data[o][:, 1]))
            print("%-3s %8.5f %12.5f %9.2e %9.6f %12.5f %9.2e %9.6f" %
                  (o, a, arcsec(g), dg, ep, arcsec(s), ds, 2.0 * sp * math.sqrt(1.0 - sp * sp)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
