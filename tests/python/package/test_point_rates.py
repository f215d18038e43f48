"""point_rates against pointgrad itself: the record formatted from the
package's doubles is the program's record, byte for byte, for the example
deck and for randomised decks (circular, planar, massless and unphysical
inputs among them); the same bits on every thread count and on both
averaging roads."""

import os
import signal
import threading
import time

import numpy as np
import pytest

import secdrift
from secdrift import _core
from conftest import example_planets, side_by_side

VESTA = [2.3615, 0.0887, 7.1406, 103.851, 255.07]


def record(row):
    return secdrift.format_record(secdrift.POINTGRAD_LAYOUT, row)


def random_case(rng):
    """A body and 0..14 planets, mostly ordinary, now and then at an edge."""
    n = int(rng.integers(0, 15))
    planets = np.column_stack([
        rng.uniform(0.3, 40.0, n), rng.uniform(0.0, 0.3, n), rng.uniform(-10.0, 10.0, n),
        rng.uniform(-360.0, 360.0, n), rng.uniform(-720.0, 720.0, n),
        10.0 ** rng.uniform(-9.0, -2.5, n)]).reshape(n, 6)
    body = [rng.uniform(0.5, 45.0), rng.uniform(0.0, 0.6), rng.uniform(0.0, 40.0),
            rng.uniform(0.0, 360.0), rng.uniform(0.0, 360.0)]
    edge = int(rng.integers(0, 8))
    if edge == 1:
        body[1] = 0.0  # circular: q/e is infinite
    elif edge == 2:
        body[2] = 0.0  # planar: sin i is zero
    elif edge == 3 and n:
        planets[int(rng.integers(0, n)), 5] = 0.0  # a massless planet
    elif edge == 4 and n:
        planets[int(rng.integers(0, n)), 5] *= -1.0  # a negative mass
    elif edge == 5:
        body[0] = -body[0]  # a negative semi-major axis: NaN samples
    return body, planets, float(rng.uniform(0.2, 3.0))


CASES = [("vesta", VESTA, example_planets(), 1.0)]
_rng = np.random.default_rng(20261222)
CASES += [("random%d" % k,) + random_case(_rng) for k in range(16)]


@pytest.mark.parametrize("name,body,planets,mass", CASES, ids=[c[0] for c in CASES])
def test_record_equals_pointgrad(pointgrad, name, body, planets, mass):
    status, expected, stderr = pointgrad(body, planets, mass)
    if status == 3:  # refused: in the same words
        with pytest.raises(ValueError) as refused:
            secdrift.point_rates(body, planets, central_mass=mass)
        assert stderr == "pointgrad: deck refused: %s\r\n" % refused.value
        return
    assert status == 0, stderr
    row = secdrift.point_rates(body, planets, central_mass=mass)
    assert row.shape == ()
    assert record(row) == expected
    # The same body among others, on the reference road: the same bits.
    many = np.array([VESTA, body])
    rows = _core.point_rates(many, np.asarray(planets, float).reshape(-1, 6), mass, 2, True, True)
    assert rows[1].tobytes() == row.tobytes()


def test_thread_counts_and_roads_give_the_same_bits():
    rng = np.random.default_rng(7)
    k = 16
    bodies = np.column_stack([rng.uniform(1.5, 4.0, k), rng.uniform(0.0, 0.4, k),
                              rng.uniform(0.0, 35.0, k), rng.uniform(0.0, 360.0, k),
                              rng.uniform(0.0, 360.0, k)])
    planets = example_planets()
    base = secdrift.point_rates(bodies, planets, threads=1)
    assert base.shape == (k,) and base.dtype == secdrift.POINT_DTYPE
    for threads in (2, 5, 64, None):
        assert secdrift.point_rates(bodies, planets, threads=threads).tobytes() == base.tobytes()
    reference = _core.point_rates(bodies[:6], planets, 1.0, 3, True, True)
    assert reference.tobytes() == base[:6].tobytes()
    # Every row is the row of that body computed alone.
    for b in (0, k - 1):
        assert secdrift.point_rates(bodies[b], planets).tobytes() == base[b].tobytes()


def test_no_bodies_and_no_planets():
    empty = secdrift.point_rates(np.empty((0, 5)), example_planets())
    assert empty.shape == (0,) and empty.dtype == secdrift.POINT_DTYPE
    alone = secdrift.point_rates(VESTA, [])
    assert alone["Rsec"] == 0.0 and alone["dedt"] == 0.0


def test_writes_nothing_into_the_current_folder(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    secdrift.point_rates(VESTA, example_planets())
    with pytest.raises(ValueError):
        secdrift.point_rates([1.0, 1.0, 0.0, 0.0, 0.0], example_planets())
    assert os.listdir(tmp_path) == []


def test_ctrl_c_stops_a_long_call():
    # About a minute of work on one thread; SIGINT after a fifth of a second.
    bodies = np.tile(VESTA, (6000, 1))
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    started = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            secdrift.point_rates(bodies, example_planets(), threads=1)
    finally:
        timer.cancel()
    assert time.monotonic() - started < 10.0


def test_calls_release_the_interpreter_and_run_side_by_side():
    # Two calls from two Python threads at once, while this thread keeps
    # running Python code: each gives the bits of a call alone.
    rng = np.random.default_rng(3)
    bodies = np.column_stack([rng.uniform(1.8, 3.6, 12), rng.uniform(0.0, 0.3, 12),
                              rng.uniform(0.0, 30.0, 12), rng.uniform(0.0, 360.0, 12),
                              rng.uniform(0.0, 360.0, 12)])
    planets = example_planets()
    alone = secdrift.point_rates(bodies, planets, threads=2)
    results, spins = side_by_side(lambda: secdrift.point_rates(bodies, planets, threads=2))
    assert spins > 1000  # this thread ran while both calls computed
    assert all(r.tobytes() == alone.tobytes() for r in results)


# The extra rate terms as keywords and as pointgrad's options: the same record,
# under both averagings; secdrift.map from arrays gives the same doubles, and a
# body inside the central body's radius is refused in pointgrad's words.
TERM_CASES = [({"gr": True}, ["--gr"]),
              ({"j2": 1e-3, "j4": -2e-5, "radius": 0.4, "pole": (23.0, 120.0)},
               ["--j2", "0.001", "--j4", "-2e-05", "--radius", "0.4", "--pole", "23.0,120.0"])]


@pytest.mark.parametrize("averaging", ["sampled", "rings"])
@pytest.mark.parametrize("terms", TERM_CASES, ids=["gr", "oblateness"])
def test_extra_terms_are_pointgrads(pointgrad, averaging, terms):
    keywords, options = terms
    planets = example_planets()
    status, expected, stderr = pointgrad(VESTA, planets,
                                         args=["--averaging", averaging] + options)
    assert status == 0, stderr
    row = secdrift.point_rates(VESTA, planets, averaging=averaging, **keywords)
    assert record(row) == expected
    frame = secdrift.map(bodies=[VESTA], planets=planets, averaging=averaging, **keywords)
    assert frame["dlperdt"][0] == row["dlperdt"] and frame["dlnoddt"][0] == row["dlnoddt"]


def test_a_body_inside_the_radius_is_refused_in_pointgrads_words(pointgrad):
    status, _, stderr = pointgrad(VESTA, [], args=["--j2", "1e-3", "--radius", "2.5"])
    assert status == 3
    with pytest.raises(ValueError) as refused:
        secdrift.point_rates(VESTA, [], j2=1e-3, radius=2.5)
    assert stderr == "pointgrad: deck refused: %s\r\n" % refused.value
