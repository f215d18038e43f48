#!/usr/bin/env python3
"""secdrift.map against secmap on the same map file (by default the coarse
nu6/nu16 map of examples/secmap-nu6, 272 points under the eight planets):
one thread and every core, in the same run. Every number secmap writes must
read back as the DataFrame's double, or the script fails. Times are wall
clock, best of REPEATS; secmap's include its start and its file.

    PYTHONPATH=build/python /usr/bin/python3 bench/map.py build/bin \\
        [--map examples/secmap-nu6/rates.toml] [--repeats 3]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import secdrift

HERE = os.path.dirname(os.path.abspath(__file__))


def best(repeats, call):
    times, result = [], None
    for _ in range(repeats):
        t0 = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - t0)
    return min(times), result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bin")
    parser.add_argument("--map", default=os.path.join(HERE, "..", "examples", "secmap-nu6",
                                                      "rates.toml"))
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    cores = len(os.sched_getaffinity(0))
    out = tempfile.mkdtemp(prefix="bench-map-")
    csv = os.path.join(out, "map.csv")

    def secmap(threads):
        if os.path.exists(csv):
            os.remove(csv)
        subprocess.run([os.path.join(args.bin, "secmap"), "--threads", str(threads), "--output",
                        csv, args.map], check=True, capture_output=True)

    rows = {}
    for threads in (1, cores):
        rows["map", threads], frame = best(args.repeats,
                                           lambda: secdrift.map(args.map, threads=threads))
        rows["secmap", threads], _ = best(args.repeats, lambda: secmap(threads))
    with open(csv) as f:
        lines = f.read().splitlines()[1:]
    values = frame[list(secdrift.MAP_COLUMNS)].to_numpy(dtype=np.float64)
    for line, row in zip(lines, values):
        fields = line.split(",")[-12:]
        expected = np.array([float(t) if t else np.nan for t in fields])
        if expected.tobytes() != row.tobytes():
            sys.exit("map and secmap differ at %s" % line)
    print("%d points of %s, %d cores, best of %d" % (len(frame), args.map, cores, args.repeats))
    base = rows["map", 1]
    for (what, threads), t in sorted(rows.items()):
        print("%-7s threads=%-3d %8.3f s  %6.2fx map on one thread" % (what, threads, t, base / t))


if __name__ == "__main__":
    main()
