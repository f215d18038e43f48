"""The N-body reference's frequency analysis (tools/nbody/nbody_freqs.py) on
synthetic series of known terms: the planets' modes are named right, with the
frequencies and amplitudes of the series, and a test particle's proper term is
told apart from the forced terms at the modes."""

import math
import os
import tempfile
import unittest

import nbody_freqs as nf

ARCSEC = nf.ARCSEC
# Mode frequencies ("/yr) and, per planet, (mode, amplitude, phase) terms; the
# amplitudes are shaped like the giants' (Uranus's z carries more g5 than g7).
MODES = {"g5": 4.23, "g6": 26.47, "g7": 3.105, "g8": 0.677,
         "s6": -26.54, "s7": -3.007, "s8": -0.694, "s5": 0.0}
Z = {"P1": [("g5", 0.044, 0.1), ("g6", 0.016, 1.0), ("g7", 0.002, 2.0)],
     "P2": [("g6", 0.047, 0.3), ("g5", 0.034, 1.5), ("g7", 0.0019, 0.2)],
     "P3": [("g5", 0.040, 0.7), ("g7", 0.031, 2.2), ("g8", 0.0016, 0.9)],
     "P4": [("g8", 0.0088, 0.4), ("g7", 0.0041, 1.1), ("g5", 0.0021, 2.5)]}
ZETA = {"P1": [("s5", 0.0138, 0.0), ("s6", 0.0031, 0.5)],
        "P2": [("s5", 0.0138, 0.0), ("s6", 0.0078, 2.0), ("s7", 0.0004, 1.0)],
        "P3": [("s5", 0.0138, 0.0), ("s7", 0.0094, 0.6), ("s6", 0.0004, 3.0)],
        "P4": [("s5", 0.0138, 0.0), ("s8", 0.0058, 1.7), ("s7", 0.0011, 0.2)]}
PARTICLE_G, PARTICLE_S = 34.43, -37.87


def series(terms, t, own=None):
    k = h = 0.0
    out = []
    for tt in t:
        z = sum(A * complex(math.cos(MODES[m] / ARCSEC * tt + ph),
                            math.sin(MODES[m] / ARCSEC * tt + ph)) for m, A, ph in terms)
        if own:
            nu, A = own
            z += A * complex(math.cos(nu / ARCSEC * tt), math.sin(nu / ARCSEC * tt))
        out.append(z)
    return out


class NbodyFrequencies(unittest.TestCase):
    def test_modes_and_proper_terms_of_synthetic_series(self):
        t = [1000.0 * (j + 1) for j in range(6000)]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "mean.txt")
            with open(path, "w") as f:
                f.write("# t_yr object a k h q p\n")
                cols = {o: (series(Z[o], t), series(ZETA[o], t)) for o in Z}
                cols["T1"] = (series([("g6", 0.03, 0.0), ("g5", 0.026, 1.0)], t, (PARTICLE_G, 0.133)),
                              series([("s5", 0.0138, 0.0), ("s6", 0.0095, 0.3)], t,
                                     (PARTICLE_S, 0.0556)))
                for j, tt in enumerate(t):
                    for o, (z, zeta) in cols.items():
                        f.write("%r %s 1.0 %r %r %r %r\n" % (tt, o, z[j].real, z[j].imag,
                                                             zeta[j].real, zeta[j].imag))
            data = nf.read_mean(path)
        m, table = nf.modes(data, 6)
        for name in ["g5", "g6", "g7", "g8", "s6", "s7", "s8"]:
            self.assertAlmostEqual(nf.arcsec(m[name]) / MODES[name], 1.0, delta=1e-7, msg=name)
        jupiter = max(table["P1"][0], key=lambda x: x[1])
        self.assertAlmostEqual(jupiter[1], 0.044, delta=0.044 * 1e-6)
        g, ep, s, sp = nf.proper(table["T1"][0], table["T1"][1], m)
        self.assertAlmostEqual(nf.arcsec(g), PARTICLE_G, delta=PARTICLE_G * 1e-7)
        self.assertAlmostEqual(ep, 0.133, delta=0.133 * 1e-6)
        self.assertAlmostEqual(nf.arcsec(s), PARTICLE_S, delta=abs(PARTICLE_S) * 1e-7)
        self.assertAlmostEqual(sp, 0.0556, delta=0.0556 * 1e-6)


if __name__ == "__main__":
    unittest.main()
