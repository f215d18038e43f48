"""mean_elements and osculating_elements: a lone planet's elements are their
own mean (two bodies: the heliocentric velocity is p/beta exactly and there
is no pair), the giants' round trip recovers the mean elements to the second
order in the masses, and malformed arguments are refused."""

import numpy as np
import pytest

import secdrift

GIANTS = np.array([
    [5.20288700, 0.04838624, 1.30439695, 100.47390909, 14.72847983, 9.54792e-04],
    [9.53667594, 0.05386179, 2.48599187, 113.66242448, 92.59887831, 2.85886e-04],
    [19.18916464, 0.04725744, 0.77263783, 74.01692503, 170.95427630, 4.36624e-05],
    [30.06992276, 0.00859048, 1.77004347, 131.78422574, 44.96476227, 5.15138e-05],
])
LONGITUDES = np.array([34.39644051, 49.95424423, 313.23810451, 304.87997031])


def test_a_lone_planet_is_its_own_mean():
    planets, lam = secdrift.mean_elements(GIANTS[:1], LONGITUDES[:1])
    np.testing.assert_allclose(planets, GIANTS[:1], rtol=1e-12, atol=1e-10)
    np.testing.assert_allclose(lam, LONGITUDES[:1], atol=1e-9)


def test_the_giants_round_trip():
    mean, lam = secdrift.mean_elements(GIANTS, LONGITUDES)
    # Saturn's a moves by a few 1e-3 of itself (the Sun's reflex under Jupiter).
    assert 5e-4 < abs(mean[1, 0] / GIANTS[1, 0] - 1) < 1e-2
    back, lam_back = secdrift.osculating_elements(mean, lam)
    np.testing.assert_allclose(back[:, 0], GIANTS[:, 0], rtol=2e-6)
    np.testing.assert_allclose(back[:, 1], GIANTS[:, 1], atol=2e-6)
    np.testing.assert_allclose(back[:, 2], GIANTS[:, 2], atol=1e-4)
    turn = (lam_back - LONGITUDES + 180.0) % 360.0 - 180.0
    np.testing.assert_allclose(turn, 0.0, atol=1e-3)


@pytest.mark.parametrize("planets, longitudes, message", [
    (GIANTS, LONGITUDES[:3], "one mean longitude per planet"),
    (GIANTS[:, :5], LONGITUDES, "shape"),
])
def test_malformed_arguments_are_refused(planets, longitudes, message):
    with pytest.raises(ValueError, match=message):
        secdrift.mean_elements(planets, longitudes)


def _start_block(elements, start, mean):
    """Rows [a, e, i, lnod, lper, lambda] of tests/fixtures/nbody/giants-start.txt."""
    import os
    import re
    from conftest import ROOT
    with open(os.path.join(ROOT, "tests", "fixtures", "nbody", "giants-start.txt")) as f:
        text = f.read()
    section = text.split("# elements=%s start=%s" % (elements, start))[1].split("# elements=")[0]
    rows = []
    for line in section.splitlines():
        if line.startswith("mean planet" if mean else "planet"):
            fields = dict(re.findall(r"(\w+)=([-\d.e+]+)", line))
            rows.append([float(fields[k]) for k in ("a", "e", "i", "lnod", "lper", "lambda")])
    return np.array(rows)


def test_the_mean_elements_are_the_nbody_runs_measured_ones():
    # The N-body run started from the deck read as heliocentric osculating
    # elements, its mean elements at t = 0 measured by a fit to 10,000 years
    # either way: the first-order transformation finds the same shift of a,
    # z = e exp(i lper) and i, to a few per cent of the shift itself.
    osc = _start_block("heliocentric", "osculating", False)
    measured = _start_block("heliocentric", "osculating", True)
    planets = np.c_[osc[:, :5], GIANTS[:, 5]]
    mean, _ = secdrift.mean_elements(planets, osc[:, 5])

    def z(rows):
        return rows[:, 1] * np.exp(1j * np.radians(rows[:, 4]))

    shift_a = np.abs(measured[:, 0] - osc[:, 0])
    assert np.all(np.abs(mean[:, 0] - measured[:, 0]) < 0.1 * shift_a)
    shift_z = np.abs(z(measured) - z(osc))
    assert np.all(np.abs(z(mean) - z(measured)) < 0.06 * shift_z)
    shift_i = np.abs(measured[:, 2] - osc[:, 2])
    assert np.all(np.abs(mean[:, 2] - measured[:, 2]) < 0.15 * shift_i)
