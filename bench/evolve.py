#!/usr/bin/env python3
"""secdrift.evolve_system and evolve_body against driftsys and driftbody on
their example decks (examples/driftsys: the four giant planets, 600 steps;
examples/driftbody: Vesta, 80 steps), on one thread and on every core, in
the same run. The records formatted from the package's doubles must be the
program's, byte for byte, or the script fails. Times are wall clock, best
of REPEATS; a program's include its start and its file.

    PYTHONPATH=build/python /usr/bin/python3 bench/evolve.py build/bin [--repeats 3]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import secdrift

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")


def best(repeats, call):
    times, result = [], None
    for _ in range(repeats):
        t0 = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - t0)
    return min(times), result


def numbers(path):
    rows = []
    with open(path) as f:
        for line in f:
            try:
                rows.append([float(v) for v in line.split("--")[0].split()])
            except ValueError:
                continue
    return rows


def program(bin_dir, name, deck, output, threads):
    folder = tempfile.mkdtemp(prefix="bench-evolve-")
    shutil.copy(deck, folder)
    env = dict(os.environ, SECDRIFT_THREADS=str(threads))
    subprocess.run([os.path.join(bin_dir, name)], cwd=folder, env=env, check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(folder, output), "rb") as f:
        lines = f.read().decode("ascii").split("\r\n")[:-1]
    shutil.rmtree(folder)
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bin")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    cores = len(os.sched_getaffinity(0))

    sys_deck = os.path.join(EXAMPLES, "driftsys", "driftsys.ent")
    rows = numbers(sys_deck)
    giants, (dt, nsteps), mass = rows[1:5], rows[5], rows[6][0]
    body_deck = os.path.join(EXAMPLES, "driftbody", "driftbody.ent")
    brows = numbers(body_deck)
    vesta, planets, (bdt, bsteps), bmass = brows[0], brows[2:4], brows[4], brows[5][0]

    cases = [
        ("evolve_system", lambda t: secdrift.evolve_system(giants, dt, int(nsteps), mass,
                                                           threads=t),
         lambda t: program(args.bin, "driftsys", sys_deck, "evolucion.sal", t)),
        ("evolve_body", lambda t: secdrift.evolve_body(vesta, planets, bdt, int(bsteps), bmass,
                                                       threads=t),
         lambda t: program(args.bin, "driftbody", body_deck, "driftbody.sal", t)[1:]),
    ]
    print("| call | one thread | all %d cores | ratio |" % cores)
    print("|---|---|---|---|")
    for name, call, run in cases:
        one, result = best(args.repeats, lambda: call(1))
        every, again = best(args.repeats, lambda: call(None))
        assert again.tobytes() == result.tobytes(), "thread counts differ"
        pone, lines = best(args.repeats, lambda: run(1))
        pevery, _ = best(args.repeats, lambda: run(0))
        if name == "evolve_body":
            mine = [secdrift.format_record(secdrift.DRIFTBODY_LAYOUT, r) for r in result]
        else:
            mine = []
            for k in range(result.shape[0]):
                shown = result["Rsec"][k - 1, -1] if k > 0 else 0.0
                for p in range(result.shape[1]):
                    r = result[k, p]
                    mine.append(secdrift.format_record(
                        secdrift.DRIFTSYS_LAYOUT,
                        (r["T"], p + 1, r["e"], r["i"], r["lnod"], r["lper"], shown)))
        if mine != lines:
            sys.exit("%s: the records differ from the program's" % name)
        print("| `%s` | %.3f s | %.3f s | %.1f× |" % (name, one, every, one / every))
        print("| its program | %.3f s | %.3f s | %.1f× |" % (pone, pevery, pone / pevery))


if __name__ == "__main__":
    main()
