// The second order in the masses against independent theory: the grid's
// mean against Gauss's rings, the grid's 5:2 harmonic against the classical
// expansion of the disturbing function at low e, the two-small-divisor term
// against its closed form as a pair approaches 5:2, the order in the masses,
// and the total angular momentum the term must conserve.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <thread>
#include <vector>

#include "planets.h"
#include "secular/constants.h"
#include "secular/rings.h"
#include "secular/second_order.h"

namespace {

using namespace secular;

PairMember planet(double a, double e, double iDeg, double lnodDeg, double lperDeg, double m)
{
    ElementSet el{a, e, DEG * iDeg, DEG * lnodDeg, DEG * lperDeg, m};
    return {el, m, GAUSS_K2 * (1.0 + m)};
}

// The Laplace coefficient b_{1/2}^{(j)}(alpha) by the trapezoidal rule,
// spectrally accurate for this periodic integrand (Murray & Dermott 1999,
// eq. 6.67), and its alpha-derivatives by central differences.
double laplace(int j, double alpha)
{
    const int n = 512;
    double sum = 0.0;
    for (int q = 0; q < n; ++q) {
        const double psi = 2.0 * PI * q / n;
        sum += std::cos(j * psi) / std::sqrt(1.0 - 2.0 * alpha * std::cos(psi) + alpha * alpha);
    }
    return 2.0 * sum / n;
}

// The coefficient of e^3 cos(j lambda' + (3 - j) lambda - 3 lper) in the
// direct part of the disturbing function of an inner body by an outer one on
// a circular orbit, R = (G m'/a') f e^3 cos(...) (Murray & Dermott 1999,
// Appendix B, the third-order argument 4D3.1):
//   f = (1/48)[-26j + 30j^2 - 8j^3 + (-9 + 27j - 12j^2) alpha D
//              + (6 - 6j) alpha^2 D^2 - alpha^3 D^3] b_{1/2}^{(j)}.
double thirdOrderCoefficient(int j, double alpha)
{
    const double h = 1e-3;
    const double f0 = laplace(j, alpha), fp = laplace(j, alpha + h), fm = laplace(j, alpha - h);
    const double fp2 = laplace(j, alpha + 2 * h), fm2 = laplace(j, alpha - 2 * h);
    const double d1 = (fp - fm) / (2 * h), d2 = (fp - 2 * f0 + fm) / (h * h);
    const double d3 = (fp2 - 2 * fp + 2 * fm - fm2) / (2 * h * h * h);
    const double jj = j;
    return ((-26 * jj + 30 * jj * jj - 8 * jj * jj * jj) * f0 +
            (-9 + 27 * jj - 12 * jj * jj) * alpha * d1 + (6 - 6 * jj) * alpha * alpha * d2 -
            alpha * alpha * alpha * d3) /
           48.0;
}

TEST(SecondOrder, GridMeanIsGaussRingsAverage)
{
    // h_0 = -G m m' <1/|r - r'|> (the indirect part has no mean); the rings'
    // potential is G m' <1/|r - r'|>: per unit mass of the body.
    struct Case {
        const char* what;
        PairMember body, other;
        double tolerance;  // relative
    };
    const Case cases[] = {
        {"Jupiter-Saturn", planet(5.20289, 0.04839, 1.30, 100.5, 14.7, 9.54792e-4),
         planet(9.53668, 0.05386, 2.49, 113.7, 92.6, 2.85886e-4), 1e-8},
        {"Uranus-Neptune", planet(19.18916, 0.04726, 0.77, 74.0, 171.0, 4.36624e-5),
         planet(30.06992, 0.00859, 1.77, 131.8, 45.0, 5.15138e-5), 1e-7},
        {"eccentric, inclined", planet(1.0, 0.3, 20.0, 40.0, 200.0, 1e-4),
         planet(2.2, 0.2, 5.0, 250.0, 10.0, 1e-3), 1e-4},
        {"massless asteroid", planet(2.75, 0.1, 8.0, 60.0, 120.0, 0.0),
         planet(5.20289, 0.04839, 1.30, 100.5, 14.7, 9.54792e-4), 1e-8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double formal = c.body.mass > 0.0 ? c.body.mass : 1.0;
        const double grid = -pairFirstOrderEnergy(c.body, c.other, 1.0) / formal;
        const Ring ring = makeRing(c.other.orbit, GAUSS_K2 * c.other.mass);
        const RingPotential rings = ringPotential(c.body.orbit, ring, RingQuadrature{});
        ASSERT_TRUE(rings.converged);
        EXPECT_NEAR(grid / rings.R, 1.0, c.tolerance);
    }
}

TEST(SecondOrder, ThirdOrderHarmonicIsTheClassicalExpansionAtLowE)
{
    // |h_k| of k = (j - 3, -j) ... as the harmonic exp(i((3 - j) lambda + j
    // lambda')): (G m m'/a') |f| e^3 / 2, to O(e^2) relative.
    for (int j : {5, 7}) {
        SCOPED_TRACE(j);
        const double e = 0.005;
        const PairMember inner = planet(5.2, e, 0.0, 0.0, 17.0, 1e-3);
        const PairMember outer = planet(5.2 * 1.85, 0.0, 0.0, 0.0, 0.0, 3e-4);
        const double alpha = inner.orbit.a / outer.orbit.a;
        const double closed = GAUSS_K2 * 1e-3 * 3e-4 * std::fabs(thirdOrderCoefficient(j, alpha)) *
                              e * e * e / (2.0 * outer.orbit.a);
        const double grid = pairHarmonicSize(inner, outer, 1.0, 3 - j, j);
        EXPECT_NEAR(grid / closed, 1.0, 2e-4);
    }
}

// The divisors from the Kepler mean motions: the closed forms below are
// written in them (the first-order shift of the mean motions is checked on
// its own).
const SecondOrderGrid KEPLER{SECOND_ORDER_HARMONICS, SECOND_ORDER_POINTS, false};

// The precession g = (k dh/dt - h dk/dt)/e^2 (radians per year) that the
// second-order term gives a planet of e (circular coplanar companion).
double precession(double e, double aOuter, double m1, double m2)
{
    const ElementSet inner{5.2, e, 0.0, 0.0, 0.3, m1};
    const ElementSet outer{aOuter, 0.0, 0.0, 0.0, 0.0, m2};
    const Equinoctial x = toEquinoctial(inner);
    const EquinoctialRates r = secondOrderRates(x, m1, GAUSS_K2 * (1.0 + m1), 1.0,
                                                std::span<const ElementSet>(&outer, 1), KEPLER);
    return (x.k * r.dhdt - x.h * r.dkdt) / (e * e);
}

TEST(SecondOrder, TwoSmallDivisorsGrowAsTheInverseSquareNearFiveToTwo)
{
    // Near 5:2 the precession's e^4 coefficient is ruled by the term with two
    // small divisors of the harmonic k = (-2, 5), whose closed form at low e
    // is <H2> = (4 n1' + 25 n2') |h_k|^2 / delta^2 with |h_k| = (G m m'/a')
    // |f| e^3/2 (f as above, j = 5), delta = 5 n2 - 2 n1; Lagrange's equation
    // gives dlper/dt = -6 (<H2>/e^6) e^4 / (m n a^2). The terms with one
    // small divisor leave a remainder of relative size O(delta), which the
    // extrapolation 2 r(delta/2) - r(delta) removes.
    const double m1 = 1e-3, m2 = 3e-4, a1 = 5.2;
    const double gm1 = GAUSS_K2 * (1.0 + m1), gm2 = GAUSS_K2 * (1.0 + m2);
    const double n1 = std::sqrt(gm1 / (a1 * a1 * a1));
    auto ratio = [&](double rel) {
        // 5 n2 - 2 n1 = -rel (2 n1 + 5 n2)
        const double n2 = 2.0 * n1 * (1.0 - rel) / (5.0 * (1.0 + rel));
        const double a2 = std::cbrt(gm2 / (n2 * n2));
        // The e^4 coefficient from g at four e by a polynomial in e^2.
        const double es[4] = {0.01, 0.02, 0.03, 0.04};
        Eigen::Matrix4d m;
        Eigen::Vector4d g;
        for (int q = 0; q < 4; ++q) {
            g[q] = precession(es[q], a2, m1, m2);
            for (int c = 0; c < 4; ++c)
                m(q, c) = std::pow(es[q], 2 * c);
        }
        const Eigen::Vector4d c = m.lu().solve(g);
        const double L1 = m1 * std::sqrt(gm1 * a1), L2 = m2 * std::sqrt(gm2 * a2);
        const double delta = 5.0 * n2 - 2.0 * n1;
        const double h =
            GAUSS_K2 * m1 * m2 * std::fabs(thirdOrderCoefficient(5, a1 / a2)) / (2.0 * a2);
        const double H2 =
            (4.0 * (-3.0 * n1 / L1) + 25.0 * (-3.0 * n2 / L2)) * h * h / (delta * delta);
        const double lead = -6.0 * H2 / (m1 * n1 * a1 * a1) * DAYS_PER_YEAR;
        return c[2] / lead;
    };
    for (double side : {1.0, -1.0}) {
        SCOPED_TRACE(side);
        const double r1 = ratio(side * 0.01), r2 = ratio(side * 0.005);
        // The remainder halves with the divisor ...
        EXPECT_NEAR((r1 - 1.0) / (r2 - 1.0), 2.0, 0.25);
        // ... and the limit is the closed form.
        EXPECT_NEAR(2.0 * r2 - r1, 1.0, 0.03);
    }
}

TEST(SecondOrder, IsOfSecondOrderInTheMasses)
{
    // Far from any low-order commensurability (period ratio 3.3) the term,
    // relative to the first-order rates (Gauss's rings), falls with the
    // masses as the masses: below 1e-4 for planets of an Earth's mass.
    const double P = 3.3;
    auto relative = [&](double m1, double m2) {
        const double gm1 = GAUSS_K2 * (1.0 + m1), gm2 = GAUSS_K2 * (1.0 + m2);
        const double a2 = 5.2 * std::cbrt(P * P * (gm2 / gm1));
        const ElementSet inner{5.2, 0.05, DEG * 1.0, DEG * 30.0, 0.3, m1};
        const ElementSet outer{a2, 0.05, DEG * 2.0, DEG * 100.0, 1.5, m2};
        const Ring ring = makeRing(outer, GAUSS_K2 * m2);
        const RingElementRates f =
            ringElementRates(inner, gm1, ringDrift(inner, gm1, &ring, 1, RingQuadrature{}));
        const EquinoctialRates s = secondOrderRates(toEquinoctial(inner), m1, gm1, 1.0,
                                                    std::span<const ElementSet>(&outer, 1), KEPLER);
        return std::hypot(std::hypot(s.dkdt, s.dhdt), std::hypot(s.dpdt, s.dqdt)) /
               std::hypot(std::hypot(f.dkdt, f.dhdt), std::hypot(f.dpdt, f.dqdt));
    };
    const double big = relative(1e-3, 3e-4), small = relative(1e-4, 3e-5);
    EXPECT_NEAR(small / big, 0.1, 0.002);
    EXPECT_LT(relative(3e-6, 9e-7), 1e-4);
}

TEST(SecondOrder, ConservesTheTotalAngularMomentum)
{
    // <H2> of each pair is invariant under rotations of both orbits, so the
    // pair's rates must leave m1 L1 + m2 L2 fixed (Lagrange's equations with
    // each body's own mass): a check of every mass factor of the term.
    const ElementSet j{5.20289, 0.04839, DEG * 1.3, DEG * 100.5, DEG * 14.7, 9.54792e-4};
    const ElementSet s{9.53668, 0.05386, DEG * 2.49, DEG * 113.7, DEG * 92.6, 2.85886e-4};
    const ElementSet bodies[2] = {j, s};
    double total[3] = {0.0, 0.0, 0.0}, scale = 0.0;
    for (int b = 0; b < 2; ++b) {
        const ElementSet& me = bodies[b];
        const ElementSet& other = bodies[1 - b];
        const double mass = 1.0 + me.m;
        const Equinoctial x = toEquinoctial(me);
        const EquinoctialRates r =
            secondOrderRates(x, me.m, GAUSS_K2 * mass, 1.0, std::span<const ElementSet>(&other, 1));
        // dL/dt by a central difference along the rates, per year.
        const double dt = 1.0;
        Equinoctial up = x, down = x;
        up.k += dt * r.dkdt, up.h += dt * r.dhdt, up.p += dt * r.dpdt, up.q += dt * r.dqdt;
        down.k -= dt * r.dkdt, down.h -= dt * r.dhdt, down.p -= dt * r.dpdt, down.q -= dt * r.dqdt;
        double Lu[3], Ld[3], L[3];
        angularMomentum(up, me.m, mass, Lu);
        angularMomentum(down, me.m, mass, Ld);
        angularMomentum(x, me.m, mass, L);
        for (int c = 0; c < 3; ++c) {
            const double rate = (Lu[c] - Ld[c]) / (2.0 * dt);
            total[c] += rate;
            scale = std::max(scale, std::fabs(rate));
        }
    }
    ASSERT_GT(scale, 0.0);
    for (double c : total)
        EXPECT_LT(std::fabs(c), 1e-6 * scale);
}

TEST(SecondOrder, MeanMotionsShiftAsTheMonopoleAndQuadrupoleSay)
{
    // Circular coplanar orbits far apart (alpha = 1/30): <H1> = -G m m'/a'
    // (1 + alpha^2/4 + ...), so at fixed Lambda the outer body's mean
    // longitude turns faster by 2 m n' (1 + 3 alpha^2/4) and the inner one's
    // slower by m' n alpha^3, each to the next order in alpha^2 (and over
    // 1 + m of the Kepler orbit's gm, n = sqrt(G (M + m)/a^3)).
    const double m1 = 1e-3, m2 = 3e-4;
    const PairMember inner = planet(1.0, 0.0, 0.0, 0.0, 0.0, m1);
    const PairMember outer = planet(30.0, 0.0, 0.0, 0.0, 0.0, m2);
    const std::array<double, 2> kepler = pairMeanMotions(inner, outer, 1.0, KEPLER);
    const std::array<double, 2> n = pairMeanMotions(inner, outer, 1.0);
    const double alpha = 1.0 / 30.0;
    EXPECT_NEAR(
        (n[1] - kepler[1]) * (1.0 + m2) / (2.0 * m1 * kepler[1] * (1.0 + 0.75 * alpha * alpha)),
        1.0, 1e-5);
    EXPECT_NEAR((n[0] - kepler[0]) * (1.0 + m1) / (-m2 * kepler[0] * alpha * alpha * alpha), 1.0,
                3e-3);
}

TEST(SecondOrder, MeanAndOsculatingElementsRoundTrip)
{
    // Jupiter and Saturn of the J2000 deck, Saturn's mean longitude turned
    // through a full turn: the great inequality moves the osculating mean
    // longitudes in opposite senses with amplitudes in Laplace's ratio
    // (the exchange of the actions, 5 n_S Lambda_J / (2 n_J Lambda_S) =
    // 2.48; observed 48'/20'), and a by a few 1e-4 of itself. Going back
    // recovers the mean elements to second order in the masses (the mean
    // longitudes to 1e-5 rad of a shift of 5e-3).
    double maxJ = 0.0, maxS = 0.0, maxA = 0.0;
    for (int q = 0; q < 12; ++q) {
        const std::vector<OrbitAtEpoch> mean{
            {{5.20289, 0.04839, DEG * 1.30, DEG * 100.5, DEG * 14.7, 9.54792e-4}, DEG * 34.39644},
            {{9.53668, 0.05386, DEG * 2.49, DEG * 113.7, DEG * 92.6, 2.85886e-4}, DEG * 30.0 * q}};
        const std::vector<OrbitAtEpoch> osc = osculatingFromMean(mean, 1.0);
        maxJ = std::max(maxJ, std::fabs(osc[0].lambda - mean[0].lambda));
        maxS = std::max(maxS, std::fabs(osc[1].lambda - mean[1].lambda));
        maxA = std::max(maxA, std::fabs(osc[0].orbit.a / mean[0].orbit.a - 1.0));
        if (q % 4 != 0) continue;
        const std::vector<OrbitAtEpoch> back = meanFromOsculating(osc, 1.0);
        for (std::size_t j = 0; j < 2; ++j) {
            SCOPED_TRACE(j);
            EXPECT_NEAR(back[j].orbit.a / mean[j].orbit.a, 1.0, 1e-6);
            EXPECT_NEAR(back[j].orbit.e, mean[j].orbit.e, 1e-6);
            EXPECT_NEAR(back[j].orbit.i, mean[j].orbit.i, 1e-6);
            EXPECT_NEAR(back[j].orbit.lper, mean[j].orbit.lper, 1e-4);
            EXPECT_NEAR(back[j].orbit.lnod, mean[j].orbit.lnod, 1e-4);
            EXPECT_NEAR(back[j].lambda, mean[j].lambda, 1e-5);
        }
    }
    EXPECT_GT(maxJ / DEG, 0.1);
    EXPECT_LT(maxJ / DEG, 0.4);
    EXPECT_NEAR(maxS / maxJ, 2.4, 0.2);
    EXPECT_GT(maxA, 1e-4);
    EXPECT_LT(maxA, 1e-3);
}

TEST(SecondOrder, HeliocentricAndCanonicalVelocitiesRoundTrip)
{
    // The giants at J2000: the heliocentric velocity differs from the
    // canonical p/beta by the Sun's reflex, mostly Jupiter's, about 1e-3 of
    // Saturn's speed, which moves Saturn's a by a few 1e-3 of itself; the
    // way back restores every element to rounding.
    std::vector<OrbitAtEpoch> helio;
    for (int p = 0; p < 4; ++p) {
        helio.push_back({testsupport::inRadians<ElementSet>(testsupport::GIANTS_J2000[p], DEG),
                         DEG * testsupport::GIANTS_J2000_MEAN_LONGITUDE[p]});
    }
    const std::vector<OrbitAtEpoch> canonical = canonicalFromHeliocentric(helio, 1.0);
    const double da = std::fabs(canonical[1].orbit.a / helio[1].orbit.a - 1.0);
    EXPECT_GT(da, 5e-4);
    EXPECT_LT(da, 1e-2);
    const std::vector<OrbitAtEpoch> back = heliocentricFromCanonical(canonical, 1.0);
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        EXPECT_NEAR(back[p].orbit.a / helio[p].orbit.a, 1.0, 1e-12);
        EXPECT_NEAR(back[p].orbit.e, helio[p].orbit.e, 1e-12);
        EXPECT_NEAR(back[p].orbit.i, helio[p].orbit.i, 1e-12);
        EXPECT_NEAR(std::remainder(back[p].orbit.lnod - helio[p].orbit.lnod, 2.0 * PI), 0.0, 1e-10);
        EXPECT_NEAR(std::remainder(back[p].orbit.lper - helio[p].orbit.lper, 2.0 * PI), 0.0, 1e-10);
        EXPECT_NEAR(std::remainder(back[p].lambda - helio[p].lambda, 2.0 * PI), 0.0, 1e-10);
    }
}

TEST(SecondOrder, ResonanceWidthDecidesWhatIsTooNear)
{
    // w / |k.n| of the harmonic nearest its resonance: Jupiter-Saturn of the
    // J2000 deck below the refusal's 0.5 at the 5:2; Saturn moved onto it,
    // and a test body onto Jupiter's 3:1, far above; a test body near only
    // high-order harmonics (Jupiter's 8:3, Saturn's 7:1) below.
    const ElementSet J = testsupport::inRadians<ElementSet>(testsupport::JUPITER_J2000, DEG);
    struct Case {
        const char* what;
        ElementSet body;
        double mass;
        double low, high;  // the expected ratio's range
        int k1, k2;        // the harmonic named, the body's first (0, 0: any)
    };
    const Case cases[] = {
        {"Saturn of the deck",
         {9.53667594, 0.05386179, DEG * 2.486, DEG * 113.66, DEG * 92.6, 2.85886e-4},
         2.85886e-4,
         0.3,
         0.45,
         5,
         -2},
        {"Saturn at the 5:2",
         {9.60, 0.05386179, DEG * 2.486, DEG * 113.66, DEG * 92.6, 2.85886e-4},
         2.85886e-4,
         5.0,
         50.0,
         5,
         -2},
        {"test body at the 3:1",
         {2.500, 0.1, DEG * 5.0, DEG * 60.0, DEG * 120.0, 0.0},
         0.0,
         5.0,
         100.0,
         1,
         -3},
        {"test body at 2.65 AU",
         {2.65, 0.1, DEG * 5.0, DEG * 60.0, DEG * 120.0, 0.0},
         0.0,
         0.0,
         0.5,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double gm = GAUSS_K2 * (1.0 + c.mass);
        const BodyCommensurability near = nearestCommensurabilityOf(
            toEquinoctial(c.body), c.mass, gm, 1.0, std::span<const ElementSet>(&J, 1));
        EXPECT_GT(near.ratio, c.low);
        EXPECT_LT(near.ratio, c.high);
        if (c.k1 != 0) {
            EXPECT_EQ(near.nearest.k1 * c.k2, near.nearest.k2 * c.k1);
        }
    }
}

TEST(SecondOrder, CrossTermsOnATestBodyAreNegligible)
{
    // The m_J m_S brackets of a test body's two pairs, against its
    // first-order precession and the pairs' own second-order terms: below
    // 1e-4 of the one and 5e-3 of the other across the belt.
    const ElementSet J = testsupport::inRadians<ElementSet>(testsupport::JUPITER_J2000, DEG);
    const ElementSet S = testsupport::inRadians<ElementSet>(testsupport::SATURN_J2000, DEG);
    const ElementSet both[2] = {J, S};
    for (double a : {2.15, 2.55, 3.0}) {
        SCOPED_TRACE(a);
        const ElementSet b{a, 0.1, DEG * 5.0, DEG * 60.0, DEG * 120.0, 0.0};
        const Equinoctial x = toEquinoctial(b);
        auto g = [&](const EquinoctialRates& r) { return (x.k * r.dhdt - x.h * r.dkdt) / 0.01; };
        const Ring rings[2] = {makeRing(J, GAUSS_K2 * J.m), makeRing(S, GAUSS_K2 * S.m)};
        const RingElementRates f =
            ringElementRates(b, GAUSS_K2, ringDrift(b, GAUSS_K2, rings, 2, RingQuadrature{}));
        const double first = g({f.dkdt, f.dhdt, f.dpdt, f.dqdt});
        const double pairs = g(secondOrderRates(x, 0.0, GAUSS_K2, 1.0, both));
        const double cross = g(secondOrderCrossRates(x, GAUSS_K2, 1.0, J, S));
        EXPECT_LT(std::fabs(cross), 1e-4 * std::fabs(first));
        EXPECT_LT(std::fabs(cross), 5e-3 * std::fabs(pairs));
        EXPECT_GT(std::fabs(cross), 0.0);
    }
}

TEST(SecondOrder, NearestCommensurabilityNamesTheHarmonic)
{
    // Jupiter and Saturn of the J2000 elements: 2 n_J - 5 n_S = -1548"/yr
    // from the Kepler mean motions of their a, 0.00353 of 2 n_J + 5 n_S.
    const PairMember J = planet(5.20289, 0.04839, 1.30, 100.5, 14.7, 9.54792e-4);
    const PairMember S = planet(9.53668, 0.05386, 2.49, 113.7, 92.6, 2.85886e-4);
    const std::array<double, 2> n = pairMeanMotions(J, S, 1.0, KEPLER);
    const Commensurability c = nearestCommensurability(n[0], n[1]);
    EXPECT_EQ(2 * c.k2, -5 * c.k1);
    EXPECT_NEAR(c.relative, 0.00353, 0.00001);
    // Exactly at 9:2, the harmonic (2, -9) and a divisor of 0.
    const Commensurability at = nearestCommensurability(n[0], 2.0 * n[0] / 9.0);
    EXPECT_EQ(at.k1, 2);
    EXPECT_EQ(at.k2, -9);
    EXPECT_LT(at.relative, 1e-12);
}

}  // namespace

// ------------------------------------------------- the rates themselves
//
// The cases below are every kind of body the term serves: each of the four
// giants of examples/driftsys-giants (massive, the others as its pairs) and
// test bodies under them in the inner, middle and outer belt, one on a
// circular orbit in the reference plane (k = h = p = q = 0, where the slow
// pairs' derivatives must stay regular). REFERENCE_RATES holds the rates of
// the same cases from the term as first built, which took every derivative
// in the slow variables by central differences of the whole pair's
// harmonics (h = 2^-17 in k, h, p, q over positions differenced with steps
// of 1e-5), as printed at commit 16aef6d by the disabled test below; the
// present term takes them by the chain rule through the grid
// (docs/manual/second-order.md). Print the table the present term gives:
//   core_second_order --gtest_also_run_disabled_tests --gtest_filter='*PrintRates'
struct RatesCase {
    const char* name;
    int body;       // 0..3: that giant (massive); -1: the test body below
    ElementSet el;  // the test body: a AU, e, i, lnod, lper degrees
};

const ElementSet GIANT_DECK[4] = {testsupport::as<ElementSet>(testsupport::JUPITER_J2000),
                                  testsupport::as<ElementSet>(testsupport::SATURN_J2000),
                                  testsupport::as<ElementSet>(testsupport::URANUS_J2000),
                                  testsupport::as<ElementSet>(testsupport::NEPTUNE_J2000)};

const RatesCase RATES_CASES[] = {
    {"jupiter", 0, {}},
    {"saturn", 1, {}},
    {"uranus", 2, {}},
    {"neptune", 3, {}},
    {"belt 2.3", -1, {2.3, 0.1, 5.0, 40.0, 110.0, 0.0}},
    {"belt 2.75", -1, {2.75, 0.12, 8.0, 200.0, 310.0, 0.0}},
    {"belt 3.0", -1, {3.0, 0.1, 10.0, 300.0, 20.0, 0.0}},
    {"circular 2.4", -1, {2.4, 0.0, 0.0, 0.0, 0.0, 0.0}},
};

ElementSet inRadians(const ElementSet& g)
{
    return {g.a, g.e, DEG * g.i, DEG * g.lnod, DEG * g.lper, g.m};
}

// The rates of a case, per year, as the term gives them: dk, dh, dp, dq.
std::array<double, 4> caseRates(const RatesCase& c)
{
    std::vector<ElementSet> giants;
    for (const ElementSet& g : GIANT_DECK)
        giants.push_back(inRadians(g));
    EquinoctialRates r;
    if (c.body >= 0) {
        std::vector<ElementSet> others;
        for (int o = 0; o < 4; ++o) {
            if (o != c.body) others.push_back(giants[o]);
        }
        const ElementSet& me = giants[c.body];
        r = secondOrderRates(toEquinoctial(me), me.m, GAUSS_K2 * (1.0 + me.m), 1.0, others);
    } else {
        r = secondOrderRates(toEquinoctial(inRadians(c.el)), 0.0, GAUSS_K2, 1.0, giants);
    }
    return {r.dkdt, r.dhdt, r.dpdt, r.dqdt};
}

TEST(SecondOrder, DISABLED_PrintRates)
{
    for (const RatesCase& c : RATES_CASES) {
        const std::array<double, 4> r = caseRates(c);
        std::printf("    {%.17g, %.17g, %.17g, %.17g},  // %s\n", r[0], r[1], r[2], r[3], c.name);
    }
}

// The rates of a case by central differences of the whole energy.
std::array<double, 4> caseRatesByDifferences(const RatesCase& c, double step)
{
    std::vector<ElementSet> giants;
    for (const ElementSet& g : GIANT_DECK)
        giants.push_back(inRadians(g));
    EquinoctialRates r;
    if (c.body >= 0) {
        std::vector<ElementSet> others;
        for (int o = 0; o < 4; ++o) {
            if (o != c.body) others.push_back(giants[o]);
        }
        const ElementSet& me = giants[c.body];
        r = secondOrderRatesByDifferences(toEquinoctial(me), me.m, GAUSS_K2 * (1.0 + me.m), 1.0,
                                          others, step);
    } else {
        r = secondOrderRatesByDifferences(toEquinoctial(inRadians(c.el)), 0.0, GAUSS_K2, 1.0,
                                          giants, step);
    }
    return {r.dkdt, r.dhdt, r.dpdt, r.dqdt};
}

TEST(SecondOrder, RatesAreTheEnergysDerivativesByTheChainRule)
{
    // Against central differences of the whole energy at steps h and 2h in
    // each of k, h, p, q, extrapolated (Richardson: (4 d(h) - d(2h))/3,
    // error O(h^4)), at h = 2^-14: measured within 1.6e-10 of the body's
    // largest rate (most within 2e-11); the differences alone at 2^-17 are
    // off by up to 2.5e-8 (Saturn), h^2 as they should.
    for (const RatesCase& c : RATES_CASES) {
        const std::array<double, 4> r = caseRates(c);
        const std::array<double, 4> d = caseRatesByDifferences(c, 0x1p-14);
        const std::array<double, 4> d2 = caseRatesByDifferences(c, 0x1p-13);
        double scale = 0.0;
        for (double v : r)
            scale = std::max(scale, std::fabs(v));
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(r[k], (4.0 * d[k] - d2[k]) / 3.0, 1e-9 * scale) << c.name << " rate " << k;
    }
}

TEST(SecondOrder, RatesEqualTheFirstBuiltTermsWithinItsOwnError)
{
    // The rates of the term as first built (REFERENCE_RATES). That term
    // differenced positions with steps of 1e-5 and then the energy over
    // them, and doubling its inner step alone moved its rates by up to
    // 9e-7 of the body's largest rate (belt 2.3): the two agree within
    // that, measured 8.3e-7 at most.
    const double REFERENCE_RATES[][4] = {
        {1.4872776709238642e-07, 3.1525100719600217e-07, 1.5985991988779785e-09,
         2.2284493220458654e-09},  // jupiter
        {-5.1351493654732941e-07, -5.1880097330807154e-07, -4.1565720780619183e-09,
         -5.2996536383300184e-09},  // saturn
        {1.5054797507379381e-09, -6.2328420985109114e-08, -6.7131432767366101e-10,
         -3.9270751477972684e-10},  // uranus
        {1.3213827364387904e-09, 1.7607202384822558e-08, 3.8286581062380041e-10,
         1.8583046845603739e-10},  // neptune
        {-1.2029899691518032e-07, 6.8454463434147899e-08, 6.1571230498640252e-09,
         -5.1972651693073396e-10},  // belt 2.3
        {1.7277361829935217e-06, 6.2662187863324566e-07, -5.2769505307055961e-08,
         2.2424930380331986e-08},  // belt 2.75
        {-1.2794673417859352e-06, 3.3086875418632047e-06, 2.4805787540429791e-07,
         4.5369530043823467e-07},  // belt 3.0
        {-1.1225545197538229e-07, 4.2739457983761215e-07, 4.8868670802828113e-10,
         2.9394225889178045e-09},  // circular 2.4
    };
    for (std::size_t n = 0; n < std::size(RATES_CASES); ++n) {
        const std::array<double, 4> r = caseRates(RATES_CASES[n]);
        double scale = 0.0;
        for (double v : REFERENCE_RATES[n])
            scale = std::max(scale, std::fabs(v));
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(r[k], REFERENCE_RATES[n][k], 1.5e-6 * scale)
                << RATES_CASES[n].name << " rate " << k;
        }
    }
}

// The bits of a giant's rates, worked out on a thread of its own.
std::array<double, 4> onFreshThread(const RatesCase& c)
{
    std::array<double, 4> r;
    std::thread([&] { r = caseRates(c); }).join();
    return r;
}

TEST(SecondOrder, SharedPairsGiveTheSameBitsWhoeverAsks)
{
    // The bodies of one system share their pairs' work through what the
    // thread remembers: each body's bits must be those it gets alone on a
    // fresh thread, whatever body asked before it and in whatever order
    // its others are given; likewise a test body after another.
    std::vector<std::array<double, 4>> inTurn;
    for (const RatesCase& c : RATES_CASES)
        inTurn.push_back(caseRates(c));
    for (std::size_t n = 0; n < std::size(RATES_CASES); ++n) {
        const std::array<double, 4> alone = onFreshThread(RATES_CASES[n]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(inTurn[n][k], alone[k]) << RATES_CASES[n].name;
    }
    std::vector<ElementSet> giants;
    for (const ElementSet& g : GIANT_DECK)
        giants.push_back(inRadians(g));
    const ElementSet& saturn = giants[1];
    const std::vector<ElementSet> reversed{giants[3], giants[2], giants[0]};
    const EquinoctialRates r = secondOrderRates(toEquinoctial(saturn), saturn.m,
                                                GAUSS_K2 * (1.0 + saturn.m), 1.0, reversed);
    EXPECT_EQ(r.dkdt, inTurn[1][0]);
    EXPECT_EQ(r.dhdt, inTurn[1][1]);
    EXPECT_EQ(r.dpdt, inTurn[1][2]);
    EXPECT_EQ(r.dqdt, inTurn[1][3]);
}
