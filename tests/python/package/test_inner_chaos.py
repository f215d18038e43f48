"""examples/inner-chaos's analysis against closed forms: the growth fit recovers a known
exponential rate through oscillations and saturation, and the sliding-window frequencies,
their combinations and the modes' phase angles of a Laplace-Lagrange solution (a sum of
the modes, each at its own frequency) are the theory's."""

import importlib.util
import math
import os

import numpy as np

import secdrift
from conftest import EXAMPLES


def example():
    path = os.path.join(EXAMPLES, "inner-chaos", "inner_chaos.py")
    spec = importlib.util.spec_from_file_location("inner_chaos", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_growth_fit_recovers_the_rate_through_oscillation_and_saturation():
    chaos = example()
    t = np.arange(1, 20001) * 0.005  # Myr: 100 Myr
    lyapunov = 5.0
    # A growth at 1/(5 Myr) with a secular-period wobble of a factor 1.5, then saturation.
    d = np.minimum(1e-10 * np.exp(t / lyapunov) * (1.0 + 0.5 * np.sin(2 * math.pi * t / 1.3)),
                   0.3)
    rate, start, stop, saturated = chaos.growth_fit(t, d)
    assert saturated
    assert abs(1.0 / rate - lyapunov) < 0.02 * lyapunov
    # The window: from D = 10 D(0) to the first D >= 1e-4 (ln 1e6 * 5 Myr ~ 69 Myr).
    assert d[np.searchsorted(t, start)] >= 10 * d[0] and stop < 70.0
    # Never saturated: the fit runs to the last record.
    rate, _, stop, saturated = chaos.growth_fit(t[:8000], d[:8000])
    assert not saturated and stop == t[7999] and abs(1.0 / rate - lyapunov) < 0.05 * lyapunov


def test_sliding_frequencies_of_a_laplace_lagrange_solution_are_its_modes():
    chaos = example()
    planets, central_mass = chaos.read_deck(chaos.DECK)
    ll = secdrift.laplace_lagrange(planets, central_mass)
    t = np.arange(1, 10001) * 2000.0  # 20 Myr
    g = ll["g"] / chaos.ARCSEC_PER_RADIAN
    s = ll["s"] / chaos.ARCSEC_PER_RADIAN
    # z_j(t) = sum_k A[k, j] exp(i g_k t), zeta likewise: Murray & Dermott eqs. 7.19, 7.35.
    z = np.exp(1j * np.outer(t, g)) @ ll["g_amplitudes"]
    zeta = np.exp(1j * np.outer(t, s)) @ ll["s_amplitudes"]
    u = z @ np.linalg.inv(ll["g_vectors"])
    v = zeta @ np.linalg.inv(ll["s_vectors"])
    windows, angles = chaos.sliding_frequencies(t, u, v, 5e6, 1e6)
    assert windows.shape == (16, 12)
    expect = np.concatenate([ll["g"][:5], ll["s"][:4]])
    assert np.max(np.abs(windows[:, 1:10] - expect)) < 1e-6
    assert np.max(np.abs(windows[:, 10] - chaos.SIGMA1 @ expect)) < 1e-5
    assert np.max(np.abs(windows[:, 11] - chaos.SIGMA2 @ expect)) < 1e-5
    # Each mode's phase at t: the argument of its coefficient c_k (A = diag(c) V) plus g t.
    phase0 = np.concatenate([
        np.angle(np.diag(ll["g_amplitudes"] @ np.linalg.inv(ll["g_vectors"])))[:5],
        np.angle(np.diag(ll["s_amplitudes"] @ np.linalg.inv(ll["s_vectors"])))[:4]])
    nu = np.concatenate([g[:5], s[:4]])
    at = phase0[None, :] + np.outer(angles[:, 0] * 1e6, nu)
    for column, sigma in ((1, chaos.SIGMA1), (2, chaos.SIGMA2)):
        off = np.angle(np.exp(1j * np.radians(angles[:, column] - chaos.wrapped(at @ sigma))))
        assert np.max(np.abs(off)) < 1e-6
