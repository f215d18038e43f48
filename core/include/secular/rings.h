// secular/rings.h: Gauss's averaging method. A perturber, averaged over its
// orbit, is an elliptic ring whose linear density is proportional to the
// time spent along the orbit. The ring's attraction on a point has a closed
// form in complete elliptic integrals (Touma, Tremaine & Kazandjian 2009,
// MNRAS 394, 1085, unsoftened); averaged over the body's orbit it gives the
// secular rates through the equations of the angular-momentum and
// eccentricity vectors, with no stepped copies and no finite differences,
// and with no singularity at e = 0 or i = 0.
//
// Units as in the rest of the core: AU, solar masses, days inside; rates
// leave per year. Angles are radians in, degrees per year out for the
// element rates.
#pragma once

#include "secular/core.h"

namespace secular {

struct Vector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// A perturber's orbit prepared as a ring: its orientation and shape.
struct Ring {
    Vector3 P;        // unit vector towards the ring's perihelion
    Vector3 Q;        // unit vector 90 degrees ahead of P in the ring's plane
    Vector3 W;        // unit normal of the ring's plane, P x Q
    double a = 0.0;   // semi-major axis, AU
    double b = 0.0;   // semi-minor axis, AU
    double e = 0.0;   // eccentricity
    double gm = 0.0;  // GAUSS_K2 times the perturber's mass, AU^3/day^2
};

Ring makeRing(const ElementSet& orbit, double gm);

// Acceleration at `point` (heliocentric, AU) due to the ring: the time
// average over the perturber's orbit of its direct attraction, AU/day^2.
// Not finite where the point lies on the ring.
Vector3 ringAcceleration(const Ring& ring, const Vector3& point);
// The same per unit gm: grad <1/Delta> over the ring, 1/AU^2.
Vector3 ringField(const Ring& ring, const Vector3& point);
// ringField at `count` points into fields[0 .. count-1], each the same bits
// as ringField alone; formed a few at a time side by side, whose chains of
// divisions and square roots the processor then overlaps.
void ringFields(const Ring& ring, const Vector3* points, int count, Vector3* fields);

// Carlson's R_D(0, y, z) and R_D(0, z, y) (DLMF 19.16.5), the pair every
// ring field needs, in one arithmetic-geometric mean: the same bits as two
// calls of Boost.Math's ellint_rd (y, z >= 0; a point on the ring gives an
// infinity or NaN, as that does under the fields' error policy).
void carlsonRDPair(double y, double z, double& rdYZ, double& rdZY);

// Accuracy and cost of the average over the body's orbit. The trapezoidal
// rule in eccentric anomaly converges geometrically for a ring that does not
// touch the orbit, error(N) ~ C exp(-sigma N), so doubling N squares the
// relative error: a change delta between the N/2- and N-point levels is
// the error of the coarser one, and the finer one's is about delta^2. The
// points are doubled until delta <= sqrt(tolerance), relative to each
// rate's physical scale (see ring_average.cpp); the finer level is returned.
struct RingQuadrature {
    double tolerance = 1e-12;  // relative error goal of the returned level
    int firstPoints = 8;       // points of the first level on the body's orbit
    int maxPoints = 16384;     // the doubling stops here and reports no convergence
};

// Secular drift of one body under a set of rings, in vector form.
struct RingDrift {
    Vector3 dLdt;       // rate of the specific angular momentum r x v, AU^2/day^2
    Vector3 dedt;       // rate of the eccentricity vector, per day
    double dRda = 0.0;  // dR/da of the averaged disturbing function, AU/day^2
    double dRde = 0.0;  // dR/de, AU^2/day^2 (both at fixed mean anomaly)
    // <r . grad(1/Delta_k)> over the body's orbit for each ring k in the order
    // given, 1/AU: with the masses, a d/da of each ring's part of R.
    double radial[BODY_SLOTS] = {};
    int points = 0;          // points on the body's orbit of the returned level
    bool converged = false;  // false: an orbit meets or nearly meets a ring
};

// `gm` is the gravitational parameter of the body's Kepler orbit, AU^3/day^2
// (GAUSS_K2 * Mcentral, or GAUSS_K2 * (Mcentral + m) for a planet), never a
// mass.
RingDrift ringDrift(const ElementSet& body, double gm, const Ring* rings, int count,
                    const RingQuadrature& quadrature);
// The same with the body's orbit already made a ring (makeRing; its gm is
// not used): the same bits.
RingDrift ringDrift(const Ring& orbit, double gm, const Ring* rings, int count,
                    const RingQuadrature& quadrature);

// Rates of the non-singular elements k = e cos(lper), h = e sin(lper),
// p = tan(i/2) sin(lnod), q = tan(i/2) cos(lnod), all per year.
struct RingElementRates {
    double dkdt = 0.0;  // per year
    double dhdt = 0.0;  // per year
    double dpdt = 0.0;  // per year
    double dqdt = 0.0;  // per year
};

RingElementRates ringElementRates(const ElementSet& body, double gm, const RingDrift& drift);
// The same in the retrograde form where `retrograde` (secular/equinoctial.h).
RingElementRates ringElementRates(const ElementSet& body, double gm, const RingDrift& drift,
                                  bool retrograde);

// The record's rates (de/dt per year, the angle rates in degrees per year;
// dMrdt in radians per day from Lagrange's equation with dR/de and dR/da),
// from the non-singular rates as secular::classicalRates forms them: at
// e = 0 (i = 0) de/dt (di/dt) is the speed at which e (i) grows and
// dlper/dt (dlnod/dt) is not-a-number. dMrdt stays singular at e = 0.
RateSet ringRates(const ElementSet& body, double gm, const RingDrift& drift);

// The averaged disturbing function GAUSS_K2*m'*<1/Delta> of a body due to one
// ring, AU^2/day^2, from Euler's theorem for this function of degree -1 in
// the two semi-major axes: <1/Delta> = -a d/da - a' d/da', each term a ring
// force averaged over the other orbit. `converged` as in RingDrift.
struct RingPotential {
    double R = 0.0;  // AU^2/day^2
    bool converged = false;
};
RingPotential ringPotential(const ElementSet& body, const Ring& ring,
                            const RingQuadrature& quadrature);

// A planetary system under rings: planet p (0-based) feels the rings of
// all the others, taken in cyclic order after it, and its Kepler orbit has
// gm = GAUSS_K2 * (Mcentral + m_p). `planets` in radians; out[p] for each.
// Each planet's drift is formed from the same inputs in the same order
// whatever else runs, so the result has the same bits on any thread count;
// from eight planets on, the planets are shared among the core's workers.
// Returns false if any planet's average did not converge.
bool ringSystemDrift(const ElementSet* planets, int count, double Mcentral,
                     const RingQuadrature& quadrature, RingDrift* out);

// Planet p's averaged disturbing function due to all the others, AU^2/day^2,
// from the drifts of ringSystemDrift alone (Euler's theorem, as in
// ringPotential: each pair's two radial averages), summed in cyclic order
// after p.
double ringSystemPotential(const ElementSet* planets, int count, const RingDrift* drifts, int p);

}  // namespace secular
