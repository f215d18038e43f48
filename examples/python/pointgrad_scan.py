#!/usr/bin/env python3
"""The manual's pointgrad series from Python: (4) Vesta's elements with a
from 2.1 to 2.5 AU under the eight planets of examples/pointgrad, its five
secular rates and Rsec against a, in the panels `secplot pointgrad.sal`
draws for the loop of pointgrad runs in the manual (docs/guide/plotting.md).

One point_rates call computes every point on all cores; each row's values are
the doubles pointgrad prints for that deck.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/pointgrad_scan.py [-o scan.png] [--points 5]
"""

import argparse
import os

import numpy as np

import secdrift

HERE = os.path.dirname(os.path.abspath(__file__))
DECK = os.path.join(HERE, "..", "pointgrad", "pointgrad.ent")

PANELS = (("dedt", "de/dt (1/yr)"), ("didt", "di/dt (deg/yr)"),
          ("dlnoddt", r"d$\Omega$/dt (deg/yr)"), ("dlperdt", r"d$\varpi$/dt (deg/yr)"),
          ("dMrdt", "dMr/dt (rad/day)"), ("Rsec", r"Rsec (AU$^2$/day$^2$)"))


def main():
    parser = argparse.ArgumentParser(description="Vesta's secular rates against a")
    parser.add_argument("-o", "--output", default="scan.png", help="the PNG to write")
    parser.add_argument("--points", type=int, default=5,
                        help="points from 2.1 to 2.5 AU (5: the manual's loop)")
    args = parser.parse_args()

    with open(DECK) as f:
        lines = f.read().splitlines()
    central_mass = float(lines[1])
    vesta = np.array([float(v) for v in lines[3].split()])
    planets = np.array([[float(v) for v in line.split()] for line in lines[7:7 + int(lines[5])]])

    bodies = np.tile(vesta, (args.points, 1))
    # Each a as a deck would give it: the double nearest to its decimal text.
    bodies[:, 0] = [float("%.6f" % a) for a in np.linspace(2.1, 2.5, args.points)]
    rates = secdrift.point_rates(bodies, planets, central_mass=central_mass)
    for row in rates:
        print(secdrift.format_record(secdrift.POINTGRAD_LAYOUT, row))

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(2, 3, figsize=(12, 7.5), sharex=True)
    for ax, (name, label) in zip(axes.flat, PANELS):
        ax.plot(rates["a"], rates[name], "o-", markersize=4, linewidth=1.0)
        ax.set_ylabel(label)
        ax.grid(True, alpha=0.3)
        ax.ticklabel_format(axis="y", style="sci", scilimits=(-3, 4))
    for ax in axes[1]:
        ax.set_xlabel("a (AU)")
    fig.suptitle("(4) Vesta's elements at a = 2.1..2.5 AU under the eight planets")
    fig.tight_layout()
    fig.savefig(args.output, dpi=100)
    print("wrote", args.output)


if __name__ == "__main__":
    main()
