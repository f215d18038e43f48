// driftbody's own parts driven in the test process: the Hill radii and the
// planets' samples of the set-up, and testBodyRates against the averaging
// written out here step by step as the program's documentation states it
// (true-anomaly copies, weighted pair sums with the close-approach check,
// the 1/sqrt(1 - e^2) normalisation, forward differences, Lagrange's
// equations), with the correctly rounded sines and cosines the programs use.
// Every result must agree bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "driftbody.h"
#include "planets.h"
#include "secular/crmath.h"

namespace {

using secular::ElementSet;
namespace cr = secular::crmath;

bool sameDouble(double x, double y)
{
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y) ||
           (std::isnan(x) && std::isnan(y));
}

// The core's tables are large: one set per test binary, reused.
driftbody::CoreTables& tables()
{
    static auto t = std::make_unique<driftbody::CoreTables>();
    return *t;
}

// Planets in degrees as a deck gives them: a, e, i, lnod, lper, m.
const ElementSet JUPITER = testsupport::as<ElementSet>(testsupport::JUPITER_J2000);
const ElementSet SATURN = testsupport::as<ElementSet>(testsupport::SATURN_J2000);

ElementSet radians(const ElementSet& d)
{
    return {d.a, d.e, secular::DEG * d.i, secular::DEG * d.lnod, secular::DEG * d.lper, d.m};
}

// The state readBodyDeck leaves, then preparePlanets.
driftbody::RunSettings setUp(const std::vector<ElementSet>& planets, double Mcentral = 1.0)
{
    secular::initConstants();
    driftbody::CoreTables& t = tables();
    t = driftbody::CoreTables{};
    driftbody::RunSettings s;
    s.np = static_cast<std::int32_t>(planets.size());
    s.Mcentral = Mcentral;
    for (int p = 1; p <= s.np; ++p)
        t.bodies.slot(driftbody::planetSlot(p)) = radians(planets[p - 1]);
    driftbody::preparePlanets(t, s);
    return s;
}

// --------------------------------------------------------------- set-up

// r_H = a (m / 3(M + m))^(1/3): Jupiter's is 0.355 AU (Murray & Dermott
// ch. 3), and the program's value is that formula with the quotient taken
// as m/(M + m)/3 and the exponent the double nearest one third.
TEST(DriftbodySetUp, HillRadiiAndPlanetSamples)
{
    const driftbody::RunSettings s = setUp({JUPITER, SATURN}, 1.0);
    const driftbody::CoreTables& t = tables();
    EXPECT_NEAR(t.bodies.rhill(6), 0.3552, 0.0005);
    EXPECT_NEAR(t.bodies.rhill(7), 0.4354, 0.0005);
    for (int slot : {6, 7}) {
        const ElementSet& pl = t.bodies.slot(slot);
        const double q = pl.m / (s.Mcentral + pl.m) / 3.0;
        EXPECT_TRUE(sameDouble(t.bodies.rhill(slot), cr::pow(q, 0.3333333333333333) * pl.a));
        // Samples 1..100 on the orbit, nothing beyond, and no distance kept.
        for (int j = 1; j <= 100; ++j) {
            const double r = std::hypot(std::hypot(t.samples.x(slot, j), t.samples.y(slot, j)),
                                        t.samples.z(slot, j));
            EXPECT_GE(r, pl.a * (1.0 - pl.e) * (1.0 - 1e-12));
            EXPECT_LE(r, pl.a * (1.0 + pl.e) * (1.0 + 1e-12));
            EXPECT_EQ(t.samples.r(slot, j), 0.0);
        }
        EXPECT_EQ(t.samples.x(slot, 101), 0.0);
    }
    EXPECT_EQ(t.samples.x(8, 1), 0.0);  // no third planet: untouched
    EXPECT_EQ(t.bodies.rhill(8), 0.0);
}

// --------------------------------------------------------------- the averaging, stated plainly

struct Reference {
    double Rsec = 0.0, Rmax = 0.0;
    int enc = 0;
    secular::RateSet rates;
    bool hit[secular::BODY_SLOTS + 1] = {};  // hit[p]: some point came within rhill(p)
};

// One evaluation at the elements of `body` (radians) against the planet
// slots and samples of the set-up, in the order and grouping the program
// promises; only the planets' samples and Hill radii are taken from it.
Reference reference(const ElementSet& body, const driftbody::CoreTables& t, int np, double Mcentral)
{
    const double TWO_PI = 8.0 * cr::atan(1.0);
    const double DEG = (TWO_PI * 0.5) / 180.0;
    const double K = 0.01720209895, K2 = K * K;
    const int N = 100;
    Reference out;

    // Copies: slot 1, then stepped in e, i, lnod, lper.
    ElementSet el[6];
    for (int c = 1; c <= 5; ++c)
        el[c] = body;
    el[2].e = body.e + 1e-6;
    el[3].i = body.i + 6e-6 * 0.5;
    el[4].lnod = body.lnod + 6e-6;
    el[5].lper = body.lper + 6e-6;

    // True-anomaly samples of the five test slots.
    static double X[6][101], Y[6][101], Z[6][101], Rd[6][101];
    for (int c = 1; c <= 5; ++c) {
        const ElementSet& o = el[c];
        const double q = o.a * (1.0 - o.e * o.e);
        for (int j = 1; j <= N; ++j) {
            const double f = (static_cast<double>(j) / 100.0) * TWO_PI;
            const double r = q / (o.e * cr::cos(f) + 1.0);
            const double u = (o.lper - o.lnod) + f;
            X[c][j] =
                (cr::cos(u) * cr::cos(o.lnod) - cr::cos(o.i) * (cr::sin(u) * cr::sin(o.lnod))) * r;
            Y[c][j] =
                (cr::cos(o.i) * (cr::sin(u) * cr::cos(o.lnod)) + cr::cos(u) * cr::sin(o.lnod)) * r;
            Z[c][j] = cr::sin(o.i) * (cr::sin(u) * r);
            Rd[c][j] = r;
        }
    }

    // Weighted pair sums, j1 outermost, then c, p, j2.
    double S[6][secular::BODY_SLOTS + 1] = {};
    double Rmax = static_cast<double>(-111.11f);
    int enc = 0;
    const int last = np + 5;
    for (int j1 = 1; j1 <= N; ++j1) {
        for (int c = 1; c <= 5; ++c) {
            const double t1 = Rd[c][j1] / el[c].a;
            const double w = t1 * t1;
            for (int p = 6; p <= last; ++p) {
                const ElementSet& pl = t.bodies.slot(p);
                double s = 0.0;
                for (int j2 = 1; j2 <= N; ++j2) {
                    const double dx = X[c][j1] - t.samples.x(p, j2);
                    const double dy = Y[c][j1] - t.samples.y(p, j2);
                    const double dz = Z[c][j1] - t.samples.z(p, j2);
                    const double d = std::sqrt((dx * dx + dy * dy) + dz * dz);
                    if (d < t.bodies.rhill(p)) {
                        enc = p - 5;
                        out.hit[p] = true;
                    }
                    const double g = (K2 * pl.m) / d;
                    if (g > Rmax) Rmax = g;
                    s = s + (1.0 / d) * w;
                }
                S[c][p] = S[c][p] + s;
            }
        }
    }
    for (int c = 1; c <= 5; ++c) {
        for (int p = 6; p <= last; ++p) {
            S[c][p] = ((K2 * S[c][p]) * t.bodies.slot(p).m) / 10000.0;
            S[c][p] = S[c][p] / std::sqrt(1.0 - el[c].e * el[c].e);
        }
    }
    double Rsec = 0.0, dRde = 0.0, dRdi = 0.0, dRdlnod = 0.0, dRdlper = 0.0;
    for (int p = 6; p <= last; ++p)
        Rsec = Rsec + S[1][p];
    for (int p = 6; p <= last; ++p) {
        dRde = dRde + (S[2][p] - S[1][p]) / 1e-6;
        dRdi = dRdi + (S[3][p] - S[1][p]) / 3e-6;
        dRdlnod = dRdlnod + (S[4][p] - S[1][p]) / 6e-6;
        dRdlper = dRdlper + (S[5][p] - S[1][p]) / 6e-6;
    }

    // Lagrange's equations, n a^2 from Mcentral alone.
    const double a = body.a, e = body.e, I = body.i;
    const double H = K * std::sqrt(Mcentral * a);
    const double eta = std::sqrt(1.0 - e * e);
    out.rates.dedt = -(((eta / H) / e) * dRdlper) * 365.25;
    out.rates.didt =
        -(((dRdlnod / cr::sin(I) + cr::tan(I / 2) * dRdlper) / eta) / H) * 365.25 / DEG;
    out.rates.dlnoddt = (((dRdi / cr::sin(I)) / eta) / H) * 365.25 / DEG;
    out.rates.dlperdt =
        ((((eta / H) / e) * dRde) + ((cr::tan(I / 2) * dRdi) / eta) / H) * 365.25 / DEG;
    out.Rsec = Rsec;
    out.Rmax = Rmax;
    out.enc = enc;
    return out;
}

driftbody::BodyRates evaluateAt(const ElementSet& bodyDeg, const driftbody::RunSettings& s)
{
    tables().bodies.slot(1) = radians(bodyDeg);
    return driftbody::testBodyRates(tables(), s);
}

void expectSame(const driftbody::BodyRates& got, const Reference& want)
{
    EXPECT_TRUE(sameDouble(got.Rsec, want.Rsec)) << got.Rsec << " vs " << want.Rsec;
    EXPECT_TRUE(sameDouble(got.Rmax, want.Rmax)) << got.Rmax << " vs " << want.Rmax;
    EXPECT_EQ(got.enc, want.enc);
    EXPECT_TRUE(sameDouble(got.rates.dedt, want.rates.dedt))
        << got.rates.dedt << " vs " << want.rates.dedt;
    EXPECT_TRUE(sameDouble(got.rates.didt, want.rates.didt))
        << got.rates.didt << " vs " << want.rates.didt;
    EXPECT_TRUE(sameDouble(got.rates.dlnoddt, want.rates.dlnoddt));
    EXPECT_TRUE(sameDouble(got.rates.dlperdt, want.rates.dlperdt));
}

struct BodyCase {
    const char* name;
    ElementSet body;  // a, e, i, lnod, lper in degrees
    std::vector<ElementSet> planets;
    std::vector<int> hitPlanets;  // planets the reference must see within their Hill radius
};

void PrintTo(const BodyCase& c, std::ostream* os)
{
    *os << c.name;
}

class DriftbodyRates : public ::testing::TestWithParam<BodyCase> {};

TEST_P(DriftbodyRates, MatchTheAveragingStatedPlainly)
{
    const BodyCase& c = GetParam();
    const driftbody::RunSettings s = setUp(c.planets);
    const Reference want = reference(radians(c.body), tables(), s.np, s.Mcentral);
    for (int p : c.hitPlanets)
        EXPECT_TRUE(want.hit[p + 5]) << "planet " << p;
    expectSame(evaluateAt(c.body, s), want);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, DriftbodyRates,
    ::testing::Values(
        BodyCase{"VestaUnderJupiterAndSaturn",
                 {2.3615, 0.0887, 7.1406, 103.851, 255.07, 0.0},
                 {JUPITER, SATURN},
                 {}},
        // Crossing both orbits: enc keeps the planet of the last hit in loop
        // order (j1 outermost), whichever planet that is.
        BodyCase{
            "CrossesBothPlanets", {7.4, 0.33, 1.8, 105.0, 40.0, 0.0}, {JUPITER, SATURN}, {1, 2}},
        // Two planets on one orbit: the same points are hit, and the later
        // planet in deck order wins.
        BodyCase{"TwinPlanets", {5.0, 0.15, 1.5, 100.0, 14.0, 0.0}, {JUPITER, JUPITER}, {1, 2}},
        BodyCase{"NoPlanet", {2.5, 0.1, 10.0, 20.0, 30.0, 0.0}, {}, {}},
        BodyCase{"ZeroEccentricity", {2.5, 0.0, 10.0, 20.0, 30.0, 0.0}, {JUPITER}, {}},
        BodyCase{"HyperbolicEccentricity", {2.5, 1.5, 10.0, 20.0, 30.0, 0.0}, {JUPITER}, {}}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST(DriftbodyRatesEnc, TwinPlanetsGiveTheLaterOne)
{
    const driftbody::RunSettings s = setUp({JUPITER, JUPITER});
    EXPECT_EQ(evaluateAt({5.0, 0.15, 1.5, 100.0, 14.0, 0.0}, s).enc, 2);
}

// enc looks at the copies too: with the Hill radius set between the closest
// approach of a copy and that of slot 1, only the copy hits — and a radius
// of exactly the copy's distance does not, the test being strict.
TEST(DriftbodyRatesEnc, CopyAloneSetsTheFlag)
{
    const driftbody::RunSettings s = setUp({JUPITER});
    const ElementSet body{5.0, 0.15, 1.5, 100.0, 30.0, 0.0};  // a copy passes closest here
    evaluateAt(body, s);                                      // samples slots 1..5
    const driftbody::CoreTables& t = tables();
    double dmin[6];
    for (int c = 1; c <= 5; ++c) {
        dmin[c] = INFINITY;
        for (int j1 = 1; j1 <= 100; ++j1) {
            for (int j2 = 1; j2 <= 100; ++j2) {
                const double dx = t.samples.x(c, j1) - t.samples.x(6, j2);
                const double dy = t.samples.y(c, j1) - t.samples.y(6, j2);
                const double dz = t.samples.z(c, j1) - t.samples.z(6, j2);
                dmin[c] = std::fmin(dmin[c], std::sqrt((dx * dx + dy * dy) + dz * dz));
            }
        }
    }
    int closest = 2;
    for (int c = 3; c <= 5; ++c)
        if (dmin[c] < dmin[closest]) closest = c;
    ASSERT_LT(dmin[closest], dmin[1]);

    tables().bodies.rhill(6) = 0.5 * (dmin[closest] + dmin[1]);
    ASSERT_GT(tables().bodies.rhill(6), dmin[closest]);
    EXPECT_EQ(evaluateAt(body, s).enc, 1);
    tables().bodies.rhill(6) = dmin[closest];
    EXPECT_EQ(evaluateAt(body, s).enc, 0);
}

// Nothing carries over between steps: after an evaluation on a crossing
// orbit (large Rmax, enc set) the next one equals a fresh evaluation, and
// the planets' slots and samples are never changed.
TEST(DriftbodyRatesState, EachCallStartsAfresh)
{
    const driftbody::RunSettings s = setUp({JUPITER, SATURN});
    const ElementSet far{2.3615, 0.0887, 7.1406, 103.851, 255.07, 0.0};
    const Reference fresh = reference(radians(far), tables(), s.np, s.Mcentral);
    const driftbody::CoreTables before = tables();
    const driftbody::BodyRates crossing = evaluateAt({7.4, 0.33, 1.8, 105.0, 40.0, 0.0}, s);
    EXPECT_NE(crossing.enc, 0);
    EXPECT_GT(crossing.Rmax, fresh.Rmax);
    expectSame(evaluateAt(far, s), fresh);
    for (int p = 6; p <= 7; ++p) {
        const ElementSet& a = before.bodies.slot(p);
        const ElementSet& b = tables().bodies.slot(p);
        EXPECT_TRUE(sameDouble(a.a, b.a) && sameDouble(a.e, b.e) && sameDouble(a.i, b.i) &&
                    sameDouble(a.lnod, b.lnod) && sameDouble(a.lper, b.lper) &&
                    sameDouble(a.m, b.m));
        EXPECT_TRUE(sameDouble(before.bodies.rhill(p), tables().bodies.rhill(p)));
        for (int j = 1; j <= 100; ++j) {
            EXPECT_TRUE(sameDouble(before.samples.x(p, j), tables().samples.x(p, j)));
            EXPECT_TRUE(sameDouble(before.samples.y(p, j), tables().samples.y(p, j)));
            EXPECT_TRUE(sameDouble(before.samples.z(p, j), tables().samples.z(p, j)));
        }
    }
}

}  // namespace
