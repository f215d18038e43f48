// The non-singular elements: conversions both ways, and Lagrange's equations
// in (k, h, p, q) against the classical equations of the core on the same
// disturbing function.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "secular/core.h"
#include "secular/equinoctial.h"

namespace {

using secular::ElementSet;
using secular::Equinoctial;

struct OrbitCase {
    const char* name;
    ElementSet given;     // a, e, i, lnod, lper (radians), m
    ElementSet expected;  // the same orbit in standard form
};

double wrap(double w)  // into (-pi, pi]
{
    const double pi = std::acos(-1.0);
    while (w > pi)
        w -= 2 * pi;
    while (w <= -pi)
        w += 2 * pi;
    return w;
}

// Every case is the same physical orbit before and after; the tolerance is
// a few units of rounding (1e-14 of a turn or of e).
TEST(Equinoctial, ConversionsKeepTheOrbit)
{
    const double d = std::acos(-1.0) / 180;
    const std::vector<OrbitCase> cases{
        {"generic",
         {5.2, 0.048, 1.3 * d, 100.5 * d, 14.7 * d, 1e-3},
         {5.2, 0.048, 1.3 * d, 100.5 * d, 14.7 * d, 1e-3}},
        {"steep",
         {1.0, 0.7, 60 * d, -30 * d, 200 * d, 0},
         {1.0, 0.7, 60 * d, -30 * d, -160 * d, 0}},
        // A negative e or i is the orbit with the perihelion or node turned
        // half a turn, as the classic normalisation reads them.
        {"negative e",
         {2.0, -0.1, 5 * d, 10 * d, 20 * d, 0},
         {2.0, 0.1, 5 * d, 10 * d, -160 * d, 0}},
        {"negative i",
         {2.0, 0.1, -5 * d, 10 * d, 20 * d, 0},
         {2.0, 0.1, 5 * d, -170 * d, 20 * d, 0}},
        // Above 180 degrees: 360 - i about the opposite node.
        {"i above 180",
         {2.0, 0.1, 200 * d, 10 * d, 20 * d, 0},
         {2.0, 0.1, 160 * d, -170 * d, 20 * d, 0}},
        {"retrograde",
         {3.0, 0.2, 170 * d, 45 * d, 90 * d, 0},
         {3.0, 0.2, 170 * d, 45 * d, 90 * d, 0}},
    };
    for (const OrbitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ElementSet back = secular::toClassical(secular::toEquinoctial(c.given), c.given.m);
        EXPECT_EQ(back.a, c.expected.a);
        EXPECT_EQ(back.m, c.expected.m);
        EXPECT_NEAR(back.e, c.expected.e, 1e-15);
        EXPECT_NEAR(back.i, c.expected.i, 1e-13);
        EXPECT_NEAR(wrap(back.lnod - c.expected.lnod), 0.0, 1e-13);
        EXPECT_NEAR(wrap(back.lper - c.expected.lper), 0.0, 1e-13);
    }
}

// On circular and planar orbits the elements are finite and zero, and the
// angle without meaning keeps the value it had before.
TEST(Equinoctial, CircularAndPlanarOrbitsAreRegular)
{
    const ElementSet flat{1.0, 0.0, 0.0, 1.0, 2.0, 0.0};
    const Equinoctial x = secular::toEquinoctial(flat);
    EXPECT_EQ(x.k, 0.0);
    EXPECT_EQ(x.h, 0.0);
    EXPECT_EQ(x.p, 0.0);
    EXPECT_EQ(x.q, 0.0);
    const ElementSet kept = secular::toClassical(x, flat);
    EXPECT_EQ(kept.lnod, 1.0);
    EXPECT_EQ(kept.lper, 2.0);
    const ElementSet plain = secular::toClassical(x, 0.0);
    EXPECT_EQ(plain.lnod, 0.0);
    EXPECT_EQ(plain.lper, 0.0);

    // At e = 0 the record's de/dt is the speed at which e grows, finite,
    // and dlper/dt, the rate of an angle without meaning, is not-a-number;
    // likewise at i = 0.
    const secular::RateSet r = secular::classicalRates(x, {3e-6, 4e-6, 1e-7, 0.0});
    EXPECT_DOUBLE_EQ(r.dedt, 5e-6);
    EXPECT_TRUE(std::isnan(r.dlperdt));
    EXPECT_DOUBLE_EQ(r.didt, 2e-7 / secular::DEG);
    EXPECT_TRUE(std::isnan(r.dlnoddt));
}

// A smooth disturbing function of the classical elements, free of the mean
// longitude, with its partials in closed form: terms in e^2, e*cos(lper-w0),
// sin^2(i/2), sin(i)cos(lnod-W0) and e^2 sin^2 i cos(2(lper-lnod)), as the
// secular expansion has (Murray & Dermott ch. 7).
struct ModelR {
    double A = 3e-9, B = -1e-9, C = -2e-9, D = 7e-10, E = 4e-10, w0 = 0.3, W0 = 1.1;
    double value(const ElementSet& el) const
    {
        const double s = std::sin(el.i * 0.5);
        return A * el.e * el.e + B * el.e * std::cos(el.lper - w0) + C * s * s +
               D * std::sin(el.i) * std::cos(el.lnod - W0) +
               E * el.e * el.e * std::sin(el.i) * std::sin(el.i) *
                   std::cos(2 * (el.lper - el.lnod));
    }
    secular::RsecPartials classical(const ElementSet& el) const
    {
        const double si = std::sin(el.i), ci = std::cos(el.i),
                     c2 = std::cos(2 * (el.lper - el.lnod));
        const double s2 = std::sin(2 * (el.lper - el.lnod));
        secular::RsecPartials d;
        d.dRde = 2 * A * el.e + B * std::cos(el.lper - w0) + 2 * E * el.e * si * si * c2;
        d.dRdi =
            C * 0.5 * si + D * ci * std::cos(el.lnod - W0) + 2 * E * el.e * el.e * si * ci * c2;
        d.dRdlnod = -D * si * std::sin(el.lnod - W0) + 2 * E * el.e * el.e * si * si * s2;
        d.dRdlper = -B * el.e * std::sin(el.lper - w0) - 2 * E * el.e * el.e * si * si * s2;
        return d;
    }
};

// The partials in (k, h, p, q) of R at x, by central differences of R taken
// through toClassical (step 1e-5: errors ~1e-10 of the partials, far below
// the tolerance of the comparison).
secular::EquinoctialPartials numericPartials(const ModelR& R, const Equinoctial& x)
{
    const double s = 1e-5;
    auto at = [&](double dk, double dh, double dp, double dq) {
        return R.value(secular::toClassical({x.a, x.k + dk, x.h + dh, x.p + dp, x.q + dq}, 0.0));
    };
    secular::EquinoctialPartials d;
    d.dRdk = (at(s, 0, 0, 0) - at(-s, 0, 0, 0)) / (2 * s);
    d.dRdh = (at(0, s, 0, 0) - at(0, -s, 0, 0)) / (2 * s);
    d.dRdp = (at(0, 0, s, 0) - at(0, 0, -s, 0)) / (2 * s);
    d.dRdq = (at(0, 0, 0, s) - at(0, 0, 0, -s)) / (2 * s);
    return d;
}

// The same partials in the retrograde form, through its own toClassical.
secular::EquinoctialPartials retrogradePartials(const ModelR& R, const Equinoctial& x)
{
    const double s = 1e-5;
    auto at = [&](double dk, double dh, double dp, double dq) {
        return R.value(
            secular::toClassical({x.a, x.k + dk, x.h + dh, x.p + dp, x.q + dq}, 0.0, true));
    };
    secular::EquinoctialPartials d;
    d.dRdk = (at(s, 0, 0, 0) - at(-s, 0, 0, 0)) / (2 * s);
    d.dRdh = (at(0, s, 0, 0) - at(0, -s, 0, 0)) / (2 * s);
    d.dRdp = (at(0, 0, s, 0) - at(0, 0, -s, 0)) / (2 * s);
    d.dRdq = (at(0, 0, 0, s) - at(0, 0, 0, -s)) / (2 * s);
    return d;
}

// Retrograde orbits, from just past 90 degrees to a hair from 180: the
// retrograde form reads back the orbit it was made from, its |(p, q)| is
// cot(i/2) (at most 1), its Lagrange equations turned into classical rates
// are the classical equations' (an independent check of the half turn
// that carries the direct form over), the direct form at 120 degrees gives
// the same rates, and the angular momentum lies along the orbit normal.
TEST(Equinoctial, RetrogradeFormMatchesTheClassicalEquations)
{
    const double d = std::acos(-1.0) / 180;
    // Without the term in e cos(lper - w0): lper = lnod + w has no meaning
    // at i = 180 degrees, so that term is not a smooth function of the
    // orbit there (a disturbing function of the geometry is).
    ModelR R;
    R.B = 0.0;
    const std::vector<ElementSet> orbits{
        {2.36, 0.09, 90.5 * d, 40 * d, 250 * d, 0.0},
        {2.36, 0.3, 120 * d, -70 * d, 160 * d, 1e-5},
        {5.2, 0.048, 150 * d, 100.5 * d, 14.7 * d, 9.5e-4},
        {2.36, 0.09, 179 * d, 200 * d, 10 * d, 0.0},
        {2.36, 0.09, 179.99 * d, 300 * d, 100 * d, 0.0},
    };
    for (const ElementSet& el : orbits) {
        SCOPED_TRACE(el.i / d);
        EXPECT_TRUE(secular::retrogradeOrbit(el));
        const Equinoctial x = secular::toEquinoctial(el, true);
        EXPECT_NEAR(std::hypot(x.p, x.q), 1.0 / std::tan(el.i * 0.5), 1e-15);
        const ElementSet back = secular::toClassical(x, el.m, true);
        auto wrap = [](double a) { return std::remainder(a, 2 * std::acos(-1.0)); };
        EXPECT_NEAR(back.e, el.e, 1e-15);
        EXPECT_NEAR(back.i, el.i, 1e-13);
        EXPECT_NEAR(wrap(back.lnod - el.lnod), 0.0, 1e-12);
        EXPECT_NEAR(wrap(back.lper - el.lper), 0.0, 1e-12);

        const double M = 1.0;
        const secular::RateSet classic =
            secular::secularRates(el, R.classical(el), M, secular::DRIFTSYS_PROFILE);
        const secular::RateSet mine = secular::classicalRates(
            x, secular::lagrangeRates(x, retrogradePartials(R, x), M + el.m, true), true);
        const double scale = std::fabs(classic.dedt) + std::fabs(classic.didt * secular::DEG) +
                             std::fabs(classic.dlnoddt * secular::DEG * std::sin(el.i)) +
                             std::fabs(classic.dlperdt * secular::DEG * el.e);
        const double tol = 1e-6 * scale;
        EXPECT_NEAR(mine.dedt, classic.dedt, tol);
        EXPECT_NEAR(mine.didt * secular::DEG, classic.didt * secular::DEG, tol);
        EXPECT_NEAR(mine.dlnoddt * secular::DEG * std::sin(el.i),
                    classic.dlnoddt * secular::DEG * std::sin(el.i), tol);
        EXPECT_NEAR(mine.dlperdt * secular::DEG * el.e, classic.dlperdt * secular::DEG * el.e, tol);
        if (el.i < 160 * d) {
            const Equinoctial direct = secular::toEquinoctial(el);
            const secular::RateSet other = secular::classicalRates(
                direct, secular::lagrangeRates(direct, numericPartials(R, direct), M + el.m));
            EXPECT_NEAR(other.didt, mine.didt, 1e-6 * std::fabs(classic.didt) + 1e-20);
            EXPECT_NEAR(other.dlnoddt, mine.dlnoddt, 1e-6 * std::fabs(classic.dlnoddt));
        }

        double L[3];
        secular::angularMomentum(x, 1e-3, M, L, true);
        const double size = 1e-3 * secular::GAUSS_K * std::sqrt(M * el.a * (1 - el.e * el.e));
        EXPECT_NEAR(L[0], size * std::sin(el.i) * std::sin(el.lnod), 1e-14 * size);
        EXPECT_NEAR(L[1], -size * std::sin(el.i) * std::cos(el.lnod), 1e-14 * size);
        EXPECT_NEAR(L[2], size * std::cos(el.i), 1e-14 * size);
    }
    // At 180 degrees exactly the form is regular: finite elements and
    // rates, but a node (and with it lper) without meaning.
    const ElementSet flat{2.36, 0.09, std::acos(-1.0), 1.0, 2.0, 0.0};
    const Equinoctial x = secular::toEquinoctial(flat, true);
    EXPECT_LT(std::hypot(x.p, x.q), 1e-15);
    const secular::RateSet r = secular::classicalRates(
        x, secular::lagrangeRates(x, retrogradePartials(R, x), 1.0, true), true);
    EXPECT_TRUE(std::isfinite(r.dedt));
    EXPECT_LE(r.didt, 0.0);
    EXPECT_FALSE(secular::retrogradeOrbit({1.0, 0.1, 89.9 * d, 0.0, 0.0, 0.0}));
    EXPECT_TRUE(secular::retrogradeOrbit({1.0, 0.1, -100 * d, 0.0, 0.0, 0.0}));
    EXPECT_FALSE(secular::retrogradeOrbit({1.0, 0.1, 280 * d, 0.0, 0.0, 0.0}));
}

// The non-singular equations, turned back into classical rates, give the
// classical equations' rates on the same R wherever both are defined: an
// independent check of the derivation (and of its mass and unit factors).
TEST(Equinoctial, LagrangeRatesMatchTheClassicalEquations)
{
    const double d = std::acos(-1.0) / 180;
    const ModelR R;
    const std::vector<ElementSet> orbits{
        {5.2, 0.048, 1.3 * d, 100.5 * d, 14.7 * d, 9.5e-4},
        {2.36, 0.3, 25 * d, -70 * d, 160 * d, 1e-5},
        {1.0, 0.7, 60 * d, 200 * d, 10 * d, 0.0},
        {30.0, 0.01, 0.1 * d, 131 * d, 45 * d, 5e-5},
    };
    for (const ElementSet& el : orbits) {
        const double M = 1.0;
        const Equinoctial x = secular::toEquinoctial(el);
        const secular::RateSet classic =
            secular::secularRates(el, R.classical(el), M, secular::DRIFTSYS_PROFILE);
        const secular::RateSet mine =
            secular::classicalRates(x, secular::lagrangeRates(x, numericPartials(R, x), M + el.m));
        const double scale = std::fabs(classic.dedt) + std::fabs(classic.didt * secular::DEG) +
                             std::fabs(classic.dlnoddt * secular::DEG * el.e) +
                             std::fabs(classic.dlperdt * secular::DEG * el.e);
        // Relative to the size of the rates: the numerical partials are good
        // to ~1e-9 of it.
        const double tol = 1e-7 * scale;
        EXPECT_NEAR(mine.dedt, classic.dedt, tol);
        EXPECT_NEAR(mine.didt * secular::DEG, classic.didt * secular::DEG, tol);
        EXPECT_NEAR(mine.dlnoddt * secular::DEG * std::sin(el.i),
                    classic.dlnoddt * secular::DEG * std::sin(el.i), tol);
        EXPECT_NEAR(mine.dlperdt * secular::DEG * el.e, classic.dlperdt * secular::DEG * el.e, tol);
    }
}

// The angular momentum is m n a^2 sqrt(1 - e^2) along the orbit normal.
TEST(Equinoctial, AngularMomentumAlongTheOrbitNormal)
{
    const double d = std::acos(-1.0) / 180;
    const ElementSet el{9.5, 0.054, 2.5 * d, 113.7 * d, 92.6 * d, 2.86e-4};
    double L[3];
    secular::angularMomentum(secular::toEquinoctial(el), el.m, 1.0 + el.m, L);
    const double size =
        el.m * secular::GAUSS_K * std::sqrt((1.0 + el.m) * el.a * (1 - el.e * el.e));
    EXPECT_NEAR(L[0], size * std::sin(el.i) * std::sin(el.lnod), 1e-15 * size);
    EXPECT_NEAR(L[1], -size * std::sin(el.i) * std::cos(el.lnod), 1e-15 * size);
    EXPECT_NEAR(L[2], size * std::cos(el.i), 1e-15 * size);
}

}  // namespace
