"""Argument checks shared by the package's functions."""

import operator
import os

import numpy as np

from . import _core


def real_array(value, name, what):
    """value as a float64 array; TypeError naming the argument if it is not numbers."""
    try:
        array = np.asarray(value)
    except ValueError as err:  # ragged nesting
        raise ValueError("%s: not a regular array of %s (%s)" % (name, what, err)) from None
    if array.dtype.kind not in "biuf":
        raise TypeError("%s: expected real numbers (%s), got an array of dtype %s"
                        % (name, what, array.dtype))
    return np.asarray(array, dtype=np.float64, order="C")


def planet_rows(planets):
    """planets as an (n, 6) float64 array [a AU, e, i, lnod, lper deg, m Msun]; a flat empty
    sequence is no planets; ValueError for any other shape."""
    array = real_array(planets, "planets", "a, e, i, lnod, lper, m")
    if array.size == 0 and array.ndim == 1:
        array = array.reshape(0, 6)
    if array.ndim != 2 or array.shape[1] != 6:
        raise ValueError("planets: expected shape (n, 6) [a AU, e, i, lnod, lper deg, m Msun], "
                         "got %s" % (array.shape,))
    return array


def usable_cores():
    """The CPUs this process may run on (its affinity mask), else the machine's count."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def thread_count(threads, work):
    if threads is None:
        count = usable_cores()
    else:
        if isinstance(threads, bool):
            raise TypeError("threads: expected None or a positive integer, got a bool")
        try:
            count = operator.index(threads)
        except TypeError:
            raise TypeError("threads: expected None or a positive integer, got %s"
                            % type(threads).__name__) from None
        if count < 1:
            raise ValueError("threads: must be at least 1, got %d" % count)
    return max(1, min(count, _core.MAX_THREADS, work))


# The core's registries, the programs' --averaging and --method names.
AVERAGINGS = tuple(_core.AVERAGINGS)
METHODS = tuple(_core.METHODS)


def averaging_named(averaging):
    """The averaging's name, checked against the core's registry; TypeError or ValueError otherwise."""
    if not isinstance(averaging, str):
        raise TypeError("averaging: expected a str, got %s" % type(averaging).__name__)
    if averaging not in AVERAGINGS:
        raise ValueError("averaging: expected one of %s, got %r"
                         % (", ".join(AVERAGINGS), averaging))
    return averaging



ARCSEC_PER_DEG = 3600.0
"""Arcseconds in a degree: the factor of units="arcsec"."""

ANGLE_RATES = ("didt", "dlnoddt", "dlperdt")
"""The angle rates, in degrees per year unless units="arcsec"."""


def units_named(units):
    """units checked: "deg" (degrees per year, the programs') or "arcsec"."""
    if not isinstance(units, str):
        raise TypeError("units: expected a str, got %s" % type(units).__name__)
    if units not in ("deg", "arcsec"):
        raise ValueError("units: expected deg or arcsec, got %r" % (units,))
    return units


def rate_names(names, units):
    """The result's names: under arcsec the angle rates' say so, as secmap's
    columns do (didt_arcsec_per_yr, ...); the other names stay."""
    if units == "deg":
        return tuple(names)
    return tuple(n + "_arcsec_per_yr" if n in ANGLE_RATES else n for n in names)


def term_options(gr=False, j2=None, j4=None, radius=None, pole=None, second_order=False):
    """The extra rate terms' options as (name, values) pairs for _core, checked as the
    programs check --gr, --j2, --j4, --radius, --pole and --second-order; TypeError or
    ValueError otherwise."""
    if not isinstance(gr, bool):
        raise TypeError("gr: expected a bool, got %s" % type(gr).__name__)
    if not isinstance(second_order, bool):
        raise TypeError("second_order: expected a bool, got %s" % type(second_order).__name__)
    given = [("gr", [])] if gr else []
    if second_order:
        given.append(("second-order", []))
    for name, value in (("j2", j2), ("j4", j4), ("radius", radius)):
        if value is None:
            continue
        if isinstance(value, bool) or not isinstance(value, (int, float, np.floating, np.integer)):
            raise TypeError("%s: expected a number, got %s" % (name, type(value).__name__))
        if not np.isfinite(value):
            raise ValueError("%s: expected a finite number, got %r" % (name, value))
        given.append((name, [float(value)]))
    if pole is not None:
        values = np.asarray(pole, dtype=np.float64)
        if values.shape != (2,) or not np.all(np.isfinite(values)):
            raise ValueError("pole: expected two finite numbers (I, LNOD) in degrees, got %r"
                             % (pole,))
        given.append(("pole", [float(values[0]), float(values[1])]))
    return given
