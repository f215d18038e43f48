// secular/second_order.h: the secular part of the second order in the
// masses, from the harmonics of the mean longitudes of each pair of bodies,
// exact in e and i.
//
// The pair's interaction in canonical heliocentric (Poincare) variables,
//   H1 = -G m m' / |r - r'| + m m' (v . v') / M,
// the direct part and the indirect part of the heliocentric momenta, is
// expanded in the two mean longitudes, H1 = sum_k h_k exp(i k.lambda). The
// h_k are the two-dimensional discrete Fourier transform of H1 on an N x N
// grid of the two Kepler orbits, taken at equally spaced mean longitudes;
// their derivatives in the actions and slow variables are the transforms of
// H1's derivatives, by the chain rule through each orbit's positions and
// velocities. A Lie series to second order (Morbidelli 2002, Modern
// Celestial Mechanics, ch. 2; Ferraz-Mello 2007, Canonical Perturbation
// Theories, ch. 7) leaves the secular Hamiltonian
//
//   <H2> = sum over the half plane of k != 0 of
//            (k1^2 n1' + k2^2 n2') |h_k|^2 / (k.n)^2           two small divisors
//          - (k1 d|h_k|^2/dLambda1 + k2 d|h_k|^2/dLambda2) / (k.n)   one
//          - 2 sum_slow Im(dh_k/dQ conj(dh_k/dP)) / (k.n)        one
//
// with n_j' = dn_j/dLambda_j = -3 n_j / Lambda_j, derived in
// docs/manual/second-order.md. A body's rates follow from R2 = -<H2>/m by
// Lagrange's equations, its partials in (k, h, p, q) by the chain rule: the
// transform's adjoint carries d<H2>/dh_k back to the grid, and the
// positions' first and second derivatives come from forward-mode Taylor
// arithmetic through the Kepler orbit. A massless body is the limit m -> 0
// taken per unit mass: its own action and slow variables alone enter, and
// the term is of order m'^2.
//
// Units as in secular/core.h: AU, days, Msun, radians inside; energies in
// Msun AU^2/day^2 (per unit mass, AU^2/day^2, for a massless body); rates
// per year. Pure functions: a thread remembers the last system it worked
// out, keyed by every orbit's bits, and the values depend on the arguments
// alone.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "secular/equinoctial.h"

namespace secular {

// How finely the pair's harmonics are taken: every k with |k1|, |k2| <=
// harmonics, from a grid of `points` mean longitudes on each orbit
// (points >= 2 harmonics + 1). The defaults are measured in the manual.
inline constexpr int SECOND_ORDER_HARMONICS = 10;
inline constexpr int SECOND_ORDER_POINTS = 32;

struct SecondOrderGrid {
    int harmonics = SECOND_ORDER_HARMONICS;
    int points = SECOND_ORDER_POINTS;
    // The divisors k.n from the mean motions of the first-order secular
    // system, n + d<H1>/dLambda (true), or from the Kepler n alone (false,
    // for comparison; see the manual).
    bool secularMeanMotions = true;
};

// One member of a pair: its orbit (radians), its mass (Msun; 0 for a
// massless body) and the gm of its Kepler orbit (AU^3/day^2).
struct PairMember {
    ElementSet orbit;
    double mass = 0.0;
    double gm = 0.0;
};

// The mean of the pair's interaction over both mean longitudes, h_0,
// Msun AU^2/day^2 (per unit mass of `body` when it is massless): minus the
// first-order secular disturbing function times the masses.
double pairFirstOrderEnergy(const PairMember& body, const PairMember& other, double centralMass,
                            const SecondOrderGrid& grid = {});

// <H2> of the pair, as above. When `body` is massless only its own action
// and slow variables enter (the limit m -> 0, per unit mass).
double pairSecondOrderEnergy(const PairMember& body, const PairMember& other, double centralMass,
                             const SecondOrderGrid& grid = {});

// The mean motions of the pair's divisors, rad/day: each Kepler n plus
// d<H1>/dLambda of the pair alone (or the Kepler n, as the grid says).
std::array<double, 2> pairMeanMotions(const PairMember& body, const PairMember& other,
                                      double centralMass, const SecondOrderGrid& grid = {});

// The leading term alone for one harmonic k = (k1, k2): (k1^2 n1' + k2^2
// n2') |h_k|^2 / (k.n)^2, the half of it from k and the half from -k, same
// units; with |h_k| of the grid. For the closed-form checks at low e.
double pairTwoDivisorTerm(const PairMember& body, const PairMember& other, double centralMass,
                          int k1, int k2, const SecondOrderGrid& grid = {});
// |h_k| of the grid, Msun AU^2/day^2.
double pairHarmonicSize(const PairMember& body, const PairMember& other, double centralMass, int k1,
                        int k2, const SecondOrderGrid& grid = {});

// The nearest commensurability of a pair among the harmonics kept: k with
// the smallest |k.n| relative to |k1| n1 + |k2| n2, for mean motions n1, n2.
struct Commensurability {
    int k1 = 0, k2 = 0;     // the harmonic of (lambda, lambda')
    double divisor = 0.0;   // k.n, radians per day
    double relative = 0.0;  // |k.n| / (|k1| n1 + |k2| n2)
};
Commensurability nearestCommensurability(double n1, double n2,
                                         int harmonics = SECOND_ORDER_HARMONICS);
// The series in the masses fails where a harmonic's divisor is not large
// against its resonance's width: for the pendulum of one harmonic,
// H = beta J^2/2 + 2 |h_k| cos(k.lambda) with beta = k1^2 n1' + k2^2 n2',
// the libration zone's half-width in k.n is w = 2 sqrt(2 |h_k| |beta|)
// (Murray & Dermott 1999, sec. 8.6), and the second-order terms grow as
// (w / k.n)^2. The term refuses a pair whose ratio w / |k.n| exceeds this
// for any harmonic kept.
inline constexpr double SECOND_ORDER_MAX_WIDTH_RATIO = 0.5;

// The body's harmonic nearest its resonance with any of `others` (the
// largest w / |k.n|), by the mean motions the divisors use (arguments as
// secondOrderRates); `other` is the index in `others` (-1 when there is
// none).
struct BodyCommensurability {
    int other = -1;
    Commensurability nearest;  // its k, divisor (rad/day) and relative divisor
    double width = 0.0;        // w, rad/day
    double ratio = 0.0;        // w / |k.n|
};
BodyCommensurability nearestCommensurabilityOf(const Equinoctial& body, double mass, double gm,
                                               double centralMass,
                                               std::span<const ElementSet> others,
                                               const SecondOrderGrid& grid = {});
// The body's equinoctial rates (per year) from the second-order energy of
// its pairs with each of `others` (massive, radians). `body` is massless
// when mass is 0; `gm` its Kepler orbit's; `centralMass` M, Msun.
EquinoctialRates secondOrderRates(const Equinoctial& body, double mass, double gm,
                                  double centralMass, std::span<const ElementSet> others,
                                  const SecondOrderGrid& grid = {});
// The same with the body's classical elements already formed (`orbit`, the
// orbit of `body` with its mass m, as the rate terms are handed it). The
// bodies of one system then share their pairs: a thread keeps the last
// system's rates, keyed by every orbit's bits.
EquinoctialRates secondOrderRates(const Equinoctial& body, const ElementSet& orbit, double gm,
                                  double centralMass, std::span<const ElementSet> others,
                                  const SecondOrderGrid& grid = {});

// The same rates by central differences of the whole energy in (k, h, p,
// q) with steps `step`, each displaced state's harmonics formed afresh: the
// check of the chain rule that secondOrderRates takes (slow; for tests).
EquinoctialRates secondOrderRatesByDifferences(const Equinoctial& body, double mass, double gm,
                                               double centralMass,
                                               std::span<const ElementSet> others, double step,
                                               const SecondOrderGrid& grid = {});

// The rates (per year) of a massless body from the brackets between its
// pairs with two planets, <{H1^(b,1), chi^(b,2)} + {H1^(b,2), chi^(b,1)}>/2,
// the terms of order m1 m2 that the pairs' sum leaves out; for measuring
// them (the term does not include them: docs/manual/second-order.md).
EquinoctialRates secondOrderCrossRates(const Equinoctial& body, double gm, double centralMass,
                                       const ElementSet& first, const ElementSet& second,
                                       const SecondOrderGrid& grid = {});

// ------------------------------------------- mean and osculating elements
//
// The first-order generator chi1 = sum_{k != 0} h_k exp(i k.lambda) /
// (i k.n) maps the mean elements the secular theory evolves to the
// osculating (canonical heliocentric) elements of the same moment:
//   z_osc = z_mean + {z, chi1}(z_mean)
// for every canonical variable z (Lambda, lambda, Q, P of each body),
// summed over the pairs; the inverse is taken by fixed-point iteration,
// z_mean = z_osc - {z, chi1}(z_mean). Each body's orbit (radians, m Msun)
// comes with its mean longitude (radians); both change.
struct OrbitAtEpoch {
    ElementSet orbit;
    double lambda = 0.0;  // mean longitude, radians
};
std::vector<OrbitAtEpoch> osculatingFromMean(std::span<const OrbitAtEpoch> mean, double centralMass,
                                             const SecondOrderGrid& grid = {});
std::vector<OrbitAtEpoch> meanFromOsculating(std::span<const OrbitAtEpoch> osculating,
                                             double centralMass, const SecondOrderGrid& grid = {});

// Heliocentric osculating elements as N-body programs and catalogues give
// them (from the heliocentric position and the heliocentric velocity, with
// gm = G(M + m)) to the canonical heliocentric ones above (heliocentric
// position, velocity p/beta = v_bary (1 + m/M) of the barycentric momentum
// p over the reduced mass beta = m M/(M + m), the same gm), and back.
std::vector<OrbitAtEpoch> canonicalFromHeliocentric(std::span<const OrbitAtEpoch> heliocentric,
                                                    double centralMass);
std::vector<OrbitAtEpoch> heliocentricFromCanonical(std::span<const OrbitAtEpoch> canonical,
                                                    double centralMass);
// The two steps together: a deck's heliocentric osculating elements to the
// mean elements the secular theory evolves, and back.
std::vector<OrbitAtEpoch> meanFromHeliocentric(std::span<const OrbitAtEpoch> heliocentric,
                                               double centralMass,
                                               const SecondOrderGrid& grid = {});
std::vector<OrbitAtEpoch> heliocentricFromMean(std::span<const OrbitAtEpoch> mean,
                                               double centralMass,
                                               const SecondOrderGrid& grid = {});

}  // namespace secular
