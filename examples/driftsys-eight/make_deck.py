#!/usr/bin/env python3
"""Prints the planet lines of driftsys.ent: the J2000 ecliptic mean elements
of the eight planets (Standish, JPL, Table 1) referred to their invariable
plane, with the IAU 2009 masses.

The invariable plane is normal to the planets' total orbital angular momentum,
each orbit weighted by m*sqrt((1 + m)*a*(1 - e^2)) (heliocentric, Sun = 1).
Longitudes in the new frame are counted from the ascending node of the
invariable plane on the J2000 ecliptic; the longitude of perihelion is that
node's longitude of the orbit's node plus the argument of perihelion measured
in the new frame.
"""
import math

DEG = math.pi / 180.0

# name, a (AU), e, I, long.node, long.peri (degrees), Sun/planet mass ratio
PLANETS = [
    ("Mercury", 0.38709927, 0.20563593, 7.00497902, 48.33076593, 77.45779628, 6023657.33),
    ("Venus", 0.72333566, 0.00677672, 3.39467605, 76.67984255, 131.60246718, 408523.72),
    ("EM Bary", 1.00000261, 0.01671123, -0.00001531, 0.0, 102.93768193, 328900.56),
    ("Mars", 1.52371034, 0.09339410, 1.84969142, 49.55953891, -23.94362959, 3098703.59),
    ("Jupiter", 5.20288700, 0.04838624, 1.30439695, 100.47390909, 14.72847983, 1047.348644),
    ("Saturn", 9.53667594, 0.05386179, 2.48599187, 113.66242448, 92.59887831, 3497.9018),
    ("Uranus", 19.18916464, 0.04725744, 0.77263783, 74.01692503, 170.95427630, 22902.98),
    ("Neptune", 30.06992276, 0.00859048, 1.77004347, 131.78422574, 44.96476227, 19412.26),
]


def dot(u, v):
    return sum(p * q for p, q in zip(u, v))


def cross(u, v):
    return (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])


def orbit_normal(i, node):
    return (math.sin(i) * math.sin(node), -math.sin(i) * math.cos(node), math.cos(i))


def perihelion_direction(i, node, peri):
    w = peri - node
    return (math.cos(w) * math.cos(node) - math.sin(w) * math.sin(node) * math.cos(i),
            math.cos(w) * math.sin(node) + math.sin(w) * math.cos(node) * math.cos(i),
            math.sin(w) * math.sin(i))


def main():
    total = [0.0, 0.0, 0.0]
    for _, a, e, i, node, _, ratio in PLANETS:
        m = 1.0 / ratio
        weight = m * math.sqrt((1.0 + m) * a * (1.0 - e * e))
        for k, h in enumerate(orbit_normal(i * DEG, node * DEG)):
            total[k] += weight * h
    size = math.sqrt(dot(total, total))
    z = tuple(t / size for t in total)
    plane_i = math.acos(z[2])
    plane_node = math.atan2(z[0], -z[1])
    x = (math.cos(plane_node), math.sin(plane_node), 0.0)
    y = cross(z, x)
    print("invariable plane: I = %.6f deg, node %.6f deg" % (plane_i / DEG, plane_node / DEG))
    for name, a, e, i, node, peri, ratio in PLANETS:
        h = orbit_normal(i * DEG, node * DEG)
        p = perihelion_direction(i * DEG, node * DEG, peri * DEG)
        h2 = (dot(h, x), dot(h, y), dot(h, z))
        p2 = (dot(p, x), dot(p, y), dot(p, z))
        i2 = math.acos(h2[2])
        node2 = math.atan2(h2[0], -h2[1])
        n2 = (math.cos(node2), math.sin(node2), 0.0)
        w2 = math.atan2(dot(p2, cross(h2, n2)), dot(p2, n2))
        print("%.8f %.8f %.6f %10.6f %10.6f %.5e   %s" % (
            a, e, i2 / DEG, (node2 / DEG) % 360.0, ((node2 + w2) / DEG) % 360.0, 1.0 / ratio, name))


if __name__ == "__main__":
    main()
