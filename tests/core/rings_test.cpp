// Gauss's rings against independent references: the ring's attraction
// against a brute-force quadrature around the ring; the secular rates
// against Lagrange's equations fed with the converged double average of
// 1/Delta (the quantity the sampled method approximates) and against
// Laplace-Lagrange theory; regularity at e = 0 and i = 0; crossing orbits.
#include "laplace.h"
#include "support.h"

#include "secular/rings.h"

#include <gtest/gtest.h>

#include <boost/math/special_functions/ellint_rd.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace secular;
using coretest::fromDegrees;

namespace {

struct Pos {
    long double x, y, z;
};

// Heliocentric position at eccentric anomaly E, written out independently of
// the code under test (Murray & Dermott ch. 2).
Pos positionAt(const ElementSet& o, long double E)
{
    const long double w = (long double)o.lper - o.lnod;
    const long double xo = o.a * (std::cos(E) - o.e);
    const long double yo = o.a * std::sqrt(1.0L - (long double)o.e * o.e) * std::sin(E);
    const long double cw = std::cos(w), sw = std::sin(w), cn = std::cos((long double)o.lnod),
                      sn = std::sin((long double)o.lnod), ci = std::cos((long double)o.i),
                      si = std::sin((long double)o.i);
    const long double X = xo * cw - yo * sw, Y = xo * sw + yo * cw;
    return {X * cn - Y * ci * sn, X * sn + Y * ci * cn, Y * si};
}

// <1/Delta> over both mean anomalies by the trapezoidal rule in both
// eccentric anomalies with weights 1 - e cos E, accumulated in long double:
// spectrally convergent for orbits that keep apart, and converged to
// rounding at N = 384 for the separations below.
long double averagedInverseDistance(const ElementSet& b, const ElementSet& p, int N = 384)
{
    static thread_local std::vector<Pos> pb, pp;
    static thread_local std::vector<long double> wb, wp;
    pb.resize(N), pp.resize(N), wb.resize(N), wp.resize(N);
    const long double twoPi = 2.0L * std::acos(-1.0L);
    for (int j = 0; j < N; ++j) {
        const long double E = twoPi * j / N;
        pb[j] = positionAt(b, E);
        pp[j] = positionAt(p, E);
        wb[j] = 1.0L - b.e * std::cos(E);
        wp[j] = 1.0L - p.e * std::cos(E);
    }
    long double sum = 0.0L;
    for (int j = 0; j < N; ++j) {
        long double s = 0.0L;
        for (int l = 0; l < N; ++l) {
            const long double dx = pb[j].x - pp[l].x, dy = pb[j].y - pp[l].y,
                              dz = pb[j].z - pp[l].z;
            s += wp[l] / std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        sum += wb[j] * s;
    }
    return sum / ((long double)N * N);
}

// Converged secular rates from Lagrange's equations (Murray & Dermott
// eqs. 6.145-6.150 for R independent of the mean longitude) with partials of
// the double average by the fourth-order central difference; the step h
// makes its truncation (h^4) and its rounding (1e-19/h) both negligible.
RateSet lagrangeRates(const ElementSet& body, const ElementSet& planet, double mu)
{
    const double gm = GAUSS_K2 * planet.m;
    auto R = [&](ElementSet b) { return gm * averagedInverseDistance(b, planet); };
    auto partial = [&](double ElementSet::*field, double h) {
        ElementSet b = body;
        const double x = body.*field;
        b.*field = x + 2 * h;
        const long double f2 = R(b);
        b.*field = x + h;
        const long double f1 = R(b);
        b.*field = x - h;
        const long double m1 = R(b);
        b.*field = x - 2 * h;
        const long double m2 = R(b);
        return (double)((-f2 + 8.0L * f1 - 8.0L * m1 + m2) / (12.0L * h));
    };
    const double he = std::fmin(1e-3, body.e / 4.0);
    const double hi = std::fmin(1e-3, body.i / 4.0);
    const double dRde = partial(&ElementSet::e, he);
    const double dRdi = partial(&ElementSet::i, hi);
    const double dRdn = partial(&ElementSet::lnod, 1e-3);
    const double dRdw = partial(&ElementSet::lper, 1e-3);
    const double na2 = std::sqrt(mu * body.a);
    const double beta = std::sqrt(1.0 - body.e * body.e);
    const double th = std::tan(body.i / 2), si = std::sin(body.i);
    RateSet r;
    r.dedt = -DAYS_PER_YEAR * beta / (na2 * body.e) * dRdw;
    r.didt = -DAYS_PER_YEAR * (th * dRdw + dRdn / si) / (na2 * beta) / DEG;
    r.dlnoddt = DAYS_PER_YEAR * dRdi / (na2 * beta * si) / DEG;
    r.dlperdt = DAYS_PER_YEAR * (beta / (na2 * body.e) * dRde + th / (na2 * beta) * dRdi) / DEG;
    return r;
}

TEST(Rings, AttractionMatchesQuadratureAroundTheRing)
{
    initConstants();
    struct Case {
        double e, iDeg;  // ring
        double x, y, z;  // point, AU
    } cases[] = {
        {0.0, 0.0, 0.0, 0.0, 2.0},     // on the axis of a circular ring: A1 = A2
        {0.0, 0.0, 0.3, 0.0, 0.0},     // inside a circular ring, in its plane
        {0.3, 0.0, 2.5, 0.4, 0.0},     // outside an eccentric ring, in its plane (det Q = 0)
        {0.6, 0.0, -0.2, 0.3, 0.0},    // inside an eccentric ring, in its plane
        {0.3, 10.0, 2.1, -0.7, 0.4},   // outside an eccentric ring
        {0.7, 60.0, -0.4, 0.2, -0.1},  // inside a very eccentric, inclined ring
        {0.5, 30.0, 0.9, 0.9, 0.05},   // close to the ring
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("e' = " + std::to_string(c.e) + ", point " + std::to_string(c.x) + " " +
                     std::to_string(c.y) + " " + std::to_string(c.z));
        const ElementSet o = fromDegrees(1.0, c.e, c.iDeg, 35.0, 100.0);
        const Ring ring = makeRing(o, 1.0);
        const Vector3 F = ringAcceleration(ring, {c.x, c.y, c.z});
        const int N = 20000;
        long double fx = 0, fy = 0, fz = 0;
        for (int j = 0; j < N; ++j) {
            const long double E = 2.0L * std::acos(-1.0L) * j / N;
            const Pos r = positionAt(o, E);
            const long double dx = c.x - r.x, dy = c.y - r.y, dz = c.z - r.z;
            const long double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            const long double w = (1.0L - c.e * std::cos(E)) / (d * d * d * N);
            fx -= w * dx, fy -= w * dy, fz -= w * dz;
        }
        const double scale = std::sqrt((double)(fx * fx + fy * fy + fz * fz));
        // Both are exact to rounding; the closed form loses a few hundred
        // ulps in the eigenvectors when the point is near the ring.
        EXPECT_NEAR(F.x, (double)fx, 1e-12 * scale);
        EXPECT_NEAR(F.y, (double)fy, 1e-12 * scale);
        EXPECT_NEAR(F.z, (double)fz, 1e-12 * scale);
    }
}

// Fields formed side by side are each point's own: every count of points
// (a full group, spare lanes, several groups) mixing points whose root
// iteration stops early or late, points in the ring's plane (det Q = 0),
// on the axis of a circular ring (A1 = A2) and on the ring itself (not
// finite), each compared bit for bit with the field of that point alone.
TEST(Rings, FieldsSideBySideAreEachPointsOwnBits)
{
    initConstants();
    const Ring eccentric = makeRing(fromDegrees(1.0, 0.6, 25.0, 35.0, 100.0), 1.0);
    const Ring circular = makeRing(fromDegrees(1.0, 0.0, 0.0, 0.0, 0.0), 1.0);
    const Vector3 points[] = {
        {2.1, -0.7, 0.4}, {0.0, 0.0, 2.0},   {0.3, 0.0, 0.0},  {-0.2, 0.3, 1e-9},
        {1.0, 0.0, 0.0},  {0.9, 0.9, 0.05},  {40.0, 3.0, 1.0}, {1e-3, 2e-3, -1e-3},
        {0.0, 0.0, 0.0},  {-1.3, 0.2, -0.6},
    };
    const int n = sizeof points / sizeof points[0];
    auto same = [](double u, double v) { return std::isnan(u) ? std::isnan(v) : u == v; };
    for (const Ring* ring : {&eccentric, &circular}) {
        for (int count = 1; count <= n; ++count) {
            for (int first = 0; first + count <= n; ++first) {
                Vector3 got[n];
                ringFields(*ring, points + first, count, got);
                for (int j = 0; j < count; ++j) {
                    const Vector3 want = ringField(*ring, points[first + j]);
                    SCOPED_TRACE("count " + std::to_string(count) + ", point " +
                                 std::to_string(first + j));
                    EXPECT_TRUE(same(got[j].x, want.x) && same(got[j].y, want.y) &&
                                same(got[j].z, want.z));
                }
            }
        }
    }
}

struct RateCase {
    const char* name;
    ElementSet body, planet;  // degrees converted on construction
};

// From near-circular to e = 0.7 and i = 60 degrees, inside and outside the
// planet's orbit; the rates must agree with the converged average to 1e-8.
TEST(Rings, RatesMatchTheConvergedDoubleAverage)
{
    initConstants();
    const RateCase cases[] = {
        {"near-circular, low inclination", fromDegrees(2.8, 0.001, 0.05, 40.0, 120.0),
         fromDegrees(5.2026, 0.048, 1.3, 100.0, 14.0, 9.5479e-4)},
        {"moderate e and i", fromDegrees(2.2, 0.15, 12.0, 80.0, 300.0),
         fromDegrees(5.2026, 0.048, 1.3, 100.0, 14.0, 9.5479e-4)},
        {"e = 0.7, i = 60", fromDegrees(1.0, 0.7, 60.0, 200.0, 30.0),
         fromDegrees(5.2026, 0.048, 1.3, 100.0, 14.0, 9.5479e-4)},
        {"outside the planet", fromDegrees(30.0, 0.3, 20.0, 130.0, 50.0),
         fromDegrees(9.537, 0.054, 2.5, 113.0, 92.0, 2.8588e-4)},
        {"two giants", fromDegrees(5.2026, 0.048, 1.3, 100.0, 14.0),
         fromDegrees(9.537, 0.054, 2.5, 113.0, 92.0, 2.8588e-4)},
    };
    const double mu = GAUSS_K2 * 1.0;
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Ring ring = makeRing(c.planet, GAUSS_K2 * c.planet.m);
        const RingDrift d = ringDrift(c.body, mu, &ring, 1, RingQuadrature{});
        ASSERT_TRUE(d.converged);
        const RateSet got = ringRates(c.body, mu, d);
        const RateSet want = lagrangeRates(c.body, c.planet, mu);
        EXPECT_NEAR(got.dedt, want.dedt, 1e-8 * std::fabs(want.dedt));
        EXPECT_NEAR(got.didt, want.didt, 1e-8 * std::fabs(want.didt));
        EXPECT_NEAR(got.dlnoddt, want.dlnoddt, 1e-8 * std::fabs(want.dlnoddt));
        EXPECT_NEAR(got.dlperdt, want.dlperdt, 1e-8 * std::fabs(want.dlperdt));
        // The averaged disturbing function itself, from the ring forces alone.
        const RingPotential pot = ringPotential(c.body, ring, RingQuadrature{});
        ASSERT_TRUE(pot.converged);
        const double R =
            (double)(GAUSS_K2 * c.planet.m * averagedInverseDistance(c.body, c.planet));
        EXPECT_NEAR(pot.R, R, 1e-12 * R);
    }
}

// Laplace-Lagrange theory of a massless body and one planet (Murray &
// Dermott ch. 7, a test particle), in the non-singular variables k, h and
// p, q = tan(i/2)(sin, cos)(lnod) ~ (I/2)(sin, cos)(lnod):
//   dk/dt = -A h - A_j h',  dh/dt = A k + A_j k',
//   dp/dt = B (q - q'),     dq/dt = -B (p - p'),  B = -A,
//   A = (n/4)(m'/M) alpha abar b_3/2^(1),  A_j = -(n/4)(m'/M) alpha abar b_3/2^(2).
// At e = 0 and i = 0 the rates are the forced ones alone: a test that the
// method is regular there. The neglected terms are of relative size
// C (e^2 + e'^2 + I^2 + I'^2), C ~ 10: measured up to 6e-5 here, hence 3e-4.
TEST(Rings, LaplaceLagrangeAtSmallAndZeroEccentricityAndInclination)
{
    initConstants();
    struct Case {
        const char* name;
        double a, e, iDeg, lnodDeg, lperDeg;
    } cases[] = {
        {"interior, e = 0 and i = 0", 2.8, 0.0, 0.0, 0.0, 0.0},
        {"interior, small e and i", 2.8, 0.002, 0.1, 40.0, 120.0},
        {"exterior, e = 0 and i = 0", 9.0, 0.0, 0.0, 0.0, 0.0},
        {"exterior, small e and i", 9.0, 0.0015, 0.08, 200.0, 300.0},
    };
    const double aP = 5.2026, eP = 0.001, iP = 0.1, lnodP = 70.0, lperP = 250.0, mP = 9.5479e-4;
    const ElementSet planet = fromDegrees(aP, eP, iP, lnodP, lperP, mP);
    const Ring ring = makeRing(planet, GAUSS_K2 * mP);
    const double mu = GAUSS_K2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ElementSet body = fromDegrees(c.a, c.e, c.iDeg, c.lnodDeg, c.lperDeg);
        const bool inside = c.a < aP;
        const double alpha = inside ? c.a / aP : aP / c.a;
        const double abar = inside ? alpha : 1.0;
        const double n = std::sqrt(mu / (c.a * c.a * c.a)) * DAYS_PER_YEAR;  // rad/yr
        const double A =
            n / 4.0 * mP * alpha * abar * testsupport::laplaceCoefficient(1.5, 1, alpha);
        const double Aj =
            -n / 4.0 * mP * alpha * abar * testsupport::laplaceCoefficient(1.5, 2, alpha);
        const double B = -A;
        auto kh = [](const ElementSet& o) {
            return std::pair{o.e * std::cos(o.lper), o.e * std::sin(o.lper)};
        };
        auto pq = [](const ElementSet& o) {
            return std::pair{std::tan(o.i / 2) * std::sin(o.lnod),
                             std::tan(o.i / 2) * std::cos(o.lnod)};
        };
        const auto [k, h] = kh(body);
        const auto [kP, hP] = kh(planet);
        const auto [p, q] = pq(body);
        const auto [pP, qP] = pq(planet);
        const RingDrift d = ringDrift(body, mu, &ring, 1, RingQuadrature{});
        ASSERT_TRUE(d.converged);
        const RingElementRates r = ringElementRates(body, mu, d);
        const double tol = 3e-4;
        const double eScale = std::fabs(Aj) * eP + std::fabs(A) * c.e;
        const double iScale = std::fabs(B) * (std::fabs(p - pP) + std::fabs(q - qP));
        EXPECT_NEAR(r.dkdt, -A * h - Aj * hP, tol * eScale);
        EXPECT_NEAR(r.dhdt, A * k + Aj * kP, tol * eScale);
        EXPECT_NEAR(r.dpdt, B * (q - qP), tol * iScale);
        EXPECT_NEAR(r.dqdt, -B * (p - pP), tol * iScale);
    }
}

// Orbits that meet, or that the trapezoidal rule cannot resolve within its
// cap, are reported as not converged, never as rates: coplanar orbits whose
// radial ranges overlap, and an inclined orbit whose aphelion lies on the
// ring. One that merely comes close converges, with more points.
TEST(Rings, CrossingOrbitsAreReportedNotAveraged)
{
    initConstants();
    const ElementSet circle = fromDegrees(1.2, 0.0, 0.0, 0.0, 0.0, 1e-3);
    const Ring ring = makeRing(circle, GAUSS_K2 * 1e-3);
    const ElementSet coplanar = fromDegrees(1.0, 0.5, 0.0, 30.0, 30.0);
    EXPECT_FALSE(ringDrift(coplanar, GAUSS_K2, &ring, 1, RingQuadrature{}).converged);
    EXPECT_FALSE(ringPotential(coplanar, ring, RingQuadrature{}).converged);
    const Ring at15 = makeRing(fromDegrees(1.5, 0.0, 0.0, 0.0, 0.0, 1e-3), GAUSS_K2 * 1e-3);
    const ElementSet inclined = fromDegrees(1.0, 0.5, 30.0, 30.0, 30.0);  // nodes at q and Q
    EXPECT_FALSE(ringDrift(inclined, GAUSS_K2, &at15, 1, RingQuadrature{}).converged);
    const Ring at151 = makeRing(fromDegrees(1.51, 0.0, 0.0, 0.0, 0.0, 1e-3), GAUSS_K2 * 1e-3);
    const RingDrift near = ringDrift(inclined, GAUSS_K2, &at151, 1, RingQuadrature{});
    EXPECT_TRUE(near.converged);
    EXPECT_GT(near.points, 256);
}

// Newton's third law through two different ring computations: the torques
// of a planetary system on its planets cancel, sum of m_p <r_p x F_p> = 0,
// so the total angular momentum of the secular system is conserved. The
// same drifts give each planet's averaged disturbing function.
TEST(Rings, TorquesOfASystemCancelAndGiveItsPotential)
{
    initConstants();
    const ElementSet planets[] = {
        fromDegrees(5.2026, 0.048, 1.30, 100.5, 14.3, 9.5479e-4),
        fromDegrees(9.5371, 0.054, 2.49, 113.7, 92.6, 2.8588e-4),
        fromDegrees(19.189, 0.047, 0.77, 74.0, 170.9, 4.3662e-5),
        fromDegrees(30.070, 0.009, 1.77, 131.8, 44.9, 5.1514e-5),
    };
    const int n = 4;
    RingDrift drifts[n];
    ASSERT_TRUE(ringSystemDrift(planets, n, 1.0, RingQuadrature{}, drifts));
    Vector3 total;
    double scale = 0.0;
    for (int p = 0; p < n; ++p) {
        const RingDrift& d = drifts[p];
        const double m = planets[p].m;
        total = {total.x + m * d.dLdt.x, total.y + m * d.dLdt.y, total.z + m * d.dLdt.z};
        scale += m * std::sqrt(d.dLdt.x * d.dLdt.x + d.dLdt.y * d.dLdt.y + d.dLdt.z * d.dLdt.z);
    }
    // Each torque is converged to about 1e-12 of its scale (the quadrature
    // tolerance): their sum cancels to that level.
    EXPECT_LT(std::fabs(total.x), 1e-11 * scale);
    EXPECT_LT(std::fabs(total.y), 1e-11 * scale);
    EXPECT_LT(std::fabs(total.z), 1e-11 * scale);
    for (int p : {0, 3}) {
        long double want = 0.0L;
        for (int q = 0; q < n; ++q) {
            if (q != p) {
                want += GAUSS_K2 * planets[q].m * averagedInverseDistance(planets[p], planets[q]);
            }
        }
        const double R = ringSystemPotential(planets, n, drifts, p);
        EXPECT_NEAR(R, (double)want, 1e-11 * (double)want) << "planet " << p;
    }
}

}  // namespace

// The pair of complete R_D every field needs, from one arithmetic-geometric
// mean, against Boost.Math's ellint_rd called twice, bit for bit: over ratios
// from equal to 1e12 apart (k -> 0 and k -> 1), the borderline where one
// call's mean stops a step before the other's, and the arguments where
// ellint_rd takes another path (zero, equal, not finite).
TEST(Rings, CompleteRdPairIsTwoCallsOfBoost)
{
    const auto boostRD = [](double y, double z) {
        using namespace boost::math::policies;
        return boost::math::ellint_rd(
            0.0, y, z,
            policy<domain_error<ignore_error>, pole_error<ignore_error>,
                   overflow_error<ignore_error>, evaluation_error<ignore_error>,
                   promote_double<false>>());
    };
    const auto sameBits = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
    };
    std::vector<std::pair<double, double>> args;
    for (int k = -12; k <= 12; ++k) {
        for (double f : {1.0, 1.7, 3.3}) {
            const double y = 0.37 * f, z = y * std::pow(10.0, 0.5 * k);
            args.emplace_back(y, z);
        }
    }
    // Around the stopping rule's threshold (2.7 sqrt(eps) ~ 4.0e-8 relative).
    for (double d = 1e-9; d < 1e-6; d *= 1.07) {
        args.emplace_back(2.0, 2.0 * (1.0 + d) * (1.0 + d));
        args.emplace_back(2.0 * (1.0 + d) * (1.0 + d), 2.0);
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto yz : std::vector<std::pair<double, double>>{
             {0.0, 1.0}, {1.0, 0.0}, {0.0, 0.0}, {1.0, 1.0}, {1.0, inf}, {nan, 1.0}, {-1.0, 2.0}}) {
        args.push_back(yz);
    }
    for (const auto& [y, z] : args) {
        double yzPair = 0.0, zyPair = 0.0;
        carlsonRDPair(y, z, yzPair, zyPair);
        EXPECT_TRUE(sameBits(yzPair, boostRD(y, z))) << y << " " << z;
        EXPECT_TRUE(sameBits(zyPair, boostRD(z, y))) << y << " " << z;
    }
}
