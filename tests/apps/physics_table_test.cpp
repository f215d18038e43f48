// The physics checks written once and run over every averaging × method of
// the core's registries (as Odeint's tests loop one check over every
// stepper), on driftsys's runs through the library:
//   - two planets at small e and i follow the Laplace-Lagrange eigenmodes;
//   - the total angular momentum of Jupiter and Saturn is conserved;
//   - a planet starting at e = 0 and i = 0 evolves with finite elements,
//     wherever the method is regular there.
#include "laplace.h"
#include "modes.h"
#include "planets.h"
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "driftsys.h"
#include "secular/equinoctial.h"
#include "secular/model.h"

namespace {

using cplx = std::complex<double>;
using secular::DegreeElements;
using secular::IntegrationMethod;

struct Startup {
    Startup() { secular::initConstants(); }
};
const Startup startup;

struct Choice {
    const secular::AveragingMethod* averaging;
    const secular::IntegratorEntry* integrator;
    bool euler() const { return integrator->method == IntegrationMethod::EULER; }
};

std::vector<Choice> everyChoice()
{
    std::vector<Choice> out;
    for (const secular::AveragingMethod* a : secular::averagingMethods()) {
        for (const secular::IntegratorEntry& e : secular::integrators()) {
            out.push_back({a, &e});
        }
    }
    return out;
}

// Every record's planets (degrees), step by step.
class Records : public driftsys::RunSink {
public:
    void start(std::int64_t, std::int64_t) override {}
    void timeLine(double) override {}
    void records(const driftsys::PlanetTable& planets, double, double) override
    {
        std::vector<DegreeElements> step;
        for (int p = 1; p <= planets.np; ++p)
            step.push_back(planets.planet(p));
        rows.push_back(step);
    }
    void stepDone(const driftsys::SystemRun&) override {}
    void stepDone(const driftsys::SystemRun&, const driftsys::MethodLoop&) override {}
    void finish() override {}
    std::vector<std::vector<DegreeElements>> rows;
};

std::vector<std::vector<DegreeElements>> evolve(const Choice& c,
                                                const std::vector<DegreeElements>& planets,
                                                double dt, int steps)
{
    static driftsys::SystemRun run;
    EXPECT_FALSE(driftsys::setUpSystemRun(run, planets.data(), static_cast<int>(planets.size()), dt,
                                          steps, 1.0));
    const double goal = secular::toleranceInForce(*c.averaging, false, 0.0, dt * steps);
    Records sink;
    driftsys::evolveFreshSystem(
        run, driftsys::RunChoice{c.integrator->method, c.averaging, goal, {}}, sink);
    return sink.rows;
}

// z = e exp(i lper) and zeta = tan(i/2) exp(i lnod) of a recorded planet.
cplx eccentricity(const DegreeElements& p)
{
    return std::polar(p.e, secular::DEG * p.lper);
}
cplx inclination(const DegreeElements& p)
{
    return std::polar(std::tan(secular::DEG * p.i / 2), secular::DEG * p.lnod);
}

using testsupport::fitModes;
using testsupport::ModeFit;
using testsupport::Modes;
using testsupport::modesOf;

class Physics : public testing::TestWithParam<Choice> {};

// Two planets at e ~ 0.01-0.02 and i ~ 0.2-0.4 degrees: the linear secular
// theory (Murray & Dermott eqs. 7.9-7.10, Laplace coefficients from their
// integral) gives two eccentricity modes of z = e exp(i lper) and the
// inclination modes 0 and s. Over one period of the slower eccentricity
// mode each mode's frequency and amplitude agree to 0.5 %: the theory's
// neglected terms are of order e^2, i^2 (~1e-4) and of the masses (~1e-3).
// The classic Euler loop adds its own first-order error: a mode turning at
// g grows by (g dt)^2 / 2 a step and its phase lags by (g dt)^2 / 3, so it
// runs at dt = 1/2000 of the fastest period and its amplitude is allowed
// that growth over the run on top.
TEST_P(Physics, TwoPlanetsFollowLaplaceLagrange)
{
    const Choice& c = GetParam();
    const double M = 1.0, a1 = 1.0, a2 = 2.0, m1 = 1e-3, m2 = 5e-4;
    const std::vector<DegreeElements> planets{{a1, 0.01, 0.2, 0.0, 0.0, m1},
                                              {a2, 0.02, 0.4, 120.0, 90.0, m2}};
    const testsupport::TwoPlanetMatrices ll = testsupport::twoPlanetMatrices(M, a1, a2, m1, m2);
    const Modes ecc = modesOf(ll.A), inc = modesOf(ll.B);

    const double twoPi = 2 * std::acos(-1.0);
    const double perFastest = c.euler() ? 2000.0 : 60.0;
    const double dt = twoPi / std::fabs(ecc.g[0]) / perFastest;
    const int steps = static_cast<int>(twoPi / std::fabs(ecc.g[1]) / dt);
    const auto rows = evolve(c, planets, dt, steps);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(steps));

    std::vector<cplx> z0, z1, y0, y1;
    for (const auto& step : rows) {
        z0.push_back(eccentricity(step[0]));
        z1.push_back(eccentricity(step[1]));
        y0.push_back(inclination(step[0]));
        y1.push_back(inclination(step[1]));
    }
    const ModeFit e = fitModes(ecc, z0, z1, dt);
    const ModeFit i = fitModes(inc, y0, y1, dt);
    const auto growth = [&](double g) { return c.euler() ? steps * (g * dt) * (g * dt) / 2 : 0.0; };
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(e.frequency[j], ecc.g[j], 5e-3 * std::fabs(ecc.g[j]));
        EXPECT_LT(e.amplitudeDrift[j], 5e-3 + growth(ecc.g[0]));
    }
    const int s = std::fabs(inc.g[0]) > std::fabs(inc.g[1]) ? 0 : 1;
    EXPECT_NEAR(i.frequency[s], inc.g[s], 5e-3 * std::fabs(inc.g[s]));
    EXPECT_LT(std::fabs(i.frequency[1 - s]), 5e-3 * std::fabs(inc.g[s]));
    EXPECT_LT(i.amplitudeDrift[s], 5e-3 + growth(inc.g[s]));
}

// The total angular momentum of the planets is an invariant of the secular
// flow of any rotation-invariant average. Jupiter and Saturn over 30 kyr at
// dt = 200 yr: rk4 keeps it to 1e-9 of itself (its error is (g dt)^5 a
// step), adaptive to e times its goal (a state error of the goal in k, h,
// p, q moves L by e times that at most, e < 0.06), and no less than 1e-9
// (the averages' own differencing or quadrature). The classic Euler loop
// is first order: its departure halves with the step (measured 1.1e-5 at
// dt = 20 yr). Jupiter alone exchanges far more, so the invariant is not
// kept trivially.
double momentumDeparture(const Choice& c, double dt, double* exchanged)
{
    const double M = 1.0;
    const std::vector<DegreeElements> planets{
        testsupport::as<DegreeElements>(testsupport::JUPITER_J2000),
        testsupport::as<DegreeElements>(testsupport::SATURN_J2000)};
    const auto rows = evolve(c, planets, dt, static_cast<int>(30000.0 / dt));
    auto momentum = [&](const std::vector<DegreeElements>& step, int only, double L[3]) {
        L[0] = L[1] = L[2] = 0.0;
        for (int p = 1; p <= 2; ++p) {
            if (only != 0 && p != only) continue;
            const DegreeElements& pl = step[static_cast<std::size_t>(p - 1)];
            double l[3];
            secular::angularMomentum(secular::toEquinoctial(secular::coreElements(pl)), pl.m,
                                     M + pl.m, l);
            for (int k = 0; k < 3; ++k)
                L[k] += l[k];
        }
    };
    double L0[3], J0[3];
    momentum(rows.front(), 0, L0);
    momentum(rows.front(), 1, J0);
    const double size = std::sqrt(L0[0] * L0[0] + L0[1] * L0[1] + L0[2] * L0[2]);
    double worst = 0.0;
    *exchanged = 0.0;
    for (const auto& step : rows) {
        double L[3], J[3];
        momentum(step, 0, L);
        momentum(step, 1, J);
        worst = std::fmax(worst, std::hypot(L[0] - L0[0], L[1] - L0[1], L[2] - L0[2]) / size);
        *exchanged =
            std::fmax(*exchanged, std::hypot(J[0] - J0[0], J[1] - J0[1], J[2] - J0[2]) / size);
    }
    return worst;
}

TEST_P(Physics, TotalAngularMomentumIsConserved)
{
    const Choice& c = GetParam();
    double exchanged = 0.0;
    if (c.euler()) {
        const double coarse = momentumDeparture(c, 20.0, &exchanged);
        const double fine = momentumDeparture(c, 10.0, &exchanged);
        EXPECT_LT(coarse, 3e-5);
        EXPECT_NEAR(coarse / fine, 2.0, 0.3);  // first order
    } else {
        const double goal = c.integrator->takesTolerance
                                ? secular::toleranceInForce(*c.averaging, false, 0.0, 30000.0)
                                : 0.0;
        EXPECT_LT(momentumDeparture(c, 200.0, &exchanged), std::fmax(1e-9, 0.06 * goal));
    }
    EXPECT_GT(exchanged, 1e-5);
}

// A planet on a circular orbit in the reference plane, under another: its
// rates have no singularity in k, h, p, q, so rk4 and adaptive evolve it
// with finite elements under every averaging, and so does the classic loop
// under an averaging that marks the rates of angles without meaning
// (Gauss's rings); the sampled classic loop divides by e and i there, as
// --check warns, and is left out.
TEST_P(Physics, CircularPlanarStartStaysFinite)
{
    const Choice& c = GetParam();
    if (c.euler() && !c.averaging->undefinedRatesAreNaN) {
        GTEST_SKIP() << "the classic loop's rates divide by e and i";
    }
    const std::vector<DegreeElements> planets{{5.2, 0.0, 0.0, 0.0, 0.0, 9.54792e-04},
                                              {9.5, 0.05, 2.0, 113.0, 92.0, 2.85886e-04}};
    const auto rows = evolve(c, planets, 500.0, 40);
    ASSERT_EQ(rows.size(), 40u);
    for (const auto& step : rows) {
        for (const DegreeElements& p : step) {
            ASSERT_TRUE(std::isfinite(p.e) && std::isfinite(p.i));
            ASSERT_TRUE(std::isfinite(p.lnod) && std::isfinite(p.lper));
        }
    }
    // Saturn's pull gives Jupiter an eccentricity and an inclination.
    EXPECT_GT(rows.back()[0].e, 1e-5);
    EXPECT_GT(rows.back()[0].i, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(EveryAveragingAndMethod, Physics, testing::ValuesIn(everyChoice()),
                         [](const testing::TestParamInfo<Choice>& info) {
                             return std::string(info.param.averaging->name) + "_" +
                                    info.param.integrator->name;
                         });

}  // namespace
