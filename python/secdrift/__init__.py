"""secdrift: secular drift of orbital elements under planetary perturbations.

The computations of the programs pointgrad, driftbody and driftsys on numpy
arrays, and readers of their output files into pandas.

    point_rates(bodies, planets, central_mass=1.0, threads=None)
        pointgrad's Rsec, secular rates and Rsec/Rmax for many bodies at once
    evolve_body(body, planets, dt, nsteps, central_mass=1.0, method="euler", ...)
        driftbody's run: a test body's records as a structured array
    evolve_system(planets, dt, nsteps, central_mass=1.0, method="euler", ...)
        driftsys's run: every planet's records, with each planet's own Rsec
    read(path)
        pointgrad.sal, driftbody.sal or evolucion.sal as a pandas DataFrame
    map(mapfile) or map(bodies=..., planets=..., central_mass=1.0)
        secmap's rows for a map file, or for a grid or catalogue of bodies
    grid(a, e, i, lnod, lper)
        the bodies of a secmap grid, each element a value or (first, last, steps)
    format_record(layout, values)
        one record's text in a program's fixed-width layout
    frequencies(t, z, terms=6, window=2)
        Laskar's frequency analysis of a complex signal: its leading terms
    proper(records) / modes(records) / laplace_lagrange(planets, central_mass=1.0)
        a body's proper elements, a system's measured modes, the Laplace-Lagrange modes
    mean_elements(planets, longitudes, central_mass=1.0), osculating_elements(...)
        a system's heliocentric osculating elements to the mean ones of the
        second order in the masses, and back

Units are those of the records: a in AU, angles in degrees, masses in solar
masses, times and time steps in years, rates per year (e) and degrees per
year (angles), dMrdt in radians per day, Rsec in AU^2/day^2.
"""

import sys


def _unbuilt_message():
    """What to say when the compiled module _core is not there at all."""
    import glob
    import os
    here = os.path.dirname(os.path.abspath(__file__))
    if glob.glob(os.path.join(here, "_core*")):
        return None
    return ("secdrift: the package in %s is not built: its compiled module secdrift._core is "
            "missing. Build it with `cmake --build BUILD --target secdrift_core` (the plots and "
            "examples targets do not build it), or install the package with "
            "`pip install --no-build-isolation .` from the sources" % here)


try:
    import numpy as np
    from . import _core
except ImportError as _err:
    _unbuilt = _unbuilt_message()
    if _unbuilt is not None:
        raise ImportError(_unbuilt) from None
    # Built, but for another interpreter (another Python version, one without numpy).
    from ._built_for import INTERPRETER as _BUILT_FOR
    raise ImportError("secdrift: %s; the package was built for %s, this is %s"
                      % (_err, _BUILT_FOR, sys.executable)) from _err

from .frames import read, COLUMNS, UNITS
from ._args import real_array as _real_array, averaging_named as _averaging_named
from ._args import planet_rows as _planet_rows, thread_count as _thread_count
from ._args import term_options as _term_options
from ._args import units_named as _units_named, rate_names as _rate_names
from ._args import ANGLE_RATES as _ANGLE_RATES, ARCSEC_PER_DEG as _ARCSEC_PER_DEG
from .maps import map, grid, MAP_COLUMNS, MAP_COLUMNS_ARCSEC
from .evolution import evolve_body, evolve_system, BODY_FIELDS, BODY_DTYPE, SYSTEM_FIELDS
from .evolution import SYSTEM_DTYPE, DRIFTBODY_LAYOUT, DRIFTSYS_LAYOUT
from .evolution import evolve_bodies, TRACKED_FIELDS, TRACKED_DTYPE
from .evolution import system_invariants, INVARIANT_FIELDS, INVARIANT_DTYPE
from .evolution import body_invariants, BODY_INVARIANT_FIELDS, BODY_INVARIANT_DTYPE
from .frequency import frequencies, proper, modes, laplace_lagrange, TERM_FIELDS, TERM_DTYPE
from .elements import mean_elements, osculating_elements

__all__ = ["point_rates", "map", "grid", "MAP_COLUMNS", "MAP_COLUMNS_ARCSEC", "read", "format_record", "POINT_FIELDS", "POINT_DTYPE", "POINT_DTYPE_ARCSEC", "COLUMNS",
           "UNITS", "POINTGRAD_LAYOUT", "evolve_body", "evolve_bodies", "TRACKED_FIELDS", "TRACKED_DTYPE", "evolve_system", "BODY_FIELDS",
           "BODY_DTYPE", "SYSTEM_FIELDS", "SYSTEM_DTYPE", "DRIFTBODY_LAYOUT", "DRIFTSYS_LAYOUT",
           "frequencies", "proper", "modes", "laplace_lagrange", "TERM_FIELDS", "TERM_DTYPE",
           "mean_elements", "osculating_elements", "system_invariants", "INVARIANT_FIELDS", "body_invariants",
           "BODY_INVARIANT_FIELDS", "BODY_INVARIANT_DTYPE",
           "INVARIANT_DTYPE"]

POINT_FIELDS = ("a", "e", "i", "lnod", "lper", "dedt", "didt", "dlnoddt", "dlperdt", "dMrdt",
                "Rsec", "ratio")
"""Fields of point_rates' result, in the order of pointgrad's record."""

POINT_DTYPE = np.dtype([(name, np.float64) for name in POINT_FIELDS])

POINT_DTYPE_ARCSEC = np.dtype([(name, np.float64) for name in
                               _rate_names(POINT_FIELDS, "arcsec")])
"""point_rates' dtype under units="arcsec": didt_arcsec_per_yr, dlnoddt_arcsec_per_yr and
dlperdt_arcsec_per_yr in place of didt, dlnoddt and dlperdt."""

POINTGRAD_LAYOUT = "(5F8.3,5E15.6,1E18.9,F10.3)"
"""The layout of pointgrad's record: format_record(POINTGRAD_LAYOUT, row) is its text."""


def point_rates(bodies, planets, central_mass=1.0, threads=None, averaging="sampled", gr=False,
                j2=None, j4=None, radius=None, pole=None, units="deg"):
    """pointgrad's computation for one body or many, under the same planets.

    Parameters
    ----------
    bodies : array_like, shape (5,) or (k, 5)
        a [AU], e, i [deg], lnod [deg], lper [deg] of each small body:
        semi-major axis, eccentricity, inclination, longitude of the
        ascending node, longitude of perihelion.
    planets : array_like, shape (n, 6), n <= 14
        a [AU], e, i [deg], lnod [deg], lper [deg], m [solar masses] of each
        perturbing planet. An empty list means no planets.
    central_mass : float
        Mass of the central body [solar masses].
    threads : int or None
        Threads sharing the bodies; None uses every CPU the process may run
        on (its affinity mask). Each body is computed whole on one thread, so the result does
        not depend on it. At most one thread per body and 256 are started.
    averaging : str
        "sampled", pointgrad's default average over sampled pairs of
        positions, or "rings": Gauss's rings, as pointgrad --averaging rings
        computes them, for orbits that keep apart (ratio is then 0: Rmax is a
        sampled pair's).
    units : str
        "deg" (the default) or "arcsec": under "arcsec" the angle rates are
        in arcseconds per year, in the fields didt_arcsec_per_yr,
        dlnoddt_arcsec_per_yr and dlperdt_arcsec_per_yr, each the degree rate
        times 3600 (one multiplication; the record's layout is then not the
        result's, and format_record takes the default units' rows).

    Returns
    -------
    numpy structured array of shape () for bodies of shape (5,), else (k,),
    dtype POINT_DTYPE, with the fields
        a [AU], e, i [deg], lnod [deg], lper [deg]   the elements as pointgrad
            prints them (the angles converted to radians and back)
        dedt [1/yr], didt, dlnoddt, dlperdt [deg/yr]   the secular rates
        dMrdt [rad/day]   the secular rate of the mean anomaly
        Rsec [AU^2/day^2]   the averaged disturbing function
        ratio   Rsec/Rmax, Rmax the largest pair term met in the average
    Each value is the double pointgrad prints for the same deck:
    format_record(POINTGRAD_LAYOUT, row) is its record, byte for byte.

    Raises
    ------
    ValueError
        For inputs pointgrad refuses (an eccentricity at or beyond 1, copies
        stepped in e included; a longitude of perihelion beyond 1e7 degrees;
        more than 14 planets; a central mass or a that is not positive), in
        pointgrad's words: among several bodies the first refused one, with
        "bodies[k]: " before a refusal of that body's own. Also for NaN or
        infinite values (no deck holds them) and arrays of the wrong shape.
        Under the rings also for a body whose orbit meets a planet's, once
        all are averaged, in pointgrad's words.
    TypeError
        For arguments that are not real numbers.

    KeyboardInterrupt
        Ctrl-C (SIGINT) during the call: it stops after the bodies in
        progress, within about a tenth of a second plus one body's time.

    The computation runs without the global interpreter lock.
    """
    body_array = _real_array(bodies, "bodies", "a, e, i, lnod, lper")
    single = body_array.shape == (5,)
    if not single and (body_array.ndim != 2 or body_array.shape[1] != 5):
        raise ValueError("bodies: expected shape (5,) or (k, 5) [a AU, e, i, lnod, lper deg], "
                         "got %s" % (body_array.shape,))
    planet_array = _planet_rows(planets)
    mass = _real_array(central_mass, "central_mass", "solar masses")
    if mass.ndim != 0:
        raise ValueError("central_mass: expected a scalar, got shape %s" % (mass.shape,))
    rows = body_array.reshape(-1, 5)
    count = _thread_count(threads, rows.shape[0])
    chosen = _averaging_named(averaging)
    units = _units_named(units)
    values = _core.point_rates(rows, planet_array, float(mass), count, not single,
                               averaging=chosen,
                               terms=_term_options(gr, j2, j4, radius, pole))
    dtype = POINT_DTYPE
    if units == "arcsec":
        for name in _ANGLE_RATES:
            c = POINT_FIELDS.index(name)
            values[:, c] = values[:, c] * _ARCSEC_PER_DEG
        dtype = POINT_DTYPE_ARCSEC
    result = values.view(dtype).reshape(rows.shape[0])
    return result.reshape(()) if single else result


def format_record(layout, values):
    """The text of one record in a layout, as the programs write it, without its line end.

    layout : str, such as POINTGRAD_LAYOUT or "(E15.6,5F9.4,4E15.6,1E18.9,I3,F8.3)"
    values : one value per field (a structured row, tuple or list): floats for
        E and F fields, integers for I fields. A value that does not fit its
        field gives a field of asterisks, as in the programs' records.
    """
    if not isinstance(layout, str):
        raise TypeError("layout: expected a str, got %s" % type(layout).__name__)
    if isinstance(values, np.void):
        values = values.tolist()
    elif isinstance(values, np.ndarray):
        if values.ndim == 0 and values.dtype.names:
            values = values.item()
        else:
            values = values.tolist()
    if isinstance(values, (str, bytes)):
        raise TypeError("values: expected a sequence of numbers, got %s" % type(values).__name__)
    values = list(values)
    for k, v in enumerate(values):
        if isinstance(v, (str, bytes)) or not isinstance(v, (int, float, np.integer, np.floating)):
            raise TypeError("values[%d]: expected a real number, got %s" % (k, type(v).__name__))
    return _core.format_record(layout, values)
