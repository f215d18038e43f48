"""secplot's evolution panels (driftbody.sal, evolucion.sal), under pytest with
the Agg backend (no display): angles unwrapped or the e/sin i vector
components, a legend beside the panels, planet names from an option or a
file, and the installed copy started by the interpreter the build found."""

import importlib.machinery
import importlib.util
import math
import os
import shutil
import subprocess

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import pytest  # noqa: E402

import secdrift_records as sr  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SECPLOT = os.path.join(ROOT, "tools", "secplot")
EXAMPLES = os.path.join(ROOT, "examples")
DRIFTBODY_SAL = os.path.join(EXAMPLES, "driftbody", "expected", "driftbody.sal")
EVOLUCION_SAL = os.path.join(EXAMPLES, "driftsys", "expected", "evolucion.sal")


def load_secplot():
    loader = importlib.machinery.SourceFileLoader("secplot_under_test", SECPLOT)
    spec = importlib.util.spec_from_loader(loader.name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


secplot = load_secplot()


def figure(path, **options):
    runs = [run for run in sr.read_file(path).runs if len(run)]
    if path.endswith("driftbody.sal"):
        return secplot.plot_driftbody(plt, runs, "test", **options)
    return secplot.plot_driftsys(plt, runs, "test", options.pop("names", []), **options)


def panel(fig, ylabel_part):
    for ax in fig.axes:
        if ylabel_part in ax.get_ylabel():
            return ax
    raise AssertionError("no panel labelled %r" % ylabel_part)


def test_angles_are_unwrapped_unless_asked():
    # Vesta's perihelion passes through 360 deg near 11,000 years: unwrapped
    # it rises steadily; wrapped it breaks there.
    fig = figure(DRIFTBODY_SAL)
    ys = panel(fig, "perihelion").lines[0].get_ydata()
    assert all(math.isfinite(y) for y in ys)
    assert all(b > a for a, b in zip(ys, ys[1:]))
    assert ys[-1] > 360.0
    plt.close(fig)
    fig = figure(DRIFTBODY_SAL, wrapped=True)
    ys = panel(fig, "perihelion").lines[0].get_ydata()
    assert any(math.isnan(y) for y in ys)
    assert max(y for y in ys if math.isfinite(y)) < 360.0
    plt.close(fig)


def test_unwrapping_keeps_every_angle_modulo_a_turn():
    values = [350.0, 355.0, 2.0, 8.0, 359.0, 1.0, float("nan"), 3.0]
    out = secplot.unwrapped(values)
    for v, u in zip(values, out):
        if math.isnan(v):
            assert math.isnan(u)
        else:
            assert math.isclose((u - v) / 360.0, round((u - v) / 360.0), abs_tol=1e-12)
    finite = [u for u in out if math.isfinite(u)]
    assert all(abs(b - a) <= 180.0 for a, b in zip(finite, finite[1:]))


@pytest.mark.parametrize("path", [DRIFTBODY_SAL, EVOLUCION_SAL])
def test_vector_panels_are_the_elements_components(path):
    fig = figure(path, vectors=True)
    assert len(fig.axes) == 6
    for pair, size in ((("cos\\varpi", "sin\\varpi"), "e"), (("cos\\Omega", "sin\\Omega"), "i")):
        a, b = (panel(fig, p) for p in pair)
        sizes = [line.get_ydata() for line in panel(fig, "eccentricity" if size == "e"
                                                      else "inclination").lines]
        for la, lb, s in zip(a.lines, b.lines, sizes):
            for x, y, v in zip(la.get_ydata(), lb.get_ydata(), s):
                # The two components of one vector: their lengths are e and
                # sin i, to a few units of rounding.
                want = v if size == "e" else math.sin(math.radians(v))
                assert math.isclose(math.hypot(x, y), abs(want), rel_tol=1e-12, abs_tol=1e-15)
    plt.close(fig)


@pytest.mark.parametrize("path,vectors", [(DRIFTBODY_SAL, False), (EVOLUCION_SAL, False),
                                          (EVOLUCION_SAL, True)])
def test_the_legend_covers_no_panel(path, vectors):
    fig = figure(path, vectors=vectors)
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    legends = fig.legends
    assert len(legends) == 1
    box = legends[0].get_window_extent(renderer)
    for ax in fig.axes:
        assert not box.overlaps(ax.get_window_extent(renderer)), ax.get_ylabel()
    plt.close(fig)


def legend_texts(fig):
    return [t.get_text() for t in fig.legends[0].get_texts()]


def test_names_from_the_option_and_from_a_file(tmp_path):
    names_file = tmp_path / "names.txt"
    names_file.write_text("# the giants, in deck order\nJupiter\n\nSaturn\n Uranus \nNeptune\n")
    assert secplot.read_names_file(str(names_file)) == ["Jupiter", "Saturn", "Uranus", "Neptune"]
    fig = figure(EVOLUCION_SAL, names=["Jupiter", "Saturn"])
    assert legend_texts(fig) == ["Jupiter", "Saturn", "planet 3", "planet 4"]
    plt.close(fig)

    work = tmp_path / "run"
    work.mkdir()
    shutil.copyfile(EVOLUCION_SAL, work / "evolucion.sal")
    python = os.environ.get("SECPLOT_PYTHON") or "python3"
    done = subprocess.run([python, "-B", SECPLOT, "evolucion.sal", "--names-file", str(names_file)],
                          cwd=work, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert (work / "evolucion.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    both = subprocess.run([python, "-B", SECPLOT, "evolucion.sal", "--names", "A",
                           "--names-file", str(names_file)],
                          cwd=work, capture_output=True, text=True, timeout=120)
    assert both.returncode == 2
    missing = subprocess.run([python, "-B", SECPLOT, "evolucion.sal", "--names-file", "none.txt"],
                             cwd=work, capture_output=True, text=True, timeout=120)
    assert missing.returncode == 1
    assert missing.stderr.startswith("secplot: cannot read the names file none.txt")


def test_the_installed_copy_starts_with_the_build_interpreter(tmp_path):
    installed = os.environ.get("SECPLOT_INSTALLED")
    if not installed:
        pytest.skip("SECPLOT_INSTALLED not set (run through CTest)")
    with open(installed) as f:
        first = f.readline().rstrip("\n")
    assert first == "#!" + os.environ["SECPLOT_PYTHON"]
    shutil.copyfile(EVOLUCION_SAL, tmp_path / "evolucion.sal")
    copy = tmp_path / "secplot"
    shutil.copyfile(installed, copy)
    copy.chmod(0o755)
    # Started as a program, with a PATH whose python3 (if any) is not asked.
    done = subprocess.run([str(copy), "evolucion.sal"], cwd=tmp_path, capture_output=True,
                          text=True, timeout=120, env={"PATH": "/nonexistent",
                                                       "PYTHONPATH": os.environ["PYTHONPATH"]})
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "evolucion.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


# The legend's planet names from the notes after the deck's last line, which
# the example decks write as "Planets, in order: Jupiter, Saturn, ...".
GIANTS_DECK = os.path.join(EXAMPLES, "driftsys-giants", "driftsys.ent")
EIGHT_DECK = os.path.join(EXAMPLES, "driftsys-eight", "driftsys.ent")
PLAIN_DECK = os.path.join(EXAMPLES, "driftsys", "driftsys.ent")
GIANTS = ["Jupiter", "Saturn", "Uranus", "Neptune"]


def test_deck_notes_name_the_planets_where_they_give_names(tmp_path):
    with open(GIANTS_DECK) as f:
        giants = f.read()
    one_line = giants.split("Nothing below")[0] + "Planets: Io, Europa, Ganymede and Callisto.\n"
    (tmp_path / "and.ent").write_text(one_line)
    # examples/driftsys has the label line "Planets: a e i lnod lper m ..."
    # and no notes: only what follows the deck's last line is read for names.
    cases = [
        (GIANTS_DECK, 4, GIANTS),                      # one line of notes
        (EIGHT_DECK, 8, ["Mercury", "Venus", "Earth-Moon barycentre", "Mars"] + GIANTS),
        (str(tmp_path / "and.ent"), 4, ["Io", "Europa", "Ganymede", "Callisto"]),
        (PLAIN_DECK, 4, []),                           # no notes: numbers
        (GIANTS_DECK, 3, []),                          # not the deck of these records
        (str(tmp_path / "none.ent"), 4, []),           # no deck
    ]
    for path, count, names in cases:
        assert secplot.deck_names(path, count) == names, path


def legend_of_a_run(monkeypatch, argv):
    """The legend labels of secplot's whole run on argv (its figure, caught)."""
    made = []
    plot = secplot.plot_driftsys

    def caught(*args, **kwargs):
        made.append(plot(*args, **kwargs))
        return made[-1]

    monkeypatch.setattr(secplot, "plot_driftsys", caught)
    monkeypatch.setattr(plt, "close", lambda fig: None)
    assert secplot.main(argv) == 0
    labels = [t.get_text() for t in made[0].legends[0].get_texts()]
    plt.close(made[0])
    return labels


def test_legend_takes_the_names_of_the_deck_beside_the_records(tmp_path, monkeypatch):
    sal = tmp_path / "evolucion.sal"
    shutil.copyfile(EVOLUCION_SAL, sal)
    out = str(tmp_path / "out.png")
    # No deck beside the file: numbers, as before.
    assert legend_of_a_run(monkeypatch, [str(sal), "-o", out]) == [
        "planet %d" % p for p in range(1, 5)]
    shutil.copyfile(GIANTS_DECK, tmp_path / "driftsys.ent")
    assert legend_of_a_run(monkeypatch, [str(sal), "-o", out]) == GIANTS
    # --names wins over the deck; --deck names another deck.
    assert legend_of_a_run(monkeypatch, [str(sal), "-o", out, "--names", "A,B,C,D"]) == list("ABCD")
    (tmp_path / "driftsys.ent").unlink()
    assert legend_of_a_run(monkeypatch, [str(sal), "-o", out, "--deck", GIANTS_DECK]) == GIANTS


def test_help_lists_every_mode_and_every_option():
    python = os.environ.get("SECPLOT_PYTHON") or "python3"
    done = subprocess.run([python, "-B", SECPLOT, "--help"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    for mode in ("driftbody.sal", "evolucion.sal", "pointgrad.sal", "secmap"):
        assert mode in done.stdout
    for option in ("--output", "--kind", "--last", "--vectors", "--wrapped", "--names",
                   "--names-file", "--deck", "--x", "--rate", "--axes", "--g", "--s"):
        assert " %s" % option in done.stdout, option
    # The map mode's options draw maps only.
    wrong = subprocess.run([python, "-B", SECPLOT, EVOLUCION_SAL, "--rate", "dedt"],
                           capture_output=True, text=True)
    assert wrong.returncode == 2
    assert wrong.stderr.splitlines()[-1] == (
        "secplot: error: --rate draws secmap files only, and %s is not one" % EVOLUCION_SAL)
