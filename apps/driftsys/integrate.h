// driftsys under the higher-order methods: every planet's (k, h, p, q)
// evolves together, the rates coming from the sampled averaging of each
// planet against all the others, differenced against stepped copies in the
// non-singular elements.
#pragma once

#include <memory>
#include <vector>

#include "driftsys.h"
#include "secular/equinoctial.h"
#include "secular/integration.h"
#include "secular/invariants.h"

namespace driftsys {

// The flat state of a planet table: planet p's k, h, p, q at
// 4(p - 1) .. 4(p - 1) + 3 (deck angles in degrees, converted once).
secular::State systemState(const PlanetTable& planets);
// The same with planet p's elements in the retrograde form where
// retrograde[p - 1] (secular/equinoctial.h).
secular::State systemState(const PlanetTable& planets, const std::vector<char>& retrograde);
// Which planets a run keeps in the retrograde form: those whose inclination
// (as the table holds it, the last record's) is above 90 degrees.
std::vector<char> retrogradePlanets(const PlanetTable& planets);

// What the time loop needs of a rate model of the whole system: the rates,
// and for each record the planets' Rsec at the record's state. Any
// averaging plugs in by deriving from this.
class SystemRates : public secular::RateModel {
public:
    // Planet p's elements are in the retrograde form where retrograde[p - 1]
    // (secular/equinoctial.h); the loop sets it. Empty: every planet direct.
    std::vector<char> retrograde;
    // Whether the model reads the retrograde form at all; a model with extra
    // rate terms, which take the direct form only, does not, and its
    // planets keep the direct form.
    virtual bool takesRetrograde() const { return true; }
    bool retrogradePlanet(int p) const
    {
        return static_cast<std::size_t>(p - 1) < retrograde.size() && retrograde[p - 1] != 0;
    }
    // Planet p's Rsec (AU^2/day^2) at the state of the last rates() call.
    virtual double Rsec(int p) const = 0;
    // The state of the last rates() call (empty before the first).
    virtual const secular::State& lastState() const = 0;
    // Evaluates at x unless the last call was at x (the steppers' last
    // evaluation is at the state they return, so this is normally free).
    void evaluateAt(const secular::State& x)
    {
        if (x != lastState()) {
            secular::State dxdt(x.size());
            rates(x, dxdt);
        }
    }
    // What a record at x needs: Rsec(np) there. By default the rates at x;
    // a model may form the last planet's Rsec alone, leaving the other
    // planets' Rsec and lastState() those of its last rates() call.
    virtual void recordAt(const secular::State& x) { evaluateAt(x); }
    // What a record at x needs when every planet's Rsec is kept: Rsec(p)
    // there for every p, Rsec(np) the very bits recordAt gives. By default
    // the rates at x.
    virtual void recordEveryAt(const secular::State& x) { evaluateAt(x); }
};

// The rates of an averaging (secular/model.h's MutualRates) as a rate model
// of the whole system's (k, h, p, q); a and m of every planet stay those of
// the table it was made from. Where a planet's average does not converge
// (orbits that meet or nearly meet; a trial stage of a step may put orbits
// across each other, or beyond e = 1), every rate is far beyond any secular
// one (1e6 per year: e or tan(i/2) by a million in a year), which gives that
// step an error estimate the controller rejects, shrinking the step by its
// largest factor; not-a-number rates would end the integration instead.
// Only a recorded state is refused, naming the planet (Rsec, recordAt:
// textio::Refusal).
class AveragedSystemRates : public SystemRates {
public:
    // `how`: how the averagings are carried out (the same bits for every choice).
    AveragedSystemRates(const secular::AveragingMethod& averaging, const PlanetTable& planets,
                        double Mcentral, const secular::Execution& how = {});
    void rates(const secular::State& x, secular::State& dxdt) override;
    double Rsec(int p) const override;
    const secular::State& lastState() const override { return last_; }
    // Where the averaging forms a record's Rsec for less than its rates
    // (the rings: each other planet's ring against planet np's orbit, half
    // the ring averages), planet np's Rsec alone at x, unless x is the state
    // of the last rates() call; refuses, naming planet np, where it has no
    // value. Otherwise the rates at x.
    void recordAt(const secular::State& x) override;
    // Every planet's Rsec at x the same way, planet np's the bits of
    // recordAt; a planet other than np whose average does not converge there
    // gets NaN (recordAt would not have refused).
    void recordEveryAt(const secular::State& x) override;

private:
    void recordPlanetsAt(const secular::State& x, int from);

    std::unique_ptr<secular::MutualRates> mutual_;
    int np_;
    secular::Execution how_;
    bool converged_ = true;
    secular::BodyEvaluation at_[TABLE_ENTRIES];
    double Rsec_[TABLE_ENTRIES] = {};
    secular::State last_;  // the state of the last call
};

// The sampled pair sums' and the rings' system rates by name, for the
// tests and the benches.
class SampledSystemRates : public AveragedSystemRates {
public:
    SampledSystemRates(const PlanetTable& planets, double Mcentral,
                       const secular::Execution& how = {});
};
class RingSystemRates : public AveragedSystemRates {
public:
    RingSystemRates(const PlanetTable& planets, double Mcentral);
};

// Throws the refusal of a run whose planet p's average does not converge,
// up to whoever reports it (the program: refuseDeck).
[[noreturn]] void refuseNotConverged(int p);

// The planet table's degree values at state x, angles in 0..360; an angle
// without meaning (lper at e = 0, lnod at i = 0) keeps its value in
// `planets`. a and m are left as they are.
void storeState(const secular::State& x, PlanetTable& planets);
// The same with the forms of `retrograde` (as systemState).
void storeState(const secular::State& x, PlanetTable& planets, const std::vector<char>& retrograde);

// Where the rk4 or adaptive loop stands between two steps, besides the
// run's clock, step count and planet table (its degree values: an angle
// without meaning keeps its value from there).
struct MethodLoop {
    secular::State x;                      // every planet's k, h, p, q
    secular::State dxdt;                   // their rates at x, per year
    secular::Integrator::Carried carried;  // what the integrator carries to the next step
};

// The conserved quantities of the run's planets as they stand
// (secular/invariants.h), each planet's Rsec from the run's averaging, and
// their report on standard error: start at t0, end at t1 (years), the
// relative changes between.
secular::SystemInvariants systemInvariantsOf(const SystemRun& run, const RunChoice& choice);
void reportInvariants(const secular::SystemInvariants& start, double t0,
                      const secular::SystemInvariants& end, double t1);

// Each planet's Lambda (secular/symplectic.h), Msun AU^2/day, for the
// symplectic method.
std::vector<double> planetLambdas(const SystemRun& run);

// The loop before step 1: the deck's elements as the state at t = 0 and the
// rates there, the deck's angles put in 0..360 like every later record's.
void startMethodLoop(SystemRun& run, SystemRates& model, MethodLoop& loop);

// The run under rk4 or adaptive with the rates of `model`, from the step
// after run.stepsDone: nsteps steps of dt in all, each printing its time,
// carrying the state to that time, and appending one record per planet of
// the elements at that time, with the last field planet np's Rsec there,
// into `sink`. `records`: how adaptive meets the record times
// (secular/integration.h).
void evolveSystemWith(SystemRun& run, secular::IntegrationMethod method, double tolerance,
                      SystemRates& model, MethodLoop& loop, RunSink& sink,
                      secular::RecordTimes records = secular::RecordTimes::STEP_TO);

// The higher-order methods' rate model of `choice` for the run's planets
// (a and m, which never change, from its table); none under Euler.
std::unique_ptr<SystemRates> systemModel(const SystemRun& run, const RunChoice& choice);

// The evolution from where the run stands (the run's rates and clock under
// Euler, `loop` under rk4 and adaptive, both started or resumed, `model`
// from systemModel), into `sink`, as `choice` says. Orbits that come to
// meet under the rings throw textio::Refusal.
void evolveSystemAs(SystemRun& run, SystemRates* model, MethodLoop& loop, const RunChoice& choice,
                    RunSink& sink);

// --- its checkpoint (checkpoint.cpp) ---
// The clock, then each planet's k, h, p, q, their four rates and its e, i,
// lnod, lper, then what the integrator carries.
int methodCheckpointWords(const SystemRun& run);
void packMethodLoop(const SystemRun& run, const MethodLoop& loop, std::uint64_t* words);
// False when `count` is not the layout's for the deck's planets.
bool unpackMethodLoop(SystemRun& run, MethodLoop& loop, const std::uint64_t* words, int count);
// The state after run.stepsDone steps to the checkpoint (the file written
// when its interval has passed, or at once when `now`).
void publishMethodLoop(const SystemRun& run, const MethodLoop& loop, bool now = false);

}  // namespace driftsys
