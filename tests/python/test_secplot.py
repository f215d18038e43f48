"""secplot end to end: a PNG from each kind of output file, --last and -o, and
a clear one-line message with exit status 1 (never a traceback) for a file it
cannot plot. secplot runs as a child under SECPLOT_PYTHON, the interpreter
with matplotlib that the build found."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SECPLOT = os.path.join(ROOT, "tools", "secplot")
EXAMPLES = os.path.join(ROOT, "examples")
PYTHON = os.environ.get("SECPLOT_PYTHON") or sys.executable

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

POINTGRAD_HEADER = (" a,e,i,lnod,lperi,de/dt,di/dt,dln/dt,dlp/dt(gr/yr),"
                    "dMr/dt(rad/dia),Rsec,R/Rmax\r\n")


def pointgrad_record(a, rate):
    return ("%8.3f   0.100   5.000 100.000  30.000   0.100000E-05%s  -0.600000E-02"
            "   0.500000E-02   0.100000E-06   0.668978527E-07     0.720\r\n" % (a, rate))


class SecplotTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="secplot-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_secplot(self, *args):
        return subprocess.run([PYTHON, "-B", SECPLOT, *args], cwd=self.dir,
                              capture_output=True, text=True, timeout=120)

    def copy(self, *parts, name=None):
        target = os.path.join(self.dir, name or parts[-1])
        shutil.copyfile(os.path.join(EXAMPLES, *parts), target)
        return target

    def assertPng(self, path):
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(data[:8], PNG_SIGNATURE, path)
        self.assertGreater(len(data), 10000, path)  # a real figure, not an empty canvas

    def assertOneLineFailure(self, result, fragment):
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
        self.assertTrue(result.stderr.startswith("secplot: "), result.stderr)
        self.assertIn(fragment, result.stderr)

    def test_each_output_file_gives_a_png_beside_it(self):
        cases = [(("driftbody", "expected", "driftbody.sal"), "driftbody.png"),
                 (("driftsys", "expected", "evolucion.sal"), "evolucion.png")]
        for parts, png in cases:
            with self.subTest(png):
                self.copy(*parts)
                result = self.run_secplot(parts[-1])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, "secplot: wrote %s\n" % png)
                self.assertPng(os.path.join(self.dir, png))

    def test_a_pointgrad_series_of_runs(self):
        path = os.path.join(self.dir, "pointgrad.sal")
        with open(path, "w", newline="") as f:
            for a, rate in [(2.1, "   0.200000E-05"), (2.2, "   0.300000E-05"),
                            (2.3, "   0.450000E-05"), (2.4, "***************")]:
                f.write(POINTGRAD_HEADER + pointgrad_record(a, rate))
        result = self.run_secplot("pointgrad.sal", "-o", "series.png")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertPng(os.path.join(self.dir, "series.png"))

    def test_pointgrad_rates_in_arcsec(self):
        # --units arcsec redraws the angle rates' panels (another picture); a
        # file without rates refuses it as a wrong option.
        path = os.path.join(self.dir, "pointgrad.sal")
        with open(path, "w", newline="") as f:
            for a, rate in [(2.1, "   0.200000E-05"), (2.2, "   0.300000E-05")]:
                f.write(POINTGRAD_HEADER + pointgrad_record(a, rate))
        pictures = []
        for units in ("deg", "arcsec"):
            result = self.run_secplot("pointgrad.sal", "--units", units, "-o", units + ".png")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertPng(os.path.join(self.dir, units + ".png"))
            with open(os.path.join(self.dir, units + ".png"), "rb") as f:
                pictures.append(f.read())
        result = self.run_secplot("pointgrad.sal", "-o", "default.png")
        with open(os.path.join(self.dir, "default.png"), "rb") as f:
            self.assertEqual(f.read(), pictures[0])
        self.assertNotEqual(pictures[1], pictures[0])
        self.copy("driftbody", "expected", "driftbody.sal")
        result = self.run_secplot("driftbody.sal", "--units", "arcsec")
        self.assertEqual(result.returncode, 2)
        self.assertIn("--units draws the rates of pointgrad.sal files", result.stderr)

    def test_last_run_only_and_renamed_file(self):
        # Two runs appended to one file, under a name that does not tell the kind.
        source = os.path.join(EXAMPLES, "driftsys", "expected", "evolucion.sal")
        with open(source, "rb") as f:
            data = f.read()
        with open(os.path.join(self.dir, "two-runs.txt"), "wb") as f:
            f.write(data + data)
        result = self.run_secplot("--last", "--names", "Jupiter,Saturn,Uranus,Neptune",
                                  "two-runs.txt")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertPng(os.path.join(self.dir, "two-runs.png"))

    def test_files_it_cannot_plot(self):
        cases = [
            ("evolucion.sal", b" 0.20000E+04  1 0.04839   1.3044\r\n", [],
             "evolucion.sal: line 1: not a driftsys record: 32 characters"),
            ("driftbody.sal", b"\x00\x01\x02binary\xff\r\n", [],
             "driftbody.sal: line 1: not a driftbody record"),
            ("notes.txt", b"hello\r\n", [], "notes.txt: cannot tell which program wrote it"),
            ("driftbody.sal", b"", [], "driftbody.sal: no driftbody records to plot"),
            ("pointgrad.sal", POINTGRAD_HEADER.encode(), [],
             "pointgrad.sal: no pointgrad records to plot"),
            (None, None, ["absent.sal"], "cannot read absent.sal: No such file or directory"),
            ("driftbody.sal", b"", ["--kind", "driftsys", "driftbody.sal"],
             "no driftsys records to plot"),
        ]
        for name, data, args, fragment in cases:
            with self.subTest(fragment):
                if name is not None:
                    with open(os.path.join(self.dir, name), "wb") as f:
                        f.write(data)
                result = self.run_secplot(*(args or [name]))
                self.assertOneLineFailure(result, fragment)
                self.assertEqual(result.stdout, "")

    def test_an_output_it_cannot_write(self):
        self.copy("driftsys", "expected", "evolucion.sal")
        result = self.run_secplot("evolucion.sal", "-o", os.path.join("no", "such", "dir.png"))
        self.assertOneLineFailure(result, "cannot write")


if __name__ == "__main__":
    unittest.main()
