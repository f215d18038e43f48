"""Phase independence of the proper frequencies (docs/manual/proper.md, tools/proper-phases):
bodies that share their proper elements, not their osculating ones, share their proper g and
s whatever the phases of their free terms. Four starts (free lper and lnod at 0 and 180
degrees) at a = 2.3 AU, e_p = 0.1, i_p = 5 degrees under the evolving giants over 2 Myr."""

import math

import numpy as np

import secdrift

GIANTS = [[5.20288700, 0.04838624, 1.30439695, 100.47390909, 14.72847983, 9.54792e-04],
          [9.53667594, 0.05386179, 2.48599187, 113.66242448, 92.59887831, 2.85886e-04],
          [19.18916464, 0.04725744, 0.77263783, 74.01692503, 170.95427630, 4.36624e-05],
          [30.06992276, 0.00859048, 1.77004347, 131.78422574, 44.96476227, 5.15138e-05]]

SPAN, DT = 2.0e6, 1000.0
A, E_P, I_P = 2.3, 0.1, 5.0


def at_zero(terms):
    ok = np.isfinite(terms["amplitude"])
    return complex(np.sum(terms["amplitude"][ok] * np.exp(1j * np.radians(terms["phase"][ok]))))


def bodies(z, zeta):
    return np.column_stack([np.full(len(z), A), np.abs(z),
                            np.degrees(2.0 * np.arcsin(np.abs(zeta))),
                            np.degrees(np.angle(zeta)) % 360.0, np.degrees(np.angle(z)) % 360.0])


def analysed(starts, modes):
    runs = secdrift.evolve_bodies(starts, GIANTS, SPAN, dt=DT, threads=4)
    return [secdrift.proper(run, g_modes=modes["g"], s_modes=modes["s"]) for run in runs]


def free_term(p, which, frequency):
    t = p[which]
    k = int(np.argmin(np.abs(t["frequency"] - frequency)))
    return t["amplitude"][k] * np.exp(1j * np.radians(t["phase"][k]))


def test_starts_of_the_same_proper_elements_share_the_proper_frequencies():
    modes = secdrift.modes(secdrift.evolve_system(GIANTS, DT, int(SPAN / DT) + 1,
                                                  method="adaptive", averaging="rings"))
    phases = [(lper, lnod) for lper in (0.0, 180.0) for lnod in (0.0, 180.0)]
    # The forced parts at t = 0, from starts of the same osculating e and i.
    osculating = analysed([[A, E_P, I_P, lnod, lper] for lper, lnod in phases], modes)
    zf = np.mean([at_zero(p["forced_z"]) for p in osculating])
    sf = np.mean([at_zero(p["forced_zeta"]) for p in osculating])
    want_z = np.array([E_P * np.exp(1j * math.radians(lper)) for lper, _ in phases])
    want_zeta = np.array([math.sin(math.radians(I_P) / 2.0) * np.exp(1j * math.radians(lnod))
                          for _, lnod in phases])
    z0, zeta0 = zf + want_z, sf + want_zeta
    # One correction of each start by the miss of its measured free term.
    first = analysed(bodies(z0, zeta0), modes)
    z0 = z0 + want_z - np.array([free_term(p, "z_terms", p["g"]) for p in first])
    zeta0 = zeta0 + want_zeta - np.array([free_term(p, "zeta_terms", p["s"]) for p in first])
    proper = analysed(bodies(z0, zeta0), modes)
    g = np.array([p["g"] for p in proper])
    s = np.array([p["s"] for p in proper])
    osc_s = np.array([p["s"] for p in osculating])
    # Measured: osculating starts spread s over 2.33 arcsec/yr; these over 0.018 (g) and
    # 0.016 (s), e_p within 7e-4 of 0.1.
    assert np.ptp(osc_s) > 1.0
    assert np.ptp(g) < 0.05, g
    assert np.ptp(s) < 0.05, s
    assert all(abs(p["e_proper"] - E_P) < 2e-3 for p in proper)
    assert all(abs(p["sini_proper"] - math.sin(math.radians(I_P))) < 2e-3 for p in proper)
