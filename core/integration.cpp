// The higher-order methods' time steppers, from Boost.Odeint: the classical
// fourth-order Runge-Kutta and the Dormand-Prince 5(4) pair under Odeint's
// step-size controller.
#include "secular/integration.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta4.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_dopri5.hpp>

#include "secular/symplectic.h"

namespace secular {

namespace odeint = boost::numeric::odeint;

namespace {

using Rk4 = odeint::runge_kutta4<State>;
using Dopri5 = odeint::runge_kutta_dopri5<State>;
using DefaultChecker =
    odeint::default_error_checker<double, Dopri5::algebra_type, Dopri5::operations_type>;

// Odeint's error checker, but a not-a-number in the error estimate (a trial
// stage whose rates are not finite) counts as an infinite error: the
// estimate's largest element is taken by comparisons, which pass over a
// not-a-number, so the step would otherwise be accepted with a state of
// not-a-numbers. Where every element is a number the error is the
// default's, to the bit.
struct FiniteErrorChecker : DefaultChecker {
    using DefaultChecker::DefaultChecker;
    template <class Algebra, class Deriv, class Time>
    double error(Algebra& algebra, const State& xOld, const Deriv& dxdtOld, State& xErr,
                 Time dt) const
    {
        const double err = DefaultChecker::error(algebra, xOld, dxdtOld, xErr, dt);
        for (const double v : xErr) {
            if (std::isnan(v)) {
                return std::numeric_limits<double>::infinity();
            }
        }
        return err;
    }
    template <class Deriv, class Time>
    double error(const State& xOld, const Deriv& dxdtOld, State& xErr, Time dt) const
    {
        Dopri5::algebra_type algebra;
        return error(algebra, xOld, dxdtOld, xErr, dt);
    }
};

using Controlled = odeint::controlled_runge_kutta<Dopri5, FiniteErrorChecker>;

// Odeint's system concept over a RateModel (the time argument is unused:
// secular rates do not depend on it).
struct System {
    RateModel* model;
    void operator()(const State& x, State& dxdt, double /*t*/) const { model->rates(x, dxdt); }
};

}  // namespace

struct Integrator::Steppers {
    Rk4 rk4;
    Controlled controlled;
    // INTERPOLATE: the last accepted step, from (xOld, dxOld) at tOld to
    // (x, dx) at t; `started` once the first call has set them.
    State xOld, dxOld, x, dx, trial, trialRates;
    double tOld = 0.0, t = 0.0;
    double h = 0.0;  // the last accepted step's length as the stepper took it
    bool started = false;
    explicit Steppers(double tolerance)
        // The error of a step is judged against tolerance alone (relative
        // part 0): k, h, p and q are all of order e or i/2, and an absolute
        // goal keeps near-circular or near-planar orbits from asking for
        // needlessly small steps.
        : controlled(FiniteErrorChecker(tolerance, 0.0))
    {}
};

IntegrationMethod methodNamed(const std::string& name)
{
    if (name == "euler") return IntegrationMethod::EULER;
    if (name == "rk4") return IntegrationMethod::RK4;
    if (name == "adaptive") return IntegrationMethod::ADAPTIVE;
    if (name == "symplectic") return IntegrationMethod::SYMPLECTIC;
    throw std::invalid_argument("unknown integration method '" + name + "'");
}

Integrator::Integrator(IntegrationMethod method, double tolerance, RecordTimes records)
    : method_(method), records_(records), steppers_(nullptr)
{
    if (method == IntegrationMethod::ADAPTIVE && !(tolerance >= MIN_TOLERANCE)) {
        throw std::invalid_argument("the adaptive error goal is below MIN_TOLERANCE");
    }
    if (method == IntegrationMethod::SYMPLECTIC && !(tolerance > 0.0)) {
        throw std::invalid_argument("the symplectic solve's goal must be positive");
    }
    tolerance_ = tolerance;
    steppers_ = new Steppers(tolerance);
}

Integrator::~Integrator()
{
    delete symplectic_;
    delete steppers_;
}

void Integrator::setCanonical(std::vector<double> Lambda, bool forced)
{
    if (method_ != IntegrationMethod::SYMPLECTIC) {
        return;
    }
    delete symplectic_;
    symplectic_ = nullptr;
    symplectic_ = new SymplecticIntegrator(std::move(Lambda), tolerance_, forced);
}

long Integrator::symplecticEvaluations() const
{
    return symplectic_ != nullptr ? symplectic_->evaluations() : 0;
}

void Integrator::restart()
{
    steppers_->started = false;
}

long Integrator::rejectedSteps() const
{
    return rejected_;
}

void Integrator::advance(RateModel& model, State& x, State& dxdt, double t0, double t1)
{
    System sys{&model};
    if (method_ == IntegrationMethod::RK4) {
        // The rates at x are the first stage; the rates at the new x are the
        // first stage of the next interval.
        steppers_->rk4.do_step(sys, x, dxdt, t0, t1 - t0);
        model.rates(x, dxdt);
        // A stage past e = 1 has rates without a value, and every later
        // state would carry the not-a-numbers on: the run stops here, its
        // records so far kept, rather than write them as a success.
        const auto finite = [](const State& v) {
            return std::all_of(v.begin(), v.end(), [](double c) { return std::isfinite(c); });
        };
        if (!finite(x) || !finite(dxdt)) {
            throw RunawayStep(t0);
        }
        return;
    }
    if (method_ == IntegrationMethod::SYMPLECTIC) {
        // One symmetric step of the whole interval: its linear part is
        // formed from the model at the first step (at z = 0, so a resumed
        // run forms the very same bits), and nothing else carries over.
        if (symplectic_ == nullptr) {
            throw std::logic_error("the symplectic method needs setCanonical first");
        }
        try {
            symplectic_->advance(model, x, dxdt, t0, t1,
                                 records_ != RecordTimes::INTERPOLATE_STATE);
        } catch (const std::runtime_error&) {
            throw UnconvergedSolve(t0);
        }
        return;
    }
    if (method_ != IntegrationMethod::ADAPTIVE) {
        throw std::logic_error("Integrator runs rk4, adaptive and symplectic only");
    }
    if (records_ != RecordTimes::STEP_TO) {
        advanceInterpolating(model, x, dxdt, t0, t1);
        return;
    }
    // Dormand-Prince is first-same-as-last: an accepted step leaves the
    // rates at its end point in dxdt, so records and the next step need no
    // extra evaluation. The last step is shortened to end exactly at t1;
    // the controller's proposal before that shortening is kept for the
    // next interval, so a short record interval does not shrink later steps.
    // Time may run backwards (t1 < t0): the steps are then negative.
    const double span = t1 - t0;
    const double dir = span < 0.0 ? -1.0 : 1.0;
    double t = t0;
    double step = nextStep_ * dir > 0.0 ? nextStep_ : span;
    while ((t1 - t) * dir > 0.0) {
        const bool last = (step - (t1 - t)) * dir >= 0.0;
        double tryStep = last ? t1 - t : step;
        double tTry = t;
        const odeint::controlled_step_result res =
            steppers_->controlled.try_step(sys, x, dxdt, tTry, tryStep);
        if (res == odeint::success) {
            t = last ? t1 : tTry;
            // tryStep now holds the controller's proposal for the next step.
            step = (last && (step - tryStep) * dir > 0.0) ? step : tryStep;
            continue;
        }
        ++rejected_;
        step = tryStep;  // reduced by the controller
        // An error estimate that no step size brings down (a goal below
        // the rates' rounding noise, a non-finite rate, an orbit that became
        // unbound) would shrink the step forever: the run fails here rather
        // than carry a state no step could keep to its goal.
        if (!(std::fabs(step) > std::fabs(span) * 1e-12)) {
            nextStep_ = 0.0;
            throw StepCollapse(t);
        }
    }
    nextStep_ = step;
}

void Integrator::advanceInterpolating(RateModel& model, State& x, State& dxdt, double t0, double t1)
{
    System sys{&model};
    Steppers& s = *steppers_;
    if (!s.started) {
        s.x = x;
        s.dx = dxdt;
        s.t = t0;
        s.tOld = t0;
        s.xOld = x;
        s.dxOld = dxdt;
        s.trial.resize(x.size());
        s.trialRates.resize(x.size());
        s.started = true;
    }
    const double span = t1 - t0;
    const double dir = span < 0.0 ? -1.0 : 1.0;
    double step = nextStep_ * dir > 0.0 ? nextStep_ : span;
    // Whole controlled steps until one ends at or beyond t1. Each try
    // writes its result beside the accepted state, so a rejected try leaves
    // the last accepted step whole; the stepper's stages are those of the
    // last accepted step when the loop ends, as the continuous extension
    // needs (no try comes after it).
    while ((t1 - s.t) * dir > 0.0) {
        double tTry = s.t;
        double tryStep = step;
        const odeint::controlled_step_result res =
            s.controlled.try_step(sys, s.x, s.dx, tTry, s.trial, s.trialRates, tryStep);
        if (res == odeint::success) {
            s.h = step;  // tryStep now holds the next proposal
            s.xOld.swap(s.x);
            s.dxOld.swap(s.dx);
            s.x.swap(s.trial);
            s.dx.swap(s.trialRates);
            s.tOld = s.t;
            s.t = tTry;
            step = tryStep;
            continue;
        }
        ++rejected_;
        step = tryStep;
        // As in advance: no endless shrinking where no step succeeds.
        if (!(std::fabs(step) > std::fabs(span) * 1e-12)) {
            nextStep_ = 0.0;
            throw StepCollapse(s.t);
        }
    }
    nextStep_ = step;
    if (s.t == t1) {
        x = s.x;
        dxdt = s.dx;
        return;
    }
    s.controlled.stepper().calc_state(t1, x, s.xOld, s.dxOld, s.tOld, s.x, s.dx, s.t);
    if (records_ == RecordTimes::INTERPOLATE) {
        model.rates(x, dxdt);
    } else {
        std::fill(dxdt.begin(), dxdt.end(), std::numeric_limits<double>::quiet_NaN());
    }
}

Integrator::Carried Integrator::carried() const
{
    const Steppers& s = *steppers_;
    Carried c;
    c.proposedStep = nextStep_;
    c.started = records_ != RecordTimes::STEP_TO && s.started;
    if (c.started) {
        c.tOld = s.tOld;
        c.t = s.t;
        c.h = s.h;
        c.xOld = s.xOld;
        c.dxOld = s.dxOld;
        c.x = s.x;
        c.dx = s.dx;
    }
    return c;
}

void Integrator::carryOn(RateModel& model, const Carried& c)
{
    nextStep_ = c.proposedStep;
    if (!c.started || records_ == RecordTimes::STEP_TO || method_ != IntegrationMethod::ADAPTIVE) {
        return;
    }
    Steppers& s = *steppers_;
    s.tOld = c.tOld;
    s.t = c.t;
    s.h = c.h;
    s.xOld = c.xOld;
    s.dxOld = c.dxOld;
    s.x = c.x;
    s.dx = c.dx;
    s.trial.resize(s.x.size());
    s.trialRates.resize(s.x.size());
    s.started = true;
    if (s.t == s.tOld) {
        return;  // no step accepted yet: no continuous extension to keep
    }
    // The continuous extension needs the stages of the last accepted step,
    // which live in the stepper: that step is taken once more from its
    // start, with the very inputs it had, so the stages and its result (the
    // end point already held) are the same bits.
    System sys{&model};
    double tTry = s.tOld;
    double h = s.h;
    s.controlled.try_step(sys, s.xOld, s.dxOld, tTry, s.trial, s.trialRates, h);
}

namespace {

std::uint64_t bitsOf(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

double realOf(std::uint64_t w)
{
    return std::bit_cast<double>(w);
}

}  // namespace

void Integrator::packCarried(const Carried& c, std::size_t n, std::uint64_t* words)
{
    std::size_t k = 0;
    words[k++] = bitsOf(c.proposedStep);
    words[k++] = c.started ? 1 : 0;
    words[k++] = bitsOf(c.tOld);
    words[k++] = bitsOf(c.t);
    words[k++] = bitsOf(c.h);
    for (const State* v : {&c.xOld, &c.dxOld, &c.x, &c.dx}) {
        for (std::size_t j = 0; j < n; ++j) {
            words[k++] = c.started && j < v->size() ? bitsOf((*v)[j]) : 0;
        }
    }
}

bool Integrator::unpackCarried(Carried& c, std::size_t n, const std::uint64_t* words)
{
    if (words[1] > 1) {
        return false;
    }
    std::size_t k = 0;
    c.proposedStep = realOf(words[k++]);
    c.started = words[k++] == 1;
    c.tOld = realOf(words[k++]);
    c.t = realOf(words[k++]);
    c.h = realOf(words[k++]);
    for (State* v : {&c.xOld, &c.dxOld, &c.x, &c.dx}) {
        v->assign(c.started ? n : 0, 0.0);
        for (std::size_t j = 0; j < n; ++j, ++k) {
            if (c.started) {
                (*v)[j] = realOf(words[k]);
            }
        }
    }
    return true;
}

}  // namespace secular
