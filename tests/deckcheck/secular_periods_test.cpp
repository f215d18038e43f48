// The Laplace-Lagrange frequencies --check judges a step by, against
// independent references: pointgrad's own perihelion and node rates of a
// nearly circular, nearly planar test body under circular, coplanar planets
// (where secular theory's free precession is the whole motion), and the
// invariable plane's zero frequency of the planets' node matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>

#include "child.h"
#include "deckcheck/check.h"
#include "laplace.h"

namespace {

constexpr double RAD_TO_DEG = 57.29577951308232;

deckcheck::Orbit planet(double a, double m)
{
    deckcheck::Orbit o;
    o.a = a;
    o.m = m;
    return o;
}

const std::vector<deckcheck::Orbit> JUPITER_SATURN = {planet(5.20288700, 9.54792e-04),
                                                      planet(9.53667594, 2.85886e-04)};

// pointgrad's dln/dt and dlp/dt (deg/yr) for a test body at a with e = 1e-3
// and i = 0.01 deg, under Jupiter and Saturn on circular orbits in one plane.
void pointgradRates(double a, double& dlndt, double& dlpdt)
{
    char body[64];
    std::snprintf(body, sizeof body, "%.4f 0.001 0.01 10 20", a);
    const std::string deck = std::string("Central mass\n1.0\nSmall body\n") + body +
                             "\nNumber of planets\n2\nPlanets\n"
                             "5.20288700 0 0 100.47 14.73 9.54792e-04\n"
                             "9.53667594 0 0 113.66 92.60 2.85886e-04\n";
    const testsupport::ProgramRun out =
        testsupport::runProgram(POINTGRAD_BIN, "pointgrad.ent", deck, "pointgrad.sal");
    ASSERT_EQ(out.r.exitStatus, 0) << out.r.err;
    const std::size_t record = out.sal.find("\r\n") + 2;
    dlndt = std::stod(out.sal.substr(record + 70, 15));
    dlpdt = std::stod(out.sal.substr(record + 85, 15));
}

TEST(SecularPeriods, TestBodyFrequencyIsPointgradsFreePrecession)
{
    for (double a : {1.0, 2.0, 2.5, 3.0, 15.0, 30.0}) {
        double dlndt = 0.0, dlpdt = 0.0;
        pointgradRates(a, dlndt, dlpdt);
        const double A = deckcheck::testBodyFrequency(a, 1.0, JUPITER_SATURN) * RAD_TO_DEG;
        // Laplace-Lagrange theory is first order in e, i and the masses; at
        // e = 1e-3 its neglected terms are 1e-6 relative. What remains is
        // pointgrad's own discretisation (100 sampled points, forward
        // differences), measured at 5e-4 of the perihelion rate and 1% of the
        // node rate: the tolerances leave a factor of two.
        EXPECT_NEAR(dlpdt / A, 1.0, 1e-3) << "a = " << a;
        EXPECT_NEAR(-dlndt / A, 1.0, 2e-2) << "a = " << a;
    }
}

TEST(SecularPeriods, PlanetFrequenciesHoldTheInvariablePlaneAndTheTestBodyLimit)
{
    // A planet of negligible mass among Jupiter and Saturn precesses as a test
    // body does, and the node matrix always has the frequency 0 of the
    // invariable plane.
    std::vector<deckcheck::Orbit> system = JUPITER_SATURN;
    system.push_back(planet(2.5, 1e-15));
    const std::vector<double> f = deckcheck::systemFrequencies(1.0, system);
    ASSERT_EQ(f.size(), 6u);  // g_1..g_3, then s_1..s_3
    const double A = deckcheck::testBodyFrequency(2.5, 1.0, JUPITER_SATURN);
    double nearestG = 1e9, smallestS = 1e9;
    for (int k = 0; k < 3; ++k)
        nearestG = std::fmin(nearestG, std::fabs(f[k] - A));
    for (int k = 3; k < 6; ++k)
        smallestS = std::fmin(smallestS, std::fabs(f[k]));
    EXPECT_LT(nearestG, 1e-9 * A);
    EXPECT_LT(smallestS, 1e-12 * A);  // zero up to rounding of the eigenvalues
    // Two planets of equal a, or none with a mass to speak of, have no theory.
    EXPECT_TRUE(deckcheck::systemFrequencies(1.0, {planet(5.2, 1e-3), planet(5.2, 1e-3)}).empty());
    EXPECT_TRUE(deckcheck::systemFrequencies(0.0, JUPITER_SATURN).empty());
}

}  // namespace

namespace {

// The modes --check prints, against what the theory requires of them
// independently of how they are computed: the two-planet eigenvalues in
// closed form (the quadratic of the 2 x 2 matrices, from Laplace
// coefficients by quadrature in tests/support/laplace.h), B's zero mode
// with the eigenvector (1, ..., 1), whose amplitude is the invariable
// plane's sin(i/2) (the planets' angular momenta m n a^2 weighing their
// zeta, to first order), and the amplitudes that add up to the deck's z
// and zeta at t = 0.
deckcheck::Orbit orbit(double a, double e, double i, double lnod, double lper, double m)
{
    deckcheck::Orbit o;
    o.a = a;
    o.e = e;
    o.i = i;
    o.lnod = lnod;
    o.lper = lper;
    o.m = m;
    return o;
}

TEST(SecularModes, ModesOfTheDeckAreLaplaceLagrangeTheory)
{
    const std::vector<std::vector<deckcheck::Orbit>> systems{
        {orbit(5.20288700, 0.048, 1.30, 100.5, 14.7, 9.54792e-04),
         orbit(9.53667594, 0.054, 2.49, 113.7, 92.6, 2.85886e-04)},
        {orbit(5.20288700, 0.048, 1.30, 100.5, 14.7, 9.54792e-04),
         orbit(9.53667594, 0.054, 2.49, 113.7, 92.6, 2.85886e-04),
         orbit(19.18916464, 0.047, 0.77, 74.0, 171.0, 4.36624e-05),
         orbit(30.06992276, 0.0086, 1.77, 131.8, 45.0, 5.15138e-05)},
    };
    const double deg = M_PI / 180.0, k = 0.01720209895;
    for (const auto& planets : systems) {
        SCOPED_TRACE(planets.size());
        const deckcheck::LaplaceLagrangeModes m = deckcheck::laplaceLagrangeModes(1.0, planets);
        ASSERT_TRUE(m.valid);
        const std::size_t np = planets.size();
        if (np == 2) {
            const double alpha = planets[0].a / planets[1].a;
            const double b1 = testsupport::laplaceCoefficient(1.5, 1, alpha);
            const double b2 = testsupport::laplaceCoefficient(1.5, 2, alpha);
            double c[2];
            for (int j = 0; j < 2; ++j) {
                const double n =
                    k * std::sqrt(1.0 + planets[j].m) / std::pow(planets[j].a, 1.5) * 365.25;
                c[j] = n / 4.0 * planets[1 - j].m / (1.0 + planets[j].m) * alpha *
                       (j == 0 ? alpha : 1.0);
            }
            const double tr = (c[0] + c[1]) * b1, det = c[0] * c[1] * (b1 * b1 - b2 * b2);
            const double root = std::sqrt(tr * tr - 4.0 * det);
            // Jupiter's mode is the slower one, Saturn's the faster.
            EXPECT_NEAR(m.g[0], 0.5 * (tr - root), 1e-12 * tr);
            EXPECT_NEAR(m.g[1], 0.5 * (tr + root), 1e-12 * tr);
            EXPECT_NEAR(m.s[1], -tr, 1e-12 * tr);
        }
        // B's zero mode is Jupiter's, all components 1, its amplitude the
        // invariable plane's.
        std::complex<double> L = 0.0;
        double Lsum = 0.0;
        for (const auto& p : planets) {
            const double w = p.m * std::sqrt(p.a);  // m n a^2, up to a constant
            L += w * std::polar(std::sin(0.5 * p.i * deg), p.lnod * deg);
            Lsum += w;
        }
        EXPECT_NEAR(m.s[0], 0.0, 1e-12 * std::fabs(m.s[1]));
        for (std::size_t j = 0; j < np; ++j) {
            EXPECT_NEAR(m.sVector[0][j], 1.0, 1e-9);
            // The masses' share of the central mass in n (m/M ~ 1e-3) is the
            // only difference from the plain angular-momentum weights.
            EXPECT_NEAR(std::abs(m.sAmplitude[0][j]), std::abs(L / Lsum),
                        2e-3 * std::abs(L / Lsum));
        }
        // Together the modes give the deck's elements at t = 0.
        for (std::size_t j = 0; j < np; ++j) {
            std::complex<double> z = 0.0, zeta = 0.0;
            for (std::size_t q = 0; q < np; ++q) {
                z += m.gAmplitude[q][j];
                zeta += m.sAmplitude[q][j];
            }
            EXPECT_NEAR(std::abs(z - std::polar(planets[j].e, planets[j].lper * deg)), 0.0, 1e-14);
            EXPECT_NEAR(std::abs(zeta - std::polar(std::sin(0.5 * planets[j].i * deg),
                                                   planets[j].lnod * deg)),
                        0.0, 1e-14);
        }
    }
}

}  // namespace
