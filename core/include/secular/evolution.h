// secular/evolution.h: the one evolution loop of every method that steps
// the equinoctial state (rk4, adaptive, and those added later), shared by
// driftbody, driftsys and the Python package. It knows nothing of files:
// each record goes to an observer, which forms and keeps it as its program
// needs (Boost.Odeint's integrate_const with an observer is the model).
// The classic Euler loops keep their own order of operations and are not
// run through here.
#pragma once

#include <cstdint>
#include <vector>

#include "secular/integration.h"

namespace secular {

// Where an evolution stands between two steps, as references into the
// caller's run state (which its checkpoint holds).
struct EvolutionState {
    std::int64_t& step;            // steps completed
    double& t;                     // time of the last completed step, years
    State& x;                      // the state at t: k, h, p, q of every body
    State& dxdt;                   // the rates at x, per year
    Integrator::Carried& carried;  // what the integrator carries to the next step
};

// What an evolution shows, step by step.
class EvolutionObserver {
public:
    virtual ~EvolutionObserver() = default;
    // The loop starts, `first` of its `total` steps done already.
    virtual void start(std::int64_t first, std::int64_t total) = 0;
    // The step at time t (years) begins: its time line.
    virtual void begin(double t) = 0;
    // The state has reached the step's time (s.x, s.dxdt at s.t; `moved`:
    // whether the integrator carried it there): its record. Returns true
    // when it has put the state in another form (s.x and s.dxdt set afresh,
    // a body's inclination having crossed 90 degrees): the integrator then
    // starts afresh from it, keeping its step size.
    virtual bool record(EvolutionState& s, bool moved) = 0;
    // The step is complete (s.step and s.carried updated). May throw to end
    // the run between steps.
    virtual void stepDone(const EvolutionState& s) = 0;
    // Every record is out.
    virtual void finish() = 0;
};

// How the steps go.
struct EvolutionPlan {
    IntegrationMethod method = IntegrationMethod::RK4;  // an integrator of the registry, not EULER
    double tolerance = 0.0;                             // ADAPTIVE's error goal in force
    RecordTimes records = RecordTimes::STEP_TO;
    double dt = 0.0;          // years between records
    std::int64_t nsteps = 0;  // steps in all
    // Whether step 1 records the starting state itself, its rates evaluated
    // there (driftbody: the deck's orbit at T = 0); otherwise every step
    // carries the state dt further (driftsys).
    bool firstStepAtStart = false;
    // SYMPLECTIC's canonical momenta: each evolving body's Lambda
    // (secular/symplectic.h) and whether perturbers outside the state force
    // the field (Integrator::setCanonical). Ignored by the other methods.
    std::vector<double> Lambda;
    bool forced = false;
};

// The steps after s.step up to plan.nsteps: each adds dt to t by repeated
// addition (never step*dt: the printed times depend on it), begins, carries
// x from the previous time to the new one with the integrator (unless the
// time did not move, or the state is empty), records, and is done. The
// integrator takes up s.carried first, so a run continued from a
// checkpoint takes the very steps of one never interrupted.
void evolve(RateModel& model, const EvolutionPlan& plan, EvolutionState& s,
            EvolutionObserver& observer);

}  // namespace secular
