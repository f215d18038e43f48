"""averaging="rings" against pointgrad --averaging rings: the record formatted
from the package's doubles is the program's, byte for byte, for Vesta and
for random main-belt bodies; an orbit that meets a planet's is refused in
pointgrad's words by point_rates and as a refused row by map; the same bits
on every thread count, from point_rates and from map."""

import numpy as np
import pytest

import secdrift
from conftest import example_planets

PLANETS = example_planets()
VESTA = [2.3615, 0.0887, 7.1406, 103.851, 255.07]
_rng = np.random.default_rng(20261223)
# Perihelia beyond Mars's aphelion (1.67 AU), aphelia inside Jupiter's perihelion.
BODIES = [VESTA] + [[_rng.uniform(2.2, 3.2), _rng.uniform(0.0, 0.2), _rng.uniform(0.0, 35.0),
                     _rng.uniform(0.0, 360.0), _rng.uniform(0.0, 360.0)] for _ in range(5)]
# In Jupiter's plane, from 1.6 AU out to 6.0 AU: its orbit meets Jupiter's.
CROSSER = [3.8, 0.58, 1.30439695, 100.47390909, 60.0]


def record(row):
    return secdrift.format_record(secdrift.POINTGRAD_LAYOUT, row)


def test_records_equal_pointgrad_rings(pointgrad):
    rates = secdrift.point_rates(BODIES, PLANETS, averaging="rings", threads=3)
    for body, row in zip(BODIES, rates):
        status, expected, stderr = pointgrad(body, PLANETS, args=["--averaging", "rings"])
        assert status == 0, stderr
        assert record(row) == expected
    # The rings have no pair terms: R/Rmax is not computed.
    assert np.isnan(rates["ratio"]).all()
    for threads in (1, 2, None):
        again = secdrift.point_rates(BODIES, PLANETS, averaging="rings", threads=threads)
        assert again.tobytes() == rates.tobytes()
    frame = secdrift.map(bodies=BODIES, planets=PLANETS, averaging="rings", threads=2)
    for name in secdrift.MAP_COLUMNS:
        assert frame[name].to_numpy().tobytes() == rates[name].tobytes()
    # The rings are another average: not the sampled one's bits.
    sampled = secdrift.point_rates(BODIES, PLANETS)
    assert sampled["dlperdt"].tobytes() != rates["dlperdt"].tobytes()


def test_meeting_orbit_is_refused_as_pointgrad_does(pointgrad):
    status, _, stderr = pointgrad(CROSSER, PLANETS, args=["--averaging", "rings"])
    assert status == 3
    with pytest.raises(ValueError) as single:
        secdrift.point_rates(CROSSER, PLANETS, averaging="rings")
    assert stderr == "pointgrad: deck refused: %s\r\n" % single.value
    with pytest.raises(ValueError) as among:
        secdrift.point_rates([VESTA, CROSSER], PLANETS, averaging="rings")
    assert str(among.value) == "bodies[1]: %s" % single.value
    frame = secdrift.map(bodies=[VESTA, CROSSER, VESTA], planets=PLANETS, averaging="rings")
    assert list(frame["refused"]) == ["", str(single.value), ""]
    assert np.isnan(frame.loc[1, list(secdrift.MAP_COLUMNS[5:])].to_numpy(dtype=float)).all()
    assert frame.loc[0, "dedt"] == frame.loc[2, "dedt"]
    # The sampled average takes any orbit.
    assert np.isfinite(secdrift.point_rates(CROSSER, PLANETS)["dedt"])


@pytest.mark.parametrize("averaging,error", [("gauss", ValueError), (1, TypeError)])
def test_unknown_averaging(averaging, error):
    with pytest.raises(error) as raised:
        secdrift.point_rates(VESTA, PLANETS, averaging=averaging)
    assert str(raised.value).startswith("averaging:")
