"""driftbody's and driftsys's runs from Python: the programs' own loops,
their records as numpy structured arrays instead of fixed-width files."""

import operator

import numpy as np

from . import _core
from ._args import (METHODS, averaging_named, planet_rows, real_array, term_options,
                    thread_count)

BODY_FIELDS = ("T", "a", "e", "i", "lnod", "lper", "dedt", "didt", "dlnoddt", "dlperdt", "Rsec",
               "enc", "ratio")
"""Fields of evolve_body's result, in the order of driftbody's record."""

BODY_DTYPE = np.dtype([(name, np.int32 if name == "enc" else np.float64)
                       for name in BODY_FIELDS])

SYSTEM_FIELDS = ("T", "e", "i", "lnod", "lper", "Rsec")
"""Fields of evolve_system's result."""

SYSTEM_DTYPE = np.dtype([(name, np.float64) for name in SYSTEM_FIELDS])

DRIFTBODY_LAYOUT = "(E15.6,5F9.4,4E15.6,1E18.9,I3,F8.3)"
"""The layout of driftbody's record: format_record(DRIFTBODY_LAYOUT, row) is its text."""

DRIFTSYS_LAYOUT = "(E12.5,I3,F8.5,3F9.4,E18.10)"
"""The layout of driftsys's record: T, planet number p (from 1), e, i, lnod, lper, and the
record's Rsec (see evolve_system for which planet's and when)."""



def _scalar(value, name, what):
    array = real_array(value, name, what)
    if array.ndim != 0:
        raise ValueError("%s: expected a scalar (%s), got shape %s" % (name, what, array.shape))
    return float(array)


def _step_count(nsteps):
    if isinstance(nsteps, bool):
        raise TypeError("nsteps: expected a whole number of steps, got a bool")
    try:
        count = operator.index(nsteps)
    except TypeError:
        raise TypeError("nsteps: expected a whole number of steps, got %s"
                        % type(nsteps).__name__) from None
    if not 0 <= count <= 2 ** 31 - 1:
        raise ValueError("nsteps: expected 0 to 2147483647 steps, got %d" % count)
    return count


def _run_choice(method, averaging, tolerance):
    if not isinstance(method, str):
        raise TypeError("method: expected a str, got %s" % type(method).__name__)
    if method not in METHODS:
        raise ValueError("method: expected one of %s, got %r" % (", ".join(METHODS), method))
    chosen = averaging_named(averaging)
    if tolerance is None:
        return method, chosen, False, 0.0
    goal = _scalar(tolerance, "tolerance", "an error goal")
    if method not in ("adaptive", "symplectic"):
        raise ValueError('tolerance: goes with method="adaptive" or "symplectic" only')
    if not (np.isfinite(goal) and goal > 0.0):
        raise ValueError("tolerance: takes a positive number, not %r" % goal)
    return method, chosen, True, goal


def evolve_body(body, planets, dt, nsteps, central_mass=1.0, method="euler", threads=None,
                averaging="sampled", tolerance=None, gr=False, j2=None, j4=None, radius=None,
                pole=None, second_order=False):
    """driftbody's run: the secular evolution of a massless test body under fixed planets.

    Parameters
    ----------
    body : array_like, shape (5,)
        a [AU], e, i [deg], lnod [deg], lper [deg] of the test body at T = 0.
    planets : array_like, shape (n, 6), n <= 15
        a [AU], e, i [deg], lnod [deg], lper [deg], m [solar masses] of each
        planet; their orbits never change. An empty list means no planets.
    dt : float
        The time step [years]: record k is at T = k*dt, the time built by
        repeated addition as driftbody builds it.
    nsteps : int
        Number of steps, one record each (0 gives an empty array).
    central_mass : float
        Mass of the central body [solar masses].
    method : str
        As driftbody --method: "euler" (the classic explicit Euler loop in
        e, i, lnod, lper), "rk4" (classical Runge-Kutta in k, h, p, q, one
        step per record) or "adaptive" (Dormand-Prince 5(4) with error
        control).
    threads : int or None
        Threads sharing each step's pair sums; None uses every CPU the
        process may run on. The result does not depend on it. At most one
        per CPU (and 64) take part.
    averaging : str
        As driftbody --averaging: "sampled" (the classic pair sums) or
        "rings" (Gauss's rings, for orbits that keep apart; enc and ratio
        are then 0).
    tolerance : float or None
        As driftbody --tolerance, with method="adaptive" only: the most one
        internal step may add to any of k, h, p, q. None: driftbody's
        default (1e-9; under rings 2e-6 for runs up to 1 Myr, tightened as
        (1 Myr / run length)^2 beyond).
    gr : bool
        As the programs' --gr: general relativity's first post-Newtonian
        precession of the pericentre (the manual's Extra precession).
    j2, j4 : float or None
        As --j2, --j4: the central body's zonal harmonics (need radius).
    radius : float or None
        As --radius: the central body's equatorial radius [AU].
    pole : (float, float) or None
        As --pole I,LNOD: the spin axis's inclination and node [deg];
        default (0, 0), the reference plane's normal.
    second_order : bool
        As --second-order: the secular part of the second order in the
        masses, from each pair's harmonics (the manual's Second order).

    Returns
    -------
    numpy structured array of shape (nsteps,), dtype BODY_DTYPE, one row per
    driftbody record:
        T [yr]; a [AU], e, i [deg], lnod [deg], lper [deg]   the elements at T
        dedt [1/yr], didt, dlnoddt, dlperdt [deg/yr]   the rates there
        Rsec [AU^2/day^2]   the averaged disturbing function there
        enc (int32)   the planet (from 1) of the last close approach, 0 = none
        ratio   Rsec/Rmax
    Each value is the double driftbody writes for the same deck and
    options: format_record(DRIFTBODY_LAYOUT, row) is its record, byte for
    byte.

    Raises
    ------
    ValueError
        For a run driftbody refuses (more than 15 planets; a planet orbit
        with e >= 1 or lper beyond 1e7 degrees; a test body with e >= 1 or
        a <= 0; a central mass that is not positive; under rings an orbit
        that comes to meet a planet's), in driftbody's words; for NaN or
        infinite values; for arrays of the wrong shape and bad options.
    TypeError
        For arguments of the wrong type.
    KeyboardInterrupt
        Ctrl-C during the run: it stops after the step in progress.

    The run computes without the global interpreter lock, and writes no file.
    """
    body_array = real_array(body, "body", "a, e, i, lnod, lper")
    if body_array.shape != (5,):
        raise ValueError("body: expected shape (5,) [a AU, e, i, lnod, lper deg], got %s"
                         % (body_array.shape,))
    planet_array = planet_rows(planets)
    step = _scalar(dt, "dt", "years")
    count = _step_count(nsteps)
    mass = _scalar(central_mass, "central_mass", "solar masses")
    name, chosen, given, goal = _run_choice(method, averaging, tolerance)
    terms = term_options(gr, j2, j4, radius, pole, second_order)
    values, enc = _core.evolve_body(body_array, planet_array, step, count, mass, name,
                                    thread_count(threads, _core.MAX_THREADS), chosen, given, goal,
                                    terms)
    result = np.empty(count, dtype=BODY_DTYPE)
    columns = [f for f in BODY_FIELDS if f != "enc"]
    for k, field in enumerate(columns):
        result[field] = values[:, k]
    result["enc"] = enc
    return result


def evolve_system(planets, dt, nsteps, central_mass=1.0, method="euler", threads=None,
                  averaging="sampled", tolerance=None, gr=False, j2=None, j4=None, radius=None,
                  pole=None, second_order=False):
    """driftsys's run: the secular evolution of planets that perturb each other.

    Parameters
    ----------
    planets : array_like, shape (n, 6), n <= 16
        a [AU], e, i [deg], lnod [deg], lper [deg], m [solar masses] of each
        planet at T = 0; a and m never change.
    dt : float
        The time step [years]: record k is at T = (k+1)*dt, the time built
        by repeated addition as driftsys builds it. (Under "euler" the first
        record shows the elements given, normalised, as driftsys's does.)
    nsteps : int
        Number of steps, one record per planet each.
    central_mass : float
        Mass of the central body [solar masses].
    method, threads, averaging, tolerance, gr, j2, j4, radius, pole, second_order
        As for evolve_body, as driftsys's options of the same names take them.

    Returns
    -------
    numpy structured array of shape (nsteps, n), dtype SYSTEM_DTYPE:
        T [yr]; e, i [deg], lnod [deg], lper [deg]   planet p's elements
            at T, the doubles of driftsys's record of planet p + 1
        Rsec [AU^2/day^2]   planet p's own averaged disturbing function
            due to all the others, at those elements
    driftsys's record shows one planet's Rsec, the last one's, formed as
    here: under "euler" the one of the step before (0 in the first step),
    under "rk4" and "adaptive" the one at the record's own elements. So
    format_record(DRIFTSYS_LAYOUT, (T, p + 1, e, i, lnod, lper, shown)) of
    row k, planet p is driftsys's record, byte for byte, with shown =
    result["Rsec"][k - 1, -1] (0.0 for k = 0) under "euler" and
    result["Rsec"][k, -1] otherwise.
    Under rings with method="adaptive", a planet other than the last whose
    ring averages do not converge at a record's elements has Rsec NaN
    there (driftsys, which forms only the last planet's, carries on).

    Raises
    ------
    ValueError, TypeError, KeyboardInterrupt
        As for evolve_body, in driftsys's words (more than 16 planets; a
        planet a or a central mass that is not positive; under rings orbits
        that come to meet).

    The run computes without the global interpreter lock, and writes no file.
    """
    planet_array = planet_rows(planets)
    step = _scalar(dt, "dt", "years")
    count = _step_count(nsteps)
    mass = _scalar(central_mass, "central_mass", "solar masses")
    name, chosen, given, goal = _run_choice(method, averaging, tolerance)
    terms = term_options(gr, j2, j4, radius, pole, second_order)
    values = _core.evolve_system(planet_array, step, count, mass, name,
                                 thread_count(threads, _core.MAX_THREADS), chosen, given, goal,
                                 terms)
    n = planet_array.shape[0]
    return values.reshape(count * n, 6).view(SYSTEM_DTYPE).reshape(count, n)


TRACKED_FIELDS = ("T", "a", "e", "i", "lnod", "lper")
"""Fields of evolve_bodies' result."""

TRACKED_DTYPE = np.dtype([(name, np.float64) for name in TRACKED_FIELDS])


def evolve_bodies(bodies, planets, span, dt=1000.0, central_mass=1.0, method="adaptive",
                  averaging="rings", tolerance=None, threads=None):
    """Many massless bodies under one secular evolution of the planets.

    The planets evolve under their mutual averaged rates as driftsys evolves them (the
    same averaging, method and error goal), integrated once over the span; every body
    is then integrated under them, reading the planets at each stage's time through a
    cubic Hermite interpolant of knots at most 250 yr apart (as driftbody --planets
    evolving; docs/manual/proper.md). A body's values depend on its elements, the
    planets and the options alone, not on the other bodies nor on `threads`. The
    integrator's stages form the rates alone (no potential, which no record here shows),
    so a stage's orbits are judged to meet by the rates' own ring average.

    Parameters
    ----------
    bodies : array_like, shape (n, 5)
        a [AU], e, i [deg], lnod [deg], lper [deg] of each body at T = 0.
    planets : array_like, shape (k, 6)
        a [AU], e, i, lnod, lper [deg], m [solar masses] at T = 0.
    span : float
        Years; records at T = 0, dt, 2 dt, ... (repeated addition) up to span.
    dt : float
        Years between records.
    method : str
        "rk4", "adaptive" or "symplectic" (the classic Euler loop cannot carry evolving
        planets; under "symplectic" the planets' track keeps their AMD and each body is
        advanced in the extended phase space of its time: docs/manual/symplectic.md).
    averaging, tolerance, central_mass : as evolve_body.
    threads : int or None
        Threads sharing the bodies (None: every CPU the process may run on).

    Returns
    -------
    numpy structured array of shape (n, records), dtype TRACKED_DTYPE: T [yr], a [AU],
    e, i, lnod, lper [deg]; row k is body k's evolution, which proper(result[k],
    g_modes=..., s_modes=...) analyses.

    Raises
    ------
    ValueError
        For arrays of the wrong shape, values out of range, method "euler", a planets'
        evolution or a body whose orbits come to meet under the rings (naming the body),
        and bad options.
    KeyboardInterrupt
        Ctrl-C: stops after the bodies in progress.
    """
    body_array = real_array(bodies, "bodies", "a, e, i, lnod, lper")
    if body_array.ndim == 1 and body_array.size == 0:
        body_array = body_array.reshape(0, 5)
    if body_array.ndim != 2 or body_array.shape[1] != 5:
        raise ValueError("bodies: expected shape (n, 5) [a AU, e, i, lnod, lper deg], got %s"
                         % (body_array.shape,))
    planet_array = planet_rows(planets)
    length = _scalar(span, "span", "years")
    step = _scalar(dt, "dt", "years")
    if not (np.isfinite(step) and step > 0.0 and np.isfinite(length) and length >= 0.0):
        raise ValueError("span and dt: years, dt above 0 and span at least 0")
    records = int(np.floor(length / step + 1e-9)) + 1
    mass = _scalar(central_mass, "central_mass", "solar masses")
    name, chosen, given, goal = _run_choice(method, averaging, tolerance)
    if name == "euler":
        raise ValueError('method: evolving planets need "rk4" or "adaptive"')
    values = _core.evolve_bodies(body_array, planet_array, step, records, mass, name,
                                 thread_count(threads, _core.MAX_THREADS), chosen, given, goal)
    result = np.empty((body_array.shape[0], records), dtype=TRACKED_DTYPE)
    for k, field in enumerate(TRACKED_FIELDS):
        result[field] = values[:, :, k]
    return result


INVARIANT_FIELDS = ("Lx", "Ly", "Lz", "AMD", "H")
"""Fields of system_invariants's result: Msun AU^2/day (L, AMD), Msun AU^2/day^2 (H)."""

INVARIANT_DTYPE = np.dtype([(name, np.float64) for name in INVARIANT_FIELDS])

_GAUSS_K2 = 0.01720209895 * 0.01720209895  # AU^3/day^2/Msun, as the core's (one rounding)


def system_invariants(planets, result, central_mass=1.0):
    """The conserved quantities of evolve_system's records, as driftsys --report forms them.

    Parameters
    ----------
    planets : array_like, shape (n, 6)
        The planets the run started from (their a [AU] and m [solar masses] are used).
    result : numpy structured array, shape (nsteps, n), SYSTEM_DTYPE
        evolve_system's records of them.
    central_mass : float
        The run's central mass [solar masses].

    Returns
    -------
    numpy structured array of shape (nsteps,), dtype INVARIANT_DTYPE, per record:
        Lx, Ly, Lz   total angular momentum sum m sqrt(gm a (1 - e^2)) times the orbit
                     normal (sin i sin lnod, -sin i cos lnod, cos i), gm = k^2 (M + m)
        AMD          angular momentum deficit sum Lambda (1 - sqrt(1 - e^2) cos i),
                     Lambda = m sqrt(gm a)
        H            secular energy -(1/2) sum m_p Rsec_p: the averaged interaction,
                     each pair once (docs/manual/symplectic.md)
    """
    rows = np.asarray(planets, dtype=np.float64).reshape(-1, 6)
    a, m = rows[:, 0], rows[:, 5]
    gm = _GAUSS_K2 * (central_mass + m)
    lam = m * np.sqrt(gm * a)
    e = result["e"]
    inc, node = np.radians(result["i"]), np.radians(result["lnod"])
    G = lam * np.sqrt((1.0 - e) * (1.0 + e))
    out = np.empty(result.shape[0], dtype=INVARIANT_DTYPE)
    out["Lx"] = (G * np.sin(inc) * np.sin(node)).sum(axis=1)
    out["Ly"] = (-G * np.sin(inc) * np.cos(node)).sum(axis=1)
    out["Lz"] = (G * np.cos(inc)).sum(axis=1)
    out["AMD"] = (lam - G * np.cos(inc)).sum(axis=1)
    out["H"] = -0.5 * (m * result["Rsec"]).sum(axis=1)
    return out


BODY_INVARIANT_FIELDS = ("hx", "hy", "hz", "h_axis", "E")
"""Fields of body_invariants' result."""

BODY_INVARIANT_DTYPE = np.dtype([(name, np.float64) for name in BODY_INVARIANT_FIELDS])


def body_invariants(planets, result, central_mass=1.0):
    """The test body's conserved quantities of evolve_body's records, as driftbody --report.

    Parameters
    ----------
    planets : array_like, shape (n, 6)
        The fixed planets of the run (a AU, e, i, lnod, lper degrees, m solar masses).
    result : numpy structured array, shape (nsteps,), BODY_DTYPE
        evolve_body's records.
    central_mass : float
        The run's central mass [solar masses].

    Returns
    -------
    numpy structured array of shape (nsteps,), dtype BODY_INVARIANT_DTYPE, per record and
    per unit mass:
        hx, hy, hz   the body's angular momentum sqrt(k^2 M a (1 - e^2)) times its orbit
                     normal (sin i sin lnod, -sin i cos lnod, cos i) [AU^2/day]
        h_axis       its component along the planets' invariable axis (their total
                     angular momentum's direction; z when there are none) [AU^2/day]
        E            its secular energy -Rsec [AU^2/day^2] (no extra terms)
    Under fixed planets E is conserved; h_axis only when every planet is circular and all
    lie in one plane (docs/manual/symplectic.md).
    """
    rows = np.asarray(planets, dtype=np.float64).reshape(-1, 6)
    axis = np.array([0.0, 0.0, 1.0])
    if len(rows):
        inv = system_invariants(rows, _planet_records(rows), central_mass)[0]
        total = np.array([inv["Lx"], inv["Ly"], inv["Lz"]])
        size = np.sqrt((total * total).sum())
        if size > 0.0:
            axis = total / size
    a, e = result["a"], result["e"]
    inc, node = np.radians(result["i"]), np.radians(result["lnod"])
    G = np.sqrt(_GAUSS_K2 * central_mass * a * ((1.0 - e) * (1.0 + e)))
    out = np.empty(result.shape[0], dtype=BODY_INVARIANT_DTYPE)
    out["hx"] = G * np.sin(inc) * np.sin(node)
    out["hy"] = -G * np.sin(inc) * np.cos(node)
    out["hz"] = G * np.cos(inc)
    out["h_axis"] = out["hx"] * axis[0] + out["hy"] * axis[1] + out["hz"] * axis[2]
    out["E"] = -result["Rsec"]
    return out


def _planet_records(rows):
    """The planets' deck elements as one record of evolve_system's dtype (Rsec 0)."""
    one = np.zeros((1, len(rows)), dtype=SYSTEM_DTYPE)
    one["e"], one["i"], one["lnod"], one["lper"] = rows[:, 1], rows[:, 2], rows[:, 3], rows[:, 4]
    return one
