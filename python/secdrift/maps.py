"""secmap's computation from Python: a map file, or a grid or catalogue of
bodies given as arrays, to a pandas DataFrame of secmap's rows."""

import os

import numpy as np

from . import _core
from ._args import averaging_named, planet_rows, real_array, term_options, thread_count
from ._args import ANGLE_RATES, ARCSEC_PER_DEG, rate_names, units_named

ELEMENTS = ("a", "e", "i", "lnod", "lper")

MAP_COLUMNS = ("a", "e", "i", "lnod", "lper", "dedt", "didt", "dlnoddt", "dlperdt", "dMrdt",
               "Rsec", "ratio")
"""The twelve value columns of map's result, in the order of secmap's rows."""

MAP_COLUMNS_ARCSEC = rate_names(MAP_COLUMNS, "arcsec")
"""The same under units="arcsec": didt_arcsec_per_yr, dlnoddt_arcsec_per_yr and
dlperdt_arcsec_per_yr in place of didt, dlnoddt and dlperdt."""

def _split_fields(text):
    """A catalogue line's fields: split at the commas outside double quotes, kept as written."""
    fields, field, quoted = [], [], False
    for c in text:
        if c == '"':
            quoted = not quoted
        if c == "," and not quoted:
            fields.append("".join(field))
            field = []
        else:
            field.append(c)
    fields.append("".join(field))
    return fields


def _axis(value, name):
    """The values of one grid element: a number, or (first, last, steps) as in a map file."""
    if isinstance(value, dict):
        unknown = set(value) - {"from", "to", "steps"}
        if unknown or len(value) != 3:
            raise ValueError("%s: expected a number, (first, last, steps) or "
                             "{'from': X, 'to': Y, 'steps': N}, got %r" % (name, value))
        value = (value["from"], value["to"], value["steps"])
    if isinstance(value, (tuple, list)):
        if len(value) != 3:
            raise ValueError("%s: expected (first, last, steps), got %r" % (name, value))
        first, last = (float(real_array(v, name, "a number")) for v in value[:2])
        steps = value[2]
        if isinstance(steps, bool) or not isinstance(steps, (int, np.integer)):
            raise TypeError("%s: steps must be a whole number, got %r" % (name, steps))
        if not 1 <= steps <= 100000000:
            raise ValueError("%s: steps must be from 1 to 100000000, got %d" % (name, steps))
        if steps == 1 and first != last:
            raise ValueError("%s: one value needs first == last" % name)
        if not (np.isfinite(first) and np.isfinite(last)):
            raise ValueError("%s: first and last must be finite" % name)
        return [_core.grid_value(first, last, int(steps), k) for k in range(int(steps))]
    number = real_array(value, name, "a number")
    if number.ndim != 0 or not np.isfinite(number):
        raise ValueError("%s: expected a finite number or (first, last, steps), got %r"
                         % (name, value))
    return [float(number)]


def grid(a, e, i, lnod, lper):
    """The bodies of a secmap grid, in secmap's order (a slowest, lper fastest).

    Each element is a number or an axis (first, last, steps), also written
    {'from': first, 'to': last, 'steps': steps} as in a map file's [body]
    table: steps values from first to last, both included, each rounded to
    15 significant digits as secmap does, so that a decimal grid is decimal.
    Units: a [AU], e, i, lnod, lper [deg].

    Returns a float64 array of shape (k, 5), k the product of the steps:
    the bodies argument of map() for the map secmap computes from the same
    [body] table.
    """
    axes = [_axis(v, n) for v, n in zip((a, e, i, lnod, lper), ELEMENTS)]
    count = 1
    for axis in axes:
        count *= len(axis)
    if count > 100000000:
        raise ValueError("the grid has more than a hundred million points")
    mesh = np.meshgrid(*[np.array(axis, dtype=np.float64) for axis in axes], indexing="ij")
    return np.column_stack([m.reshape(-1) for m in mesh])


def map(mapfile=None, *, bodies=None, planets=None, central_mass=1.0, threads=None,
        averaging="sampled", gr=False, j2=None, j4=None, radius=None, pole=None,
        units="deg"):
    """secmap's rows, from a map file or from arrays.

    Parameters
    ----------
    mapfile : str or path-like, optional
        A secmap map file (TOML), read by secmap's own reader: a relative
        catalogue name is taken from the map file's folder, and a [bodies]
        table reads the field's layouts (a CSV with a column map, MPCORB,
        AstDyS OEF, proper-element tables; see secmap(1)). Then bodies,
        planets and central_mass are not given.
    bodies : array_like of shape (k, 5) or (5,), or a pandas DataFrame
        a [AU], e, i, lnod, lper [deg] of each point, in output order (grid()
        makes a grid's). A DataFrame needs the columns a, e, i, lnod, lper;
        its other columns are carried to the result, before the values, as a
        catalogue's are (none may be named as a result column).
    planets : array_like, shape (n, 6), n <= 14
        a [AU], e, i, lnod, lper [deg], m [solar masses] of each planet.
    central_mass : float
        [solar masses].
    threads : int or None
        Threads sharing the points; None uses every CPU the process may run
        on. Each point is computed whole on one thread: the values do not
        depend on it.
    averaging : str
        "sampled" (pointgrad's default, and secmap's) or "rings": each point
        as pointgrad --averaging rings computes it (Gauss's rings; ratio is
        0, and a point whose orbit meets a planet's is refused).
    units : str
        "deg" (the default) or "arcsec", as secmap --units: under "arcsec"
        the angle rates are in arcseconds per year, in the columns
        didt_arcsec_per_yr, dlnoddt_arcsec_per_yr and dlperdt_arcsec_per_yr
        (MAP_COLUMNS_ARCSEC), each the degree rate times 3600 (one
        multiplication of the double, as secmap writes it; its last digit may
        differ from 3600 times a printed degree value).

    Returns
    -------
    pandas.DataFrame, one row per point in secmap's order, with the columns
        the carried catalogue columns (a map file's as written in the
            catalogue, quotes and all, as secmap writes them)
        a [AU], e, i, lnod, lper [deg]   the elements as pointgrad prints them
        dedt [1/yr], didt, dlnoddt, dlperdt [deg/yr], dMrdt [rad/day],
        Rsec [AU^2/day^2], ratio   the point's values
        refused   "" for a computed point; for a point pointgrad refuses
            (an eccentricity at or beyond 1, say) its refusal, in pointgrad's
            words, and NaN in the seven values, where secmap leaves its row's
            seven fields empty
    Every number is the double secmap writes for that point (its shortest
    round-trip text reads back as this double) and pointgrad prints.

    Raises
    ------
    ValueError
        For a bad map file, with secmap's message (file, line, key), or one
        with a [proper] table (secmap computes those; evolve_bodies and proper
        give the same values here); for
        planets or a central mass pointgrad refuses, in its words; for NaN or
        infinite elements and arrays of the wrong shape.
    TypeError
        For a mix of mapfile and arrays, or arguments that are not numbers.
    KeyboardInterrupt
        Ctrl-C during the computation, which runs without the GIL.
    """
    chosen = averaging_named(averaging)
    units = units_named(units)
    carried_names, carried_columns = [], []
    if mapfile is not None:
        if bodies is not None or planets is not None:
            raise TypeError("map: give a map file or bodies and planets, not both")
        if term_options(gr, j2, j4, radius, pole):
            raise TypeError("map: a map file's [terms] table gives the extra rate terms, "
                            "not keywords")
        spec = _core.read_map(os.fspath(mapfile))
        if spec["proper"]:
            raise ValueError("map: %s has a [proper] table; secmap computes a map of proper "
                             "elements (evolve_bodies and proper give them here)"
                             % os.fspath(mapfile))
        terms = list(spec["terms"])
        body_array, planet_array = spec["bodies"], spec["planets"]
        mass = float(spec["central_mass"])
        carried_names = list(spec["carried"])
        if carried_names:
            rows = [_split_fields(text) for text in spec["carried_text"]]
            carried_columns = [[row[c] for row in rows] for c in range(len(carried_names))]
    else:
        if bodies is None or planets is None:
            raise TypeError("map: give a map file, or bodies and planets")
        if hasattr(bodies, "columns") and hasattr(bodies, "to_numpy"):
            missing = [c for c in ELEMENTS if c not in bodies.columns]
            if missing:
                raise ValueError("bodies: the DataFrame lacks the columns %s" % ", ".join(missing))
            carried_names = [c for c in bodies.columns if c not in ELEMENTS]
            carried_columns = [bodies[c].to_numpy() for c in carried_names]
            bodies = bodies[list(ELEMENTS)].to_numpy()
        body_array = real_array(bodies, "bodies", "a, e, i, lnod, lper")
        if body_array.shape == (5,):
            body_array = body_array.reshape(1, 5)
        if body_array.ndim != 2 or body_array.shape[1] != 5:
            raise ValueError("bodies: expected shape (k, 5) [a AU, e, i, lnod, lper deg], got %s"
                             % (body_array.shape,))
        planet_array = planet_rows(planets)
        terms = _core.term_uses(term_options(gr, j2, j4, radius, pole))
        mass_array = real_array(central_mass, "central_mass", "solar masses")
        if mass_array.ndim != 0:
            raise ValueError("central_mass: expected a scalar, got shape %s"
                             % (mass_array.shape,))
        mass = float(mass_array)
    taken = [name for name in carried_names
             if name in MAP_COLUMNS + MAP_COLUMNS_ARCSEC + ("refused",)]
    if taken:
        raise ValueError("bodies: the carried column %r has the name of a result column; "
                         "rename it" % taken[0])
    count = thread_count(threads, body_array.shape[0])
    values, refusals = _core.map_rates(body_array, planet_array, mass, count,
                                        averaging=chosen, terms=terms)
    import pandas as pd
    frame = pd.DataFrame({name: column for name, column in zip(carried_names, carried_columns)})
    for c, (name, shown) in enumerate(zip(MAP_COLUMNS, rate_names(MAP_COLUMNS, units))):
        factor = ARCSEC_PER_DEG if units == "arcsec" and name in ANGLE_RATES else None
        frame[shown] = values[:, c] if factor is None else values[:, c] * factor
    frame["refused"] = refusals
    return frame
