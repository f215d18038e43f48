// The linear regime of the secular system: the four giant planets with
// every e and i scaled by 1e-3, evolved by driftsys's own loop (rk4 under
// Gauss's rings, the elements kept as doubles: the records' F8.5 and F9.4
// fields would leave e ~ 5e-5 one digit). Their modes measured by the
// frequency analysis are the Laplace-Lagrange eigenvalues, and each mode's
// amplitude in each planet the eigenvector projection of the start, both
// computed here from Laplace coefficients by quadrature
// (tests/support/laplace.h), independently of the core. The exact average
// departs from the linear theory at O(e^2 + I^2), 1e-8 relative here.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "driftsys.h"
#include "laplace.h"
#include "secular/frequency.h"
#include "secular/model.h"

namespace {

using Complex = std::complex<double>;
constexpr double DEG = M_PI / 180.0;

// The J2000 giants of examples/driftsys-giants, e and i times 1e-3.
const secular::DegreeElements GIANTS[4] = {
    {5.20288700, 0.04838624e-3, 1.30439695e-3, 100.47390909, 14.72847983, 9.54792e-04},
    {9.53667594, 0.05386179e-3, 2.48599187e-3, 113.66242448, 92.59887831, 2.85886e-04},
    {19.18916464, 0.04725744e-3, 0.77263783e-3, 74.01692503, 170.95427630, 4.36624e-05},
    {30.06992276, 0.00859048e-3, 1.77004347e-3, 131.78422574, 44.96476227, 5.15138e-05},
};

// Every step's elements as doubles.
class Keep : public driftsys::RunSink {
public:
    std::vector<std::vector<Complex>> z, zeta;  // [planet][step]
    Keep() : z(4), zeta(4) {}
    void start(std::int64_t, std::int64_t) override {}
    void timeLine(double) override {}
    void records(const driftsys::PlanetTable& planets, double, double) override
    {
        for (int p = 1; p <= 4; ++p) {
            const secular::DegreeElements& el = planets.planet(p);
            z[p - 1].push_back(std::polar(el.e, el.lper * DEG));
            zeta[p - 1].push_back(std::polar(std::sin(0.5 * el.i * DEG), el.lnod * DEG));
        }
    }
    void stepDone(const driftsys::SystemRun&) override {}
    void stepDone(const driftsys::SystemRun&, const driftsys::MethodLoop&) override {}
    void finish() override {}
};

// Laplace-Lagrange theory (Murray & Dermott eqs. 7.9-7.12 with n_j from
// Mcentral + m_j and m_k / (Mcentral + m_j), as the programs' Kepler orbits
// have them): the eigenvalues and, for the start x0, the amplitude of each
// mode in each planet, |V_jk c_k| with x0 = V c.
struct Theory {
    std::vector<double> f;                 // rad/yr
    std::vector<std::vector<double>> amp;  // [k][j]
};

Theory theory(bool nodes)
{
    const int np = 4;
    Eigen::MatrixXd X = Eigen::MatrixXd::Zero(np, np);
    for (int j = 0; j < np; ++j) {
        const double n =
            0.01720209895 * std::sqrt(1.0 + GIANTS[j].m) / std::pow(GIANTS[j].a, 1.5) * 365.25;
        for (int k = 0; k < np; ++k) {
            if (k == j) continue;
            const bool outer = GIANTS[k].a > GIANTS[j].a;
            const double alpha = outer ? GIANTS[j].a / GIANTS[k].a : GIANTS[k].a / GIANTS[j].a;
            const double c =
                n / 4.0 * GIANTS[k].m / (1.0 + GIANTS[j].m) * alpha * (outer ? alpha : 1.0);
            const double b1 = testsupport::laplaceCoefficient(1.5, 1, alpha);
            const double b2 = testsupport::laplaceCoefficient(1.5, 2, alpha);
            X(j, j) += nodes ? -c * b1 : c * b1;
            X(j, k) = nodes ? c * b1 : -c * b2;
        }
    }
    Eigen::EigenSolver<Eigen::MatrixXd> solver(X);
    const Eigen::MatrixXcd V = solver.eigenvectors();
    Eigen::VectorXcd x0(np);
    for (int j = 0; j < np; ++j) {
        x0(j) = nodes ? std::polar(std::sin(0.5 * GIANTS[j].i * DEG), GIANTS[j].lnod * DEG)
                      : std::polar(GIANTS[j].e, GIANTS[j].lper * DEG);
    }
    const Eigen::VectorXcd c = V.partialPivLu().solve(x0);
    Theory t;
    for (int k = 0; k < np; ++k) {
        t.f.push_back(solver.eigenvalues()(k).real());
        t.amp.emplace_back();
        for (int j = 0; j < np; ++j)
            t.amp.back().push_back(std::abs(V(j, k) * c(k)));
    }
    return t;
}

TEST(LinearModes, MeasuredModesOfTheGiantsAreLaplaceLagrangeTheory)
{
    // 10 Myr in rk4 steps of 500 yr (2.3 s). RK4 turns a mode of frequency
    // w by w dt (1 + (w dt)^4 / 120) per step and damps it by (w dt)^6 / 144:
    // at 1000 yr the fastest mode (s2, 26 arcsec/yr) came out 2e-6 slow and
    // 2.8e-4 too small; at 500 yr 1e-7 and 4e-6. 10 Myr is five periods of
    // the slowest mode, g4, which it gives to 3e-7 (20 Myr: 2e-8).
    const double dt = 500.0;
    const std::int32_t steps = 20000;
    auto run = std::make_unique<driftsys::SystemRun>();
    ASSERT_FALSE(driftsys::setUpSystemRun(*run, GIANTS, 4, dt, steps, 1.0));
    driftsys::RunChoice choice;
    choice.method = secular::IntegrationMethod::RK4;
    choice.averaging = secular::averagingNamed("rings");
    Keep keep;
    driftsys::evolveFreshSystem(*run, choice, keep);
    ASSERT_EQ(keep.z[0].size(), static_cast<std::size_t>(steps));

    secular::FrequencyOptions options;
    options.terms = 6;
    for (bool nodes : {false, true}) {
        SCOPED_TRACE(nodes ? "s" : "g");
        const Theory th = theory(nodes);
        std::vector<std::vector<secular::FrequencyTerm>> terms;
        for (int p = 0; p < 4; ++p)
            terms.push_back(
                secular::analyseFrequencies(dt, dt, nodes ? keep.zeta[p] : keep.z[p], options));
        const double resolution = secular::frequencyResolution(dt, keep.z[0].size());
        const auto modes = secular::matchModes(terms, resolution);
        double scale = 0.0;
        for (double f : th.f)
            scale = std::max(scale, std::fabs(f));
        for (int k = 0; k < 4; ++k) {
            // The theory's eigenvalue nearest the measured mode.
            const double measured = modes[k].term.frequency;
            int best = 0;
            for (int q = 1; q < 4; ++q) {
                if (std::fabs(th.f[q] - measured) < std::fabs(th.f[best] - measured)) best = q;
            }
            const double want = th.f[best];
            // The goals: 1e-5 relative; for B's zero mode (the invariable
            // plane), 1e-5 of the fastest mode. Measured: 3e-7 at most.
            const bool zero = !(std::fabs(want) > 1e-9 * scale);
            EXPECT_NEAR(measured, want, 1e-5 * (zero ? scale : std::fabs(want))) << "mode " << k;
            for (int j = 0; j < 4; ++j) {
                const secular::FrequencyTerm* at = nullptr;
                for (const auto& t : terms[j]) {
                    if (std::fabs(t.frequency - measured) <= resolution &&
                        (at == nullptr || t.modulus > at->modulus))
                        at = &t;
                }
                const double a = at == nullptr ? 0.0 : at->modulus;
                // 1e-4 relative for every planet's share of every mode;
                // measured: 3e-5 at most.
                EXPECT_NEAR(a, th.amp[best][j], 1e-4 * th.amp[best][j])
                    << "mode " << k << " in planet " << j;
            }
        }
    }
}

}  // namespace
