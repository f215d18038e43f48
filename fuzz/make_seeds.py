#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds are small decks and value lists that reach every branch the
fuzzer should start from: each program's well-formed deck, the free-form
value syntax (repeat counts, nulls, slashes, exponents without a letter,
CR LF, 0x1A), and one deck for each failure of the reader. Beside them
stand found-* files: inputs that the fuzzer found, kept because each
reaches code the seeds do not (picked with -merge=1 -use_counters=0 over
the grown corpus; the seeds and found files together reach every edge the
whole grown corpus reaches). This script only (re)writes seed-* files.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

PLANETS = [
    "5.2026 0.0485 1.303 100.46 14.75 9.5479e-04",
    "9.5549 0.0555 2.489 113.67 92.43 2.8589e-04",
]


def pointgrad(planets=PLANETS, body="2.7691 0.0758 10.594 80.305 153.3", np=None):
    np = len(planets) if np is None else np
    return ("Central mass\n1.0\nSmall body: a e i lnod lper\n" + body +
            "\nNumber of planets\n" + str(np) + "\nPlanets: a e i lnod lper m\n" +
            "".join(p + "\n" for p in planets))


def driftbody(planets=PLANETS, body="2.7691 0.0758 10.594 80.305 153.3", steps="100.0 5",
              np=None, mass="1.0"):
    np = len(planets) if np is None else np
    return ("Test body: a e i lnod lper\n" + body + "\nNumber of planets\n" + str(np) +
            "\nPlanets: a e i lnod lper m\n" + "".join(p + "\n" for p in planets) +
            "dt (years)  nsteps\n" + steps + "\nCentral mass\n" + mass + "\n")


def driftsys(planets=PLANETS, steps="1000.0 4", np=None, mass="1.0"):
    np = len(planets) if np is None else np
    return ("Number of planets\n" + str(np) + "\nPlanets: a e i lnod lper m\n" +
            "".join(p + "\n" for p in planets) + "dt (years)  nsteps\n" + steps +
            "\nCentral mass\n" + mass + "\n")


# Value syntax and failures, each placed where every layout reads reals.
VALUE_TEXTS = {
    "repeat": "2*0.5 3*",
    "nulls": ",,1.0,,",
    "slash": "1.0 2.0 / trailing",
    "signexp": "1.5-3 1.5d2 1.5D+2 1.5E-2 -.5",
    "leadingzeros": "000.000123 0.0 -0 +0",
    "longdigits": "1" * 60 + "." + "2" * 60 + " " + "0." + "0" * 50 + "1",
    "exponents": "1e99999999 1e-99999999 1d308 4.9e-324",
    "units": "0.5km 1.0,2.0 3.0 4.0 5.0",
    "badrepeat": "0*5",
    "negrepeat": "-2*5",
    "letter": "abc",
    "lonesign": "- 1.0",
    "exponentfield": "30deg",
    "exponentbig": "1e100000000",
    "tabs": "\t1.0\t2.0\t3.0\t4.0\t5.0\t6.0",
}


def main():
    seeds = {}
    seeds["deck_pointgrad"] = {
        "wellformed": pointgrad(),
        "np0": pointgrad(planets=[]),
        "np14": pointgrad(planets=PLANETS * 7),
        "np15": pointgrad(planets=PLANETS * 7 + PLANETS[:1]),
        "npnegative": pointgrad(planets=[], np=-3),
        "crlf": pointgrad().replace("\n", "\r\n"),
        "ctrlz": pointgrad()[:60] + "\x1a" + pointgrad()[60:],
        "noend": pointgrad().rstrip("\n"),
        "empty": "",
        "integerpoint": pointgrad(np="2."),
        "integerexp": pointgrad(np="2e0"),
        "integerhuge": pointgrad(np="99999999999"),
    }
    seeds["deck_driftbody"] = {
        "wellformed": driftbody(),
        "np0": driftbody(planets=[]),
        "np15": driftbody(planets=PLANETS * 7 + PLANETS[:1]),
        "np16": driftbody(planets=PLANETS * 8),
        "crlf": driftbody().replace("\n", "\r\n"),
        "spread": driftbody(planets=[p.replace(" 1.", "\n1.") for p in PLANETS]),
        "nstepsreal": driftbody(steps="100.0 5.5"),
        "nodigitexp": driftbody(mass="1.0e"),
        "shortlabel": driftbody().rstrip("\n") + "\nlast",
        "longlabel": "x" * 300 + "\n" + driftbody().split("\n", 1)[1],
    }
    seeds["deck_driftsys"] = {
        "wellformed": driftsys(),
        "np1": driftsys(planets=PLANETS[:1]),
        "np16": driftsys(planets=PLANETS * 8),
        "np17": driftsys(planets=PLANETS * 8 + PLANETS[:1]),
        "crlf": driftsys().replace("\n", "\r\n"),
        "repeat": driftsys(planets=["2*5.2 4*0.001"] * 2),
        "truncated": driftsys()[:100],
        "labelasvalue": "\n" + driftsys(),
    }
    for name, text in VALUE_TEXTS.items():
        seeds["deck_pointgrad"]["value-" + name] = pointgrad(body=text)
        seeds["deck_driftbody"]["value-" + name] = driftbody(body=text)
        seeds["deck_driftsys"]["value-" + name] = driftsys(planets=[text, PLANETS[1]])

    def record(layout, reals, ints=()):
        # Values in field order: the caller interleaves them as the layout needs.
        return bytes([layout]) + b"".join(
            struct.pack("<i", v) if isinstance(v, int) else struct.pack("<d", v) for v in reals)

    def layout(text):
        return bytes([3, len(text)]) + text

    inf, nan = float("inf"), float("nan")
    seeds["record"] = {
        "driftbody-worked": record(0, [1000.0, 2.5, 0.1234567, 12.3456789, 123.45678, 359.99999,
                                       1.234e-7, -2.5e-6, -1.2e-3, 3.4e-3, -1.23456789012e-8,
                                       0, 12.3456]),
        "driftsys-worked": record(1, [250.0, 3, 0.0483, 1.3047, 100.4644, 14.7539,
                                      -2.9591220828559115e-4]),
        "driftsys-edges": record(1, [0.0, -7, -0.0, -1234.5, 99999.0, 1.5, 1e-300]),
        "pointgrad-specials": record(2, [inf, -inf, nan, -0.0, 5e-324, 1.7976931348623157e308,
                                         -1e100, 9.9999995, 2.7675, 80.3055, 1e-5, 999999.9994]),
        "layout-text": layout(b"(2E9.2,f5.0,I1,3e30.20)") + struct.pack("<d", 1.5) * 2,
        "layout-bad": layout(b"(E15.6,Q)"),
        "layout-wide": layout(b"(E512.64,F1.0)") + struct.pack("<dd", -1e-310, 0.4),
    }

    def real(v):
        return b"\x01" + struct.pack("<d", v)

    def text(s):
        b = s.encode()
        return bytes([len(b) << 1]) + b

    seeds["freeform"] = {
        "header-driftbody": text("T,a,e,i,lnod,lper,de/dt,di/dt,dln/dt,dlp/dt") + text(",Rsec,enc,R/Rmax"),
        "header-pointgrad": text("a,e,i,lnod,lperi,de/dt,di/dt,dln/dt,dlp/dt") +
                            text("(gr/yr),dMr/dt(rad/dia),Rsec,R/Rmax"),
        "two-lines": text("x" * 50) + text("y" * 40),
        "reals": b"".join(real(v) for v in [0.0, -0.0, 1.0, 100.0, 1234.5, -1234.5, 0.5, 1 / 3,
                                            0.0001, 2.5e-5, 1e9, 999999999.5, 123456789012.0,
                                            -7.25e-12]),
        "specials": b"".join(real(v) for v in [inf, -inf, nan, 5e-324, 1.7976931348623157e308]),
        "mixed": real(1.5) + text("abc") + real(-2.0) + text("d" * 100) + real(3.0),
    }

    for target, files in seeds.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, content in files.items():
            data = content.encode("latin-1") if isinstance(content, str) else content
            with open(os.path.join(folder, "seed-" + name), "wb") as f:
                f.write(data)
        print(target, len(files), "seeds", file=sys.stderr)


if __name__ == "__main__":
    main()
