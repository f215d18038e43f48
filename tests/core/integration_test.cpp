// The steppers behind --method rk4 and adaptive, on a secular system with a
// closed-form solution: two uncoupled eccentricity vectors precessing at
// fixed frequencies, dk/dt = -g h, dh/dt = g k (the Laplace-Lagrange
// system of one mode each, Murray & Dermott ch. 7).
#include <gtest/gtest.h>

#include <cmath>

#include "secular/integration.h"

namespace {

using secular::IntegrationMethod;
using secular::Integrator;
using secular::State;

// Two bodies: (k, h) precess at g[b]; (p, q) regress at -g[b].
class Precession : public secular::RateModel {
public:
    double g[2] = {1.36e-4, 2.1e-5};  // rad/yr, Saturn's and Jupiter's modes
    void rates(const State& x, State& dxdt) override
    {
        for (int b = 0; b < 2; ++b) {
            const int o = 4 * b;
            dxdt[o] = -g[b] * x[o + 1];
            dxdt[o + 1] = g[b] * x[o];
            dxdt[o + 2] = g[b] * x[o + 3];
            dxdt[o + 3] = -g[b] * x[o + 2];
        }
    }
    State exact(const State& x0, double t) const
    {
        State x(8);
        for (int b = 0; b < 2; ++b) {
            const int o = 4 * b;
            const double c = std::cos(g[b] * t), s = std::sin(g[b] * t);
            x[o] = c * x0[o] - s * x0[o + 1];
            x[o + 1] = s * x0[o] + c * x0[o + 1];
            x[o + 2] = c * x0[o + 2] + s * x0[o + 3];
            x[o + 3] = -s * x0[o + 2] + c * x0[o + 3];
        }
        return x;
    }
};

const State START{0.05, 0.01, 0.01, -0.005, 0.03, -0.02, 0.002, 0.008};

// Largest error over the records of a run of `records` intervals of dt;
// checks on the way that each advance leaves the rates at its end point.
// `evaluations`, when given, receives the number of rate evaluations.
double runError(IntegrationMethod method, double dt, int records, double tolerance = 1e-9,
                secular::RecordTimes times = secular::RecordTimes::STEP_TO,
                long* evaluations = nullptr)
{
    Precession precession;
    secular::CountingModel model(precession);
    Integrator integrator(method, tolerance, times);
    State x = START, dxdt(8);
    model.rates(x, dxdt);
    double worst = 0.0, t = 0.0;
    for (int r = 1; r <= records; ++r) {
        const double t0 = t;
        t = t + dt;
        integrator.advance(model, x, dxdt, t0, t);
        State fresh(8);
        precession.rates(x, fresh);
        EXPECT_EQ(dxdt, fresh) << "rates at the end of record " << r;
        const State want = precession.exact(START, t);
        for (int c = 0; c < 8; ++c)
            worst = std::fmax(worst, std::fabs(x[c] - want[c]));
    }
    if (evaluations != nullptr) *evaluations = model.count();
    return worst;
}

// rk4 is fourth order: halving dt cuts the error by 2^4 = 16 (14..18
// allowing for the next term), at g dt = 0.136 and 0.068 over 100 kyr. Its
// error is the phase lag (g dt)^5/120 per step of the fast mode: 3.9e-5 rad
// over 100 steps, 2e-6 of its amplitude 0.051.
TEST(Integration, Rk4IsFourthOrder)
{
    const double coarse = runError(IntegrationMethod::RK4, 1000.0, 100);
    const double fine = runError(IntegrationMethod::RK4, 500.0, 200);
    EXPECT_GT(coarse / fine, 14.0);
    EXPECT_LT(coarse / fine, 18.0);
    EXPECT_LT(coarse, 3e-6);
}

// adaptive meets its goal per step: over 1 Myr (about 1000 controlled
// steps) the global error stays within a few hundred times the goal, and a
// tighter goal gives a smaller error.
TEST(Integration, AdaptiveFollowsItsGoal)
{
    const double loose = runError(IntegrationMethod::ADAPTIVE, 1000.0, 1000, 1e-8);
    const double tight = runError(IntegrationMethod::ADAPTIVE, 1000.0, 1000, 1e-11);
    EXPECT_LT(loose, 1e-5);
    EXPECT_LT(tight, 1e-8);
    EXPECT_LT(tight, loose / 10);
}

// Interpolated records, 100 years apart over 1 Myr, several to a step:
// every record's rates are the rates at its state, no step is shortened
// for a record, so they cost a quarter of the evaluations of records that
// every step ends on (measured 14,542 against 60,001: one per record and
// six per natural step, against six per record).
TEST(Integration, AdaptiveInterpolatedRecordsKeepTheGoalAndTheSteps)
{
    long stepped = 0, interpolated = 0, sparse = 0;
    const double stepTo = runError(IntegrationMethod::ADAPTIVE, 100.0, 10000, 1e-8,
                                   secular::RecordTimes::STEP_TO, &stepped);
    const double between = runError(IntegrationMethod::ADAPTIVE, 100.0, 10000, 1e-8,
                                    secular::RecordTimes::INTERPOLATE, &interpolated);
    EXPECT_LT(between, 1e-5);
    EXPECT_LT(stepTo, between);  // steps of 100 years are far more accurate
    EXPECT_LT(interpolated, stepped / 4);
    // At a record interval longer than the natural step the steps are the
    // controller's own either way: about one more evaluation per record.
    const double far = runError(IntegrationMethod::ADAPTIVE, 1000.0, 1000, 1e-8,
                                secular::RecordTimes::INTERPOLATE, &sparse);
    EXPECT_LT(far, 1e-5);
    EXPECT_LT(sparse, interpolated);
    // The interpolation adds nearly nothing to the steps' own error
    // (measured 3.7e-7 every 100 years against 3.4e-7 every 1000).
    EXPECT_LT(between, 2 * far);
}

// INTERPOLATE_STATE gives the same states bit for bit and leaves the rates
// to the caller: not-a-numbers at a record inside a step (most of them),
// the step's own at a record a step ends on.
TEST(Integration, AdaptiveInterpolatedStatesAloneAreTheSameStates)
{
    Precession model;
    Integrator withRates(IntegrationMethod::ADAPTIVE, 1e-8, secular::RecordTimes::INTERPOLATE);
    Integrator statesOnly(IntegrationMethod::ADAPTIVE, 1e-8,
                          secular::RecordTimes::INTERPOLATE_STATE);
    State x = START, dxdt(8), y = START, dydt(8);
    model.rates(x, dxdt);
    dydt = dxdt;
    int inside = 0;
    for (int r = 1; r <= 200; ++r) {
        withRates.advance(model, x, dxdt, 100.0 * (r - 1), 100.0 * r);
        statesOnly.advance(model, y, dydt, 100.0 * (r - 1), 100.0 * r);
        ASSERT_EQ(x, y) << "record " << r;
        if (std::isnan(dydt[0])) {
            ++inside;
        } else {
            EXPECT_EQ(dydt, dxdt) << "record " << r;
        }
    }
    EXPECT_GT(inside, 100);
}

// Records much farther apart than the natural step still end exactly on
// their times, and time may run backwards to the start.
TEST(Integration, AdaptiveEndsOnEveryRecordAndRunsBackwards)
{
    for (const secular::RecordTimes times :
         {secular::RecordTimes::STEP_TO, secular::RecordTimes::INTERPOLATE}) {
        Precession model;
        secular::CountingModel counted(model);
        Integrator integrator(IntegrationMethod::ADAPTIVE, 1e-10, times);
        State x = START, dxdt(8);
        counted.rates(x, dxdt);
        integrator.advance(counted, x, dxdt, 0.0, 2e5);
        const State want = model.exact(START, 2e5);
        for (int c = 0; c < 8; ++c)
            EXPECT_NEAR(x[c], want[c], 1e-8);
        EXPECT_GT(counted.count(), 30);  // many steps inside one record interval
        // Back to the start (interpolating: from the integrator's own state
        // beyond 2e5), and forward again, the rates those of the state.
        integrator.advance(counted, x, dxdt, 2e5, 0.0);
        for (int c = 0; c < 8; ++c)
            EXPECT_NEAR(x[c], START[c], 2e-8);
        integrator.advance(counted, x, dxdt, 0.0, 1e5);
        const State half = model.exact(START, 1e5);
        for (int c = 0; c < 8; ++c)
            EXPECT_NEAR(x[c], half[c], 3e-8);
        State fresh(8);
        model.rates(x, fresh);
        EXPECT_EQ(dxdt, fresh);
    }
}

// Rates that jump past a wall, to an enormous value or to not-a-numbers
// (which the error estimate's maximum would pass over), have an error no
// step size brings down: the step shrinks towards the wall, and the
// advance fails there with the time the last accepted step reached, rather
// than loop forever or carry on with a state of not-a-numbers. x[0] starts
// at 0.05 and grows at 1e-6 per year: the wall at 0.06 is reached at 1e4 yr.
TEST(Integration, AdaptiveGivesUpWhereNoStepSucceeds)
{
    struct Wall : secular::RateModel {
        double beyond;
        explicit Wall(double b) : beyond(b) {}
        void rates(const State& x, State& dxdt) override
        {
            for (std::size_t c = 0; c < x.size(); ++c) {
                dxdt[c] = x[0] > 0.06 ? beyond : 1e-6;
            }
        }
    };
    for (const double beyond : {1e300, std::nan("")}) {
        for (const secular::RecordTimes times :
             {secular::RecordTimes::STEP_TO, secular::RecordTimes::INTERPOLATE}) {
            SCOPED_TRACE(beyond);
            Wall model(beyond);
            Integrator integrator(IntegrationMethod::ADAPTIVE, 1e-9, times);
            State x = START, dxdt(8);
            model.rates(x, dxdt);
            try {
                integrator.advance(model, x, dxdt, 0.0, 1e6);
                ADD_FAILURE() << "no collapse";
            } catch (const secular::StepCollapse& collapse) {
                EXPECT_GT(collapse.t, 1e4 - 1.0);
                EXPECT_LE(collapse.t, 1e4);
            }
        }
    }
}

// Below the floor the goal is refused when the integrator is made; at the
// floor a smooth system is followed to it, and the defaults under the rings
// never ask for less than the floor, however long the run.
TEST(Integration, AdaptiveGoalHasAFloor)
{
    EXPECT_THROW(Integrator(IntegrationMethod::ADAPTIVE, 9.9e-16), std::invalid_argument);
    EXPECT_THROW(Integrator(IntegrationMethod::ADAPTIVE, 4.9e-324), std::invalid_argument);
    EXPECT_THROW(Integrator(IntegrationMethod::ADAPTIVE, std::nan("")), std::invalid_argument);
    EXPECT_NO_THROW(Integrator(IntegrationMethod::RK4, 0.0));
    // Saturn's and Jupiter's modes over a tenth of the faster one's period.
    EXPECT_LT(runError(IntegrationMethod::ADAPTIVE, 4600.0, 10, secular::MIN_TOLERANCE), 1e-13);
    EXPECT_EQ(secular::defaultRingTolerance(1e12), secular::MIN_TOLERANCE);
    EXPECT_EQ(secular::defaultRingTolerance(-1e12), secular::MIN_TOLERANCE);
    EXPECT_DOUBLE_EQ(secular::defaultRingTolerance(1e7), 2e-8);
}

}  // namespace
