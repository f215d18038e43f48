// secular/precession.h: the orbit-averaged precession that the central body
// itself adds to a body's secular rates, beside the planets' pull:
//
//   - general relativity, the first post-Newtonian apsidal precession of the
//     central mass;
//   - the central body's oblateness, its zonal harmonics J2 and J4, about a
//     spin axis of any direction in the deck's frame.
//
// Each is written once, as an orbit-averaged potential of the body's vector
// elements (Milankovitch's j = sqrt(1 - e^2) times the orbit normal, and the
// eccentricity vector e), whose equations of motion are regular at e = 0
// and i = 0 and do not care which plane is the reference:
//
//   dj/dt = -(j x grad_j Phi + e x grad_e Phi) / sqrt(gm a)
//   de/dt = -(j x grad_e Phi + e x grad_j Phi) / sqrt(gm a)
//
// (Milankovitch 1939; Allan & Ward 1963; Tremaine, Touma & Namouni 2009,
// AJ 137, 3706, eqs. 7-8). Phi is the averaged potential energy per unit
// mass. From the vector rates come the equinoctial rates that rk4, the
// adaptive method and later methods integrate. The classical rates that the
// Euler loops and the records use come from closed forms where the pole is
// the reference plane's (exact at i = 0 and 180 degrees), and from the
// vector rates otherwise.
//
// Units as in secular/core.h: AU, days and radians inside, rates per year
// (RateSet angles in degrees per year). `gm` is always a gravitational
// parameter G*M in AU^3/day^2 (GAUSS_K2 times a mass in Msun), never a mass.
// Pure functions; no state.
#pragma once

#include "secular/equinoctial.h"

namespace secular {

// The speed of light in AU per day: c = 299 792 458 m/s (SI, exact) times
// 86 400 s/day over the astronomical unit of 149 597 870 700 m (IAU 2012
// Resolution B2, exact): 173.144632674240... The Gaussian constant fixes the
// project's AU through GAUSS_K; the two units differ by about 1e-10
// relative, far below what the post-Newtonian term is known to here.
inline constexpr double SPEED_OF_LIGHT_AU_PER_DAY = 299792458.0 * 86400.0 / 149597870700.0;

// The central body's figure: zonal harmonics of its external potential
//   Phi = -(G M / r) (1 - sum_n J_n (R/r)^n P_n(sin phi)),
// phi the latitude above its equator (Murray & Dermott 1999, eq. 4.130).
struct Oblateness {
    double j2 = 0.0;                    // dimensionless, positive for an oblate body
    double j4 = 0.0;                    // dimensionless (negative for the giant planets)
    double radius = 0.0;                // equatorial radius R, AU
    double pole[3] = {0.0, 0.0, 1.0};   // unit spin axis in the deck's frame
    bool poleIsReferenceNormal = true;  // pole == (0, 0, 1) exactly: closed forms apply
};

// The figure with its pole at inclination poleI and node poleLnod (radians)
// to the deck's reference plane: pole = (sin I sin Lnod, -sin I cos Lnod,
// cos I), the same convention as an orbit normal. I = 0 gives the
// reference normal exactly.
Oblateness oblatenessAbout(double j2, double j4, double radius, double poleI, double poleLnod);

// Milankovitch's vector elements of an orbit, dimensionless, in the deck's
// frame, and their rates per year.
struct VectorElements {
    double j[3];  // sqrt(1 - e^2) times the unit orbit normal
    double e[3];  // eccentricity vector, towards the pericentre
};
struct VectorRates {
    double djdt[3] = {0.0, 0.0, 0.0};  // per year
    double dedt[3] = {0.0, 0.0, 0.0};  // per year
};

VectorElements vectorElements(const Equinoctial& x);
// The equinoctial rates (dk/dt, dh/dt, dp/dt, dq/dt) of the orbit x whose
// vector elements move at r, by the chain rule through the equinoctial frame
// f = (1 - p^2 + q^2, 2pq, -2p)/D, g = (2pq, 1 + p^2 - q^2, 2q)/D,
// w = (2p, -2q, 1 - p^2 - q^2)/D, D = 1 + p^2 + q^2 (Broucke & Cefola 1972,
// Celest. Mech. 5, 303), k = e.f and h = e.g.
EquinoctialRates equinoctialRatesOf(const Equinoctial& x, const VectorRates& r);
// The classical rates of the same motion (de/dt per year, angles in degrees
// per year). Where an angle has no meaning (e = 0: lper; i = 0: lnod) its
// rate is NaN, and so is di/dt at i = 0 when the plane turns.
RateSet classicalRatesOf(const Equinoctial& x, const VectorRates& r);

// ----------------------------------------------------- general relativity
//
// The first post-Newtonian correction of the two-body problem, averaged over
// the orbit, is the potential Phi = -3 gm^2 / (c^2 a^2 sqrt(1 - e^2)) per
// unit mass (besides terms in a alone, which do not move a secular orbit);
// it turns the pericentre forward at
//   dlper/dt = 3 gm^(3/2) / (c^2 a^(5/2) (1 - e^2))
// and moves nothing else (Einstein 1915; Weinberg 1972, Gravitation and
// Cosmology, eq. 8.6.11, as a rate: the advance 6 pi gm/(c^2 a (1 - e^2))
// per period 2 pi sqrt(a^3/gm)). gm is that of the relative orbit, G times
// the central mass plus the body's own for a massive body: the one-body
// limit of the two-body result, and the same gm the body's mean motion uses.
double relativityPrecession(double a, double e, double gm);  // radians per year
double relativityPotential(double a, double e, double gm);   // <Phi>, AU^2/day^2
VectorRates relativityVectorRates(const VectorElements& v, double a, double gm);
EquinoctialRates relativityRates(const Equinoctial& x, double gm);
RateSet relativityRates(const ElementSet& el, double gm);

// ------------------------------------------------------------- oblateness
//
// The potential above averaged over the mean anomaly, for J2 and J4, in the
// body's inclination i and argument of pericentre w to the central body's
// equator, s = sin i, eta = sqrt(1 - e^2) (Kozai 1959, AJ 64, 367; the
// disturbing function R = -Phi_pert of Murray & Dermott eq. 6.1 sign):
//   <Phi_2> = gmC J2 R^2 (1 - 3 cos^2 i) / (4 a^3 eta^3)
//   <Phi_4> = gmC J4 R^4 / (a^5 eta^7)
//             * ((3/8 - 15 s^2/8 + 105 s^4/64)(1 + 3 e^2/2)
//                + e^2 s^2 cos 2w (45/32 - 105 s^2/64))
// J2's average has no w: at first order it turns the node and the pericentre
// only, at the classical rates (Brouwer 1959, AJ 64, 378, eqs. for the
// secular part; Murray & Dermott eq. 6.249 at e, i -> 0)
//   dlnod/dt = -(3/2) n J2 (R/p)^2 cos i
//   dw/dt    =  (3/4) n J2 (R/p)^2 (5 cos^2 i - 1),   p = a(1 - e^2).
// J4's average keeps its cos 2w term, which trades e against i (the orbit
// average of the perturbation, not its double average over w as well).
// gmOrbit gives the body's mean motion (the central mass plus the body's own
// for a massive body); gmCentral the strength of the figure's field.
VectorRates oblatenessVectorRates(const VectorElements& v, double a, double gmOrbit,
                                  double gmCentral, const Oblateness& body);
EquinoctialRates oblatenessRates(const Equinoctial& x, double gmOrbit, double gmCentral,
                                 const Oblateness& body);
RateSet oblatenessRates(const ElementSet& el, double gmOrbit, double gmCentral,
                        const Oblateness& body);

// <Phi_2> + <Phi_4> at inclination i and argument of pericentre w (radians)
// to the equator, AU^2/day^2.
double oblatenessPotential(double a, double e, double i, double w, double gmCentral,
                           const Oblateness& body);

// A body whose pericentre a(1 - e) is not outside the radius cannot be
// described by the expansion (the series diverges inside the body).
bool pericentreOutside(double a, double e, double radius);

}  // namespace secular
