"""Mean and osculating elements of a planetary system.

The secular theory with the second order in the masses evolves mean
elements; N-body initial conditions and catalogues give heliocentric
osculating ones (heliocentric position and velocity, gm = G(M + m)). The two
differ by the short-period terms of the first order in the masses, which
need the planets' mean longitudes.
"""

from . import _core
from ._args import planet_rows, real_array


def _convert(function, planets, longitudes, central_mass):
    rows = planet_rows(planets)
    lam = real_array(longitudes, "longitudes", "mean longitudes in degrees").reshape(-1)
    if lam.shape[0] != rows.shape[0]:
        raise ValueError("longitudes: expected one mean longitude per planet (%d), got %d"
                         % (rows.shape[0], lam.shape[0]))
    return function(rows, lam, float(central_mass))


def mean_elements(planets, longitudes, central_mass=1.0):
    """The mean elements of planets given as heliocentric osculating elements.

    planets: (n, 6) rows [a AU, e, i, lnod, lper deg, m Msun]; longitudes: the
    n mean longitudes in degrees at the same moment. Returns (planets,
    longitudes) of the mean orbits, alike, angles in 0..360 degrees (i as is).
    The inverse of osculating_elements to the second order in the masses.
    """
    return _convert(_core.mean_from_osculating, planets, longitudes, central_mass)


def osculating_elements(planets, longitudes, central_mass=1.0):
    """The heliocentric osculating elements of planets given as mean elements.

    Arguments and result as mean_elements.
    """
    return _convert(_core.osculating_from_mean, planets, longitudes, central_mass)
