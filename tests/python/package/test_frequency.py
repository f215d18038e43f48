"""secdrift.frequencies, proper, modes and laplace_lagrange: against signals whose terms are
known, against Laplace-Lagrange theory computed here from Laplace coefficients, and their
refusals."""

import math

import numpy as np
import pytest

import secdrift

from conftest import side_by_side

ARCSEC = 648000.0 / math.pi


def laplace_b32(j, alpha, points=4096):
    """b_{3/2}^{(j)}(alpha) by the trapezoidal rule (Murray & Dermott eq. 6.67)."""
    psi = 2.0 * math.pi * np.arange(points) / points
    return 2.0 * np.mean(np.cos(j * psi) / (1.0 - 2.0 * alpha * np.cos(psi) + alpha ** 2) ** 1.5)


def signal(terms, t):
    return sum(a * np.exp(1j * (nu * t + phase)) for nu, a, phase in terms)


def test_frequencies_of_a_known_signal():
    # Three terms, rad/yr, over 30 periods of the slowest; noise 1e-9.
    terms = [(2e-5, 0.05, 0.4), (-7.3e-5, 0.02, 2.0), (1.9e-4, 0.004, -1.0)]
    t = np.linspace(0.0, 30 * 2 * math.pi / 2e-5, 12001)
    z = signal(terms, t) + 1e-9 * np.random.default_rng(1).standard_normal(t.size)
    found = secdrift.frequencies(t, z, terms=3)
    assert found.dtype == secdrift.TERM_DTYPE and found.size == 3
    for nu, a, phase in terms:
        k = np.argmin(np.abs(found["frequency"] - nu * ARCSEC))
        assert found["frequency"][k] == pytest.approx(nu * ARCSEC, rel=1e-7)
        assert found["amplitude"][k] == pytest.approx(a, rel=1e-6)
        assert abs(found["dfrequency"][k]) < 1e-6 * abs(nu * ARCSEC)
    # The time origin: the same signal sampled from t = 5e5 yr on has the same terms.
    later = secdrift.frequencies(t + 5e5, signal(terms, t + 5e5), terms=3)
    np.testing.assert_allclose(later["frequency"], found["frequency"], rtol=1e-8)


def test_analyses_side_by_side_release_the_interpreter():
    t = np.arange(200000) * 10.0
    z = signal([(3e-4, 1.0, 0.0), (-1e-3, 0.3, 1.0)], t)
    alone = secdrift.frequencies(t, z, terms=4)
    results, spins = side_by_side(lambda: secdrift.frequencies(t, z, terms=4))
    assert spins > 1000
    assert all(r.tobytes() == alone.tobytes() for r in results)


JUPITER_SATURN = np.array([[5.2, 0.005, 0.1, 100.0, 15.0, 9.54792e-04],
                           [9.5, 0.006, 0.2, 250.0, 300.0, 2.85886e-04]])


def two_planet_theory(planets):
    """The eigenvalues of the 2 x 2 matrices A and B (M&D eqs. 7.9-7.12), rad/yr."""
    alpha = planets[0, 0] / planets[1, 0]
    b1, b2 = laplace_b32(1, alpha), laplace_b32(2, alpha)
    c = []
    for j in (0, 1):
        n = 0.01720209895 * math.sqrt(1.0 + planets[j, 5]) / planets[j, 0] ** 1.5 * 365.25
        c.append(n / 4 * planets[1 - j, 5] / (1.0 + planets[j, 5]) * alpha
                 * (alpha if j == 0 else 1.0))
    tr, det = (c[0] + c[1]) * b1, c[0] * c[1] * (b1 * b1 - b2 * b2)
    root = math.sqrt(tr * tr - 4 * det)
    return (tr - root) / 2, (tr + root) / 2, -tr


def test_laplace_lagrange_and_measured_modes_of_two_planets():
    g5, g6, s6 = (x * ARCSEC for x in two_planet_theory(JUPITER_SATURN))
    ll = secdrift.laplace_lagrange(JUPITER_SATURN)
    np.testing.assert_allclose(ll["g"], [g5, g6], rtol=1e-12)
    assert ll["s"][0] == pytest.approx(0.0, abs=1e-12 * abs(s6))
    assert ll["s"][1] == pytest.approx(s6, rel=1e-12)
    # The amplitudes of the modes add up to the planets' z at t = 0.
    z0 = JUPITER_SATURN[:, 1] * np.exp(1j * np.radians(JUPITER_SATURN[:, 4]))
    np.testing.assert_allclose(ll["g_amplitudes"].sum(axis=0), z0, atol=1e-15)
    # 8 Myr of the two planets (27 periods of g5) with e and i a hundred times
    # smaller, where the exact average is the linear theory to O(e^2 + I^2):
    # measured 1e-7 (at e = 0.006, I = 0.2 degrees s6 is 2e-4 off).
    small = JUPITER_SATURN.copy()
    small[:, 1:3] *= 1e-2
    ll = secdrift.laplace_lagrange(small)
    records = secdrift.evolve_system(small, 1000.0, 8000, method="rk4", averaging="rings")
    m = secdrift.modes(records)
    np.testing.assert_allclose(m["g"], [g5, g6], rtol=1e-5)
    assert m["s"][0] == pytest.approx(0.0, abs=1e-5 * abs(s6))
    assert m["s"][1] == pytest.approx(s6, rel=1e-5)
    np.testing.assert_allclose(m["g_amplitudes"], np.abs(ll["g_amplitudes"]), rtol=1e-4)
    # The keyword form reads the same arrays.
    again = secdrift.modes(t=records["T"][:, 0], e=records["e"], i=records["i"],
                           lnod=records["lnod"], lper=records["lper"])
    assert again["g"].tobytes() == m["g"].tobytes()


def test_proper_elements_of_a_body_under_fixed_planets():
    # Linear theory for the free term (M&D eq. 7.55): g = A, s = -A.
    body = [2.5, 0.02, 1.0, 40.0, 120.0]
    n = 0.01720209895 / 2.5 ** 1.5 * 365.25
    A = sum(n / 4 * m * (2.5 / a) ** 2 * laplace_b32(1, 2.5 / a)
            for a, m in JUPITER_SATURN[:, [0, 5]])
    records = secdrift.evolve_body(body, JUPITER_SATURN, 200.0, 5000, method="rk4",
                                   averaging="rings")
    p = secdrift.proper(records)
    # O(e^2 + I^2) at e = 0.02, I = 1 degree: 1e-3 to 1.5e-3.
    assert p["g"] == pytest.approx(A * ARCSEC, rel=2.5e-3)
    assert p["s"] == pytest.approx(-A * ARCSEC, rel=2.5e-3)
    assert p["forced_z"]["frequency"][0] == pytest.approx(0.0, abs=1e-3)
    # Modes of the planets that the body does not show give forced rows of NaN.
    q = secdrift.proper(records, g_modes=[0.0, 500.0], s_modes=[0.0])
    assert q["g"] == p["g"] and math.isnan(q["forced_z"]["frequency"][1])


@pytest.mark.parametrize("call, error", [
    (lambda: secdrift.frequencies(np.arange(5.0), np.ones(5)), ValueError),
    (lambda: secdrift.frequencies(np.r_[0.0, 1.0, 3.0, np.arange(3.0, 12.0)], np.ones(12)),
     ValueError),
    (lambda: secdrift.frequencies(np.arange(10.0), np.ones(9)), ValueError),
    (lambda: secdrift.frequencies(np.arange(10.0), np.ones(10), window=9), ValueError),
    (lambda: secdrift.frequencies(np.arange(10.0), np.r_[np.ones(9), np.nan]), ValueError),
    (lambda: secdrift.proper(t=np.arange(10.0)), TypeError),
    (lambda: secdrift.modes(np.zeros(10)), TypeError),
    (lambda: secdrift.laplace_lagrange([[5.2, 0, 0, 0, 0, 1e-3], [5.2, 0, 0, 0, 0, 1e-3]]),
     ValueError),
])
def test_refusals(call, error):
    with pytest.raises(error):
        call()


def test_records_read_back_give_what_secfreq_prints(tmp_path):
    # The same records through secdrift.read and through secfreq: the same
    # clock recovered from the printed times, the same terms.
    import os
    import subprocess
    from conftest import BIN
    deck = ("Test body\n2.5 0.02 1.0 40.0 120.0\nNumber of planets\n2\nPlanets\n"
            + "".join(" ".join(repr(float(v)) for v in p) + "\n" for p in JUPITER_SATURN)
            + "dt nsteps\n200.0 3000\nCentral mass\n1.0\n")
    (tmp_path / "driftbody.ent").write_text(deck)
    subprocess.run([os.path.join(BIN, "driftbody"), "--method", "rk4", "--averaging", "rings"],
                   cwd=tmp_path, check=True, capture_output=True, timeout=120)
    out = subprocess.run([os.path.join(BIN, "secfreq"), "--proper", "driftbody.sal"],
                         cwd=tmp_path, check=True, capture_output=True, text=True).stdout
    printed = {w[0]: float(w[1]) for w in (line.split() for line in out.splitlines())
               if len(w) == 3 and w[0] in ("g_arcsec_per_yr", "e_proper", "s_arcsec_per_yr",
                                           "sini_proper")}
    p = secdrift.proper(secdrift.read(str(tmp_path / "driftbody.sal")))
    assert p["g"] == pytest.approx(printed["g_arcsec_per_yr"], abs=1e-9)
    assert p["s"] == pytest.approx(printed["s_arcsec_per_yr"], abs=1e-9)
    assert p["e_proper"] == pytest.approx(printed["e_proper"], abs=1e-9)
    assert p["sini_proper"] == pytest.approx(printed["sini_proper"], abs=1e-9)
