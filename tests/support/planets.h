// The giant planets the tests run on, written once: as numbers, and as the
// deck lines "a e i lnod lper m" the tests' decks hold, digit for digit.
// A deck line is bytes a reader sees; a test keeps the spelling it was
// written with (9.5479e-04 and 9.5479e-4 are one double but other bytes).
#pragma once

#include <string>

namespace testsupport {

// One planet as a deck gives it.
struct PlanetRow {
    double a;     // semi-major axis, AU
    double e;     // eccentricity
    double i;     // inclination, degrees
    double lnod;  // longitude of the ascending node, degrees
    double lper;  // longitude of perihelion, degrees
    double m;     // mass with satellites, solar masses
};

// The row as any element type laid out a, e, i, lnod, lper, m (no unit
// change: degrees stay degrees).
template <class Elements>
constexpr Elements as(const PlanetRow& p)
{
    return Elements{p.a, p.e, p.i, p.lnod, p.lper, p.m};
}

// The row with its angles turned to radians by `deg`, the radians in a degree.
template <class Elements>
constexpr Elements inRadians(const PlanetRow& p, double deg)
{
    return Elements{p.a, p.e, deg * p.i, deg * p.lnod, deg * p.lper, p.m};
}

// J2000 mean elements (Standish, JPL, "Keplerian elements for approximate
// positions of the major planets", table 1) and masses with satellites (IAU).
inline constexpr PlanetRow JUPITER_J2000{5.20288700,   0.04838624,  1.30439695,
                                         100.47390909, 14.72847983, 9.54792e-04};
inline constexpr PlanetRow SATURN_J2000{9.53667594,   0.05386179,  2.48599187,
                                        113.66242448, 92.59887831, 2.85886e-04};
inline constexpr PlanetRow URANUS_J2000{19.18916464, 0.04725744,   0.77263783,
                                        74.01692503, 170.95427630, 4.36624e-05};
inline constexpr PlanetRow NEPTUNE_J2000{30.06992276,  0.00859048,  1.77004347,
                                         131.78422574, 44.96476227, 5.15138e-05};
inline constexpr PlanetRow GIANTS_J2000[4] = {JUPITER_J2000, SATURN_J2000, URANUS_J2000,
                                              NEPTUNE_J2000};
// Their mean longitudes at J2000 (degrees), from the same table.
inline constexpr double GIANTS_J2000_MEAN_LONGITUDE[4] = {34.39644051, 49.95424423, 313.23810451,
                                                          -55.12002969};

// The J2000 rows as deck lines.
inline const std::string JUPITER =
    "5.20288700 0.04838624 1.30439695 100.47390909 14.72847983 9.54792e-04";
inline const std::string SATURN =
    "9.53667594 0.05386179 2.48599187 113.66242448 92.59887831 2.85886e-04";
inline const std::string URANUS =
    "19.18916464 0.04725744 0.77263783 74.01692503 170.95427630 4.36624e-05";
inline const std::string NEPTUNE =
    "30.06992276 0.00859048 1.77004347 131.78422574 44.96476227 5.15138e-05";

// The older decks' rounded elements: a e i lnod lper without the mass, so
// that a test can give the mass its own spelling (or another mass), and
// whole lines with the masses as those decks write them.
inline const std::string JUPITER_ROUNDED_ORBIT = "5.2026 0.0485 1.303 100.46 14.75";
inline const std::string SATURN_ROUNDED_ORBIT = "9.5549 0.0555 2.489 113.67 92.43";
inline const std::string URANUS_ROUNDED_ORBIT = "19.2184 0.0463 0.773 74.01 170.96";
inline const std::string NEPTUNE_ROUNDED_ORBIT = "30.1104 0.0095 1.77 131.78 44.97";
inline const std::string JUPITER_ROUNDED = JUPITER_ROUNDED_ORBIT + " 9.5479e-04";
inline const std::string SATURN_ROUNDED = SATURN_ROUNDED_ORBIT + " 2.8589e-04";
inline const std::string URANUS_ROUNDED = URANUS_ROUNDED_ORBIT + " 4.3660e-05";
inline const std::string NEPTUNE_ROUNDED = NEPTUNE_ROUNDED_ORBIT + " 5.1510e-05";
// Jupiter and Saturn with the masses' exponents in one digit, as other
// decks write them.
inline const std::string JUPITER_ROUNDED_E4 = JUPITER_ROUNDED_ORBIT + " 9.5479e-4";
inline const std::string SATURN_ROUNDED_E4 = SATURN_ROUNDED_ORBIT + " 2.8589e-4";

}  // namespace testsupport
