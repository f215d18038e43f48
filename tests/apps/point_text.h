// A point as pointgrad's deck and as pointgrad's record: what the tests of the
// point library and of secmap compare the programs by.
#pragma once

#include <charconv>
#include <string>

#include "planets.h"
#include "point.h"
#include "textio/record.h"

namespace pointtext {

// Shortest round-trip text: pointgrad's reader gives back the very double.
inline std::string num(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

inline std::string deck(const pointgrad::PointInput& in)
{
    std::string s = "Central mass\n" + num(in.Mcentral) + "\nSmall body\n" + num(in.a) + " " +
                    num(in.e) + " " + num(in.i) + " " + num(in.lnod) + " " + num(in.lper) +
                    "\nNumber of planets\n" + std::to_string(in.planetCount) + "\nPlanets\n";
    // A count beyond the table (a deck pointgrad refuses) repeats its last planet.
    for (int k = 0; k < in.planetCount; ++k) {
        const int stored = k < pointgrad::MAX_POINT_PLANETS ? k : pointgrad::MAX_POINT_PLANETS - 1;
        const pointgrad::PlanetElements& p = in.planets[stored];
        s += num(p.a) + " " + num(p.e) + " " + num(p.i) + " " + num(p.lnod) + " " + num(p.lper) +
             " " + num(p.m) + "\n";
    }
    return s;
}

// The record line pointgrad writes for these values, CR LF included.
inline std::string record(const pointgrad::PointRecord& r)
{
    static const textio::Layout layout = textio::parseLayout("(5F8.3,5E15.6,1E18.9,F10.3)");
    const textio::RecordValue v[] = {r.a,    r.e,       r.i,       r.lnod,  r.lper, r.dedt,
                                     r.didt, r.dlnoddt, r.dlperdt, r.dMrdt, r.Rsec, r.ratio};
    char out[textio::RECORD_CAPACITY];
    const std::size_t n = textio::formatRecord(layout, v, 12, out, sizeof out);
    return std::string(out, n) + "\r\n";
}

// The eight planets, J2000 mean elements, masses in solar masses.
inline void eightPlanets(pointgrad::PointInput& in)
{
    static const pointgrad::PlanetElements P[8] = {
        {0.38709927, 0.20563593, 7.00497902, 48.33076593, 77.45779628, 1.66011e-07},
        {0.72333566, 0.00677672, 3.39467605, 76.67984255, 131.60246718, 2.44783e-06},
        {1.00000261, 0.01671123, -0.00001531, 0.0, 102.93768193, 3.04043e-06},
        {1.52371034, 0.09339410, 1.84969142, 49.55953891, -23.94362959, 3.22715e-07},
        testsupport::as<pointgrad::PlanetElements>(testsupport::JUPITER_J2000),
        testsupport::as<pointgrad::PlanetElements>(testsupport::SATURN_J2000),
        testsupport::as<pointgrad::PlanetElements>(testsupport::URANUS_J2000),
        testsupport::as<pointgrad::PlanetElements>(testsupport::NEPTUNE_J2000)};
    in.planetCount = 8;
    for (int k = 0; k < 8; ++k)
        in.planets[k] = P[k];
}

}  // namespace pointtext
