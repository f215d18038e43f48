#!/usr/bin/env python3
"""The manual's driftsys plot from Python: the four giant planets of
examples/driftsys for 60,000 years in 100-year steps, their e, i, node and
perihelion against time, one colour per planet, in the panels
`secplot --names Jupiter,Saturn,Uranus,Neptune evolucion.sal` draws.

One evolve_system call runs driftsys's loop; it prints the records driftsys
appends to evolucion.sal for the same deck (with --method and --averaging as
driftsys takes them), and plots each planet's own Rsec as well.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/driftsys_giants.py [-o giants.png]
"""

import argparse
import os

import numpy as np

import secdrift

HERE = os.path.dirname(os.path.abspath(__file__))
DECK = os.path.join(HERE, "..", "driftsys", "driftsys.ent")
NAMES = ("Jupiter", "Saturn", "Uranus", "Neptune")


def read_deck(path):
    """np, the planets (n, 6), dt, nsteps and the central mass of a driftsys deck."""
    with open(path) as f:
        lines = f.read().splitlines()
    n = int(lines[1].split()[0])
    planets = np.array([[float(v) for v in line.split()[:6]] for line in lines[3:3 + n]])
    dt, nsteps = lines[4 + n].split()[:2]
    return planets, float(dt), int(nsteps), float(lines[6 + n].split()[0])


def records(result, method):
    """driftsys's record lines: the last field is the last planet's Rsec,
    under euler the one of the step before (0 in the first step)."""
    for k in range(result.shape[0]):
        if method == "euler":
            shown = result["Rsec"][k - 1, -1] if k > 0 else 0.0
        else:
            shown = result["Rsec"][k, -1]
        for p in range(result.shape[1]):
            r = result[k, p]
            yield secdrift.format_record(secdrift.DRIFTSYS_LAYOUT,
                                         (r["T"], p + 1, r["e"], r["i"], r["lnod"], r["lper"],
                                          shown))


def unwrapped(degrees):
    """A longitude with a turn added where it passes through 0/360, as secplot draws it."""
    return np.rad2deg(np.unwrap(np.deg2rad(degrees), axis=0))


def main():
    parser = argparse.ArgumentParser(description="the four giant planets' secular evolution")
    parser.add_argument("-o", "--output", default="giants.png", help="the PNG to write")
    parser.add_argument("--method", default="euler", choices=("euler", "rk4", "adaptive"))
    parser.add_argument("--averaging", default="sampled", choices=("sampled", "rings"))
    args = parser.parse_args()

    planets, dt, nsteps, central_mass = read_deck(DECK)
    result = secdrift.evolve_system(planets, dt, nsteps, central_mass, method=args.method,
                                    averaging=args.averaging)
    for line in records(result, args.method):
        print(line)

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    panels = (("e", result["e"], "e"), ("i", result["i"], "i (deg)"),
              ("lnod", unwrapped(result["lnod"]), r"$\Omega$ (deg)"),
              ("lper", unwrapped(result["lper"]), r"$\varpi$ (deg)"),
              ("Rsec", result["Rsec"], r"Rsec (AU$^2$/day$^2$)"))
    fig, axes = plt.subplots(len(panels), 1, figsize=(9, 11), sharex=True)
    T = result["T"][:, 0]
    for ax, (_, values, label) in zip(axes, panels):
        for p in range(result.shape[1]):
            ax.plot(T, values[:, p], linewidth=1.0, label=NAMES[p] if p < len(NAMES) else str(p))
        ax.set_ylabel(label)
        ax.grid(True, alpha=0.3)
    axes[0].legend(loc="upper left", bbox_to_anchor=(1.01, 1.0))
    axes[-1].set_xlabel("T (years)")
    fig.suptitle("The four giant planets, %d steps of %g years (%s, %s)"
                 % (nsteps, dt, args.method, args.averaging))
    fig.tight_layout()
    fig.savefig(args.output, dpi=100)
    print("wrote", args.output)


if __name__ == "__main__":
    main()
