#!/usr/bin/env python3
"""Writes first1000.mpcorb: 1,000 SYNTHESISED asteroids, numbered 1 to 1000,
in the columns of the MPC's "Export Format for Minor-Planet Orbits".

The elements are drawn, not observed: a uniform in 2.1-3.3 AU, e and sin i
Rayleigh-distributed (scales 0.1 and 0.1, as the main belt's roughly are,
e kept below 0.4 and i below 35 deg), Omega, omega and M uniform; a fixed
seed makes the same file every time. H, G, the epoch and the rest are
placeholders. Replace the file by the MPC's MPCORB.DAT (or its first 1,000
records) to map the real asteroids.

    python3 make_catalogue.py > first1000.mpcorb
"""
import math
import random

rng = random.Random(20270104)


def rayleigh(scale, below):
    while True:
        x = scale * math.sqrt(-2.0 * math.log(1.0 - rng.random()))
        if x < below:
            return x


def record(number):
    a = rng.uniform(2.1, 3.3)
    e = rayleigh(0.1, 0.4)
    i = math.degrees(math.asin(rayleigh(0.1, math.sin(math.radians(35.0)))))
    node, peri, mean = (rng.uniform(0.0, 360.0) for _ in range(3))
    n = 0.9856076686 / a ** 1.5  # mean daily motion, degrees per day (k^2, one solar mass)
    r = [" "] * 202

    def put(first, text):  # columns 1-based, as the format gives them
        r[first - 1:first - 1 + len(text)] = text

    put(1, "%05d" % number)
    put(9, "%5.2f" % 14.0)
    put(15, "%5.2f" % 0.15)
    put(21, "K2510")
    put(27, "%9.5f" % mean)
    put(38, "%9.5f" % peri)
    put(49, "%9.5f" % node)
    put(60, "%9.5f" % i)
    put(71, "%9.7f" % e)
    put(81, "%11.8f" % n)
    put(93, "%11.7f" % a)
    put(106, "0")
    put(108, "synthetic")
    put(167, "(%d) synthetic" % number)
    return "".join(r).rstrip()


print("SYNTHESISED elements of 1,000 asteroids in MPCORB's columns (make_catalogue.py):")
print("not the Minor Planet Center's orbits.")
print()
print("Des'n     H     G   Epoch     M        Peri.      Node       Incl.       e"
      "            n           a")
print("-" * 160)
for k in range(1, 1001):
    print(record(k))
