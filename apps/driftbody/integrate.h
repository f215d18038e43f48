// driftbody under the higher-order methods: the test body's (k, h, p, q)
// evolves under the fixed planets, the rates coming from the sampled
// averaging differenced against stepped copies in the non-singular
// elements.
#pragma once

#include "driftbody.h"
#include "secular/equinoctial.h"
#include "secular/integration.h"

namespace driftbody {

// What the time loop needs of a rate model of the test body: the rates, and
// for each record the body's Rsec, Rmax and enc at the record's state. Any
// averaging plugs in by deriving from this.
class BodyRateModel : public secular::RateModel {
public:
    // Whether the state's k, h, p, q are in the retrograde form
    // (secular/equinoctial.h); the loop sets it.
    bool retrograde = false;
    // Rsec, Rmax and enc at the state of the last rates() call (rates empty).
    virtual const BodyRates& last() const = 0;
    // The state of the last rates() call (empty before the first).
    virtual const secular::State& lastState() const = 0;
    // Evaluates at x unless the last call was at x.
    void evaluateAt(const secular::State& x)
    {
        if (x != lastState()) {
            secular::State dxdt(x.size());
            rates(x, dxdt);
        }
    }
};

// The rates of an averaging (secular/model.h's FixedPlanetRates) as a rate
// model of the test body's (k, h, p, q). A trial stage whose orbit meets a
// planet's gets rates far beyond any secular one (1e6 per year: e or
// tan(i/2) by a million in a year), which give that step an error
// estimate the controller rejects, shrinking the step by its largest
// factor; not-a-number rates would end the integration instead. Only a
// recorded state is refused: last() throws textio::Refusal there.
class AveragedBodyRates : public BodyRateModel {
public:
    // a is the test body's semi-major axis (AU), constant. `how`: how the
    // averagings are carried out (the same bits for every choice).
    AveragedBodyRates(secular::FixedPlanetRates& averaged, double a,
                      const secular::Execution& how = {});
    void rates(const secular::State& x, secular::State& dxdt) override;
    const BodyRates& last() const override;
    const secular::State& lastState() const override { return lastState_; }

private:
    secular::FixedPlanetRates& averaged_;
    double a_;
    secular::Execution how_;
    bool converged_ = true;
    int meets_ = 0;
    BodyRates last_;
    secular::State lastState_;
};

// Where the rk4 or adaptive loop stands between two steps: everything the
// next step and its record need.
struct MethodLoop {
    std::int64_t step = 0;          // steps completed
    double T = 0.0;                 // time of the last completed step, years (-dt before the first)
    secular::State x;               // the body's k, h, p, q
    secular::State dxdt;            // their rates at x, per year
    secular::ElementSet el;         // the last record's elements, radians (an angle without
                                    // meaning keeps its value from here)
    secular::DegreeElements shown;  // the last record's degree values
    secular::Integrator::Carried carried;  // what the integrator carries to the next step
};

// The loop before step 1, from the deck's elements.
void startMethodLoop(const BodyRun& run, MethodLoop& loop);

// The run under rk4 or adaptive with the rates of `model`, from the step
// after loop.step: nsteps steps in all, the first at T = 0 with the deck's
// elements, each later one carrying the state dt further; every step shows
// its time and one record of the elements at T and the rates, Rsec, enc and
// Rsec/Rmax at those elements, through `sink`. `records`: how adaptive
// meets the record times (secular/integration.h).
// The state is integrated under the averaged rates of `model` with `terms`
// added (secular::TermedRateModel).
void evolveBodyWith(BodyRun& run, secular::IntegrationMethod method, double tolerance,
                    BodyRateModel& model, std::span<const secular::RateTermUse> terms,
                    MethodLoop& loop, RunSink& sink,
                    secular::RecordTimes records = secular::RecordTimes::STEP_TO);

// The evolution from where the run stands (run.loop under Euler, `loop`
// under rk4 and adaptive, both started or resumed), into `sink`, as
// `choice` says. Orbits that come to meet under the rings throw
// textio::Refusal.
// `planetsAtEnd`, when given, receives the planets at the last record
// (the deck's under fixed planets).
void evolveBodyAs(BodyRun& run, MethodLoop& loop, const RunChoice& choice, RunSink& sink,
                  std::vector<secular::ElementSet>* planetsAtEnd = nullptr);

// The same under planets that evolve (choice.evolvingPlanets, rk4 or
// adaptive): the planets' track integrated once over the run, the body's
// rates at each stage under the planets at that stage's time (evolving.cpp).
void evolveBodyTracked(BodyRun& run, const RunChoice& choice, MethodLoop& loop, RunSink& sink,
                       std::vector<secular::ElementSet>* planetsAtEnd = nullptr);

// --- its checkpoint (checkpoint.cpp) ---
// T, x, dxdt, el, shown and what the integrator carries, every double as
// its bits.
inline constexpr int METHOD_CHECKPOINT_WORDS = 20 + 5 + 4 * secular::STATE_PER_BODY;
void packMethodLoop(const MethodLoop& loop, std::uint64_t* words);
// False when `count` is not the layout's.
bool unpackMethodLoop(MethodLoop& loop, const std::uint64_t* words, int count);
// The state after loop.step steps to the checkpoint (the file written when
// its interval has passed, or at once when `now`).
void publishMethodLoop(const MethodLoop& loop, bool now = false);

}  // namespace driftbody
