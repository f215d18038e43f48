"""map against secmap itself: for a small grid and a small catalogue (with a
carried name column and a refused point) every number secmap writes reads
back as the package's double, an empty field as NaN with the refusal in
secmap's words; the same from arrays, from grid(), on every thread count,
and equal to point_rates for the points computed."""

import os
import subprocess

import numpy as np
import pandas as pd
import pytest

import secdrift
from conftest import BIN, example_planets

PLANETS = example_planets()[4:6]  # Jupiter and Saturn: a map in well under a second


def _planets_toml(planets):
    return "planets = [\n%s]\n" % "".join(
        "  [%s],\n" % ", ".join(repr(float(v)) for v in p) for p in planets)


GRID = """central_mass = 1.0
%s
[body]
a = { from = 1.8, to = 2.6, steps = 5 }
e = 0.1
i = { from = 0, to = 30, steps = 3 }
lnod = 20
lper = { from = -10, to = 370, steps = 2 }
"""

CATALOGUE = """name,a,e,i,lnod,lper,note
Vesta,2.3615,0.0887,7.1406,103.851,255.07,"V, type"
broken,2.5,1.2,3.0,10.0,20.0,e beyond 1
Pallas,2.773,0.2313,34.84,173.08,123.4,B
"""


def run_secmap(folder, text, catalogue=None):
    """secmap's output file as (header, rows of fields) and its standard error."""
    os.makedirs(folder, exist_ok=True)
    mapfile = os.path.join(folder, "map.toml")
    with open(mapfile, "w") as f:
        f.write(text)
    if catalogue is not None:
        with open(os.path.join(folder, "bodies.csv"), "w") as f:
            f.write(catalogue)
    done = subprocess.run([os.path.join(BIN, "secmap"), "--threads", "2", mapfile],
                          capture_output=True, timeout=120)
    assert done.returncode in (0, 3), done.stderr
    with open(os.path.join(folder, "map.csv")) as f:
        lines = f.read().split("\n")
    assert lines[-1] == ""
    return mapfile, lines[0], [line for line in lines[1:-1]], done.stderr.decode()


def assert_rows_equal(frame, rows, carried):
    """Each field secmap wrote is the text of the frame's value (NaN where it is empty)."""
    assert len(frame) == len(rows)
    for k, line in enumerate(rows):
        fields = secdrift.maps._split_fields(line)
        assert fields[:carried] == [str(v) for v in frame.iloc[k, :carried]]
        values = frame.loc[k, list(secdrift.MAP_COLUMNS)].to_numpy(dtype=np.float64)
        for text, value in zip(fields[carried:], values):
            if text == "":
                assert np.isnan(value)
            else:
                # The shortest round-trip text reads back as this very double.
                assert np.float64(float(text)).tobytes() == value.tobytes(), (k, text, value)


@pytest.fixture(scope="module")
def grid_run(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp("grid"))
    return run_secmap(folder, GRID % _planets_toml(PLANETS))


@pytest.fixture(scope="module")
def catalogue_run(tmp_path_factory):
    folder = str(tmp_path_factory.mktemp("catalogue"))
    return run_secmap(folder, "central_mass = 1.0\n%sbodies = \"bodies.csv\"\n"
                      % _planets_toml(PLANETS), CATALOGUE)


def test_grid_file_arrays_and_threads_equal_secmap(grid_run):
    mapfile, header, rows, _ = grid_run
    assert header.startswith("a_AU,e,i_deg,")
    from_file = secdrift.map(mapfile)
    assert list(from_file.columns) == list(secdrift.MAP_COLUMNS) + ["refused"]
    assert (from_file["refused"] == "").all()
    assert_rows_equal(from_file, rows, 0)
    bodies = secdrift.grid(a=(1.8, 2.6, 5), e=0.1, i={"from": 0, "to": 30, "steps": 3},
                           lnod=20, lper=(-10, 370, 2))
    assert bodies.shape == (30, 5)
    for threads in (1, 3, None):
        from_arrays = secdrift.map(bodies=bodies, planets=PLANETS, threads=threads)
        pd.testing.assert_frame_equal(from_arrays, from_file, check_exact=True)
    # A point of the map is point_rates' body, to the bit.
    single = secdrift.point_rates(bodies, PLANETS, threads=2)
    for name in secdrift.MAP_COLUMNS:
        assert single[name].tobytes() == from_file[name].to_numpy().tobytes()


def test_catalogue_carries_columns_and_refuses_as_secmap(catalogue_run):
    mapfile, header, rows, stderr = catalogue_run
    assert header.startswith("name,note,a_AU,")
    frame = secdrift.map(mapfile, threads=2)
    assert list(frame.columns[:2]) == ["name", "note"]
    assert list(frame["note"]) == ['"V, type"', "e beyond 1", "B"]
    assert_rows_equal(frame, rows, 2)
    assert rows[1].endswith(",,,,,,")
    assert list(frame["refused"] != "") == [False, True, False]
    assert ("secmap: row 2 not computed: %s\n" % frame.loc[1, "refused"]) in stderr
    # The same catalogue as a DataFrame: its other columns carried as they are.
    table = pd.DataFrame({"name": ["Vesta", "broken", "Pallas"],
                          "a": [2.3615, 2.5, 2.773], "e": [0.0887, 1.2, 0.2313],
                          "i": [7.1406, 3.0, 34.84], "lnod": [103.851, 10.0, 173.08],
                          "lper": [255.07, 20.0, 123.4]})
    again = secdrift.map(bodies=table, planets=PLANETS, threads=1)
    assert list(again.columns[:1]) == ["name"]
    pd.testing.assert_frame_equal(again, frame.drop(columns="note"), check_exact=True)


@pytest.mark.parametrize("kwargs,error,words", [
    (dict(bodies=[[2.0, 0.1, 1.0, 0.0, 0.0]], planets=np.zeros((15, 6))), ValueError, "15"),
    (dict(bodies=[[2.0, 0.1, 1.0, 0.0, np.nan]], planets=PLANETS), ValueError, "bodies[0]"),
    (dict(bodies=[[2.0, 0.1, 1.0, 0.0]], planets=PLANETS), ValueError, "bodies: expected"),
    (dict(bodies=[[2.0, 0.1, 1.0, 0.0, 0.0]], planets=PLANETS, central_mass=0.0), ValueError,
     "central mass"),
    (dict(bodies=[[2.0, 0.1, 1.0, 0.0, 0.0]], planets=PLANETS, averaging="exact"), ValueError,
     "averaging"),
    (dict(bodies=pd.DataFrame({"a": [2.0], "e": [0.1], "i": [1.0], "lnod": [0.0],
                               "lper": [0.0], "Rsec": [1.0]}), planets=PLANETS), ValueError,
     "'Rsec'"),
    (dict(bodies=[[2.0, 0.1, 1.0, 0.0, 0.0]]), TypeError, "planets"),
    (dict(mapfile="x.toml", bodies=[[2.0, 0.1, 1.0, 0.0, 0.0]], planets=PLANETS), TypeError,
     "not both"),
])
def test_bad_arguments(kwargs, error, words):
    with pytest.raises(error) as raised:
        secdrift.map(**kwargs)
    assert words in str(raised.value)


def test_bad_map_file_gives_secmaps_message(tmp_path):
    mapfile = tmp_path / "bad.toml"
    mapfile.write_text("central_mass = 1.0\nplanets = []\n[body]\na = 2.0\ne = 0.1\ni = 1\n"
                       "lnod = 0\nlper = 0\nq = 3\n")
    done = subprocess.run([os.path.join(BIN, "secmap"), str(mapfile)], capture_output=True)
    assert done.returncode == 2
    with pytest.raises(ValueError) as raised:
        secdrift.map(mapfile)
    assert done.stderr.decode() == "secmap: %s\n" % raised.value
    assert sorted(os.listdir(tmp_path)) == ["bad.toml"]


@pytest.mark.parametrize("text", [
    "central_mass = 9007199254740993\n",
    "central_mass = 1.0\n" + "k" + ".k" * 49999 + " = 1\n",
    "central_mass = 1.0\nplanets = " + "[" * 50000 + "\n",
    "central_mass = 1.0\nplanets = []\nbodies = \"/dev/zero\"\n",
], ids=["huge-integer", "dotted-key-of-50000-parts", "arrays-50000-deep", "device-catalogue"])
def test_hostile_map_files_give_secmaps_message_as_value_error(tmp_path, text):
    # Each used to end the interpreter (a stack overflow), raise RuntimeError
    # or read without end; now it is secmap's message with its line.
    mapfile = tmp_path / "hostile.toml"
    mapfile.write_text(text)
    done = subprocess.run([os.path.join(BIN, "secmap"), str(mapfile)], capture_output=True)
    assert done.returncode == 2
    with pytest.raises(ValueError) as raised:
        secdrift.map(mapfile)
    assert done.stderr.decode() == "secmap: %s\n" % raised.value
    assert ":1: " in str(raised.value) or ":2: " in str(raised.value) or ":3: " in str(raised.value)


def test_catalogue_with_a_column_map_is_read_as_secmap_reads_it(tmp_path):
    # SBDB's names (om for the node, w for the argument of perihelion): the
    # package reads the map file with secmap's reader and forms lper = om + w.
    sbdb = ("full_name,a,e,i,om,w\n"
            "Vesta,2.3615,0.0887,7.1406,103.851,151.219\n"
            "Pallas,2.773,0.2313,34.84,173.08,310.32\n")
    mapfile, header, rows, _ = run_secmap(
        str(tmp_path), "central_mass = 1.0\n%s[bodies]\nfile = \"bodies.csv\"\n"
        "columns = { lnod = \"om\", argp = \"w\" }\n" % _planets_toml(PLANETS), sbdb)
    assert header.startswith("full_name,a_AU,")
    frame = secdrift.map(mapfile)
    assert list(frame["full_name"]) == ["Vesta", "Pallas"]
    assert_rows_equal(frame, rows, 1)
    assert abs(frame.loc[1, "lper"] - (173.08 + 310.32 - 360.0)) < 1e-12


@pytest.mark.parametrize("case", ["grid", "catalogue"])
def test_arcsec_units_equal_secmaps_arcsec_file(tmp_path, case):
    # secmap --units arcsec and map(units="arcsec"): the same names and the
    # same doubles; each angle rate the degree rate times 3600, the rest as in degrees.
    text = GRID % _planets_toml(PLANETS) if case == "grid" else (
        "central_mass = 1.0\n%sbodies = \"bodies.csv\"\n" % _planets_toml(PLANETS))
    mapfile, _, _, _ = run_secmap(str(tmp_path), text, None if case == "grid" else CATALOGUE)
    done = subprocess.run([os.path.join(BIN, "secmap"), "--units", "arcsec", "--output",
                           str(tmp_path / "arc.csv"), mapfile], capture_output=True, timeout=120)
    assert done.returncode in (0, 3), done.stderr
    lines = (tmp_path / "arc.csv").read_text().split("\n")
    carried = 2 if case == "catalogue" else 0  # name, note
    arcsec = secdrift.map(mapfile, units="arcsec")
    names = list(arcsec.columns[carried:-1])
    assert names == list(secdrift.MAP_COLUMNS_ARCSEC)
    assert lines[0].split(",")[carried + 6:carried + 9] == [
        "didt_arcsec_per_yr", "dlnoddt_arcsec_per_yr", "dlperdt_arcsec_per_yr"]
    assert len(arcsec) == len(lines) - 2
    for k, line in enumerate(lines[1:-1]):
        fields = secdrift.maps._split_fields(line)
        values = arcsec.loc[k, names].to_numpy(dtype=np.float64)
        for text_value, value in zip(fields[carried:], values):
            if text_value == "":
                assert np.isnan(value)
            else:
                assert np.float64(float(text_value)).tobytes() == value.tobytes(), (k, text_value)
    degrees = secdrift.map(mapfile)
    for deg_name, arc_name in zip(secdrift.MAP_COLUMNS, secdrift.MAP_COLUMNS_ARCSEC):
        expected = degrees[deg_name].to_numpy()
        if deg_name != arc_name:
            expected = expected * 3600.0
        assert expected.tobytes() == arcsec[arc_name].to_numpy().tobytes(), arc_name
    assert (arcsec["refused"] == degrees["refused"]).all()
    # point_rates says the same in its fields.
    computed = (degrees["refused"] == "").to_numpy()
    bodies = degrees.loc[computed, list(secdrift.maps.ELEMENTS)].to_numpy()
    single = secdrift.point_rates(bodies, PLANETS, units="arcsec")
    assert single.dtype == secdrift.POINT_DTYPE_ARCSEC
    for name in ("dlperdt_arcsec_per_yr", "dedt"):
        assert single[name].tobytes() == arcsec.loc[computed, name].to_numpy().tobytes()


def test_units_other_than_deg_or_arcsec_are_refused():
    with pytest.raises(ValueError, match="units: expected deg or arcsec"):
        secdrift.map(bodies=[2.0, 0.1, 5.0, 0.0, 0.0], planets=PLANETS, units="rad")
    with pytest.raises(TypeError, match="units: expected a str"):
        secdrift.point_rates([2.0, 0.1, 5.0, 0.0, 0.0], PLANETS, units=3600)
