// driftsys's higher-order methods against independent physics: the
// Laplace-Lagrange solution of two planets at small e and i (eigenmodes
// computed here from Laplace coefficients), and the conservation of the
// total angular momentum along a realistic evolution.
#include "laplace.h"
#include "modes.h"
#include "planets.h"
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "driftsys.h"
#include "integrate.h"
#include "secular/equinoctial.h"
#include "secular/integration.h"

namespace {

using cplx = std::complex<double>;
using secular::DegreeElements;

struct Startup {
    Startup() { secular::initConstants(); }
};
const Startup startup;

driftsys::PlanetTable table(const std::vector<DegreeElements>& planets)
{
    driftsys::PlanetTable t;
    t.np = static_cast<int>(planets.size());
    for (int p = 1; p <= t.np; ++p)
        t.planet(p) = planets[static_cast<std::size_t>(p - 1)];
    return t;
}

// The states of an rk4 (or adaptive) run at every record time 0, dt, 2dt, ...
std::vector<secular::State> evolve(const driftsys::PlanetTable& planets, double M,
                                   secular::IntegrationMethod method, double dt, int steps)
{
    driftsys::SampledSystemRates model(planets, M);
    secular::Integrator integrator(method, secular::DEFAULT_TOLERANCE);
    secular::State x = driftsys::systemState(planets);
    secular::State dxdt(x.size());
    model.rates(x, dxdt);
    std::vector<secular::State> out{x};
    double t = 0.0;
    for (int s = 1; s <= steps; ++s) {
        const double t0 = t;
        t = t + dt;
        integrator.advance(model, x, dxdt, t0, t);
        out.push_back(x);
    }
    return out;
}

using testsupport::fitModes;
using testsupport::ModeFit;
using testsupport::Modes;
using testsupport::modesOf;

// Two planets at e ~ 0.01-0.02 and i ~ 0.2-0.4 degrees: the linear secular
// theory (Murray & Dermott eqs. 7.9-7.10 for A and B, with Laplace
// coefficients b_{3/2}^(1), b_{3/2}^(2) from their integral) predicts two
// eccentricity modes exp(i g t) of z = k + i h and the inclination modes
// 0 and s of q + i p. An rk4 run over two periods of the slower
// eccentricity mode has each mode's frequency and amplitude within 0.5 %
// (0.26 % at most measured): the theory's neglected terms are of order e^2
// and i^2 (~1e-4) and of the masses (~1e-3), the sampled average of 100
// points is exact to rounding for this alpha, and rk4 at 1/60 of the
// fastest period is good to ~1e-6 in phase over the run.
TEST(MethodsPhysics, TwoPlanetsFollowLaplaceLagrange)
{
    const double M = 1.0, a1 = 1.0, a2 = 2.0, m1 = 1e-3, m2 = 5e-4;
    const driftsys::PlanetTable planets =
        table({{a1, 0.01, 0.2, 0.0, 0.0, m1}, {a2, 0.02, 0.4, 120.0, 90.0, m2}});

    const testsupport::TwoPlanetMatrices ll = testsupport::twoPlanetMatrices(M, a1, a2, m1, m2);
    const Modes ecc = modesOf(ll.A), inc = modesOf(ll.B);

    const double twoPi = 2 * std::acos(-1.0);
    const double dt = twoPi / std::fabs(ecc.g[0]) / 60;
    const int steps = static_cast<int>(2 * twoPi / std::fabs(ecc.g[1]) / dt);
    const std::vector<secular::State> run =
        evolve(planets, M, secular::IntegrationMethod::RK4, dt, steps);

    std::vector<cplx> z0, z1, y0, y1;
    for (const secular::State& x : run) {
        z0.emplace_back(x[0], x[1]);
        z1.emplace_back(x[4], x[5]);
        y0.emplace_back(x[3], x[2]);
        y1.emplace_back(x[7], x[6]);
    }
    const ModeFit e = fitModes(ecc, z0, z1, dt);
    const ModeFit i = fitModes(inc, y0, y1, dt);
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(e.frequency[j], ecc.g[j], 5e-3 * std::fabs(ecc.g[j]));
        EXPECT_LT(e.amplitudeDrift[j], 5e-3);
    }
    // The nodal mode s; the other is the invariable plane, frequency 0.
    const int s = std::fabs(inc.g[0]) > std::fabs(inc.g[1]) ? 0 : 1;
    EXPECT_NEAR(i.frequency[s], inc.g[s], 5e-3 * std::fabs(inc.g[s]));
    EXPECT_LT(std::fabs(i.frequency[1 - s]), 5e-3 * std::fabs(inc.g[s]));
    EXPECT_LT(i.amplitudeDrift[0], 5e-3);
    EXPECT_LT(i.amplitudeDrift[1], 5e-3);
}

// The total angular momentum of the planets is an exact invariant of the
// secular flow of a rotation-invariant average, which the sampled one is
// (a rotation moves every sample with its orbit). Jupiter and Saturn with
// rk4 or adaptive at dt = 200 yr over 30 kyr keep it to 1e-10 of itself
// (5e-12 measured; the goal is 1e-9). What breaks it is the central
// differencing of the sampled average (about 1e-10 of L over 1 Myr,
// measured) and the steppers' errors, of order (g dt)^5 per step.
TEST(MethodsPhysics, TotalAngularMomentumIsConserved)
{
    const double M = 1.0;
    const driftsys::PlanetTable planets =
        table({testsupport::as<DegreeElements>(testsupport::JUPITER_J2000),
               testsupport::as<DegreeElements>(testsupport::SATURN_J2000)});
    for (secular::IntegrationMethod method :
         {secular::IntegrationMethod::RK4, secular::IntegrationMethod::ADAPTIVE}) {
        const std::vector<secular::State> run = evolve(planets, M, method, 200.0, 150);
        // Planet `only` (1 or 2), or the sum of both (0).
        auto momentum = [&](const secular::State& x, int only, double L[3]) {
            L[0] = L[1] = L[2] = 0.0;
            for (int p = 1; p <= 2; ++p) {
                if (only != 0 && p != only) continue;
                const DegreeElements& pl = planets.planet(p);
                const int o = 4 * (p - 1);
                double l[3];
                secular::angularMomentum({pl.a, x[o], x[o + 1], x[o + 2], x[o + 3]}, pl.m, M + pl.m,
                                         l);
                for (int c = 0; c < 3; ++c)
                    L[c] += l[c];
            }
        };
        double L0[3], J0[3];
        momentum(run.front(), 0, L0);
        momentum(run.front(), 1, J0);
        const double size = std::sqrt(L0[0] * L0[0] + L0[1] * L0[1] + L0[2] * L0[2]);
        double worst = 0.0, exchanged = 0.0;
        for (const secular::State& x : run) {
            double L[3], J[3];
            momentum(x, 0, L);
            momentum(x, 1, J);
            worst = std::fmax(worst, std::hypot(L[0] - L0[0], L[1] - L0[1], L[2] - L0[2]) / size);
            exchanged =
                std::fmax(exchanged, std::hypot(J[0] - J0[0], J[1] - J0[1], J[2] - J0[2]) / size);
        }
        EXPECT_LT(worst, 1e-10);  // measured: 5e-12
        // Jupiter alone gains or loses far more: the invariant is not kept
        // trivially by planets that hardly move.
        EXPECT_GT(exchanged, 1e-5);
    }
}

// The whole rate chain of the methods (copies stepped in k, h, p, q, the
// sampled averaging, Lagrange's equations in those elements, the rates
// turned back) against the same sampled average differenced in the
// classical elements, central differences of step 1e-4 fed to the core's
// classical equations: Jupiter's rates under Saturn agree to 1e-6 of each
// rate (3e-8 measured). The classic run's forward differences miss them by
// up to 1.3e-5 (node 7e-6), which is why its converged solution and these
// methods part by ~0.002 degrees in i over 1 Myr.
TEST(MethodsPhysics, RatesMatchClassicalCentralDifferences)
{
    const secular::CoreProfile& profile = secular::DRIFTSYS_PROFILE;
    const double M = 1.0;
    const driftsys::PlanetTable planets =
        table({testsupport::as<DegreeElements>(testsupport::JUPITER_J2000),
               testsupport::as<DegreeElements>(testsupport::SATURN_J2000)});
    driftsys::SampledSystemRates model(planets, M);
    secular::State x = driftsys::systemState(planets), dxdt(x.size());
    model.rates(x, dxdt);
    const secular::RateSet mine = secular::classicalRates(
        {planets.planet(1).a, x[0], x[1], x[2], x[3]}, {dxdt[0], dxdt[1], dxdt[2], dxdt[3]});

    static secular::BodyTable bodies;
    static secular::OrbitSamples samples;
    secular::RsecMatrix rs;
    const secular::ElementSet body = secular::coreElements(planets.planet(1));
    const double h = 1e-4;
    double partial[4];
    for (int k = 0; k < 4; ++k) {
        secular::ElementSet plus = body, minus = body;
        double* up[4] = {&plus.e, &plus.i, &plus.lnod, &plus.lper};
        double* down[4] = {&minus.e, &minus.i, &minus.lnod, &minus.lper};
        *up[k] += h;
        *down[k] -= h;
        bodies.slot(1) = plus;
        bodies.slot(2) = minus;
        bodies.slot(3) = secular::coreElements(planets.planet(2));
        for (int s = 1; s <= 3; ++s)
            secular::sampleOrbit(bodies, samples, s, profile.N, profile.copyScheme);
        secular::averageDisturbingFunctionReference(bodies, samples, profile, 2, 3, 3, rs);
        partial[k] = (rs(1, 3) - rs(2, 3)) / (*up[k] - *down[k]);
    }
    secular::RsecPartials d;
    d.dRde = partial[0];
    d.dRdi = partial[1];
    d.dRdlnod = partial[2];
    d.dRdlper = partial[3];
    const secular::RateSet classic = secular::secularRates(body, d, M, profile);
    EXPECT_NEAR(mine.dedt, classic.dedt, 1e-6 * std::fabs(classic.dedt));
    EXPECT_NEAR(mine.didt, classic.didt, 1e-6 * std::fabs(classic.didt));
    EXPECT_NEAR(mine.dlnoddt, classic.dlnoddt, 1e-6 * std::fabs(classic.dlnoddt));
    EXPECT_NEAR(mine.dlperdt, classic.dlperdt, 1e-6 * std::fabs(classic.dlperdt));
}

}  // namespace
