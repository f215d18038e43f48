#!/usr/bin/env python3
"""The inner Solar System's chaos, measured on the secular equations.

The eight planets of examples/driftsys-eight (their invariable plane, IAU masses), with the
general-relativity term, integrated twice by the symplectic method under Gauss's rings:
once from the deck and once with the Earth's e larger by OFFSET (1e-10). The script writes

  inner_chaos.txt   the summary: runs, run time, the fitted Lyapunov time beside Laskar's,
                    the window it was fitted over, the resonant combinations of frequencies
  distance.txt      T (Myr) and the distance D of the two solutions, every 0.2 Myr
  windows.txt       the modes' frequencies in each sliding window and the two combinations
  renormalised.txt  the renormalised estimate of the Lyapunov exponent against time
  angles.txt        the two combinations of the modes' phases, in turns, every 0.1 Myr
  inner_chaos.png   D against time with the fit, the renormalised Lyapunov time, the
                    combinations of the frequencies and the angle 2(varpi4 - varpi3) -
                    (Omega4 - Omega3) of the modes' phases

The distance D is taken in the four inner planets' z = e exp(i varpi) and
zeta = sin(i/2) exp(i Omega) (the package's frequency-analysis signals):
D(t)^2 = sum over Mercury..Mars of |z - z'|^2 + |zeta - zeta'|^2.

The exponential rate is the least-squares slope of ln D over the growth phase: from the
first record where D reaches 10 D(0) (the offset has turned into the growing direction by
then) to the first where D reaches 1e-4 (three decades below where the two solutions part
completely, D ~ 0.1-0.4, so that the difference still obeys the linearised equations).
The Lyapunov time is 1/rate. That fit sees one growth phase (about 20 Myr) of one pair; a
third solution, a shadow of the first scaled back to D = OFFSET every 5 Myr (Benettin's
renormalisation), gives the largest Lyapunov exponent over the whole span.

The frequencies are those of the Laplace-Lagrange modes, each planet's z (and zeta) first
projected on the modes' eigenvectors (secdrift.laplace_lagrange): mode k's variable
u_k = sum_j z_j (V^-1)_jk carries mode k as its leading term, so the modes keep their names
where a planet's own signal swaps its leading terms. In each window (WINDOW Myr, sliding by
1 Myr) u_k's largest term within 0.4"/yr of u_k's leading term over the whole run
(Laskar's frequency analysis, secdrift.frequencies) gives g_k, v_k's gives s_k, and the
combinations

  sigma1 = 2 (g4 - g3) - (s4 - s3)      sigma2 = (g1 - g5) - (s1 - s2)

The angles of the same combinations of the modes' phases are drawn as well, each window's
terms (phase + frequency t) over the window's middle Myr: an angle that librates marks a
resonance, one that turns does not.

    PYTHONPATH=build/python /usr/bin/python3 examples/inner-chaos/inner_chaos.py           # 10 Myr
    PYTHONPATH=build/python /usr/bin/python3 examples/inner-chaos/inner_chaos.py --span 200
    ... --span 50 --check-integration   # also at --tolerance 1e-15 and at dt/2
    ... --span 30 --second-order --threads 6   # with the second order in the masses

The default span (10 Myr, seconds) is what examples/run and .ci/examples run; the full
200 Myr is the committed result under full/ (its run time is in full/inner_chaos.txt).
"""

import argparse
import math
import os
import resource
import threading
import time

import numpy as np

import secdrift

HERE = os.path.dirname(os.path.abspath(__file__))
DECK = os.path.join(HERE, "..", "driftsys-eight", "driftsys.ent")
EARTH = 2
INNER = 4
# Laskar 1989 (Nature 338, 237) and 1990 (Icarus 88, 266): about 5 Myr on his secular
# equations, second order in the masses and degree 5 in e and i.
LASKAR_LYAPUNOV_MYR = 5.0
# Where the growth phase ends: D at 1e-4 is three decades below the distance of two
# solutions that have parted completely (~0.1-0.4 in these units).
GROWTH_END = 1e-4
# Other ends of the window, to show how much the fit depends on the choice.
OTHER_ENDS = (1e-6, 1e-5, 1e-3)
# Segment of the renormalised estimate: growth by e^3 or so at the rates found, well inside
# the linear regime from 1e-10.
RENORMALISE_MYR = 5.0


def read_deck(path):
    """The planets (n, 6) and the central mass of a driftsys deck."""
    with open(path) as f:
        lines = f.read().splitlines()
    n = int(lines[1].split()[0])
    planets = np.array([[float(v) for v in line.split()[:6]] for line in lines[3:3 + n]])
    return planets, float(lines[6 + n].split()[0])


# The model's options, set from the command line: the second order in the masses
# (second_order=True), and the threads each run takes (the records do not depend on them).
MODEL = {"second_order": False, "threads": 1}


def evolve(start, dt, nsteps, central_mass, tolerance=None):
    """One solution: the symplectic method under the rings, with relativity."""
    return secdrift.evolve_system(start, dt, nsteps, central_mass, method="symplectic",
                                  averaging="rings", tolerance=tolerance, gr=True,
                                  second_order=MODEL["second_order"], threads=MODEL["threads"])


def evolve_all(starts, dt, nsteps, central_mass, tolerance=None):
    """evolve_system for each start at once: the package computes without the interpreter
    lock, so the runs share the cores."""
    results = [None] * len(starts)

    def one(k):
        dt_k = dt[k] if isinstance(dt, (list, tuple)) else dt
        n_k = nsteps[k] if isinstance(nsteps, (list, tuple)) else nsteps
        tol_k = tolerance[k] if isinstance(tolerance, (list, tuple)) else tolerance
        results[k] = evolve(starts[k], dt_k, n_k, central_mass, tol_k)

    workers = [threading.Thread(target=one, args=(k,)) for k in range(len(starts))]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return results


def signals(result):
    """z = e exp(i varpi) and zeta = sin(i/2) exp(i Omega) of every planet, (nsteps, n)."""
    z = result["e"] * np.exp(1j * np.radians(result["lper"]))
    zeta = np.sin(0.5 * np.radians(result["i"])) * np.exp(1j * np.radians(result["lnod"]))
    return z, zeta


def distance(a, b):
    """D of two runs over the records they share, in the four inner planets' z and zeta."""
    n = min(a.shape[0], b.shape[0])
    za, sa = signals(a[:n, :INNER])
    zb, sb = signals(b[:n, :INNER])
    return np.sqrt(np.sum(np.abs(za - zb) ** 2 + np.abs(sa - sb) ** 2, axis=1))


def growth_fit(t_myr, d, end=GROWTH_END):
    """The slope of ln D (1/Myr) over [first D >= 10 D(0), first D >= end] and the window;
    the window runs to the last record when D never reaches `end`."""
    start = int(np.argmax(d >= 10.0 * d[0])) if np.any(d >= 10.0 * d[0]) else 0
    reached = np.nonzero(d >= end)[0]
    stop = int(reached[0]) if reached.size else d.size - 1
    saturated = reached.size > 0
    if stop - start < 10:
        return math.nan, t_myr[start], t_myr[stop], saturated
    slope, _ = np.polyfit(t_myr[start:stop + 1], np.log(d[start:stop + 1]), 1)
    return float(slope), float(t_myr[start]), float(t_myr[stop]), saturated


def renormalised(reference, planets, shifted, dt, segment, central_mass, d0):
    """The largest Lyapunov exponent by renormalisation (Benettin, Galgani & Strelcyn 1976,
    Phys. Rev. A 14, 2338): a shadow solution started at `shifted` is run for `segment`
    steps beside the reference's records; at each segment's end its difference from the
    reference, in every planet's z and zeta, is scaled back so that D is d0 again, and the
    shadow goes on from there. The growth stays in the linear regime (d0 times a few tens)
    however long the run, so the estimate sharpens with the span instead of saturating.
    Returns the segments' end times (Myr) and the running estimate sum ln(D/d0) / T
    (1/Myr) there."""
    ends, rates = [], []
    start, k0, total = shifted, -1, 0.0
    a, m = planets[:, 0], planets[:, 5]
    while k0 + segment < reference.shape[0]:
        shadow = evolve(start, dt, segment, central_mass)[-1:]
        ref = reference[k0 + segment:k0 + segment + 1]
        grown = distance(ref, shadow)[0]
        total += math.log(grown / d0)
        k0 += segment
        ends.append(ref["T"][0, 0] / 1e6)
        rates.append(total / ends[-1])
        zr, sr = signals(ref[0])
        zs, ss = signals(shadow[0])
        z = zr + (zs - zr) * (d0 / grown)
        zeta = sr + (ss - sr) * (d0 / grown)
        start = np.column_stack([a, np.abs(z), np.degrees(2.0 * np.arcsin(np.abs(zeta))),
                                 np.mod(np.degrees(np.angle(zeta)), 360.0),
                                 np.mod(np.degrees(np.angle(z)), 360.0), m])
    return np.array(ends), np.array(rates)


def mode_variables(result, planets, central_mass):
    """Each Laplace-Lagrange mode's variable u_k (from z) and v_k (from zeta), (nsteps, n)."""
    ll = secdrift.laplace_lagrange(planets, central_mass)
    z, zeta = signals(result)
    # z_j = sum_k u_k V[k, j] (V's rows the eigenvectors): u = z V^-1.
    return z @ np.linalg.inv(ll["g_vectors"]), zeta @ np.linalg.inv(ll["s_vectors"])


ARCSEC_PER_RADIAN = 648000.0 / math.pi
# The combinations' coefficients on (g1..g5, s1..s4).
SIGMA1 = np.array([0, 0, -2, 2, 0, 0, 0, 1, -1], dtype=float)
SIGMA2 = np.array([1, 0, 0, 0, -1, -1, 1, 0, 0], dtype=float)
# How far (arcsec/yr) a window's mode may lie from its frequency over the whole run: more
# than the inner modes wander (about 0.2), less than the closest two modes' spacing (g3 and
# g4, 0.6).
TRACK = 0.4


def sliding_frequencies(t, u, v, window, step):
    """Per window: its centre (Myr), g1..g5 and s1..s4 (arcsec/yr), sigma1, sigma2; and
    the angles of the same combinations of the modes' phases over the window's middle
    `step` (T in Myr, angle1, angle2 in degrees), each mode's phase taken from its term
    in that window, phase(t) = phase(0) + frequency t."""
    dt = t[1] - t[0]
    width = int(round(window / dt))
    stride = max(1, int(round(step / dt)))
    # Each mode's frequency over the whole run: its variable's leading term. A window's
    # value is the largest of its four leading terms within TRACK of it (the nearest when
    # none is), so that a close mode leaking into a small variable (s1 into v2: |v1| is
    # five times |v2|), or a smaller term beside a drifting mode, is not taken for it.
    signals = [u[:, k] for k in range(5)] + [v[:, k] for k in range(4)]
    whole = [secdrift.frequencies(t, x, terms=1, halves=False)[0]["frequency"]
             for x in signals]
    rows, angles = [], []
    for k0 in range(0, t.size - width + 1, stride):
        sl = slice(k0, k0 + width)
        chosen = []
        for m, x in enumerate(signals):
            terms = secdrift.frequencies(t[sl], x[sl], terms=4, halves=False)
            off = np.abs(terms["frequency"] - whole[m])
            near = np.nonzero(off <= TRACK)[0]
            pick = near[np.argmax(terms["amplitude"][near])] if near.size else np.argmin(off)
            chosen.append(terms[pick])
        nu = np.array([c["frequency"] for c in chosen])
        phase = np.radians([c["phase"] for c in chosen])
        centre = 0.5 * (t[k0] + t[k0 + width - 1])
        rows.append([centre / 1e6] + list(nu) + [SIGMA1 @ nu, SIGMA2 @ nu])
        middle = t[(t >= centre - 0.5 * step) & (t < centre + 0.5 * step)]
        at = phase[None, :] + np.outer(middle, nu / ARCSEC_PER_RADIAN)
        angles.append(np.column_stack([middle / 1e6, wrapped(at @ SIGMA1),
                                       wrapped(at @ SIGMA2)]))
    return (np.array(rows).reshape(-1, 12),
            np.concatenate(angles) if angles else np.zeros((0, 3)))


def turned(degrees):
    """An angle followed continuously (each step taken as the shortest), in turns."""
    return np.unwrap(np.radians(degrees)) / (2.0 * math.pi)


def wrapped(radians):
    """An angle in degrees, in (-180, 180]."""
    return np.degrees(np.angle(np.exp(1j * radians)))


def main():
    parser = argparse.ArgumentParser(
        description="the inner Solar System's chaos: two solutions 1e-10 apart in the "
        "Earth's e, their distance's exponential rate, and the resonant combinations of the "
        "secular frequencies")
    parser.add_argument("--span", type=float, default=10.0,
                        help="Myr to integrate (default 10; the committed run is 200)")
    parser.add_argument("--dt", type=float, default=2000.0, help="the step and record "
                        "interval, years (default 2000)")
    parser.add_argument("--offset", type=float, default=1e-10,
                        help="the second solution's Earth e minus the first's (default 1e-10)")
    parser.add_argument("--window", type=float, default=None,
                        help="Myr of each frequency-analysis window (default 10, at most "
                        "half the span)")
    parser.add_argument("--second-order", action="store_true",
                        help="add the second order in the masses (second_order=True, as "
                        "--second-order), some 40 times the cost")
    parser.add_argument("--threads", type=int, default=1,
                        help="threads of each solution (default 1; the records do not "
                        "depend on it)")
    parser.add_argument("--check-integration", action="store_true",
                        help="also run the first solution at --tolerance 1e-15 and both at "
                        "dt/2, over the span, and report their differences and fits")
    parser.add_argument("-o", "--output", default=".", help="folder to write in (default .)")
    args = parser.parse_args()
    if not (args.span > 0 and args.dt > 0 and args.offset > 0):
        parser.error("--span, --dt and --offset must be positive")
    if args.threads < 1:
        parser.error("--threads must be at least 1")
    MODEL.update(second_order=args.second_order, threads=args.threads)
    window = args.window if args.window else min(10.0, 0.5 * args.span)
    nsteps = int(round(args.span * 1e6 / args.dt))
    if window * 1e6 < 16 * args.dt or window > args.span:
        parser.error("--window must hold at least 16 records and at most the span")

    planets, central_mass = read_deck(DECK)
    shifted = planets.copy()
    shifted[EARTH, 1] += args.offset
    began = time.time()
    first, second = evolve_all([planets, shifted], args.dt, nsteps, central_mass)
    t = first["T"][:, 0]
    t_myr = t / 1e6
    d = distance(first, second)
    rate, w0, w1, saturated = growth_fit(t_myr, d)
    others = [(end,) + growth_fit(t_myr, d, end) for end in OTHER_ENDS]

    # The renormalised estimate runs (without the interpreter lock) while this thread
    # analyses the frequencies.
    segment = max(1, int(round(RENORMALISE_MYR * 1e6 / args.dt)))
    found = {}
    worker = threading.Thread(target=lambda: found.update(zip(("T", "rate"), renormalised(
        first, planets, shifted, args.dt, segment, central_mass, args.offset))))
    worker.start()
    u, v = mode_variables(first, planets, central_mass)
    windows, angles = sliding_frequencies(t, u, v, window * 1e6, 1e6)
    worker.join()
    run_time = time.time() - began
    cpu_time = resource.getrusage(resource.RUSAGE_SELF).ru_utime
    renorm_t, renorm_rate = found["T"], found["rate"]

    out = []
    say = out.append
    say("The inner Solar System's chaos on the secular equations (examples/inner-chaos)")
    say("")
    say("Deck: examples/driftsys-eight/driftsys.ent (the eight planets on their invariable "
        "plane)")
    say("Method: evolve_system(method=\"symplectic\", averaging=\"rings\", gr=True%s), "
        "dt = %g yr, %d steps: %g Myr" % (", second_order=True" if args.second_order else "",
                                          args.dt, nsteps, args.span))
    say("Two solutions: the deck, and the deck with the Earth's e + %g" % args.offset)
    say("Run time: %.1f s (the two solutions at once, %d thread(s) each; then the renormalised"
        % (run_time, args.threads))
    say("  shadow beside the frequency analysis), %.1f s of processor time" % cpu_time)
    say("")
    say("Distance D: sqrt(sum over Mercury..Mars of |z - z'|^2 + |zeta - zeta'|^2),")
    say("  z = e exp(i varpi), zeta = sin(i/2) exp(i Omega)")
    say("D at 0, 5, 10, 20, 50, 100, 200 Myr (where the run reaches them):")
    say("  T =    0.0 Myr  D = %.3e" % args.offset)
    for T in (0.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0):
        k = int(round(T * 1e6 / args.dt)) - 1
        if 0 <= k < d.size:
            say("  T = %6.1f Myr  D = %.3e" % (t_myr[k], d[k]))
    if d.size > 10:
        half = d[d.size // 2:]
        say("median D over the second half of the run: %.3e" % float(np.median(half)))
    say("")
    say("Fit: least squares of ln D over the growth phase, from the first record with "
        "D >= 10 D(0)")
    say("  to the first with D >= %g" % GROWTH_END)
    say("  window %.3f .. %.3f Myr%s" % (w0, w1, "" if saturated else
                                        " (D never reached %g: to the run's end)" % GROWTH_END))
    say("  rate %.4f per Myr: Lyapunov time %.2f Myr" % (rate, 1.0 / rate))
    say("  Laskar (1989, 1990), second order in the masses, degree 5 in e and i: about "
        "%g Myr" % LASKAR_LYAPUNOV_MYR)
    for end, r, a, b, reached in others:
        say("  window ending at D = %g: %.3f .. %.3f Myr, Lyapunov time %.2f Myr%s"
            % (end, a, b, 1.0 / r, "" if reached else " (not reached: to the run's end)"))
    if renorm_t.size:
        say("Renormalised (a shadow scaled back to D = %g every %g Myr; Benettin et al. 1976):"
            % (args.offset, RENORMALISE_MYR))
        say("  Lyapunov time over 0 .. %.1f Myr: %.2f Myr" % (renorm_t[-1], 1.0 / renorm_rate[-1]))
        for T in (25.0, 50.0, 100.0, 150.0):
            k = np.nonzero(np.isclose(renorm_t, T))[0]
            if k.size and k[0] < renorm_t.size - 1:
                say("  over 0 .. %.0f Myr: %.2f Myr" % (T, 1.0 / renorm_rate[k[0]]))
        if renorm_t.size >= 4:
            half = renorm_t.size // 2
            late = (renorm_rate[-1] * renorm_t[-1] - renorm_rate[half - 1] * renorm_t[half - 1]) \
                / (renorm_t[-1] - renorm_t[half - 1])
            say("  over the second half alone (%.1f .. %.1f Myr): %.2f Myr"
                % (renorm_t[half - 1], renorm_t[-1], 1.0 / late))

    if args.check_integration:
        say("")
        say("Integration check, over the same span:")
        began = time.time()
        loose, half_a, half_b = evolve_all(
            [planets, planets, shifted], [args.dt, 0.5 * args.dt, 0.5 * args.dt],
            [nsteps, 2 * nsteps, 2 * nsteps], central_mass, [1e-15, None, None])
        say("  (%.1f s)" % (time.time() - began))
        solve = distance(first, loose)
        inside = slice(int(np.argmax(t_myr >= w0)), int(np.argmax(t_myr >= w1)) + 1)
        say("  first solution at --tolerance 1e-15 against the default 1e-14: the largest "
            "difference over the fit window")
        say("    divided by D there: %.2e (largest difference %.2e)"
            % (float(np.max(solve[inside] / d[inside])), float(np.max(solve[inside]))))
        d_half = distance(half_a, half_b)[1::2]
        t_half = t_myr[:d_half.size]
        r2, a2, b2, _ = growth_fit(t_half, d_half)
        say("  both solutions at dt = %g yr: window %.3f .. %.3f Myr, Lyapunov time %.2f Myr"
            % (0.5 * args.dt, a2, b2, 1.0 / r2))
        ends2, rates2 = renormalised(half_a, planets, shifted, 0.5 * args.dt, 2 * segment,
                                     central_mass, args.offset)
        if ends2.size:
            say("  renormalised at dt = %g yr: Lyapunov time over 0 .. %.1f Myr %.2f Myr "
                "(at dt = %g yr: %.2f)" % (0.5 * args.dt, ends2[-1], 1.0 / rates2[-1], args.dt,
                                           1.0 / renorm_rate[ends2.size - 1]))
        step = distance(first, half_a[1::2])
        say("  first solution at dt = %g against %g yr (one nearby chaotic orbit for "
            "another):" % (0.5 * args.dt, args.dt))
        for T in (1.0, 5.0, 10.0, 20.0):
            k = int(round(T * 1e6 / args.dt)) - 1
            if 0 <= k < step.size:
                say("    T = %4.1f Myr: %.2e (D %.2e)" % (T, step[k], d[k]))

    say("")
    say("Frequencies (arcsec/yr) of the Laplace-Lagrange modes' variables, %g-Myr windows "
        "sliding by 1 Myr:" % window)
    if windows.shape[0]:
        names = ["g1", "g2", "g3", "g4", "g5", "s1", "s2", "s3", "s4", "sigma1", "sigma2"]
        for col, name in enumerate(names, start=1):
            x = windows[:, col]
            say("  %-6s mean %8.4f  min %8.4f  max %8.4f" % (name, x.mean(), x.min(), x.max()))
        say("  sigma1 = 2(g4 - g3) - (s4 - s3), sigma2 = (g1 - g5) - (s1 - s2)")
        say("  Laskar 1990: g1 5.59, g2 7.45, g3 17.37, g4 17.92, g5 4.257, s1 -5.61, "
            "s2 -7.06, s3 -18.85, s4 -17.75")
    say("The angles of the same combinations of the modes' phases, each window's terms over")
    say("its middle Myr, followed continuously: an angle that librates marks a resonance, one")
    say("that turns does not. Net turns over the windows' span, from the angle and from the")
    say("sum of its frequency over the windows:")
    for name, col in (("2(varpi4 - varpi3) - (Omega4 - Omega3)", 1),
                      ("(varpi1 - varpi5) - (Omega1 - Omega2)", 2)):
        if angles.shape[0] < 2:
            continue
        turns = turned(angles[:, col])
        summed = float(np.sum(windows[:, 9 + col])) * 1e6 / 1296000.0
        say("  %-40s %+8.2f turns (%+.2f)" % (name, turns[-1] - turns[0], summed))
    os.makedirs(args.output, exist_ok=True)
    with open(os.path.join(args.output, "inner_chaos.txt"), "w") as f:
        f.write("\n".join(out) + "\n")
    every = max(1, int(round(2e5 / args.dt)))
    np.savetxt(os.path.join(args.output, "distance.txt"),
               np.column_stack([t_myr[every - 1::every], d[every - 1::every]]),
               fmt=("%.4f", "%.6e"), header="T (Myr), D (the distance of the two solutions)")
    np.savetxt(os.path.join(args.output, "renormalised.txt"),
               np.column_stack([renorm_t, renorm_rate]).reshape(-1, 2), fmt=("%.4f", "%.6e"),
               header="T (Myr), the renormalised estimate of the largest Lyapunov exponent "
               "over 0 .. T (1/Myr)")
    if angles.shape[0] > 1:
        step = max(1, int(round(1e5 / args.dt)))
        np.savetxt(os.path.join(args.output, "angles.txt"),
                   np.column_stack([angles[::step, 0], turned(angles[:, 1])[::step],
                                    turned(angles[:, 2])[::step]]),
                   fmt=("%.4f", "%.4f", "%.4f"),
                   header="T (Myr), 2(varpi4-varpi3)-(Omega4-Omega3) and "
                   "(varpi1-varpi5)-(Omega1-Omega2) of the modes' phases, followed "
                   "continuously (turns)")
    np.savetxt(os.path.join(args.output, "windows.txt"), windows, fmt="%.5f",
               header="window centre (Myr), g1 g2 g3 g4 g5 s1 s2 s3 s4 (arcsec/yr), "
               "sigma1 = 2(g4-g3)-(s4-s3), sigma2 = (g1-g5)-(s1-s2)")
    print("\n".join(out))
    plot(args, t_myr, d, rate, w0, w1, windows, angles, renorm_t, renorm_rate)


def plot(args, t_myr, d, rate, w0, w1, windows, angles, renorm_t, renorm_rate):
    try:
        import matplotlib
    except ImportError:
        print("no matplotlib here: inner_chaos.png not drawn")
        return
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(4, 1, figsize=(9, 12), sharex=True)
    ax = axes[0]
    ax.semilogy(t_myr, d, linewidth=0.6, label="D of the two solutions")
    inside = (t_myr >= w0) & (t_myr <= w1)
    if math.isfinite(rate):
        # The fitted line, through the mean of ln D over the window.
        middle = float(np.mean(t_myr[inside]))
        line = np.exp(np.mean(np.log(d[inside])) + rate * (t_myr - middle))
        ax.semilogy(t_myr[inside], line[inside], "k--", linewidth=1.2,
                    label="fit: Lyapunov time %.2f Myr" % (1.0 / rate))
        laskar = line[inside][0] * np.exp((t_myr - w0) / LASKAR_LYAPUNOV_MYR)
        ax.semilogy(t_myr[inside], laskar[inside], ":", color="tab:red", linewidth=1.2,
                    label="growth at Laskar's %g Myr" % LASKAR_LYAPUNOV_MYR)
    ax.set_ylabel("D")
    ax.legend(loc="lower right")
    ax.grid(True, alpha=0.3)
    ax = axes[1]
    if renorm_t.size:
        ax.plot(renorm_t, 1.0 / renorm_rate, ".-", label="renormalised every %g Myr, over 0 .. T"
                % RENORMALISE_MYR)
    ax.axhline(LASKAR_LYAPUNOV_MYR, color="tab:red", linestyle=":", label="Laskar")
    ax.set_ylabel("Lyapunov time (Myr)")
    ax.set_ylim(0, max(1.4 * LASKAR_LYAPUNOV_MYR,
                       1.1 * float(np.max(1.0 / renorm_rate)) if renorm_t.size else 0.0))
    ax.legend(loc="upper right")
    ax.grid(True, alpha=0.3)
    ax = axes[2]
    if windows.shape[0]:
        ax.plot(windows[:, 0], windows[:, 10], ".-", label="2(g4 - g3) - (s4 - s3)")
        ax.plot(windows[:, 0], windows[:, 11], ".-", label="(g1 - g5) - (s1 - s2)")
    ax.axhline(0.0, color="k", linewidth=0.5)
    ax.set_ylabel("arcsec/yr")
    ax.legend(loc="upper left")
    ax.grid(True, alpha=0.3)
    ax = axes[3]
    if angles.shape[0] > 1:
        ax.plot(angles[:, 0], turned(angles[:, 1]), linewidth=1.0,
                label=r"2($\varpi_4-\varpi_3$) - ($\Omega_4-\Omega_3$)")
        ax.set_ylabel("turns")
        ax.grid(True, alpha=0.3)
        # The other turns about once in two Myr throughout: on its own scale.
        other = ax.twinx()
        other.plot(angles[:, 0], turned(angles[:, 2]), color="tab:orange", linewidth=1.0,
                   label=r"($\varpi_1-\varpi_5$) - ($\Omega_1-\Omega_2$), right")
        other.set_ylabel("turns")
        lines = ax.get_lines() + other.get_lines()
        ax.legend(lines, [x.get_label() for x in lines], loc="upper left")
        ax.set_title("the angles of the modes' phases, followed continuously", fontsize=10)
    axes[-1].set_xlabel("T (Myr)")
    fig.suptitle("Eight planets with GR%s, symplectic + rings, dt = %g yr: Earth's e offset %g"
                 % (", second order" if args.second_order else "", args.dt, args.offset))
    fig.tight_layout()
    path = os.path.join(args.output, "inner_chaos.png")
    fig.savefig(path, dpi=100)
    print("wrote", path)


if __name__ == "__main__":
    main()
