"""secplot's map mode: a secmap CSV file drawn as a colour map.

    secplot [-o OUT.png] [--rate RATE] [--axes X,Y] [--g [NAME=]F,...] [--s [NAME=]F,...] MAP.csv

The colour is RATE (default dlperdt; g in a map of proper elements) over the
two elements X and Y (default: the two that vary in the map). The map may be in either of secmap's units
(--units deg or arcsec): the angle rates are drawn in arcseconds per year from
both. Where the map is a grid, lines are drawn
where the perihelion rate dlperdt equals each --g frequency and where the
node rate dlnoddt equals each --s frequency, all in arcseconds per year: the
secular resonances nu_5, nu_6, nu_16 ... of those planet frequencies. A
catalogue (no grid) is drawn as coloured points, without lines. The title
names the map's file and rate, the elements it holds fixed (or that vary off
the two axes), and the averaging.
"""

import argparse
import csv
import math
import os
import sys

PROGRAM = "secplot"

# Short name: (column, label, factor to the plotted unit).
RATES = {
    "dedt": ("dedt_per_yr", "de/dt (1/yr)", 1.0),
    "didt": ("didt_deg_per_yr", "di/dt (\u2033/yr)", 3600.0),
    "dlnoddt": ("dlnoddt_deg_per_yr", "d\u03a9/dt (\u2033/yr)", 3600.0),
    "dlperdt": ("dlperdt_deg_per_yr", "d\u03d6/dt (\u2033/yr)", 3600.0),
    "dMrdt": ("dMrdt_rad_per_day", "dMr/dt (rad/day)", 1.0),
    "Rsec": ("Rsec_AU2_per_day2", "Rsec (AU\u00b2/day\u00b2)", 1.0),
    "ratio": ("ratio", "Rsec/Rmax", 1.0),
    # A map of proper elements' own columns (secmap's [proper] table).
    "g": ("g_arcsec_per_yr", "proper g (\u2033/yr)", 1.0),
    "s": ("s_arcsec_per_yr", "proper s (\u2033/yr)", 1.0),
    "e_proper": ("e_proper", "proper e", 1.0),
    "sini_proper": ("sini_proper", "proper sin i", 1.0),
    "dg": ("dg", "dg, the error estimate of g (\u2033/yr)", 1.0),
    "ds": ("ds", "ds, the error estimate of s (\u2033/yr)", 1.0),
}
PROPER_RATES = ("g", "s", "e_proper", "sini_proper", "dg", "ds")
ELEMENTS = {
    "a": ("a_AU", "a (AU)"),
    "e": ("e", "e"),
    "i": ("i_deg", "i (\u00b0)"),
    "lnod": ("lnod_deg", "\u03a9 (\u00b0)"),
    "lper": ("lper_deg", "\u03d6 (\u00b0)"),
}
# The angle rates' columns in a map secmap wrote with --units arcsec: the
# values already in the plotted unit.
ARCSEC_COLUMNS = {
    "didt_deg_per_yr": "didt_arcsec_per_yr",
    "dlnoddt_deg_per_yr": "dlnoddt_arcsec_per_yr",
    "dlperdt_deg_per_yr": "dlperdt_arcsec_per_yr",
}
RATE_HEADER_ENDS = ("dlperdt_deg_per_yr,dMrdt_rad_per_day,Rsec_AU2_per_day2,ratio",
                    "dlperdt_arcsec_per_yr,dMrdt_rad_per_day,Rsec_AU2_per_day2,ratio")
# A map of proper elements: the six proper columns after the rates.
PROPER_TAIL = ",g_arcsec_per_yr,s_arcsec_per_yr,e_proper,sini_proper,dg,ds"
MAP_HEADER_ENDS = RATE_HEADER_ENDS + tuple(end + PROPER_TAIL for end in RATE_HEADER_ENDS)


class MapError(Exception):
    pass


def is_map_file(path):
    """Whether path is a secmap output (its header line ends as secmap writes it)."""
    try:
        with open(path, "r", encoding="utf-8", errors="replace") as f:
            return f.readline().rstrip("\r\n").endswith(MAP_HEADER_ENDS)
    except OSError:
        return False


def frequencies(text, option):
    """'g5=4.257,g6=28.245' or '4.257,28.245': a list of (label, value in ″/yr)."""
    out = []
    if not text:
        return out
    for item in text.split(","):
        name, _, value = item.strip().rpartition("=")
        try:
            number = float(value)
        except ValueError:
            raise MapError("%s takes [NAME=]FREQUENCY,... in arcseconds per year, not '%s'"
                           % (option, item))
        out.append((name or "%s%s" % (option.lstrip("-"), value), number))
    return out


def measured_modes(path):
    """g6 and s6 of the model itself: the modes g2 and s2 (the second planet's, Saturn's
    when the planets are the giants in deck order from Jupiter) of a table secfreq
    --modes wrote; a list of (label, value in arcsec/yr) for --g and --s each."""
    found = {}
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                words = line.split()
                if len(words) >= 3 and not line.startswith("#") and words[0] in ("g2", "s2") \
                        and words[1] == "2" and words[0] not in found:
                    found[words[0]] = float(words[2])
    except OSError as err:
        raise MapError("cannot read %s: %s" % (path, err.strerror or err))
    except ValueError:
        raise MapError("%s is not a table of secfreq --modes" % path)
    if set(found) != {"g2", "s2"}:
        raise MapError("%s holds no modes g2 and s2 (a table of secfreq --modes of two or more "
                       "planets)" % path)
    name = os.path.basename(path)
    return ([("g6, the model's own, measured in %s" % name, found["g2"])],
            [("s6, the model's own, measured in %s" % name, found["s2"])])


def read_map(path):
    """The columns of a secmap file as lists of floats (empty fields: nan),
    by the names in its header: a map in arcseconds keeps its angle rates as
    written, under their arcsec names (rate_values reads either)."""
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    if not rows or not ",".join(rows[0]).endswith(MAP_HEADER_ENDS):
        raise MapError("%s is not a secmap output (no secmap header line)" % path)
    header = rows[0]
    # The secmap columns are the last twelve (eighteen in a map of proper
    # elements): a carried column may share a name.
    offset = len(header) - (18 if ",".join(header).endswith(PROPER_TAIL) else 12)
    columns = {name: [] for name in header[offset:]}
    for number, row in enumerate(rows[1:], start=2):
        if len(row) != len(header):
            raise MapError("%s:%d: %d fields where the header has %d"
                           % (path, number, len(row), len(header)))
        for k, name in enumerate(header[offset:]):
            field = row[offset + k]
            columns[name].append(float(field) if field else math.nan)
    if len(rows) < 2:
        raise MapError("%s has no rows to plot" % path)
    return columns


def is_proper_map(cols):
    """Whether the map holds proper elements (secmap's [proper] table)."""
    return "g_arcsec_per_yr" in cols


def rate_values(cols, rate):
    """The values of the rate RATE in its plotted unit (angle rates in ″/yr):
    a map in degrees times 3600, a map in arcseconds as written."""
    column, _, factor = RATES[rate]
    if column in cols:
        return [v * factor for v in cols[column]]
    if rate in PROPER_RATES:
        raise MapError("--rate %s: the map holds no proper elements (secmap's [proper] table "
                       "makes them)" % rate)
    return list(cols[ARCSEC_COLUMNS[column]])


def grid_key(v):
    # Angles come back from radians with a last-digit difference at most:
    # twelve significant digits tell the grid's values apart.
    return float("%.12g" % v)


MAP_OPTIONS = ("rate", "axes", "g", "s", "modes")
"""The destinations of the options that only the map mode takes."""


def add_map_options(group):
    """The map mode's own options, on a parser or an argument group; secplot's
    --help lists them with the other modes' (default None: see draw())."""
    group.add_argument("--rate", choices=sorted(RATES),
                       help="the colour (default dlperdt, in arcseconds per year; g in a map "
                       "of proper elements)")
    group.add_argument("--axes", metavar="X,Y",
                       help="two of a, e, i, lnod, lper (default: the two that vary)")
    group.add_argument("--g", metavar="[NAME=]F,...",
                       help="lines where dlperdt (in a map of proper elements, the proper "
                       "g) equals these frequencies (arcsec/yr)")
    group.add_argument("--s", metavar="[NAME=]F,...",
                       help="lines where dlnoddt (the proper s) equals these frequencies "
                       "(arcsec/yr)")
    group.add_argument("--modes", metavar="MODES.txt",
                       help="a table of secfreq --modes: lines at the model's own measured "
                       "g6 and s6 (its modes g2 and s2), so named in the legend")


def add_units_option(group):
    """--units: the angle rates' unit; a map is drawn in arcsec/yr (either
    kind of map), a pointgrad.sal in deg/yr unless arcsec is asked for."""
    group.add_argument("--units", choices=("deg", "arcsec"),
                       help="the unit of the angle rates drawn: a pointgrad.sal's in deg/yr "
                            "(the default) or arcsec/yr; a map's always in arcsec/yr")


def parse_args(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM, description="Draw a secmap file as a colour map with resonance lines. "
        "The title names the elements the map holds fixed and the averaging "
        "(Gauss's rings when every ratio is 0, as secmap --averaging rings writes it).")
    parser.add_argument("file", metavar="MAP.csv", help="a file secmap wrote")
    parser.add_argument("-o", "--output", metavar="OUT.png",
                        help="the PNG to write (default: MAP with the extension .png)")
    add_map_options(parser)
    add_units_option(parser)
    args = parser.parse_args(argv)
    if args.units == "deg":
        parser.error("--units deg: a map's rates are drawn in arcseconds per year, "
                     "from a map in either unit")
    return args


# How the title shows a fixed element's value.
FIXED_FORMAT = {"a": "a = %g AU", "e": "e = %g", "i": "i = %g\u00b0",
                "lnod": "\u03a9 = %g\u00b0", "lper": "\u03d6 = %g\u00b0"}


def fixed_elements(cols, axes):
    """The elements off the two axes, each "e = 0.1" when the whole map holds it
    fixed, or "i varies" when it does not."""
    parts = []
    for name, (column, _) in ELEMENTS.items():
        if name in axes:
            continue
        values = {grid_key(v) for v in cols[column] if math.isfinite(v)}
        if len(values) == 1:
            parts.append(FIXED_FORMAT[name] % values.pop())
        elif values:
            parts.append("%s varies" % ELEMENTS[name][1].split(" ")[0])
    return parts


def averaging(cols):
    """Which average the map was computed with. secmap writes no such column,
    but its ratio Rsec/Rmax is positive for the sampled average (a sum of
    positive pair terms over the largest one) and not computed (nan; 0 in
    maps written before it was) for every point under Gauss's rings, which
    have no pair terms: the computed rows (those with an Rsec) tell."""
    ratios = [v for v, R in zip(cols["ratio"], cols["Rsec_AU2_per_day2"]) if math.isfinite(R)]
    if not ratios:
        return "no point computed"
    if all(math.isnan(v) or v == 0.0 for v in ratios):
        return "Gauss's rings"
    return "sampled average"


def draw(args, plt, np):
    cols = read_map(args.file)
    varying = [k for k, (c, _) in ELEMENTS.items() if len({grid_key(v) for v in cols[c]}) > 1]
    if args.axes:
        axes = [a.strip() for a in args.axes.split(",")]
        if len(axes) != 2 or any(a not in ELEMENTS for a in axes) or axes[0] == axes[1]:
            raise MapError("--axes takes two different names of a, e, i, lnod, lper, not '%s'"
                           % args.axes)
    elif len(varying) == 2:
        axes = varying
    else:
        raise MapError("%d elements vary in %s (%s): name two with --axes X,Y"
                       % (len(varying), args.file, ", ".join(varying) or "none"))
    proper = is_proper_map(cols)
    rate = args.rate or ("g" if proper else "dlperdt")
    _, label, _ = RATES[rate]
    x = np.array(cols[ELEMENTS[axes[0]][0]])
    y = np.array(cols[ELEMENTS[axes[1]][0]])
    value = np.array(rate_values(cols, rate))
    fig, ax = plt.subplots(figsize=(8, 6))
    finite = value[np.isfinite(value)]
    lo, hi = (np.percentile(finite, [2, 98]) if finite.size else (0.0, 1.0))
    xs = sorted({grid_key(v) for v in x})
    ys = sorted({grid_key(v) for v in y})
    others = [k for k in varying if k not in axes]
    is_grid = len(xs) * len(ys) == len(x) and not others
    g_lines, s_lines = frequencies(args.g, "--g"), frequencies(args.s, "--s")
    if getattr(args, "modes", None):
        g_mode, s_mode = measured_modes(args.modes)
        g_lines, s_lines = g_lines + g_mode, s_lines + s_mode
    lines = g_lines + s_lines
    if is_grid:
        grid = {}
        for k in range(len(x)):
            grid[(grid_key(x[k]), grid_key(y[k]))] = k
        index = np.array([[grid[(xv, yv)] for xv in xs] for yv in ys])
        shown = np.ma.masked_invalid(value[index])
        mesh = ax.pcolormesh(xs, ys, shown, shading="nearest", vmin=lo, vmax=hi, cmap="viridis")
        fig.colorbar(mesh, ax=ax, label=label)
        styles = ["-", "--", ":", "-."]
        # The lines on the proper g and s where the map has them, else on the
        # instantaneous perihelion and node rates.
        line_rates = ("g", "s") if proper else ("dlperdt", "dlnoddt")
        for n, (line_rate, freqs) in enumerate(zip(line_rates, (g_lines, s_lines))):
            field = np.ma.masked_invalid(np.array(rate_values(cols, line_rate))[index])
            for m, (name, f) in enumerate(freqs):
                colour = "white" if n == 0 else "red"
                style = styles[m % len(styles)]
                present = field.count() > 0 and field.min() <= f <= field.max()
                if present:
                    ax.contour(xs, ys, field, levels=[f], colors=colour, linestyles=style,
                               linewidths=1.5)
                ax.plot([], [], color=colour, linestyle=style,
                        label="%s%s = %s (%g\u2033/yr)%s" % ("proper " if proper else "",
                                                          "g" if n == 0 else "s", name, f,
                                                          "" if present else ", not in this map"))
        if lines:
            ax.legend(loc="upper left", fontsize="small", framealpha=0.7)
    else:
        if lines:
            raise MapError("--g and --s draw lines over a grid; %s is not a grid over %s and %s"
                           % (args.file, axes[0], axes[1]))
        points = ax.scatter(x, y, c=value, vmin=lo, vmax=hi, cmap="viridis", s=12)
        fig.colorbar(points, ax=ax, label=label)
    ax.set_xlabel(ELEMENTS[axes[0]][1])
    ax.set_ylabel(ELEMENTS[axes[1]][1])
    held = fixed_elements(cols, axes)
    ax.set_title("secmap: %s, %s\n%s%s" % (os.path.basename(args.file), label,
                                           ", ".join(held) + "; " if held else "",
                                           averaging(cols)), fontsize="medium")
    return fig


def main(argv):
    args = parse_args(argv)
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        import numpy as np
    except ImportError:
        sys.stderr.write("%s: matplotlib and numpy are needed for maps; install "
                         "python3-matplotlib (Debian)\n" % PROGRAM)
        return 1
    try:
        fig = draw(args, plt, np)
    except MapError as err:
        sys.stderr.write("%s: %s\n" % (PROGRAM, err))
        return 1
    except OSError as err:
        sys.stderr.write("%s: cannot read %s: %s\n" % (PROGRAM, args.file, err.strerror or err))
        return 1
    output = args.output or os.path.splitext(args.file)[0] + ".png"
    try:
        fig.tight_layout()
        fig.savefig(output, dpi=100)
    except OSError as err:
        sys.stderr.write("%s: cannot write %s: %s\n" % (PROGRAM, output, err.strerror or err))
        return 1
    plt.close(fig)
    print("%s: wrote %s" % (PROGRAM, output))
    return 0
