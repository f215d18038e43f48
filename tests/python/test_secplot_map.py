"""secplot on secmap files: a colour map with resonance lines from a grid,
coloured points from a catalogue, and a one-line message with exit status 1
for what cannot be drawn. secplot runs as a child under SECPLOT_PYTHON."""

import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SECPLOT = os.path.join(ROOT, "tools", "secplot")
PYTHON = os.environ.get("SECPLOT_PYTHON") or sys.executable

HEADER = ("a_AU,e,i_deg,lnod_deg,lper_deg,dedt_per_yr,didt_deg_per_yr,dlnoddt_deg_per_yr,"
          "dlperdt_deg_per_yr,dMrdt_rad_per_day,Rsec_AU2_per_day2,ratio\n")


def grid_rows():
    # dlperdt rises with a through 28"/yr; dlnoddt falls with i through -26"/yr;
    # the i = 0 row has no node rate, as secmap writes it.
    rows = []
    for a in (2.0, 2.2, 2.4, 2.6):
        for i in (0.0, 10.0, 20.000000000000004, 30.0):
            node = "-inf" if i == 0 else repr((-20.0 - 0.4 * i) / 3600.0)
            rows.append("%r,0.1,%r,0,0,1e-7,-1e-5,%s,%r,-4e-7,6.7e-8,0.79\n"
                        % (a, i, node, (18.0 + 25.0 * (a - 2.0)) / 3600.0))
    return rows


def in_arcsec(row):
    # The row as secmap --units arcsec writes it: each angle rate (the 7th to
    # 9th fields) the degree double times 3600.
    f = row.rstrip("\n").split(",")
    for k in (6, 7, 8):
        f[k] = repr(float(f[k]) * 3600.0)
    return ",".join(f) + "\n"


HEADER_ARCSEC = HEADER.replace("_deg_per_yr", "_arcsec_per_yr")


class SecplotMapTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="secplot-map-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, name, text):
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(text)

    def run_secplot(self, *args):
        return subprocess.run([PYTHON, "-B", SECPLOT, *args], cwd=self.dir,
                              capture_output=True, text=True, timeout=120)

    def test_grid_and_catalogue_give_pngs(self):
        self.write("grid.csv", HEADER + "".join(grid_rows()))
        self.write("cat.csv", "name," + HEADER + "".join(
            "b%d,%s" % (k, row) for k, row in enumerate(grid_rows()[::3])))
        cases = [
            (["grid.csv", "--g", "g5=4.257,g6=28.245", "--s", "s6=-26.345"], "grid.png"),
            (["grid.csv", "--rate", "dlnoddt", "--axes", "i,a", "-o", "node.png"], "node.png"),
            (["cat.csv", "--axes", "a,i"], "cat.png"),
        ]
        for args, png in cases:
            with self.subTest(args=args):
                r = self.run_secplot(*args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, "secplot: wrote %s\n" % png)
                with open(os.path.join(self.dir, png), "rb") as f:
                    data = f.read()
                self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
                self.assertGreater(len(data), 10000)

    def test_arcsec_map_draws_the_degree_maps_picture(self):
        # The same map in both units, under the same name: the same PNG, to the
        # byte (the colour and the lines are in arcsec/yr from either).
        os.mkdir(os.path.join(self.dir, "deg"))
        os.mkdir(os.path.join(self.dir, "arcsec"))
        self.write(os.path.join("deg", "grid.csv"), HEADER + "".join(grid_rows()))
        self.write(os.path.join("arcsec", "grid.csv"),
                   HEADER_ARCSEC + "".join(in_arcsec(r) for r in grid_rows()))
        pictures = []
        for unit in ("deg", "arcsec"):
            for extra in ([], ["--units", "arcsec"]):
                r = self.run_secplot(os.path.join(unit, "grid.csv"), "--g", "g6=28.245",
                                     "--s", "s6=-26.345", "--rate", "dlnoddt", *extra)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(os.path.join(self.dir, unit, "grid.png"), "rb") as f:
                    pictures.append(f.read())
        self.assertEqual(pictures[0][:8], b"\x89PNG\r\n\x1a\n")
        self.assertGreater(len(pictures[0]), 10000)
        for picture in pictures[1:]:
            self.assertEqual(picture, pictures[0])
        r = self.run_secplot(os.path.join("arcsec", "grid.csv"), "--units", "deg")
        self.assertEqual(r.returncode, 2)
        self.assertIn("--units deg: a map's rates are drawn in arcseconds per year", r.stderr)

    def test_what_cannot_be_drawn_is_one_line(self):
        self.write("grid.csv", HEADER + "".join(grid_rows()))
        self.write("cube.csv", HEADER + "".join(grid_rows())
                   + "2.0,0.2,0,0,0,1e-7,-1e-5,-0.01,0.005,-4e-7,6.7e-8,0.79\n")
        self.write("cat.csv", HEADER + "".join(grid_rows()[:3]))
        cases = [
            (["grid.csv", "--axes", "a"], "--axes takes two different names"),
            (["grid.csv", "--g", "six"], "--g takes [NAME=]FREQUENCY"),
            (["cube.csv"], "3 elements vary in cube.csv (a, e, i): name two with --axes X,Y"),
            (["cat.csv", "--axes", "a,e", "--g", "28"], "--g and --s draw lines over a grid"),
        ]
        for args, fragment in cases:
            with self.subTest(args=args):
                r = self.run_secplot(*args)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertNotIn("Traceback", r.stderr)
                self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                self.assertIn(fragment, r.stderr)

    def test_modes_file_draws_the_models_own_g6_and_s6(self):
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        import numpy as np
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        import secplot_map
        self.write("grid.csv", HEADER + "".join(grid_rows()))
        # The head of a secfreq --modes table of the four giants, then its second block,
        # whose rows must not be taken for the modes.
        self.write("modes.txt",
                   "# secfreq --modes evolucion.sal: run 1 of 1\n"
                   "# mode  planet  frequency_arcsec_per_yr  amplitude  phase_deg  dfreq  damp\n"
                   "g1 1 3.7385045178 4.28e-02 29.27 1.2e-04 1.7e-07\n"
                   "g2 2 22.8142693770 4.69e-02 131.46 1.1e-05 1.3e-06\n"
                   "s1 1 -0.0000122975 1.37e-02 107.64 1.3e-03 4.1e-05\n"
                   "s2 2 -26.5678638489 7.85e-03 126.64 3.4e-05 5.2e-07\n"
                   "# each mode in each planet's signal\n"
                   "g2 2 99.0 1e-2 0 0 0\n")
        parsed = secplot_map.parse_args([os.path.join(self.dir, "grid.csv"), "--modes",
                                         os.path.join(self.dir, "modes.txt")])
        fig = secplot_map.draw(parsed, plt, np)
        labels = [t.get_text() for t in fig.axes[0].get_legend().get_texts()]
        plt.close(fig)
        self.assertEqual(labels, [
            "g = g6, the model's own, measured in modes.txt (22.8143\u2033/yr)",
            "s = s6, the model's own, measured in modes.txt (-26.5679\u2033/yr)"])
        self.write("empty.txt", "# nothing\n")
        for args, fragment in [(["grid.csv", "--modes", "empty.txt"], "holds no modes g2 and s2"),
                               (["grid.csv", "--modes", "absent.txt"], "cannot read absent.txt")]:
            with self.subTest(args=args):
                r = self.run_secplot(*args)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                self.assertIn(fragment, r.stderr)

    def test_a_proper_map_is_drawn_in_its_proper_g_with_lines_on_g_and_s(self):
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        import numpy as np
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        import secplot_map
        # The proper g rises with a from 20 to 26"/yr, the instantaneous rate
        # from 18 to 33: a line at 30 is in the latter only, and is not drawn.
        # The proper s falls with i through -25"/yr.
        proper = []
        for row in grid_rows():
            f = row.rstrip("\n").split(",")
            a, i = float(f[0]), float(f[2])
            proper.append(row.rstrip("\n") + ",%r,%r,0.1,%r,0.01,0.02\n"
                          % (20.0 + 10.0 * (a - 2.0), -20.0 - 0.4 * i, math.sin(math.radians(i))))
        self.write("proper.csv", HEADER.rstrip("\n") + secplot_map.PROPER_TAIL + "\n"
                   + "".join(proper))
        parsed = secplot_map.parse_args([os.path.join(self.dir, "proper.csv"), "--g",
                                         "g6=22.8,g=30", "--s", "s6=-26.6"])
        fig = secplot_map.draw(parsed, plt, np)
        labels = [t.get_text() for t in fig.axes[0].get_legend().get_texts()]
        title = fig.axes[0].get_title()
        plt.close(fig)
        self.assertEqual(labels, ["proper g = g6 (22.8\u2033/yr)", "proper g = g (30\u2033/yr), not in this map",
                                  "proper s = s6 (-26.6\u2033/yr)"])
        self.assertTrue(title.startswith("secmap: proper.csv, proper g (\u2033/yr)\n"), title)
        # Its other columns are drawn too; an instantaneous map has no proper g.
        self.assertEqual(self.run_secplot("proper.csv", "--rate", "sini_proper").returncode, 0)
        self.write("grid.csv", HEADER + "".join(grid_rows()))
        r = self.run_secplot("grid.csv", "--rate", "g")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
        self.assertIn("--rate g: the map holds no proper elements", r.stderr)

    def test_title_states_the_fixed_elements_and_the_averaging(self):
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        import numpy as np
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        import secplot_map
        rings = [row.rsplit(",", 1)[0] + ",0\n" for row in grid_rows()]
        # As secmap writes the rings now: R/Rmax not computed.
        rings_nan = [row.rsplit(",", 1)[0] + ",nan\n" for row in grid_rows()]
        self.write("rings-nan.csv", HEADER + "".join(rings_nan))
        # A catalogue whose e differs from body to body: e varies off the axes.
        varied = [row.replace(",0.1,", ",0.%d," % k, 1)
                  for k, row in enumerate(grid_rows()[::3], start=1)]
        self.write("grid.csv", HEADER + "".join(grid_rows()))
        self.write("rings.csv", HEADER + "".join(rings))
        self.write("cat.csv", HEADER + "".join(varied))
        cases = [
            (["grid.csv"], "secmap: grid.csv, d\u03d6/dt (\u2033/yr)\n"
                           "e = 0.1, \u03a9 = 0\u00b0, \u03d6 = 0\u00b0; sampled average"),
            (["rings.csv", "--rate", "dedt"], "secmap: rings.csv, de/dt (1/yr)\n"
                                              "e = 0.1, \u03a9 = 0\u00b0, \u03d6 = 0\u00b0; Gauss's rings"),
            (["rings-nan.csv", "--rate", "dedt"], "secmap: rings-nan.csv, de/dt (1/yr)\n"
                                                  "e = 0.1, \u03a9 = 0\u00b0, \u03d6 = 0\u00b0; "
                                                  "Gauss's rings"),
            (["cat.csv", "--axes", "a,i"], "secmap: cat.csv, d\u03d6/dt (\u2033/yr)\n"
                                           "e varies, \u03a9 = 0\u00b0, \u03d6 = 0\u00b0; sampled average"),
            (["grid.csv", "--axes", "a,e"], "secmap: grid.csv, d\u03d6/dt (\u2033/yr)\n"
                                            "i varies, \u03a9 = 0\u00b0, \u03d6 = 0\u00b0; sampled average"),
        ]
        for args, title in cases:
            with self.subTest(args=args):
                parsed = secplot_map.parse_args([os.path.join(self.dir, args[0])] + args[1:])
                fig = secplot_map.draw(parsed, plt, np)
                self.assertEqual(fig.axes[0].get_title(), title)
                plt.close(fig)

    def test_a_node_rate_not_computed_draws_no_line(self):
        # At i = 0 the node rate is not-a-number; written as 0 it made a
        # level between 0 and the rates of i = 10 deg (-24"/yr) look crossed
        # along i ~ 5 deg. Not-a-numbers are left out, so -10"/yr is in no
        # cell of the map, and the legend says so.
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        import numpy as np
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        import secplot_map
        for node, present in (("nan", False), ("0", True)):
            with self.subTest(node=node):
                rows = [row.replace(",-inf,", "," + node + ",") for row in grid_rows()]
                self.write("rings.csv", HEADER + "".join(rows))
                parsed = secplot_map.parse_args([os.path.join(self.dir, "rings.csv"),
                                                 "--s", "s=-10"])
                fig = secplot_map.draw(parsed, plt, np)
                labels = [t.get_text() for t in fig.axes[0].get_legend().get_texts()]
                self.assertEqual(labels, ["s = s (-10\u2033/yr)"
                                          + ("" if present else ", not in this map")])
                plt.close(fig)


if __name__ == "__main__":
    unittest.main()
