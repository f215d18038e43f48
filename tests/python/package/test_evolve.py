"""evolve_body and evolve_system against driftbody and driftsys themselves:
every record formatted from the package's doubles is the program's record,
byte for byte, for the example decks and for randomised decks, under every
method and both averagings; the same bits on every thread count; refusals
in the programs' own words; bad shapes and types named."""

import os
import signal
import threading
import time

import numpy as np
import pytest

import secdrift
from conftest import EXAMPLES, side_by_side

OPTIONS = [("euler", "sampled"), ("rk4", "sampled"), ("adaptive", "sampled"),
           ("euler", "rings"), ("rk4", "rings"), ("adaptive", "rings")]


def args_of(method, averaging, tolerance=None):
    args = ["--method", method, "--averaging", averaging]
    return args + (["--tolerance", repr(tolerance)] if tolerance is not None else [])


def read_deck(path):
    """The numbers of a deck, line by line (labels left out)."""
    rows = []
    with open(path) as f:
        for line in f:
            try:
                rows.append([float(v) for v in line.split("--")[0].split()])
            except ValueError:
                continue  # a label line
    return rows


def body_records(rows):
    return [secdrift.format_record(secdrift.DRIFTBODY_LAYOUT, row) for row in rows]


def system_records(result, method):
    """driftsys's record lines from evolve_system's result (see its docstring)."""
    lines = []
    for k in range(result.shape[0]):
        if method == "euler":
            shown = result["Rsec"][k - 1, -1] if k > 0 else 0.0
        else:
            shown = result["Rsec"][k, -1]
        for p in range(result.shape[1]):
            r = result[k, p]
            lines.append(secdrift.format_record(
                secdrift.DRIFTSYS_LAYOUT, (r["T"], p + 1, r["e"], r["i"], r["lnod"], r["lper"],
                                           shown)))
    return lines


def check_body(driftbody, body, planets, dt, nsteps, mass, method, averaging, tolerance=None,
               terms=(None, ())):
    keywords, options = terms
    keywords = keywords or {}
    status, expected, stderr = driftbody(body, planets, dt, nsteps, mass,
                                         args_of(method, averaging, tolerance) + list(options))
    if status == 3:  # refused: in the same words
        with pytest.raises(ValueError) as refused:
            secdrift.evolve_body(body, planets, dt, nsteps, mass, method=method,
                                 averaging=averaging, tolerance=tolerance, **keywords)
        assert stderr == "driftbody: deck refused: %s\r\n" % refused.value
        return None
    assert status == 0, stderr
    rows = secdrift.evolve_body(body, planets, dt, nsteps, mass, method=method,
                                averaging=averaging, tolerance=tolerance, **keywords)
    assert rows.shape == (nsteps,) and rows.dtype == secdrift.BODY_DTYPE
    assert body_records(rows) == expected
    return rows


def check_system(driftsys, planets, dt, nsteps, mass, method, averaging, tolerance=None,
                 terms=(None, ())):
    keywords, options = terms
    keywords = keywords or {}
    status, expected, stderr = driftsys(planets, dt, nsteps, mass,
                                        args_of(method, averaging, tolerance) + list(options))
    if status == 3:
        with pytest.raises(ValueError) as refused:
            secdrift.evolve_system(planets, dt, nsteps, mass, method=method,
                                   averaging=averaging, tolerance=tolerance, **keywords)
        assert stderr == "driftsys: deck refused: %s\r\n" % refused.value
        return None
    assert status == 0, stderr
    result = secdrift.evolve_system(planets, dt, nsteps, mass, method=method,
                                    averaging=averaging, tolerance=tolerance, **keywords)
    assert result.shape == (nsteps, len(planets)) and result.dtype == secdrift.SYSTEM_DTYPE
    assert system_records(result, method) == expected
    return result


BODY_DECK = read_deck(os.path.join(EXAMPLES, "driftbody", "driftbody.ent"))
VESTA, BODY_PLANETS = BODY_DECK[0], BODY_DECK[2:4]
SYSTEM_DECK = read_deck(os.path.join(EXAMPLES, "driftsys", "driftsys.ent"))
GIANTS = SYSTEM_DECK[1:5]


@pytest.mark.parametrize("method,averaging", OPTIONS)
def test_example_decks(driftbody, driftsys, method, averaging):
    dt, nsteps = BODY_DECK[4]
    rows = check_body(driftbody, VESTA, BODY_PLANETS, dt, int(nsteps), 1.0, method, averaging)
    assert rows is not None and (rows["Rsec"] > 0.0).all()
    # driftsys's example, over its first 60 of 600 steps.
    dt, _ = SYSTEM_DECK[5]
    result = check_system(driftsys, GIANTS, dt, 60, 1.0, method, averaging)
    assert result is not None and (result["Rsec"] > 0.0).all()


def random_body_case(rng):
    n = int(rng.integers(0, 5))
    planets = np.column_stack([
        rng.uniform(5.0, 30.0, n), rng.uniform(0.0, 0.08, n), rng.uniform(0.0, 5.0, n),
        rng.uniform(0.0, 360.0, n), rng.uniform(-360.0, 720.0, n),
        10.0 ** rng.uniform(-6.0, -3.0, n)]).reshape(n, 6).tolist()
    body = [rng.uniform(1.5, 4.0), rng.uniform(0.0, 0.25), rng.uniform(0.0, 25.0),
            rng.uniform(0.0, 360.0), rng.uniform(0.0, 360.0)]
    dt = float(rng.choice([-1.0, 1.0])) * rng.uniform(20.0, 800.0)
    edge = int(rng.integers(0, 6))
    if edge == 1:
        body[1] = 0.0  # circular
    elif edge == 2:
        body[2] = 0.0  # planar
    elif edge == 3:
        body[0] = 4.6  # its orbit may meet the nearest planet's
    return body, planets, dt, int(rng.integers(3, 12)), float(rng.uniform(0.5, 2.0))


def random_system_case(rng):
    n = int(rng.integers(1, 6))
    planets = np.column_stack([
        np.sort(rng.uniform(1.0, 40.0, n)), rng.uniform(0.0, 0.1, n), rng.uniform(0.0, 6.0, n),
        rng.uniform(0.0, 360.0, n), rng.uniform(0.0, 360.0, n),
        10.0 ** rng.uniform(-6.0, -3.0, n)]).tolist()
    dt = rng.uniform(50.0, 1000.0)
    return planets, dt, int(rng.integers(3, 10)), float(rng.uniform(0.5, 2.0))


_rng = np.random.default_rng(20261224)
BODY_CASES = [random_body_case(_rng) + OPTIONS[k % 6] for k in range(12)]
SYSTEM_CASES = [random_system_case(_rng) + OPTIONS[(k + 3) % 6] for k in range(12)]


@pytest.mark.parametrize("case", BODY_CASES, ids=["body%d-%s-%s" % (k, c[5], c[6])
                                                  for k, c in enumerate(BODY_CASES)])
def test_random_body_decks(driftbody, case):
    check_body(driftbody, *case)


@pytest.mark.parametrize("case", SYSTEM_CASES, ids=["sys%d-%s-%s" % (k, c[4], c[5])
                                                    for k, c in enumerate(SYSTEM_CASES)])
def test_random_system_decks(driftsys, case):
    check_system(driftsys, *case)


# The extra rate terms as keywords and as the programs' options: the same records.
TERMS = [({"gr": True}, ["--gr"]),
         ({"j2": 1e-4, "j4": -1e-6, "radius": 1e-3, "pole": (10.0, 40.0)},
          ["--j2", "0.0001", "--j4", "-1e-06", "--radius", "0.001", "--pole", "10.0,40.0"]),
         ({"j2": 1e-3, "radius": 2.0}, ["--j2", "0.001", "--radius", "2.0"]),  # refused
         ({"second_order": True}, ["--second-order"])]


@pytest.mark.parametrize("method,averaging", OPTIONS)
@pytest.mark.parametrize("terms", TERMS,
                         ids=["gr", "oblateness", "inside-the-radius", "second-order"])
def test_extra_terms_are_the_programs(driftbody, driftsys, method, averaging, terms):
    dt, nsteps = BODY_DECK[4]
    check_body(driftbody, VESTA, BODY_PLANETS, dt, 8, 1.0, method, averaging, terms=terms)
    dt, _ = SYSTEM_DECK[5]
    check_system(driftsys, GIANTS, dt, 8, 1.0, method, averaging, terms=terms)


def test_a_given_tolerance_is_the_programs(driftbody, driftsys):
    check_body(driftbody, VESTA, BODY_PLANETS, 2000.0, 6, 1.0, "adaptive", "sampled", 1e-6)
    check_system(driftsys, GIANTS, 5000.0, 6, 1.0, "adaptive", "rings", 1e-9)


@pytest.mark.parametrize("method,averaging", [("euler", "sampled"), ("rk4", "sampled"),
                                              ("adaptive", "rings")])
def test_thread_counts_give_the_same_bits(method, averaging):
    base = secdrift.evolve_body(VESTA, BODY_PLANETS, 250.0, 10, method=method,
                                averaging=averaging, threads=1)
    system = secdrift.evolve_system(GIANTS, 500.0, 10, method=method, averaging=averaging,
                                    threads=1)
    for threads in (2, None):
        again = secdrift.evolve_body(VESTA, BODY_PLANETS, 250.0, 10, method=method,
                                     averaging=averaging, threads=threads)
        assert again.tobytes() == base.tobytes()
        again = secdrift.evolve_system(GIANTS, 500.0, 10, method=method, averaging=averaging,
                                       threads=threads)
        assert again.tobytes() == system.tobytes()


@pytest.mark.parametrize("method,averaging", [("euler", "sampled"), ("rk4", "rings"),
                                              ("adaptive", "sampled")])
def test_every_planets_rsec_is_the_one_driftsys_shows_with_that_planet_last(driftsys, method,
                                                                             averaging):
    # A planet's rates and Rsec come from the others in cyclic order after
    # it, so a deck rotated to put planet p last evolves to the same bits,
    # and driftsys's record then shows planet p's Rsec: each planet's Rsec
    # of one run is checked against driftsys byte for byte.
    result = secdrift.evolve_system(GIANTS, 500.0, 8, method=method, averaging=averaging)
    for p in range(len(GIANTS)):
        rotated = GIANTS[p + 1:] + GIANTS[:p + 1]
        status, expected, stderr = driftsys(rotated, 500.0, 8, 1.0, args_of(method, averaging))
        assert status == 0, stderr
        assert system_records(np.roll(result, -(p + 1), axis=1), method) == expected


def test_every_planets_rsec_is_its_own():
    # Each planet's Rsec against the others, at the elements of the record:
    # the last planet's is the one driftsys shows; the others' are theirs,
    # Jupiter's (the most massive neighbours) differing from Neptune's.
    result = secdrift.evolve_system(GIANTS, 100.0, 3)
    assert np.unique(result["Rsec"][0]).size == 4
    # A system in the reverse order has the same Rsec per planet (the sum's
    # order aside): Jupiter's last there.
    reverse = secdrift.evolve_system(GIANTS[::-1], 100.0, 1)
    assert reverse["Rsec"][0, -1] == pytest.approx(result["Rsec"][0, 0], rel=1e-12)


# In Jupiter's plane, from 1.6 AU out to 6.0 AU: its orbit meets Jupiter's.
CROSSER = [3.8, 0.58, 1.30439695, 100.47390909, 60.0]


@pytest.mark.parametrize("method", ["euler", "adaptive"])
def test_meeting_orbits_under_rings_are_refused(driftbody, driftsys, method):
    assert check_body(driftbody, CROSSER, BODY_PLANETS, 100.0, 3, 1.0, method, "rings") is None
    # Two planets whose orbits meet.
    planets = [GIANTS[0], [6.0, 0.2, 1.3, 100.0, 200.0, 1e-4]]
    assert check_system(driftsys, planets, 100.0, 3, 1.0, method, "rings") is None


@pytest.mark.parametrize("body,planets,mass", [
    ([2.5, 1.0, 5.0, 10.0, 20.0], BODY_PLANETS, 1.0),  # a test body with e = 1
    ([2.5, 1.3, 5.0, 10.0, 20.0], BODY_PLANETS, 1.0),
    ([-2.5, 0.1, 5.0, 10.0, 20.0], BODY_PLANETS, 1.0),  # a negative semi-major axis
    (VESTA, BODY_PLANETS, 0.0),  # no central mass
    (VESTA, BODY_PLANETS, -1.0),
    (VESTA, [BODY_PLANETS[0][:1] + [1.2] + BODY_PLANETS[0][2:]], 1.0),  # a planet with e > 1
    (VESTA, [BODY_PLANETS[0][:4] + [2e7] + BODY_PLANETS[0][5:]], 1.0),  # lper beyond 1e7
    (VESTA, BODY_PLANETS * 8, 1.0),  # 16 planets
], ids=["e1", "e1.3", "a<0", "M0", "M<0", "planet-e", "planet-lper", "16planets"])
def test_body_refusals_in_driftbodys_words(driftbody, body, planets, mass):
    assert check_body(driftbody, body, planets, 100.0, 2, mass, "euler", "sampled") is None


@pytest.mark.parametrize("planets,mass", [
    (GIANTS, 0.0), (GIANTS, -2.0), ([GIANTS[0], [0.0] + GIANTS[1][1:]], 1.0),
    (GIANTS * 4 + GIANTS[:1], 1.0),  # 17 planets
], ids=["M0", "M<0", "a0", "17planets"])
def test_system_refusals_in_driftsys_words(driftsys, planets, mass):
    assert check_system(driftsys, planets, 100.0, 2, mass, "euler", "sampled") is None


def test_no_step_no_planet():
    empty = secdrift.evolve_body(VESTA, BODY_PLANETS, 100.0, 0)
    assert empty.shape == (0,) and empty.dtype == secdrift.BODY_DTYPE
    # Without steps nothing is computed, so nothing is refused (as driftbody).
    assert secdrift.evolve_body([2.5, 1.5, 0.0, 0.0, 0.0], [], 100.0, 0).shape == (0,)
    alone = secdrift.evolve_body(VESTA, [], 100.0, 2)
    assert (alone["Rsec"] == 0.0).all() and (alone["e"] == VESTA[1]).all()
    assert secdrift.evolve_system([], 100.0, 3).shape == (3, 0)


@pytest.mark.parametrize("call,error,words", [
    (lambda: secdrift.evolve_body(VESTA[:4], BODY_PLANETS, 1.0, 2), ValueError, "body"),
    (lambda: secdrift.evolve_body(VESTA, [v[:5] for v in BODY_PLANETS], 1.0, 2), ValueError,
     "planets"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, [1.0], 2), ValueError, "dt"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, "1", 2), TypeError, "dt"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, 1.0, 2.0), TypeError, "nsteps"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, 1.0, True), TypeError, "nsteps"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, 1.0, -1), ValueError, "nsteps"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, 1.0, 2 ** 31), ValueError, "nsteps"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, 1.0, 2, method="rk45"), ValueError,
     "method"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, 1.0, 2, method=4), TypeError, "method"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, 1.0, 2, averaging="ring"), ValueError,
     "averaging"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, 1.0, 2, tolerance=1e-8), ValueError,
     "tolerance"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, 1.0, 2, method="adaptive",
                                  tolerance=0.0), ValueError, "tolerance"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, 1.0, 2, method="adaptive",
                                  tolerance=1e-30), ValueError,
     "tolerance: 1.0000000000000001e-30 is below 1e-15, the smallest error goal doubles can meet"),
    (lambda: secdrift.evolve_system(GIANTS, 1.0, 2, method="adaptive", tolerance=4.9e-324),
     ValueError, "is below 1e-15, the smallest error goal doubles can meet"),
    # A body driven onto its planet's orbit: the adaptive steps collapse.
    (lambda: secdrift.evolve_body([1.0, 0.01, 90.0, 0.0, 0.0], [[2.2, 0.0, 0.0, 0.0, 0.0, 1e-3]],
                                  2000.0, 30, method="adaptive", averaging="rings"), ValueError,
     "the time (years) at which the adaptive step collapsed is 5850.0852483965891"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, 1.0, 2, threads=0), ValueError,
     "threads"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, 1.0, 2, central_mass=[1.0, 2.0]),
     ValueError, "central_mass"),
    (lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, np.nan, 2), ValueError,
     "dt (years) is nan; driftbody reads finite numbers only"),
    (lambda: secdrift.evolve_body([np.inf] + VESTA[1:], BODY_PLANETS, 1.0, 2), ValueError,
     "a of the test body is inf; driftbody reads finite numbers only"),
    (lambda: secdrift.evolve_system(GIANTS[0], 1.0, 2), ValueError, "planets"),
    (lambda: secdrift.evolve_system(GIANTS, 1.0, 2, threads=1.5), TypeError, "threads"),
    (lambda: secdrift.evolve_system([GIANTS[0][:5] + [np.nan]], 1.0, 2), ValueError,
     "m of planet 1 is nan; driftsys reads finite numbers only"),
    (lambda: secdrift.evolve_system([GIANTS[0], [GIANTS[1][0], 1.0] + GIANTS[1][2:]], 1.0, 2),
     ValueError, "eccentricity of planet 2 is 1; the rates need a bound orbit, |e| < 1"),
])
def test_bad_arguments_are_named(call, error, words):
    with pytest.raises(error) as raised:
        call()
    assert words in str(raised.value)


def test_writes_nothing_into_the_current_folder(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    for averaging in ("sampled", "rings"):
        secdrift.evolve_body(VESTA, BODY_PLANETS, 100.0, 3, averaging=averaging)
        secdrift.evolve_system(GIANTS, 100.0, 3, method="rk4", averaging=averaging)
    with pytest.raises(ValueError):
        secdrift.evolve_body(CROSSER, BODY_PLANETS, 100.0, 3, averaging="rings")
    with pytest.raises(ValueError):
        secdrift.evolve_system(GIANTS, 100.0, 3, central_mass=0.0)
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("evolve", [
    lambda: secdrift.evolve_body(VESTA, BODY_PLANETS, 1.0, 100000, threads=1),
    lambda: secdrift.evolve_system(GIANTS, 1.0, 100000, method="rk4", threads=1),
], ids=["body", "system"])
def test_ctrl_c_stops_a_long_run(evolve):
    # Minutes of steps; SIGINT after a fifth of a second.
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    started = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            evolve()
    finally:
        timer.cancel()
    assert time.monotonic() - started < 10.0


def test_runs_side_by_side_give_the_bits_of_a_run_alone():
    # Two runs from two Python threads at once share the core's pool (its
    # jobs one at a time) while this thread runs Python code.
    alone = secdrift.evolve_system(GIANTS, 500.0, 15, method="rk4", threads=2)
    results, spins = side_by_side(
        lambda: secdrift.evolve_system(GIANTS, 500.0, 15, method="rk4", threads=2))
    assert spins > 1000
    assert all(r.tobytes() == alone.tobytes() for r in results)


def test_a_child_forked_after_a_run_computes_the_same_bits():
    # The pool's threads do not survive a fork (multiprocessing's default on
    # Linux): a run in the child must neither wait for them nor change a bit
    # (the calling thread takes the units no worker claims).
    alone = secdrift.evolve_system(GIANTS, 500.0, 6, method="rk4")
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:  # the child: its result down the pipe, then out at once
        status = 1
        try:
            os.close(read_end)
            data = secdrift.evolve_system(GIANTS, 500.0, 6, method="rk4").tobytes()
            data += secdrift.evolve_body(VESTA, BODY_PLANETS, 250.0, 6).tobytes()
            with os.fdopen(write_end, "wb") as pipe:
                pipe.write(data)
            status = 0
        finally:
            os._exit(status)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        data = pipe.read()
    _, status = os.waitpid(child, 0)
    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0
    body = secdrift.evolve_body(VESTA, BODY_PLANETS, 250.0, 6)
    assert data == alone.tobytes() + body.tobytes()
