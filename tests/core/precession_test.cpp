// The central body's own precession against independent numbers: Mercury's
// relativistic advance, the classical J2 rates, the J2 and J4 averaged
// potentials against a quadrature over the Keplerian orbit, the vector-element
// route against the classical Lagrange route, and precession about a tilted
// pole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "secular/core.h"
#include "secular/equinoctial.h"
#include "secular/integration.h"
#include "secular/precession.h"
#include "secular/rings.h"

namespace {

using secular::ElementSet;
using secular::Equinoctial;
using secular::Oblateness;
using secular::RateSet;
using secular::State;

const double PI = std::acos(-1.0);
const double DEG = PI / 180.0;
const double ARCSEC = DEG / 3600.0;
const double GM_SUN = secular::GAUSS_K2;  // AU^3/day^2

ElementSet orbit(double a, double e, double iDeg, double lnodDeg, double lperDeg)
{
    ElementSet el;
    el.a = a;
    el.e = e;
    el.i = iDeg * DEG;
    el.lnod = lnodDeg * DEG;
    el.lper = lperDeg * DEG;
    return el;
}

// Mercury's perihelion advances 42.98"/century from general relativity
// (Clemence 1947, Rev. Mod. Phys. 19, 361: 43.03 +- 0.03 observed; the
// theoretical 42.98 of Nobili & Will 1986, Nature 320, 39). Elements of
// J2000 (Standish's mean elements): a = 0.38709927 AU, e = 0.20563593.
TEST(Relativity, MercuryAdvancesFortyThreeArcsecondsPerCentury)
{
    const ElementSet el = orbit(0.38709927, 0.20563593, 7.00497902, 48.33076593, 77.45779628);
    const RateSet r = secular::relativityRates(el, GM_SUN);
    const double perCentury = r.dlperdt * DEG / ARCSEC * 100.0;
    EXPECT_NEAR(perCentury, 42.98, 0.01);
    EXPECT_EQ(r.dedt, 0.0);
    EXPECT_EQ(r.didt, 0.0);
    EXPECT_EQ(r.dlnoddt, 0.0);

    // The equinoctial form turns (k, h) at the same rate and leaves (p, q).
    const Equinoctial x = secular::toEquinoctial(el);
    const secular::EquinoctialRates q = secular::relativityRates(x, GM_SUN);
    const RateSet back = secular::classicalRates(x, q);
    EXPECT_NEAR(back.dlperdt / r.dlperdt, 1.0, 1e-13);
    EXPECT_EQ(q.dpdt, 0.0);
    EXPECT_EQ(q.dqdt, 0.0);
}

// The classical first-order J2 rates (Brouwer 1959; Murray & Dermott eq.
// 6.249 generalised to e and i by p = a(1 - e^2)):
//   dlnod/dt = -(3/2) n J2 (R/p)^2 cos i,  dw/dt = (3/4) n J2 (R/p)^2 (5 cos^2 i - 1)
// over a table of orbits that includes the equatorial, polar and retrograde
// equatorial planes, where the node and the pericentre have no meaning but
// their rates have limits. Tolerance 1e-12 of n J2 (R/p)^2.
TEST(Oblateness, J2RatesAreTheClassicalClosedForms)
{
    const Oblateness body = secular::oblatenessAbout(1.0826e-3, 0.0, 4.26e-5, 0.0, 0.0);
    struct Case {
        double a, e, iDeg;
    };
    const std::vector<Case> cases{{1e-4, 0.0, 0.0},    {1e-4, 0.01, 28.5}, {2e-4, 0.3, 63.4},
                                  {1.5e-4, 0.7, 90.0}, {3e-4, 0.1, 120.0}, {1e-3, 0.5, 180.0},
                                  {5e-5, 0.05, 179.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a=" << c.a << " e=" << c.e << " i=" << c.iDeg);
        const ElementSet el = orbit(c.a, c.e, c.iDeg, 40.0, 100.0);
        const RateSet r = secular::oblatenessRates(el, GM_SUN, GM_SUN, body);
        const double n = std::sqrt(GM_SUN / (c.a * c.a * c.a)) * 365.25;  // rad/yr
        const double p = c.a * (1 - c.e * c.e);
        const double scale = n * body.j2 * std::pow(body.radius / p, 2);
        const double cosI = std::cos(c.iDeg * DEG);
        const double nodeRate = -1.5 * scale * cosI;
        const double periRate = 0.75 * scale * (5 * cosI * cosI - 1) + nodeRate;
        EXPECT_NEAR(r.dlnoddt * DEG, nodeRate, 1e-12 * scale);
        EXPECT_NEAR(r.dlperdt * DEG, periRate, 1e-12 * scale);
        EXPECT_EQ(r.dedt, 0.0);
        EXPECT_EQ(r.didt, 0.0);
    }
}

// The averaged potentials against a direct quadrature over the orbit: the
// zonal field -(gm/r) J_n (R/r)^n P_n(sin phi) sampled at equally spaced
// mean anomalies (spectrally accurate for a periodic integrand), with
// Kepler's equation solved by Newton's method. Agreement to 1e-12 relative.
TEST(Oblateness, AveragedPotentialsMatchAQuadratureOverTheOrbit)
{
    const Oblateness body = secular::oblatenessAbout(1.4736e-2, -5.87e-4, 4.7789e-4, 0.0, 0.0);
    struct Case {
        double e, iDeg, wDeg;
    };
    const std::vector<Case> cases{
        {0.0, 0.0, 0.0}, {0.2, 30.0, 10.0}, {0.6, 75.0, 200.0}, {0.4, 140.0, 45.0}};
    const double a = 3e-3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "e=" << c.e << " i=" << c.iDeg << " w=" << c.wDeg);
        const int N = 4000;
        double sum = 0.0;
        for (int k = 0; k < N; ++k) {
            const double M = 2 * PI * k / N;
            double E = M;
            for (int it = 0; it < 50; ++it)
                E -= (E - c.e * std::sin(E) - M) / (1 - c.e * std::cos(E));
            const double f = 2 * std::atan2(std::sqrt(1 + c.e) * std::sin(E / 2),
                                            std::sqrt(1 - c.e) * std::cos(E / 2));
            const double r = a * (1 - c.e * std::cos(E));
            const double x = std::sin(c.iDeg * DEG) * std::sin(c.wDeg * DEG + f);  // sin(latitude)
            const double P2 = (3 * x * x - 1) / 2;
            const double P4 = (35 * x * x * x * x - 30 * x * x + 3) / 8;
            const double q = body.radius / r;
            sum += (GM_SUN / r) * (body.j2 * q * q * P2 + body.j4 * q * q * q * q * P4);
        }
        const double quadrature = sum / N;
        const double closed =
            secular::oblatenessPotential(a, c.e, c.iDeg * DEG, c.wDeg * DEG, GM_SUN, body);
        EXPECT_NEAR(closed / quadrature, 1.0, 1e-12);
    }
}

// Two derivations of the same rates, compared: Milankovitch's vector
// equations on the averaged potential (the route rk4 and the adaptive method
// take) against Lagrange's equations in the classical elements in closed
// form (the route of the Euler loops), with J2 and J4 together, where J4's
// cos 2w term moves e and i as well. 1e-11 of the largest rate.
TEST(Oblateness, VectorAndClassicalRoutesAgree)
{
    const Oblateness body = secular::oblatenessAbout(1.4736e-2, -5.87e-4, 4.7789e-4, 0.0, 0.0);
    struct Case {
        double a, e, iDeg, lnodDeg, lperDeg;
    };
    const std::vector<Case> cases{{2.8e-3, 0.1, 5.0, 30.0, 100.0},
                                  {4e-3, 0.5, 60.0, 250.0, 10.0},
                                  {6e-3, 0.3, 85.0, 120.0, 300.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "e=" << c.e << " i=" << c.iDeg);
        const ElementSet el = orbit(c.a, c.e, c.iDeg, c.lnodDeg, c.lperDeg);
        const RateSet closed = secular::oblatenessRates(el, GM_SUN, GM_SUN, body);
        const Equinoctial x = secular::toEquinoctial(el);
        const RateSet vec =
            secular::classicalRates(x, secular::oblatenessRates(x, GM_SUN, GM_SUN, body));
        const double scale = std::fabs(closed.dlperdt);
        EXPECT_NEAR(vec.dlnoddt, closed.dlnoddt, 1e-11 * scale);
        EXPECT_NEAR(vec.dlperdt, closed.dlperdt, 1e-11 * scale);
        EXPECT_NEAR(vec.didt, closed.didt, 1e-11 * scale);
        EXPECT_NEAR(vec.dedt * 180 / PI, closed.dedt * 180 / PI, 1e-11 * scale);
        EXPECT_NE(closed.dedt, 0.0);  // the J4 term does move e here
    }
}

// About a tilted pole the angular momentum precesses about the pole at the
// closed-form rate of the node on the equator, and the inclination to the
// equator does not move: d(j.s)/dt = 0 and dj/dt = (dlnod_eq/dt) s x j, to
// 1e-12 of the rate. Orbits include the deck's i = 0, where the deck frame's
// node has no meaning but (p, q) is regular.
TEST(Oblateness, TiltedPolePrecessesTheOrbitAboutThePole)
{
    const double J2 = 1e-3, R = 5e-5;
    const Oblateness body = secular::oblatenessAbout(J2, 0.0, R, 23.44 * DEG, 70.0 * DEG);
    const double s[3] = {body.pole[0], body.pole[1], body.pole[2]};
    struct Case {
        double a, e, iDeg, lnodDeg, lperDeg;
    };
    const std::vector<Case> cases{{2e-4, 0.0, 0.0, 0.0, 0.0},
                                  {2e-4, 0.2, 0.0, 0.0, 50.0},
                                  {3e-4, 0.4, 40.0, 200.0, 10.0},
                                  {1e-4, 0.1, 100.0, 15.0, 160.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "e=" << c.e << " i=" << c.iDeg);
        const Equinoctial x = secular::toEquinoctial(orbit(c.a, c.e, c.iDeg, c.lnodDeg, c.lperDeg));
        const secular::VectorElements v = secular::vectorElements(x);
        const secular::VectorRates r = secular::oblatenessVectorRates(v, c.a, GM_SUN, GM_SUN, body);
        const double jj = v.j[0] * v.j[0] + v.j[1] * v.j[1] + v.j[2] * v.j[2];
        const double cosIeq = (v.j[0] * s[0] + v.j[1] * s[1] + v.j[2] * s[2]) / std::sqrt(jj);
        const double n = std::sqrt(GM_SUN / (c.a * c.a * c.a)) * 365.25;
        const double p = c.a * (1 - c.e * c.e);
        const double nodeRate = -1.5 * n * J2 * (R / p) * (R / p) * cosIeq;
        const double sxj[3] = {s[1] * v.j[2] - s[2] * v.j[1], s[2] * v.j[0] - s[0] * v.j[2],
                               s[0] * v.j[1] - s[1] * v.j[0]};
        const double tol = 1e-12 * std::fabs(n * J2 * (R / p) * (R / p));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(r.djdt[k], nodeRate * sxj[k], tol) << "component " << k;
        EXPECT_NEAR(r.djdt[0] * s[0] + r.djdt[1] * s[1] + r.djdt[2] * s[2], 0.0, tol);
        // The equinoctial rates are finite in the deck frame, i = 0 included.
        const secular::EquinoctialRates q = secular::equinoctialRatesOf(x, r);
        EXPECT_TRUE(std::isfinite(q.dkdt) && std::isfinite(q.dhdt) && std::isfinite(q.dpdt) &&
                    std::isfinite(q.dqdt));
    }
}

// Equinoctial rates from vector rates, against a numerical derivative of
// the conversion: (k, h, p, q) of the vector elements advanced by a small
// time. Checks the chain rule through the equinoctial frame.
TEST(VectorElements, EquinoctialRatesFollowTheVectorMotion)
{
    const Oblateness body = secular::oblatenessAbout(1e-3, 2e-4, 5e-5, 30 * DEG, 120 * DEG);
    const Equinoctial x = secular::toEquinoctial(orbit(2e-4, 0.3, 35.0, 80.0, 200.0));
    const secular::VectorElements v = secular::vectorElements(x);
    const secular::VectorRates r = secular::oblatenessVectorRates(v, x.a, GM_SUN, GM_SUN, body);
    const secular::EquinoctialRates q = secular::equinoctialRatesOf(x, r);
    // Back from vector elements to (k, h, p, q): w = j/|j|, p = w_x/(1 + w_z),
    // q = -w_y/(1 + w_z), then k = e.f, h = e.g in that plane's frame.
    auto toX = [](const double j[3], const double e[3]) {
        const double G = std::sqrt(j[0] * j[0] + j[1] * j[1] + j[2] * j[2]);
        const double w[3] = {j[0] / G, j[1] / G, j[2] / G};
        Equinoctial y{};
        y.p = w[0] / (1 + w[2]);
        y.q = -w[1] / (1 + w[2]);
        const double D = 1 + y.p * y.p + y.q * y.q;
        const double f[3] = {(1 - y.p * y.p + y.q * y.q) / D, 2 * y.p * y.q / D, -2 * y.p / D};
        const double g[3] = {2 * y.p * y.q / D, (1 + y.p * y.p - y.q * y.q) / D, 2 * y.q / D};
        y.k = e[0] * f[0] + e[1] * f[1] + e[2] * f[2];
        y.h = e[0] * g[0] + e[1] * g[1] + e[2] * g[2];
        return y;
    };
    const double dt = 1e-3 / std::fabs(r.djdt[0] + r.djdt[1] + r.djdt[2] + 1e-300);
    double jp[3], jm[3], ep[3], em[3];
    for (int k = 0; k < 3; ++k) {
        jp[k] = v.j[k] + dt * r.djdt[k];
        jm[k] = v.j[k] - dt * r.djdt[k];
        ep[k] = v.e[k] + dt * r.dedt[k];
        em[k] = v.e[k] - dt * r.dedt[k];
    }
    const Equinoctial xp = toX(jp, ep), xm = toX(jm, em);
    const double scale =
        std::fabs(q.dkdt) + std::fabs(q.dhdt) + std::fabs(q.dpdt) + std::fabs(q.dqdt);
    // Central differences at a relative step of 1e-3: error ~1e-6 of the rate.
    EXPECT_NEAR((xp.k - xm.k) / (2 * dt), q.dkdt, 1e-5 * scale);
    EXPECT_NEAR((xp.h - xm.h) / (2 * dt), q.dhdt, 1e-5 * scale);
    EXPECT_NEAR((xp.p - xm.p) / (2 * dt), q.dpdt, 1e-5 * scale);
    EXPECT_NEAR((xp.q - xm.q) / (2 * dt), q.dqdt, 1e-5 * scale);
}

TEST(Oblateness, PericentreInsideTheRadiusIsRecognised)
{
    EXPECT_TRUE(secular::pericentreOutside(1.0, 0.5, 0.49));
    EXPECT_FALSE(secular::pericentreOutside(1.0, 0.5, 0.5));
    EXPECT_FALSE(secular::pericentreOutside(1.0, 0.99, 0.5));
}

}  // namespace

namespace {

// The classical Laplace surface (Laplace 1805; Tremaine, Touma & Namouni
// 2009, AJ 137, 3706, eq. 22): a circular satellite orbit of a planet with
// J2, perturbed by the Sun, is stationary when its normal lies in the plane
// of the planet's spin axis and orbit normal, at the angle phi from the spin
// axis with
//   tan 2 phi = sin 2 beta / (cos 2 beta + 2 (r_L / a)^5),
//   r_L^5 = J2 R^2 a_p^3 (1 - e_p^2)^(3/2) M_p / M_sun,
// beta the planet's obliquity. Here the Sun is a ring (Gauss's averaging,
// exact in a / a_p) on the reference plane, the spin axis tilted by beta;
// a_p / r_L = 1e4 keeps the solar tide's octupole and higher terms below
// 1e-8 of its quadrupole, so the exact average and the closed form may be
// compared to 1e-6 radians (they agree to 4e-9, measured). The fixed point of dp/dt = dq/dt = 0 is found by
// Newton's method from the midway guess phi = beta/2.
struct Satellite {
    double Mp = 1e-3, J2 = 1e-3, R = 1e-7, ap = 1.0, beta = 26.73 * DEG;
    secular::Ring sun;
    Oblateness figure;
    secular::RingQuadrature quad;
    Satellite()
    {
        ElementSet s;
        s.a = ap;
        s.m = 1.0;
        sun = secular::makeRing(s, GM_SUN);
        figure = secular::oblatenessAbout(J2, 0.0, R, beta, 0.0);
        quad.tolerance = 1e-14;
    }
    double rL() const { return std::pow(J2 * R * R * ap * ap * ap * Mp, 0.2); }
    secular::EquinoctialRates rates(const Equinoctial& x) const
    {
        const double gm = GM_SUN * Mp;
        const ElementSet el = secular::toClassical(x, 0.0);
        const secular::RingDrift d = secular::ringDrift(el, gm, &sun, 1, quad);
        const secular::RingElementRates r = secular::ringElementRates(el, gm, d);
        const secular::EquinoctialRates o = secular::oblatenessRates(x, gm, gm, figure);
        return {r.dkdt + o.dkdt, r.dhdt + o.dhdt, r.dpdt + o.dpdt, r.dqdt + o.dqdt};
    }
    // The stationary (p, q) of a circular orbit at a, by Newton's method.
    Equinoctial surface(double a) const
    {
        // The pole at node 0: s = (0, -sin beta, cos beta), so orbit normals
        // in the plane of s and z have lnod = 0 and p = 0, q = tan(i/2).
        Equinoctial x{a, 0.0, 0.0, 0.0, std::tan(beta / 4)};
        for (int it = 0; it < 30; ++it) {
            const secular::EquinoctialRates f = rates(x);
            const double d = 1e-7;
            Equinoctial xp = x, xq = x;
            xp.p += d;
            xq.q += d;
            const secular::EquinoctialRates fp = rates(xp), fq = rates(xq);
            const double J[2][2] = {{(fp.dpdt - f.dpdt) / d, (fq.dpdt - f.dpdt) / d},
                                    {(fp.dqdt - f.dqdt) / d, (fq.dqdt - f.dqdt) / d}};
            const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0];
            const double dp = (J[1][1] * f.dpdt - J[0][1] * f.dqdt) / det;
            const double dq = (J[0][0] * f.dqdt - J[1][0] * f.dpdt) / det;
            x.p -= dp;
            x.q -= dq;
            if (std::hypot(dp, dq) < 1e-15) break;
        }
        return x;
    }
};

TEST(Oblateness, CircularSatellitesLieOnTheLaplaceSurface)
{
    const Satellite sat;
    for (int k = 0; k < 10; ++k) {
        const double ratio = 0.3 * std::pow(10.0, k / 9.0);  // a / r_L from 0.3 to 3
        SCOPED_TRACE(testing::Message() << "a/r_L = " << ratio);
        const Equinoctial x = sat.surface(ratio * sat.rL());
        const double b = sat.beta;
        const double phi =
            0.5 * std::atan2(std::sin(2 * b), std::cos(2 * b) + 2 * std::pow(ratio, -5));
        // The orbit's inclination to the reference plane is beta - phi, its
        // node that of the pole (0: p = 0).
        EXPECT_NEAR(2 * std::atan(std::hypot(x.p, x.q)), b - phi, 1e-6);
        EXPECT_NEAR(x.p, 0.0, 1e-9);
    }
}

}  // namespace

namespace {

// A satellite started on the surface stays there: rk4 in (k, h, p, q) under
// the Sun's ring and the planet's J2, over 1e4 periods of its precession at
// a = r_L (about 4.5e4 years there), ten steps a period. The orbit's normal
// keeps its direction to 1e-6 radians and the orbit stays circular.
class SatelliteModel : public secular::RateModel {
public:
    SatelliteModel(const Satellite& s, double a) : s_(s), a_(a) {}
    void rates(const State& x, State& dxdt) override
    {
        const secular::EquinoctialRates r = s_.rates(Equinoctial{a_, x[0], x[1], x[2], x[3]});
        dxdt = {r.dkdt, r.dhdt, r.dpdt, r.dqdt};
    }

private:
    const Satellite& s_;
    double a_;
};

TEST(Oblateness, ASatelliteOnTheLaplaceSurfaceStaysThere)
{
    const Satellite sat;
    const double a = sat.rL();
    const Equinoctial x0 = sat.surface(a);
    SatelliteModel model(sat, a);
    State x{x0.k, x0.h, x0.p, x0.q}, dxdt(4);
    model.rates(x, dxdt);
    // The precession period about the surface, from the linearised rates.
    const double period = 4.5e4;  // years, measured: -0.0081 deg/yr of node under J2 alone
    const double h = period / 10;
    secular::Integrator rk4(secular::IntegrationMethod::RK4, 0.0);
    double worstTilt = 0.0, worstE = 0.0;
    for (int n = 0; n < 100000; ++n) {
        rk4.advance(model, x, dxdt, n * h, (n + 1) * h);
        worstTilt = std::max(worstTilt, 2 * std::hypot(x[2] - x0.p, x[3] - x0.q));
        worstE = std::max(worstE, std::hypot(x[0], x[1]));
    }
    EXPECT_LT(worstTilt, 1e-6);
    EXPECT_LT(worstE, 1e-6);
}

}  // namespace
