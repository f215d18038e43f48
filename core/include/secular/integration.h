// secular/integration.h: the seam between the secular rates and the time
// steppers of the higher-order methods.
//
// The state is a flat vector of the evolving bodies' non-singular elements,
// four doubles per body in turn: k, h, p, q (secular/equinoctial.h). A
// RateModel gives dx/dt of the whole state (per year); an Integrator
// carries the state from one record time to the next with the chosen
// method. Any averaging can drive any method by supplying a RateModel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace secular {

using State = std::vector<double>;  // k, h, p, q of body 1, then body 2, ...
inline constexpr int STATE_PER_BODY = 4;

// The rates of a secular system as functions of the whole state.
class RateModel {
public:
    virtual ~RateModel() = default;
    // dxdt = dx/dt at x (per year); x.size() == dxdt.size() ==
    // STATE_PER_BODY * bodies. Secular rates do not depend on t. The same x
    // must give the same bits every time, on any thread count.
    virtual void rates(const State& x, State& dxdt) = 0;
};

enum class IntegrationMethod {
    EULER,     // the classic explicit Euler loop in (e, i, lnod, lper); not run through here
    RK4,       // classical fourth-order Runge-Kutta, one step per record interval
    ADAPTIVE,  // Dormand-Prince 5(4) with error control, stepping to each record time
    // The symplectic splitting of secular/symplectic.h in canonical Poincare
    // pairs, one step per record interval, its implicit solve to the
    // tolerance: bounded errors in the conserved quantities over any span.
    SYMPLECTIC,
};

// "euler", "rk4", "adaptive" or "symplectic" (as the command line spells them).
IntegrationMethod methodNamed(const std::string& name);

// The smallest error goal ADAPTIVE accepts. A step of any size adds
// rounding of its own: the new state x + h (b1 k1 + ... + b6 k6) is formed
// in six roundings, each of up to half a unit in the last place of a running
// value below 1 in magnitude (every k, h, p, q is: |k|, |h| <= e < 1 and
// |p|, |q| <= 1), 2^-54, so up to 6 * 2^-54 ~ 3.3e-16 per step that no step
// size removes. A goal below that cannot be met; the floor is the first
// power of ten above it. Goals near it are met, at a cost: the sampled
// average's rates carry rounding noise that the error estimate sees, so
// the controller takes short steps there (examples/driftsys takes 6 s at
// 1e-14, 3 minutes at 1e-15).
inline constexpr double MIN_TOLERANCE = 1e-15;

// Thrown by Integrator::advance when no step size meets the error goal:
// the controller has shrunk the step to a 1e-12th of the record interval
// (an error goal below the rates' own rounding noise, a non-finite rate,
// an orbit that became unbound). The run cannot go on; `t` is the time
// the last accepted step reached (years).
struct StepCollapse : std::runtime_error {
    double t;
    explicit StepCollapse(double at)
        : std::runtime_error("the adaptive step collapsed: no step size meets the error goal"),
          t(at)
    {}
};

// Thrown by Integrator::advance when SYMPLECTIC's implicit solve does not
// converge (orbits driven to meet, e beyond 1, a field that is not
// smooth). `t` is the time the last whole step reached (years).
struct UnconvergedSolve : std::runtime_error {
    double t;
    explicit UnconvergedSolve(double at)
        : std::runtime_error("the symplectic step's implicit solve did not converge"), t(at)
    {}
};

// Thrown by Integrator::advance when an RK4 step leaves the state or its
// rates without a value (a step so long that a stage drives an orbit past
// e = 1): the fixed step has no control to shrink it, and the run cannot
// go on. `t` is the time the last whole step reached (years).
struct RunawayStep : std::runtime_error {
    double t;
    explicit RunawayStep(double at)
        : std::runtime_error("the rk4 step left the orbits: a state or rate without a value"), t(at)
    {}
};

// The default error goal of ADAPTIVE: the largest error one step may add
// to any k, h, p or q (dimensionless, like an eccentricity). Chosen so the
// four giant planets stay within 1e-4 in e and 0.005 degrees in i of the
// converged solution over 10 Myr; see docs/guide/methods.md for the measurement.
inline constexpr double DEFAULT_TOLERANCE = 1e-9;
// The default goal of SYMPLECTIC's implicit solve: the largest change of
// its last fixed-point iteration in any body's (xi, eta, X, Y)/sqrt(Lambda)
// (dimensionless, like an eccentricity). Close to the rates' own rounding,
// so that the angular momentum deficit is kept to ~1e-13 relative per
// step whatever the step (docs/manual/symplectic.md for the measurement).
inline constexpr double DEFAULT_SYMPLECTIC_TOLERANCE = 1e-14;
// The default error goal of ADAPTIVE under Gauss's rings, whose records are
// interpolated (RecordTimes::INTERPOLATE), for a run of `span` years:
// 2e-6 up to 1 Myr, tightened as (1 Myr / span)^2 beyond. Measured on the
// four giant planets (docs/guide/rings.md), the largest error over the records grows as
// the goal times the square of the run's length: at 2e-6 it is 3e-5 in e
// and 1.3e-3 degrees in i over 1 Myr, at 2e-8 4e-5 and 2.1e-3 degrees over
// 10 Myr, so every run stays within 1e-4 in e and 0.005 degrees in i with
// more than twice that to spare.
inline double defaultRingTolerance(double span)
{
    const double loosest = 2e-6;
    const double ratio = 1e6 / span;  // span: years, any sign
    const double r2 = ratio * ratio;
    const double goal = r2 < 1.0 ? loosest * r2 : loosest;
    // Beyond 1.4e10 years the rule would ask for less than doubles meet.
    return goal < MIN_TOLERANCE ? MIN_TOLERANCE : goal;
}

// Counts rate evaluations, for the cost figures of the manual (docs/guide/methods.md).
class CountingModel : public RateModel {
public:
    explicit CountingModel(RateModel& inner) : inner_(inner) {}
    void rates(const State& x, State& dxdt) override
    {
        ++count_;
        inner_.rates(x, dxdt);
    }
    long count() const { return count_; }

private:
    RateModel& inner_;
    long count_ = 0;
};

// How ADAPTIVE meets a record time. STEP_TO shortens the last step of each
// interval to end exactly there. INTERPOLATE lets the controller keep its
// own step size across record times and takes each record's state from the
// continuous extension of the Dormand-Prince step that spans it (Dormand &
// Prince 1986; Hairer, Norsett & Wanner, Solving ODEs I, sect. II.6: fourth
// order, its error of the order of the step's own), then evaluates the
// rates at that state: a record's rates are the rates at its elements.
// INTERPOLATE_STATE interpolates the same way but leaves the rates to the
// caller (dxdt comes back as not-a-numbers), for records that need less
// than the rates at their state.
enum class RecordTimes { STEP_TO, INTERPOLATE, INTERPOLATE_STATE };

class SymplecticIntegrator;

class Integrator {
public:
    // tolerance: ADAPTIVE's error goal (absolute, per step), at least
    // MIN_TOLERANCE (std::invalid_argument otherwise); ignored by RK4.
    // records: ignored by RK4.
    Integrator(IntegrationMethod method, double tolerance,
               RecordTimes records = RecordTimes::STEP_TO);
    ~Integrator();
    Integrator(const Integrator&) = delete;
    Integrator& operator=(const Integrator&) = delete;

    // Carries x from time t0 to t1 (years, t1 > t0). On entry dxdt holds the
    // rates at x; on return x is the state at t1 and dxdt the rates there,
    // so a record at t1 reports them without another evaluation, and the
    // next interval starts from them. RK4 takes one step of t1 - t0 (four
    // evaluations: three inside the step and one at its end). ADAPTIVE takes
    // as many controlled steps as its error goal needs, the last one ending
    // exactly at t1; its step size carries over from one call to the next.
    // Under INTERPOLATE the integrator carries its own state from step to
    // step: the first call starts it from x at t0, each later call must
    // start at the t1 of the call before, and x and dxdt on return are the
    // interpolated state and the rates there (one more evaluation, unless a
    // step ends exactly at t1). Throws StepCollapse where ADAPTIVE finds no
    // step that meets its goal.
    void advance(RateModel& model, State& x, State& dxdt, double t0, double t1);

    // Forgets the last accepted step, so that the next advance starts from
    // the x it is given, as a first one does (INTERPOLATE); the proposed
    // step size is kept. For a state whose elements changed form between
    // two calls.
    void restart();

    // Steps ADAPTIVE has rejected so far (for the cost figures).
    long rejectedSteps() const;

    // What SYMPLECTIC needs beyond the rates, before its first advance:
    // each evolving body's Lambda (secular/symplectic.h's poincareLambda,
    // with the gm of the body's Kepler orbit the rates use), and whether
    // perturbers outside the state (planets that never change) give the
    // field a constant part. The other methods ignore it.
    void setCanonical(std::vector<double> Lambda, bool forced);
    // SYMPLECTIC's implicit-solve rate evaluations so far (0 otherwise).
    long symplecticEvaluations() const;

    // All an integrator carries from one record interval to the next, so
    // that a run continued from a checkpoint takes the very steps of a run
    // never interrupted: ADAPTIVE's proposed step, and where the records are
    // taken from a step's continuous extension, the last accepted step.
    struct Carried {
        double proposedStep = 0.0;  // years; 0 before the first interval
        bool started = false;       // the step below is set
        double tOld = 0.0;          // its start, years
        double t = 0.0;             // its end, years
        double h = 0.0;             // its length as the stepper took it, years
        State xOld, dxOld;          // the state and rates at its start
        State x, dx;                // at its end
    };
    Carried carried() const;
    // Carried as 64-bit words for a state of n doubles (each double as its
    // bits): 5 + 4n of them; unpackCarried is false on a word that cannot
    // have been packed.
    static int carriedWords(std::size_t n) { return 5 + 4 * static_cast<int>(n); }
    static void packCarried(const Carried& c, std::size_t n, std::uint64_t* words);
    static bool unpackCarried(Carried& c, std::size_t n, const std::uint64_t* words);
    // Takes `c` up again; the integrator must be fresh. A last accepted
    // step is taken again from its start (the same bits: a step is a
    // function of its inputs), so that the stepper holds its stages.
    void carryOn(RateModel& model, const Carried& c);

private:
    struct Steppers;
    void advanceInterpolating(RateModel& model, State& x, State& dxdt, double t0, double t1);

    IntegrationMethod method_;
    RecordTimes records_;
    double nextStep_ = 0.0;  // ADAPTIVE: the controller's proposal, years (0: none yet)
    long rejected_ = 0;
    Steppers* steppers_;
    SymplecticIntegrator* symplectic_ = nullptr;  // SYMPLECTIC only, once setCanonical is called
    double tolerance_ = 0.0;
};

}  // namespace secular
