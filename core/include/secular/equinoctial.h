// secular/equinoctial.h: elements that stay regular on circular and planar
// orbits, and Lagrange's equations written in them.
//
//   k = e cos(lper), h = e sin(lper)                    (eccentricity vector)
//   p = tan(i/2) sin(lnod), q = tan(i/2) cos(lnod)      (orientation of the plane)
//
// Both pairs are smooth functions of the orbit at e = 0 and i = 0, where
// lper and lnod have no meaning and their rates no limit. They cover every
// inclination below 180 degrees (tan(i/2) runs from 0 to infinity); the
// retrograde form below covers every one above 0.
//
// Units as in secular/core.h: AU, radians inside, rates per year. Pure
// functions; no state.
#pragma once

#include "secular/core.h"

namespace secular {

struct Equinoctial {
    double a;  // semi-major axis, AU (constant under a secular disturbing function)
    double k;  // e cos(lper)
    double h;  // e sin(lper)
    double p;  // tan(i/2) sin(lnod)
    double q;  // tan(i/2) cos(lnod)
};

struct EquinoctialRates {
    double dkdt;  // dk/dt, per year
    double dhdt;  // dh/dt, per year
    double dpdt;  // dp/dt, per year
    double dqdt;  // dq/dt, per year
};

// Partials of an averaged disturbing function in the non-singular elements.
struct EquinoctialPartials {
    double dRdk = 0.0;  // AU^2/day^2
    double dRdh = 0.0;  // AU^2/day^2
    double dRdp = 0.0;  // AU^2/day^2
    double dRdq = 0.0;  // AU^2/day^2
};

// From classical elements (radians). A negative e or i is read as the same
// orbit with lper or lnod turned by half a turn, as the Euler loop's
// normalisation reads it; i above 180 degrees as the orbit it is (i folded
// to 360 - i with the node turned). i = 180 exactly has no finite (p, q).
Equinoctial toEquinoctial(const ElementSet& el);

// ------------------------------------------------ the retrograde form
//
// Near i = 180 degrees tan(i/2) has no bound. The retrograde form of the
// elements (Broucke & Cefola 1972, Celest. Mech. 5, 303, retrograde factor
// I = -1) is regular there instead, and singular at i = 0:
//
//   k = e cos(lper - 2 lnod), h = e sin(lper - 2 lnod)   (lper - 2 lnod = w - lnod)
//   p = cot(i/2) sin(lnod),   q = cot(i/2) cos(lnod)
//
// It is the direct form of the same orbit turned by half a turn about the
// reference x axis (i -> 180 - i, lnod -> 180 - lnod, w -> w + 180), with q
// of the opposite sign; so Lagrange's equations, the stencil and the
// angular momentum carry over through that turn. Every function below
// with a `retrograde` argument reads and gives the elements in the
// retrograde form where it is true, in the direct form above otherwise
// (the same bits as the functions without it). A run keeps each body in
// the form whose |(p, q)| is at most 1: direct below i = 90 degrees,
// retrograde above.

// Whether the orbit's inclination, folded into 0..180 degrees as
// toEquinoctial reads it, is above 90 degrees: the form a run starts in.
bool retrogradeOrbit(const ElementSet& el);
Equinoctial toEquinoctial(const ElementSet& el, bool retrograde);

// Back to classical elements (radians, lnod and lper in (-pi, pi]), with
// mass m. Where an angle has no meaning (e = 0: lper; i = 0: lnod) it is 0.
ElementSet toClassical(const Equinoctial& x, double m);
// The same, but an angle without meaning keeps the value it has in
// `previous` (and m comes from there): a record of a circular orbit then
// shows the last perihelion it had rather than a jump to 0.
ElementSet toClassical(const Equinoctial& x, const ElementSet& previous);
// The same from either form. In the retrograde form lnod has no meaning at
// i = 180 degrees (it keeps its previous value) and lper is the angle
// w - lnod plus twice lnod.
ElementSet toClassical(const Equinoctial& x, const ElementSet& previous, bool retrograde);
ElementSet toClassical(const Equinoctial& x, double m, bool retrograde);

// The classical rates of a RateSet (de/dt per year; di/dt, dlnod/dt and
// dlper/dt in degrees per year, dMrdt 0) at x, from its equinoctial rates.
// At e = 0, de/dt is the speed |(dk/dt, dh/dt)| at which e grows and
// dlper/dt, the rate of an angle without meaning, is not-a-number; at i = 0
// likewise di/dt and dlnod/dt.
RateSet classicalRates(const Equinoctial& x, const EquinoctialRates& r);
// The same from either form. In the retrograde form at i = 180 degrees
// di/dt is minus the speed at which i leaves 180, and dlnod/dt and
// dlper/dt are not-a-numbers (lper = lnod + w has no meaning there).
RateSet classicalRates(const Equinoctial& x, const EquinoctialRates& r, bool retrograde);

// A record's longitude in degrees, 0..360, from a radian angle in (-pi, pi]
// as toClassical gives it; -0 becomes +0.
double degreesInTurn(double w);
// A degree value brought into 0..360 whatever its size: the angle a record
// keeps when it has no meaning (the deck's, for a circular or planar orbit).
double reducedDegrees(double v);
// The degree values a record shows of `el`, the orbit toClassical formed
// from `previous`: e and i as they are, each longitude in 0..360, and an
// angle without meaning (left as it was by toClassical) keeping the degree
// value `shown` had. `shown.a` and `shown.m` are left alone.
void showInDegrees(DegreeElements& shown, const ElementSet& el, const ElementSet& previous);

// Lagrange's equations for a disturbing function free of the mean longitude,
// in (k, h, p, q), per year. `mass` is the mass whose gravity the Kepler
// orbit obeys, in solar masses (not a gm): the central mass for a massless
// body, M + m for a planet; n a^2 = GAUSS_K*sqrt(mass*a), in that grouping.
EquinoctialRates lagrangeRates(const Equinoctial& x, const EquinoctialPartials& d, double mass);
// The same in either form (d: the partials in the form's own elements).
EquinoctialRates lagrangeRates(const Equinoctial& x, const EquinoctialPartials& d, double mass,
                               bool retrograde);

// Orbital angular momentum of a body of mass m (Msun) on orbit x about a
// mass `mass` (Msun; n a^2 = GAUSS_K sqrt(mass a)): m n a^2 sqrt(1 - e^2) along the
// orbit normal (sin i sin lnod, -sin i cos lnod, cos i), with sin i =
// 2T/(1 + T^2) and cos i = (1 - T^2)/(1 + T^2) for T = tan(i/2).
// Msun AU^2/day, components in the reference frame. The secular evolution of
// a planetary system conserves the sum over its planets.
void angularMomentum(const Equinoctial& x, double m, double mass, double L[3]);
// The same in either form (retrograde: cos i = -(1 - T^2)/(1 + T^2) for
// T = cot(i/2)).
void angularMomentum(const Equinoctial& x, double m, double mass, double L[3], bool retrograde);

// ------------------------------------------------ central differences
//
// The sampled averaging is differenced against copies of the body stepped
// by +-EQUINOCTIAL_STEP in each of k, h, p, q. Two tables of five copy slots
// hold them (the core averages at most MAX_COPY_SLOTS copies at once):
//   eccentricity: slot 1 the body, 2 k+, 3 k-, 4 h+, 5 h-
//   inclination:  slot 1 the body, 2 p+, 3 p-, 4 q+, 5 q-
inline constexpr double EQUINOCTIAL_STEP = 0x1p-17;  // ~7.6e-6, chosen in equinoctial.cpp
inline constexpr int STENCIL_SLOTS = 5;

struct EquinoctialStencil {
    ElementSet eccentricity[STENCIL_SLOTS];  // slots 1..5 of the first table
    ElementSet inclination[STENCIL_SLOTS];   // slots 1..5 of the second table
    double spanK, spanH, spanP, spanQ;       // (x + step) - (x - step) as rounded
};

// The ten copies of the body at x with mass m.
EquinoctialStencil makeStencil(const Equinoctial& x, double m);
// The same in either form: the copies stepped in that form's elements, so
// that the partials are in them.
EquinoctialStencil makeStencil(const Equinoctial& x, double m, bool retrograde);

// Central differences (S(2,p) - S(3,p))/span and (S(4,p) - S(5,p))/span of
// the two tables' matrices, taken per perturber slot and summed in slot
// order (the sums' last bits depend on that order).
EquinoctialPartials stencilPartials(const RsecMatrix& eccentricity, const RsecMatrix& inclination,
                                    int firstPerturber, int lastPerturber,
                                    const EquinoctialStencil& stencil);

}  // namespace secular
