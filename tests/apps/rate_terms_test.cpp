// The seam for extra rate terms, proven with two terms of this test's own
// over every averaging and every integrator of the core's registries:
//   - a term that adds zero changes no bit of any record;
//   - a constant precession of the node moves the node linearly in time.
// The second is physics: the mutual secular disturbing function of a
// planetary system depends only on the orbits' relative orientation, so
// turning every node at one rate c about the reference pole turns the whole
// evolution rigidly, and Omega_with(t) = Omega_without(t) + c t while e and
// i do not change (for a body with no planet the rates are c alone).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "driftbody.h"
#include "driftsys.h"
#include "secular/model.h"

namespace {

struct Startup {
    Startup() { secular::initConstants(); }
};
const Startup startup;

// ------------------------------------------------------------- the terms

void zeroClassical(const secular::TermBody&, const double*, secular::RateSet& r)
{
    r.dedt += 0.0;
    r.didt += 0.0;
    r.dlnoddt += 0.0;
    r.dlperdt += 0.0;
    r.dMrdt += 0.0;
}
void zeroEquinoctial(const secular::TermBody&, const double*, secular::EquinoctialRates& r)
{
    r.dkdt += 0.0;
    r.dhdt += 0.0;
    r.dpdt += 0.0;
    r.dqdt += 0.0;
}
const secular::RateTerm ZERO{"zero", "adds nothing", 0, nullptr, &zeroClassical, &zeroEquinoctial};

// parameters[0]: dOmega/dt, degrees per year. The perihelion longitude
// varpi = Omega + omega turns with the node at fixed omega; in (k, h, p, q)
// both the eccentricity vector and (p, q) turn at the same rate:
// dk/dt = -h w, dh/dt = k w, dp/dt = q w, dq/dt = -p w (w in rad/yr).
void nodeClassical(const secular::TermBody&, const double* c, secular::RateSet& r)
{
    r.dlnoddt += c[0];
    r.dlperdt += c[0];
}
void nodeEquinoctial(const secular::TermBody& b, const double* c, secular::EquinoctialRates& r)
{
    const double w = secular::DEG * c[0];
    r.dkdt += -b.state.h * w;
    r.dhdt += b.state.k * w;
    r.dpdt += b.state.q * w;
    r.dqdt += -b.state.p * w;
}
const char* const NODE_PARAMETERS[] = {"rate (deg/yr)"};
const secular::RateTerm NODE{"node",
                             "turns the node and perihelion at a constant rate",
                             1,
                             NODE_PARAMETERS,
                             &nodeClassical,
                             &nodeEquinoctial};

// ------------------------------------------------------------ the runs

struct Choice {
    const secular::AveragingMethod* averaging;
    secular::IntegrationMethod method;
    std::string name() const
    {
        for (const secular::IntegratorEntry& e : secular::integrators()) {
            if (e.method == method) return std::string(averaging->name) + "_" + e.name;
        }
        return averaging->name;
    }
};

std::vector<Choice> everyChoice()
{
    std::vector<Choice> out;
    for (const secular::AveragingMethod* a : secular::averagingMethods()) {
        for (const secular::IntegratorEntry& e : secular::integrators()) {
            out.push_back({a, e.method});
        }
    }
    return out;
}

std::vector<secular::RateTermUse> uses(const secular::RateTerm* term, double parameter = 0.0)
{
    if (term == nullptr) return {};
    secular::RateTermUse u;
    u.term = term;
    u.parameters[0] = parameter;
    return {u};
}

class BodyRecords : public driftbody::RunSink {
public:
    void start(std::int64_t, std::int64_t) override {}
    void timeLine(double) override {}
    void record(const driftbody::StepRecord& r) override { rows.push_back(r); }
    void stepDone(const driftbody::BodyRun&) override {}
    void stepDone(const driftbody::MethodLoop&) override {}
    void finish() override {}
    std::vector<driftbody::StepRecord> rows;
};

// Each step's planets as recorded (e, i, lnod, lper in degrees).
class SystemRecords : public driftsys::RunSink {
public:
    void start(std::int64_t, std::int64_t) override {}
    void timeLine(double) override {}
    void records(const driftsys::PlanetTable& planets, double t, double lastRsec) override
    {
        std::vector<secular::DegreeElements> step;
        for (int p = 1; p <= planets.np; ++p)
            step.push_back(planets.planet(p));
        rows.push_back(step);
        times.push_back(t);
        Rsec.push_back(lastRsec);
    }
    void stepDone(const driftsys::SystemRun&) override {}
    void stepDone(const driftsys::SystemRun&, const driftsys::MethodLoop&) override {}
    void finish() override {}
    std::vector<std::vector<secular::DegreeElements>> rows;
    std::vector<double> times, Rsec;
};

const secular::DegreeElements JUPITER{5.2026, 0.0485, 1.303, 100.46, 14.33, 9.54786e-4};
const secular::DegreeElements SATURN{9.5549, 0.0555, 2.489, 113.64, 93.06, 2.85837e-4};
const secular::DegreeElements ASTEROID{2.7, 0.12, 9.0, 80.0, 150.0, 0.0};

std::vector<driftbody::StepRecord> bodyRun(const Choice& c, int np,
                                           std::vector<secular::RateTermUse> terms)
{
    static driftbody::BodyRun run;
    const secular::DegreeElements planets[] = {JUPITER, SATURN};
    EXPECT_FALSE(driftbody::setUpBodyRun(run, ASTEROID, planets, np, 100.0, 40, 1.0));
    const double goal = secular::toleranceInForce(*c.averaging, false, 0.0, 4000.0);
    BodyRecords sink;
    driftbody::evolveFreshBody(run, driftbody::RunChoice{c.method, c.averaging, goal, terms}, sink);
    return sink.rows;
}

SystemRecords systemRun(const Choice& c, std::vector<secular::RateTermUse> terms)
{
    static driftsys::SystemRun run;
    const secular::DegreeElements planets[] = {JUPITER, SATURN};
    EXPECT_FALSE(driftsys::setUpSystemRun(run, planets, 2, 500.0, 40, 1.0));
    const double goal = secular::toleranceInForce(*c.averaging, false, 0.0, 20000.0);
    SystemRecords sink;
    driftsys::evolveFreshSystem(run, driftsys::RunChoice{c.method, c.averaging, goal, terms}, sink);
    return sink;
}

// The angle a - b brought into (-180, 180], degrees.
double turn(double a, double b)
{
    const double d = std::fmod(a - b, 360.0);
    return d > 180.0 ? d - 360.0 : (d <= -180.0 ? d + 360.0 : d);
}

class RateTerms : public testing::TestWithParam<Choice> {};

TEST_P(RateTerms, ZeroTermChangesNoBitOfEitherProgram)
{
    const std::vector<driftbody::StepRecord> plain = bodyRun(GetParam(), 2, {});
    const std::vector<driftbody::StepRecord> zero = bodyRun(GetParam(), 2, uses(&ZERO));
    ASSERT_EQ(plain.size(), zero.size());
    for (std::size_t k = 0; k < plain.size(); ++k) {
        const driftbody::StepRecord& a = plain[k];
        const driftbody::StepRecord& b = zero[k];
        const double va[] = {a.T,
                             a.e,
                             a.i,
                             a.lnod,
                             a.lper,
                             a.rates.dedt,
                             a.rates.didt,
                             a.rates.dlnoddt,
                             a.rates.dlperdt,
                             a.Rsec,
                             a.pullRatio};
        const double vb[] = {b.T,
                             b.e,
                             b.i,
                             b.lnod,
                             b.lper,
                             b.rates.dedt,
                             b.rates.didt,
                             b.rates.dlnoddt,
                             b.rates.dlperdt,
                             b.Rsec,
                             b.pullRatio};
        for (std::size_t f = 0; f < std::size(va); ++f) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(va[f]), std::bit_cast<std::uint64_t>(vb[f]))
                << "driftbody step " << k << " field " << f;
        }
    }
    const SystemRecords sysPlain = systemRun(GetParam(), {});
    const SystemRecords sysZero = systemRun(GetParam(), uses(&ZERO));
    ASSERT_EQ(sysPlain.rows.size(), sysZero.rows.size());
    for (std::size_t k = 0; k < sysPlain.rows.size(); ++k) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(sysPlain.Rsec[k]),
                  std::bit_cast<std::uint64_t>(sysZero.Rsec[k]));
        for (std::size_t p = 0; p < sysPlain.rows[k].size(); ++p) {
            const secular::DegreeElements& a = sysPlain.rows[k][p];
            const secular::DegreeElements& b = sysZero.rows[k][p];
            const double va[] = {a.e, a.i, a.lnod, a.lper};
            const double vb[] = {b.e, b.i, b.lnod, b.lper};
            for (int f = 0; f < 4; ++f) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(va[f]), std::bit_cast<std::uint64_t>(vb[f]))
                    << "driftsys step " << k << " planet " << p + 1 << " field " << f;
            }
        }
    }
}

TEST_P(RateTerms, ConstantNodePrecessionTurnsTheNodeLinearly)
{
    const double c = 0.01;  // degrees per year: 0.4 degrees over the body's 4000 years
    // A body with no planet has no averaged rate: Omega = Omega0 + c t, e
    // and i fixed. Euler adds c dt per step: the rounding of one addition a
    // step. rk4 and adaptive integrate the rotation of (k, h) and (p, q) at
    // w = c DEG per year: rk4's phase error is about (w dt)^5/120 a step,
    // adaptive's at most its goal a step in k, h, p, q (of order e = 0.12
    // and tan(i/2) = 0.079), over 40 steps.
    const Choice& choice = GetParam();
    const double goal = secular::toleranceInForce(*choice.averaging, false, 0.0, 4000.0);
    const double angle = choice.method == secular::IntegrationMethod::EULER ? 1e-9
                         : choice.method == secular::IntegrationMethod::RK4
                             ? 1e-7
                             : 40.0 * goal / 0.079 / secular::DEG;
    const double size = choice.method == secular::IntegrationMethod::ADAPTIVE ? 40.0 * goal : 1e-10;
    const std::vector<driftbody::StepRecord> alone = bodyRun(choice, 0, uses(&NODE, c));
    ASSERT_EQ(alone.size(), 40u);
    for (const driftbody::StepRecord& r : alone) {
        EXPECT_NEAR(turn(r.lnod, ASTEROID.lnod), c * r.T, angle) << r.T;
        EXPECT_NEAR(turn(r.lper, ASTEROID.lper), c * r.T, angle) << r.T;
        EXPECT_NEAR(r.e, ASTEROID.e, size);
        EXPECT_NEAR(r.i, ASTEROID.i, size / secular::DEG);
        EXPECT_NEAR(r.rates.dlnoddt, c, 1e-12);
    }
    // Jupiter and Saturn: the rotation is a symmetry of their mutual
    // secular problem, so the term shifts each node by c t on top of the
    // evolution without it. The tolerance covers the methods' own error
    // (the adaptive goal of 1e-9, or 2e-6 under the rings, in k, h, p, q
    // of order 0.05, hence ~1e-4 rad at worst) and the sampled average's
    // rounding, which a rotated orbit changes.
    const double slow = 1e-4;  // degrees per year: 2 degrees over 20000 years
    const SystemRecords plain = systemRun(GetParam(), {});
    const SystemRecords turned = systemRun(GetParam(), uses(&NODE, slow));
    ASSERT_EQ(plain.rows.size(), turned.rows.size());
    // The classic loop's record at t shows the elements the rates of t
    // start from, one step behind the methods' (whose first record is the
    // state carried over the first step).
    const double lag = choice.method == secular::IntegrationMethod::EULER ? 500.0 : 0.0;
    for (std::size_t k = 0; k < plain.rows.size(); ++k) {
        const double t = plain.times[k] - lag;
        for (std::size_t p = 0; p < 2; ++p) {
            const secular::DegreeElements& a = plain.rows[k][p];
            const secular::DegreeElements& b = turned.rows[k][p];
            EXPECT_NEAR(turn(b.lnod, a.lnod), slow * t, 5e-3) << "t " << t << " planet " << p + 1;
            EXPECT_NEAR(turn(b.lper, a.lper), slow * t, 5e-3) << "t " << t << " planet " << p + 1;
            EXPECT_NEAR(b.e, a.e, 1e-5);
            EXPECT_NEAR(b.i, a.i, 1e-3);
        }
        // Rsec depends on the relative orientation alone.
        EXPECT_NEAR(turned.Rsec[k], plain.Rsec[k], 1e-6 * std::fabs(plain.Rsec[k]));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryAveragingAndMethod, RateTerms, testing::ValuesIn(everyChoice()),
                         [](const testing::TestParamInfo<Choice>& info) {
                             return info.param.name();
                         });

}  // namespace
