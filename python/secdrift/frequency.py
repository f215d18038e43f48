"""Frequency analysis: the terms of a secular signal, a body's proper elements, a system's
measured modes, and the Laplace-Lagrange modes of a set of planets.

Laskar's method (Laskar 1988, A&A 198, 341; 1990, Icarus 88, 266; 1993, Physica D 67, 257
and CeMDA 56, 191), as secfreq(1) applies it to the records of driftbody and driftsys: the
signal weighted by a Hann window of order `window`, the largest term's frequency guessed
from the FFT and refined by Brent's method, each term made orthogonal to the earlier ones
(Gram-Schmidt) and subtracted. Each term's error estimate is its largest difference from
the analyses of either half of the span.

Units: times in years, frequencies in arcsec/yr, phases in degrees at t = 0, elements as in
the records (degrees).
"""

import math

import numpy as np

from . import _core
from ._args import real_array, planet_rows

ARCSEC_PER_RADIAN = 648000.0 / math.pi

TERM_FIELDS = ("frequency", "amplitude", "phase", "dfrequency", "damplitude")
"""Fields of a term: frequency (arcsec/yr), amplitude |a|, phase (degrees at t = 0, in
[0, 360)), and the error estimates of the frequency (arcsec/yr) and of the amplitude."""

TERM_DTYPE = np.dtype([(name, np.float64) for name in TERM_FIELDS])

DEFAULT_WINDOW = 2


def _terms(rows):
    """(k, 5) rows of the core (rad/yr, |a|, rad, rad/yr, |a|) as a TERM_DTYPE array."""
    rows = np.asarray(rows, dtype=np.float64).reshape(-1, 5)
    out = np.empty(rows.shape[0], dtype=TERM_DTYPE)
    out["frequency"] = rows[:, 0] * ARCSEC_PER_RADIAN
    out["amplitude"] = rows[:, 1]
    out["phase"] = np.mod(np.degrees(rows[:, 2]), 360.0)
    out["dfrequency"] = rows[:, 3] * ARCSEC_PER_RADIAN
    out["damplitude"] = rows[:, 4]
    return out


def _rows(terms):
    """A TERM_DTYPE array back to the core's rows."""
    return np.column_stack([terms["frequency"] / ARCSEC_PER_RADIAN, terms["amplitude"],
                            np.radians(terms["phase"]), terms["dfrequency"] / ARCSEC_PER_RADIAN,
                            terms["damplitude"]]).reshape(-1, 5)


def _clock(t):
    """t0 and dt of equally spaced times; ValueError otherwise."""
    t = real_array(t, "t", "times in years")
    if t.ndim != 1 or t.size < 8:
        raise ValueError("t: expected a 1-D array of at least 8 times, got shape %s" % (t.shape,))
    dt = (t[-1] - t[0]) / (t.size - 1)
    if not (dt > 0.0 and math.isfinite(dt)):
        raise ValueError("t: the times must increase")
    k = np.arange(t.size)
    # The times as a float64 clock keeps them: within a few roundings of the line.
    if np.max(np.abs(t - (t[0] + k * dt))) > 1e-9 * max(abs(t[0]), abs(t[-1]), dt):
        raise ValueError("t: the times are not equally spaced")
    return float(t[0]), float(dt), t.size


def _check_options(terms, window):
    if isinstance(terms, bool) or int(terms) != terms or not 1 <= terms <= 1000:
        raise ValueError("terms: expected a whole number from 1 to 1000, got %r" % (terms,))
    if isinstance(window, bool) or int(window) != window or not 0 <= window <= 8:
        raise ValueError("window: expected a whole number from 0 to 8, got %r" % (window,))
    return int(terms), int(window)


def frequencies(t, z, terms=6, window=DEFAULT_WINDOW, halves=True):
    """The leading terms of a complex signal z(t) = sum a exp(i (nu t + phase)).

    Parameters
    ----------
    t : array_like, shape (n,)
        equally spaced times, years (n >= 8)
    z : array_like of complex, shape (n,)
        the signal, e.g. e * exp(1j * radians(lper)) or sin(radians(i) / 2) * exp(1j *
        radians(lnod))
    terms : int
        how many terms to extract (fewer when the signal is exhausted)
    window : int
        the order p of the Hann window, 0 (none) to 8
    halves : bool
        also analyse each half of the span for the error estimates (NaN otherwise)

    Returns
    -------
    numpy structured array, dtype TERM_DTYPE, in the order the terms were extracted
    (largest first, as far as the window shows): frequency (arcsec/yr), amplitude,
    phase (degrees at t = 0), dfrequency, damplitude.
    """
    t0, dt, n = _clock(t)
    terms, window = _check_options(terms, window)
    zz = np.asarray(z)
    if zz.dtype.kind not in "biufc":
        raise TypeError("z: expected numbers, got an array of dtype %s" % zz.dtype)
    zz = np.ascontiguousarray(zz, dtype=np.complex128)
    if zz.shape != (n,):
        raise ValueError("z: expected shape (%d,) like t, got %s" % (n, zz.shape))
    return _terms(_core.frequencies(t0, dt, zz, terms, window, bool(halves)))


def _signals(e, i, lnod, lper):
    e, i, lnod, lper = (real_array(v, name, "degrees" if name != "e" else "eccentricity")
                        for v, name in ((e, "e"), (i, "i"), (lnod, "lnod"), (lper, "lper")))
    z = e * np.exp(1j * np.radians(lper))
    zeta = np.sin(0.5 * np.radians(i)) * np.exp(1j * np.radians(lnod))
    return z, zeta


def _printed_clock(T, digits):
    """Equally spaced times from record times printed to `digits` significant digits, as
    secfreq recovers them: the first time and the step rounded to those digits when they
    give every printed time back, else the least-squares line; ValueError when a time lies
    further from it than its printing explains."""
    T = np.asarray(T, dtype=np.float64)
    if T.size < 8:
        raise ValueError("records: at least 8 are needed, got %d" % T.size)
    k = np.arange(T.size)
    dt, t0 = np.polyfit(k, T, 1)
    if not dt > 0.0:
        raise ValueError("records: the times do not increase")
    unit = 10.0 ** (np.floor(np.log10(np.maximum(np.abs(T), 1e-300))) + 1 - digits)
    scale = 10.0 ** (math.floor(math.log10(dt)) - (digits - 1))
    rounded = round(dt / scale) * scale
    if np.all(np.abs(T[0] + k * rounded - T) <= 0.5 * unit * (1 + 1e-9)):
        return T[0] + k * rounded
    if np.all(np.abs(t0 + k * dt - T) <= unit):
        return t0 + k * dt
    raise ValueError("records: the times are not equally spaced")


def _frame_elements(frame, what):
    """The last run of a DataFrame from secdrift.read(): t and the elements, one column per
    planet for an evolucion.sal."""
    if "run" in frame.columns and len(frame):
        frame = frame[frame["run"] == frame["run"].max()]
    missing = {"T", "e", "i", "lnod", "lper"} - set(frame.columns)
    if missing:
        raise TypeError("%s: the DataFrame has no column %s" % (what, ", ".join(sorted(missing))))
    if "planet" in frame.columns:
        if what == "proper":
            raise TypeError("proper: a body's records (driftbody.sal), not a system's")
        wide = frame.pivot_table(index="T", columns="planet", values=["e", "i", "lnod", "lper"],
                                 sort=True)
        t = _printed_clock(wide.index.to_numpy(dtype=np.float64), 5)  # E12.5
        return (t,) + tuple(wide[name].to_numpy(dtype=np.float64)
                            for name in ("e", "i", "lnod", "lper"))
    if what == "modes":
        raise TypeError("modes: a system's records (evolucion.sal), not a body's")
    t = _printed_clock(frame["T"].to_numpy(dtype=np.float64), 6)  # E15.6
    return (t,) + tuple(frame[name].to_numpy(dtype=np.float64)
                        for name in ("e", "i", "lnod", "lper"))


def _elements(records, t, e, i, lnod, lper, what):
    if records is not None:
        if hasattr(records, "columns") and hasattr(records, "to_numpy"):
            return _frame_elements(records, what)
        names = getattr(getattr(records, "dtype", None), "names", None) or ()
        if not {"T", "e", "i", "lnod", "lper"} <= set(names):
            raise TypeError("%s: records must be %s's structured array (fields T, e, i, lnod, "
                            "lper) or secdrift.read()'s DataFrame"
                            % (what, "evolve_body" if what == "proper" else "evolve_system"))
        T = records["T"]
        t = T if T.ndim == 1 else T[:, 0]
        return t, records["e"], records["i"], records["lnod"], records["lper"]
    if any(v is None for v in (t, e, i, lnod, lper)):
        raise TypeError("%s: give records, or all of t, e, i, lnod, lper" % what)
    return t, e, i, lnod, lper


def proper(records=None, *, t=None, e=None, i=None, lnod=None, lper=None, g_modes=(0.0,),
           s_modes=(0.0,), tolerance=None, terms=6, window=DEFAULT_WINDOW):
    """A body's proper elements and its forced terms, as secfreq --proper gives them.

    The proper g (s) is the frequency of the largest term of z = e exp(i lper) (zeta =
    sin(i/2) exp(i lnod)) that is not within `tolerance` of a mode of the planets, e_proper
    that term's amplitude, and sini_proper = sin i_p from zeta's amplitude sin(i_p/2).

    Parameters
    ----------
    records : evolve_body's structured array, or the DataFrame secdrift.read() gives for a
        driftbody.sal (its last run), or give t, e, i, lnod, lper (1-D arrays, degrees)
    g_modes, s_modes : the planets' modes, arcsec/yr. The default (0,) is the fixed planets
        of driftbody; modes(...)["g"] and ["s"] of the planets' evolution otherwise.
    tolerance : arcsec/yr; a term this close to a mode is forced (default: the resolution,
        1296000 / span)
    terms, window : as frequencies()

    Returns
    -------
    dict with g, dg, e_proper, de_proper, s, ds, sini_proper, dsini_proper (floats, NaN
    when every term is at a mode), z_terms and zeta_terms (every term found, TERM_DTYPE),
    forced_z and forced_zeta (TERM_DTYPE, one row per mode, NaN where none).
    """
    t, e, i, lnod, lper = _elements(records, t, e, i, lnod, lper, "proper")
    t0, dt, n = _clock(t)
    z, zeta = _signals(e, i, lnod, lper)
    if z.shape != (n,) or zeta.shape != (n,):
        raise ValueError("e, i, lnod, lper: expected shape (%d,) like t" % n)
    gm = real_array(g_modes, "g_modes", "arcsec/yr").reshape(-1) / ARCSEC_PER_RADIAN
    sm = real_array(s_modes, "s_modes", "arcsec/yr").reshape(-1) / ARCSEC_PER_RADIAN
    if tolerance is None:
        tol = 2.0 * math.pi / ((n - 1) * dt)
    else:
        tol = float(tolerance) / ARCSEC_PER_RADIAN
        if not (tol > 0.0 and math.isfinite(tol)):
            raise ValueError("tolerance: expected arcsec/yr above 0, got %r" % (tolerance,))
    zt = frequencies(t, z, terms, window)
    zetat = frequencies(t, zeta, terms, window)
    pz, fz = _core.proper_terms(_rows(zt), gm, tol)
    ps, fs = _core.proper_terms(_rows(zetat), sm, tol)
    pz, ps = _terms(pz)[0], _terms(ps)[0]
    A, dA = ps["amplitude"], ps["damplitude"]
    return {
        "g": float(pz["frequency"]), "dg": float(pz["dfrequency"]),
        "e_proper": float(pz["amplitude"]), "de_proper": float(pz["damplitude"]),
        "s": float(ps["frequency"]), "ds": float(ps["dfrequency"]),
        "sini_proper": float(2.0 * A * math.sqrt(1.0 - A * A)) if math.isfinite(A) else math.nan,
        "dsini_proper": float(abs(2.0 * (1.0 - 2.0 * A * A) / math.sqrt(1.0 - A * A)) * dA)
        if math.isfinite(A) else math.nan,
        "z_terms": zt, "zeta_terms": zetat,
        "forced_z": _terms(fz), "forced_zeta": _terms(fs),
    }


def modes(records=None, *, t=None, e=None, i=None, lnod=None, lper=None, terms=6,
          window=DEFAULT_WINDOW):
    """The measured secular modes of a planetary system's evolution, as secfreq --modes.

    Each planet's z and zeta are analysed over the whole span; mode k (g_k from z, s_k from
    zeta) is planet k's: the assignment of one term to each planet that maximises the
    product of each term's share of its planet's signal, so that each mode goes to the
    planet it dominates and the invariable plane (s = 0) to the one it rules most.

    Parameters
    ----------
    records : evolve_system's structured array (nsteps, n), or the DataFrame secdrift.read()
        gives for an evolucion.sal (its last run), or give t (nsteps,) and e, i, lnod, lper
        (nsteps, n)
    terms, window : as frequencies()

    Returns
    -------
    dict with g and s (arcsec/yr, one per planet), g_terms and s_terms (each mode's term in
    its own planet, TERM_DTYPE), g_amplitudes and s_amplitudes ((n_modes, n_planets): the
    amplitude of mode k's term in planet j's signal, NaN where it shows none within the
    resolution), z_terms and zeta_terms (every planet's terms, a list of TERM_DTYPE arrays).
    """
    t, e, i, lnod, lper = _elements(records, t, e, i, lnod, lper, "modes")
    t0, dt, n = _clock(t)
    z, zeta = _signals(e, i, lnod, lper)
    if z.ndim != 2 or z.shape[0] != n:
        raise ValueError("e, i, lnod, lper: expected shape (%d, planets), got %s" % (n, z.shape))
    tol = 2.0 * math.pi / ((n - 1) * dt)
    out = {}
    for letter, signal, name in (("g", z, "z_terms"), ("s", zeta, "zeta_terms")):
        per_planet = [frequencies(t, signal[:, p], terms, window) for p in range(signal.shape[1])]
        own = _terms(_core.match_modes([_rows(x) for x in per_planet], tol))
        amp = np.full((len(own), len(per_planet)), np.nan)
        for k, mode in enumerate(own):
            for j, x in enumerate(per_planet):
                near = np.abs(x["frequency"] - mode["frequency"]) <= tol * ARCSEC_PER_RADIAN
                if np.any(near):
                    amp[k, j] = np.max(x["amplitude"][near])
        out[letter] = own["frequency"].copy()
        out[letter + "_terms"] = own
        out[letter + "_amplitudes"] = amp
        out[name] = per_planet
    return out


def laplace_lagrange(planets, central_mass=1.0):
    """The Laplace-Lagrange secular modes of a set of planets (Murray & Dermott ch. 7).

    The eigenvalues of the matrices A (perihelia) and B (nodes) of eqs. 7.9-7.12, from the
    planets' a and m, mode k being planet k's as driftsys --check prints them (B's zero mode,
    the invariable plane, goes to the planet it rules most); and for the planets' elements
    the amplitude of each mode in each planet's z = e exp(i lper) and zeta = sin(i/2)
    exp(i lnod), to first order as the theory is.

    Parameters
    ----------
    planets : array_like (n, 6): a AU, e, i, lnod, lper degrees, m Msun
    central_mass : Msun

    Returns
    -------
    dict with g and s (arcsec/yr, (n,)), g_vectors and s_vectors ((n, n), [k, j]: planet j's
    component of mode k's eigenvector, the largest +1), g_amplitudes and s_amplitudes
    (complex (n, n), [k, j]: mode k's term in planet j's z or zeta at t = 0).
    """
    rows = planet_rows(planets)
    d = _core.laplace_lagrange(rows, float(central_mass))
    d["g"] = d["g"] * ARCSEC_PER_RADIAN
    d["s"] = d["s"] * ARCSEC_PER_RADIAN
    return d
