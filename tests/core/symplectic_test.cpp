// The symplectic method against independent references: the Laplace-Lagrange
// solution of two planets at small e and i (Laplace coefficients by
// quadrature, Murray & Dermott ch. 7), the angular momentum deficit and the
// total angular momentum of three systems, and time reversibility.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "laplace.h"
#include "planets.h"
#include "secular/core.h"
#include "secular/equinoctial.h"
#include "secular/rings.h"
#include "secular/symplectic.h"

namespace {

using secular::ElementSet;
using secular::State;

const double PI = std::acos(-1.0);
const double DEG = PI / 180.0;

// A planetary system under Gauss's rings, as a rate model of (k, h, p, q).
class RingSystem : public secular::RateModel {
public:
    RingSystem(std::vector<ElementSet> planets, double M) : planets_(std::move(planets)), M_(M) {}
    void rates(const State& x, State& dxdt) override
    {
        const std::size_t n = planets_.size();
        std::vector<ElementSet> now(n);
        for (std::size_t p = 0; p < n; ++p) {
            const secular::Equinoctial q{planets_[p].a, x[4 * p], x[4 * p + 1], x[4 * p + 2],
                                         x[4 * p + 3]};
            now[p] = secular::toClassical(q, planets_[p].m);
        }
        std::vector<secular::RingDrift> d(n);
        secular::RingQuadrature quad;
        quad.tolerance = 1e-15;
        secular::ringSystemDrift(now.data(), static_cast<int>(n), M_, quad, d.data());
        for (std::size_t p = 0; p < n; ++p) {
            const double mu = secular::GAUSS_K2 * (M_ + now[p].m);
            const secular::RingElementRates r = secular::ringElementRates(now[p], mu, d[p]);
            dxdt[4 * p] = r.dkdt;
            dxdt[4 * p + 1] = r.dhdt;
            dxdt[4 * p + 2] = r.dpdt;
            dxdt[4 * p + 3] = r.dqdt;
        }
    }
    State state() const
    {
        State x;
        for (const ElementSet& el : planets_) {
            const secular::Equinoctial q = secular::toEquinoctial(el);
            x.insert(x.end(), {q.k, q.h, q.p, q.q});
        }
        return x;
    }
    std::vector<double> lambdas() const
    {
        std::vector<double> L;
        for (const ElementSet& el : planets_)
            L.push_back(secular::poincareLambda(el.m, secular::GAUSS_K2 * (M_ + el.m), el.a));
        return L;
    }
    const std::vector<ElementSet>& planets() const { return planets_; }

private:
    std::vector<ElementSet> planets_;
    double M_;
};

ElementSet planet(double a, double e, double iDeg, double lnodDeg, double lperDeg, double m)
{
    ElementSet el;
    el.a = a;
    el.e = e;
    el.i = iDeg * DEG;
    el.lnod = lnodDeg * DEG;
    el.lper = lperDeg * DEG;
    el.m = m;
    return el;
}

std::vector<ElementSet> giants(double scale)
{
    std::vector<ElementSet> out;
    for (const testsupport::PlanetRow& p : testsupport::GIANTS_J2000)
        out.push_back(planet(p.a, p.e * scale, p.i * scale, p.lnod, p.lper, p.m));
    return out;
}

TEST(Poincare, PairsAndTheirRatesFollowTheElements)
{
    const std::vector<double> L{0.7, 0.02};
    const State x{0.3 * std::cos(1.0),
                  0.3 * std::sin(1.0),
                  0.4 * std::sin(2.0),
                  0.4 * std::cos(2.0),
                  0.0,
                  0.0,
                  0.0,
                  0.0};
    State z, back;
    secular::toPoincare(x, L, z);
    secular::fromPoincare(z, L, back);
    for (std::size_t c = 0; c < x.size(); ++c)
        EXPECT_NEAR(back[c], x[c], 1e-15);
    // Gamma = Lambda (1 - sqrt(1 - e^2)) and Z = Lambda sqrt(1 - e^2)(1 - cos i).
    const double e = 0.3, i = 2 * std::atan(0.4);
    EXPECT_NEAR((z[0] * z[0] + z[1] * z[1]) / 2, L[0] * (1 - std::sqrt(1 - e * e)), 1e-15);
    EXPECT_NEAR((z[2] * z[2] + z[3] * z[3]) / 2, L[0] * std::sqrt(1 - e * e) * (1 - std::cos(i)),
                1e-15);
    // The chain rule against a central difference along a direction.
    const State v{0.01, -0.02, 0.03, 0.005, 0.001, 0.002, -0.001, 0.0};
    State dz, zp, zm, xp = x, xm = x;
    secular::poincareRates(x, v, L, dz);
    const double t = 1e-5;
    for (std::size_t c = 0; c < x.size(); ++c) {
        xp[c] += t * v[c];
        xm[c] -= t * v[c];
    }
    secular::toPoincare(xp, L, zp);
    secular::toPoincare(xm, L, zm);
    for (std::size_t c = 0; c < x.size(); ++c)
        EXPECT_NEAR((zp[c] - zm[c]) / (2 * t), dz[c], 1e-9);
}

// Two planets at e, i ~ 1e-4: the symplectic run against the closed-form
// Laplace-Lagrange solution (Murray & Dermott eqs. 7.9-7.16 for the
// matrices A and B; the solution z(t) = exp(i A t) z0 in complex form), over
// several secular periods. The exact average differs from the linear theory
// by O(e^2) = 1e-8 in frequency. After the fastest mode has turned by 50
// radians, a difference of 1e-5 of the amplitude is a frequency error of
// 2e-7 relative: the modes are reproduced well within 1e-6 in frequency.
TEST(Symplectic, TwoPlanetsFollowLaplaceLagrange)
{
    const double s = 1e-4;
    RingSystem sys({planet(5.2, 0.5 * s, 0.6 * s / DEG, 10, 40, 1e-3),
                    planet(9.5, 0.8 * s, 0.3 * s / DEG, 200, 250, 3e-4)},
                   1.0);
    // Laplace-Lagrange in per-year units.
    const auto& P = sys.planets();
    const double a1 = P[0].a, a2 = P[1].a, m1 = P[0].m, m2 = P[1].m, alpha = a1 / a2;
    const double k = secular::GAUSS_K;
    const double n1 = k * std::sqrt((1 + m1) / (a1 * a1 * a1)) * 365.25;
    const double n2 = k * std::sqrt((1 + m2) / (a2 * a2 * a2)) * 365.25;
    const double b1 = testsupport::laplaceCoefficient(1.5, 1, alpha),
                 b2 = testsupport::laplaceCoefficient(1.5, 2, alpha);
    const double A11 = n1 * 0.25 * (m2 / (1 + m1)) * alpha * alpha * b1;
    const double A22 = n2 * 0.25 * (m1 / (1 + m2)) * alpha * b1;
    const double A12 = -n1 * 0.25 * (m2 / (1 + m1)) * alpha * alpha * b2;
    const double A21 = -n2 * 0.25 * (m1 / (1 + m2)) * alpha * b2;
    const double B11 = -A11, B22 = -A22;
    const double B12 = n1 * 0.25 * (m2 / (1 + m1)) * alpha * alpha * b1;
    const double B21 = n2 * 0.25 * (m1 / (1 + m2)) * alpha * b1;
    // Solve z' = i A z exactly through the 2x2 matrix's eigenvalues.
    auto evolve = [](double M11, double M12, double M21, double M22, std::complex<double> z1,
                     std::complex<double> z2, double t, std::complex<double>& o1,
                     std::complex<double>& o2) {
        const double tr = M11 + M22, det = M11 * M22 - M12 * M21;
        const double disc = std::sqrt(tr * tr / 4 - det);
        const double g1 = tr / 2 + disc, g2 = tr / 2 - disc;
        // exp(i M t) = (e1 (M - g2) - e2 (M - g1)) / (g1 - g2)
        const std::complex<double> e1 = std::exp(std::complex<double>(0, g1 * t));
        const std::complex<double> e2 = std::exp(std::complex<double>(0, g2 * t));
        const std::complex<double> c = 1.0 / (g1 - g2);
        o1 = c * (e1 * ((M11 - g2) * z1 + M12 * z2) - e2 * ((M11 - g1) * z1 + M12 * z2));
        o2 = c * (e1 * (M21 * z1 + (M22 - g2) * z2) - e2 * (M21 * z1 + (M22 - g1) * z2));
    };
    State x = sys.state(), dxdt(x.size());
    sys.rates(x, dxdt);
    secular::SymplecticIntegrator integ(sys.lambdas(), 1e-14);
    const double h = 2000.0;
    const int steps = 200;  // 400,000 years: several periods of both modes
    for (int n = 0; n < steps; ++n)
        integ.advance(sys, x, dxdt, n * h, (n + 1) * h);
    const double T = steps * h;
    std::complex<double> e1, e2, i1, i2;
    evolve(A11, A12, A21, A22, std::polar(P[0].e, P[0].lper), std::polar(P[1].e, P[1].lper), T, e1,
           e2);
    // The inclination vector (p, q) ~ (i/2)(sin, cos) lnod: the same linear
    // system for i exp(i lnod).
    evolve(B11, B12, B21, B22, std::polar(P[0].i, P[0].lnod), std::polar(P[1].i, P[1].lnod), T, i1,
           i2);
    const std::complex<double> ke1(x[0], x[1]), ke2(x[4], x[5]);
    const std::complex<double> ki1(2 * x[3], 2 * x[2]), ki2(2 * x[7], 2 * x[6]);
    EXPECT_LT(std::abs(ke1 - e1), 1e-5 * s);
    EXPECT_LT(std::abs(ke2 - e2), 1e-5 * s);
    EXPECT_LT(std::abs(ki1 - i1), 1e-5 * s);
    EXPECT_LT(std::abs(ki2 - i2), 1e-5 * s);
}

// The AMD and the total angular momentum over many steps, and a run forward
// then back, for the four giants and a compact system of five super-Earths
// at e ~ 0.1. The AMD is a quadratic invariant that the implicit midpoint
// keeps to the tolerance of its solve when the field conserves it.
struct SystemCase {
    const char* name;
    std::vector<ElementSet> planets;
    double h;  // years
    int steps;
    // How close a run forward and back comes to its start. 1e-12 where the
    // motion is regular; the compact system diverges from a nearby solution
    // fast enough to amplify the solve's rounding a hundredfold over the run.
    double reversal;
};

class SymplecticSystems : public testing::TestWithParam<SystemCase> {};

TEST_P(SymplecticSystems, KeepTheDeficitAndRunBackToTheStart)
{
    const SystemCase& c = GetParam();
    RingSystem sys(c.planets, 1.0);
    State x = sys.state(), dxdt(x.size()), z;
    sys.rates(x, dxdt);
    secular::SymplecticIntegrator integ(sys.lambdas(), 1e-15);
    secular::toPoincare(x, sys.lambdas(), z);
    const double amd0 = secular::angularMomentumDeficit(z);
    const State start = x;
    double worst = 0.0;
    for (int n = 0; n < c.steps; ++n) {
        integ.advance(sys, x, dxdt, n * c.h, (n + 1) * c.h);
        secular::toPoincare(x, sys.lambdas(), z);
        worst = std::max(worst, std::fabs(secular::angularMomentumDeficit(z) / amd0 - 1));
    }
    // Rings averaged to 1e-15 and the solve to 1e-15: the deficit is kept to
    // some 1e-12 of itself over the whole run (the field's own departure
    // from a rotation-invariant gradient, measured in bench/).
    EXPECT_LT(worst, 1e-11) << c.name;
    for (int n = c.steps; n > 0; --n)
        integ.advance(sys, x, dxdt, n * c.h, (n - 1) * c.h);
    for (std::size_t k = 0; k < x.size(); ++k)
        EXPECT_NEAR(x[k], start[k], c.reversal) << c.name << " component " << k;
}

std::vector<ElementSet> superEarths()
{
    std::vector<ElementSet> p;
    const double a[5] = {0.05, 0.068, 0.092, 0.125, 0.17};
    for (int k = 0; k < 5; ++k)
        p.push_back(planet(a[k], 0.1 - 0.01 * k, 1.0 + 0.5 * k, 40.0 * k, 70.0 * k + 10, 1.5e-5));
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Systems, SymplecticSystems,
    testing::Values(SystemCase{"two planets",
                               {planet(1.0, 0.05, 1.0, 0, 30, 3e-6),
                                planet(1.6, 0.08, 2.0, 90, 200, 1e-5)},
                               500.0,
                               2000,
                               1e-12},
                    SystemCase{"four giants", giants(1.0), 1000.0, 2000, 1e-12},
                    SystemCase{"five super-Earths", superEarths(), 20.0, 2000, 1e-9}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ' || ch == '-') ch = '_';
        return n;
    });

}  // namespace
