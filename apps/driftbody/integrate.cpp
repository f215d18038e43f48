// driftbody under rk4 and adaptive: the sampled averaging as a rate model
// of the test body's non-singular elements, and the time loop that carries
// them from record to record.
#include "integrate.h"

#include "secular/evolution.h"
#include "secular/model.h"
#include "secular/symplectic.h"
#include "textio/process.h"

#include <cmath>
#include <cstdint>

namespace driftbody {

namespace {

secular::Equinoctial bodyState(const secular::State& x, double a)
{
    return secular::Equinoctial{a, x[0], x[1], x[2], x[3]};
}

constexpr double UNPHYSICAL_RATE = 1e6;  // per year

}  // namespace

AveragedBodyRates::AveragedBodyRates(secular::FixedPlanetRates& averaged, double a,
                                     const secular::Execution& how)
    : averaged_(averaged), a_(a), how_(how)
{}

void AveragedBodyRates::rates(const secular::State& x, secular::State& dxdt)
{
    const secular::BodyEvaluation r = averaged_.equinoctial(bodyState(x, a_), how_, retrograde);
    converged_ = r.converged;
    meets_ = r.meets;
    if (converged_) {
        dxdt[0] = r.state.dkdt;
        dxdt[1] = r.state.dhdt;
        dxdt[2] = r.state.dpdt;
        dxdt[3] = r.state.dqdt;
    } else {
        dxdt[0] = dxdt[1] = dxdt[2] = dxdt[3] = UNPHYSICAL_RATE;
    }
    last_.Rsec = r.Rsec;
    last_.Rmax = r.Rmax;
    last_.enc = r.enc;
    last_.rates = secular::RateSet{};
    lastState_ = x;
}

const BodyRates& AveragedBodyRates::last() const
{
    // Asked for at every record, after evaluateAt: a recorded orbit that
    // meets a planet's ends the run.
    if (!converged_) {
        refuseMeeting(meets_);
    }
    return last_;
}

void startMethodLoop(const BodyRun& run, MethodLoop& loop)
{
    loop = MethodLoop{};
    loop.shown = run.body;
    loop.el = secular::coreElements(loop.shown);
    const secular::Equinoctial start = secular::toEquinoctial(loop.el);
    loop.x = secular::State{start.k, start.h, start.p, start.q};
    loop.dxdt = secular::State(loop.x.size());
    // The first step's time is exactly 0 (dt added to -dt), as in the
    // classic loop, and shows the deck's orbit.
    loop.T = -run.settings.dt;
}

namespace {

// The records of the test body, formed from each step's state as the
// program writes them, into the run's sink.
class BodyObserver : public secular::EvolutionObserver {
public:
    BodyObserver(BodyRateModel& model, secular::RateModel& termed, MethodLoop& loop, RunSink& sink,
                 bool retrograde, bool switches)
        : model_(model),
          termed_(termed),
          loop_(loop),
          sink_(sink),
          retrograde_(retrograde),
          switches_(switches)
    {}
    void start(std::int64_t first, std::int64_t total) override { sink_.start(first, total); }
    void begin(double T) override { sink_.timeLine(T); }
    bool record(secular::EvolutionState& s, bool) override
    {
        secular::DegreeElements& shown = loop_.shown;  // the record's degree values
        secular::ElementSet& el = loop_.el;
        const double a = shown.a;
        model_.evaluateAt(s.x);

        // The elements at T, an angle without meaning keeping its last value.
        const secular::Equinoctial now = bodyState(s.x, a);
        const secular::ElementSet prev = el;
        el = secular::toClassical(now, prev, retrograde_);
        secular::showInDegrees(shown, el, prev);
        const secular::RateSet rates = secular::classicalRates(
            now, secular::EquinoctialRates{s.dxdt[0], s.dxdt[1], s.dxdt[2], s.dxdt[3]},
            retrograde_);
        const BodyRates& at = model_.last();
        sink_.record(StepRecord{s.t, shown.a, shown.e, shown.i, shown.lnod, shown.lper, rates,
                                at.Rsec, at.enc, at.Rsec / at.Rmax});
        // A body whose inclination crossed 90 degrees goes on in the other
        // form, from the record's elements, with the rates there; the
        // integrator starts afresh from that state (its last step was taken
        // in the other form), keeping its step size.
        if (const bool wanted = switches_ && secular::retrogradeOrbit(el); wanted != retrograde_) {
            if (wanted && prograde) {
                throw textio::retrogradeSymplectic("the test body", shown.i);
            }
            retrograde_ = wanted;
            model_.retrograde = retrograde_;
            const secular::Equinoctial turned = secular::toEquinoctial(el, retrograde_);
            s.x = secular::State{turned.k, turned.h, turned.p, turned.q};
            termed_.rates(s.x, s.dxdt);
            return true;
        }
        return false;
    }
    void stepDone(const secular::EvolutionState&) override { sink_.stepDone(loop_); }
    void finish() override { sink_.finish(); }

private:
    BodyRateModel& model_;
    secular::RateModel& termed_;
    MethodLoop& loop_;
    RunSink& sink_;
    bool retrograde_;
    bool switches_;  // whether the body may change form (not with extra terms)

public:
    // Poincare's pairs are those of prograde orbits: under the symplectic
    // method a body that gets past 90 degrees is refused.
    bool prograde = false;
};

}  // namespace

void evolveBodyWith(BodyRun& run, secular::IntegrationMethod method, double tolerance,
                    BodyRateModel& model, std::span<const secular::RateTermUse> terms,
                    MethodLoop& loop, RunSink& sink, secular::RecordTimes records)
{
    const RunSettings& s = run.settings;
    const double a = loop.shown.a;

    // What the integrator steps: the averaged rates and the extra terms.
    secular::TermedRateModel termed(model, terms, s.Mcentral, {a}, {0.0}, false, fixedPlanets(run));
    // The body's elements in the form regular at its inclination: direct
    // below 90 degrees, retrograde above (secular/equinoctial.h), chosen
    // from the last record's (or the deck's) elements. A fresh loop holds
    // the direct form; a resumed one holds the form so chosen. The extra
    // rate terms take the direct form only: with any, the body keeps it.
    const bool retrograde = terms.empty() && secular::retrogradeOrbit(loop.el);
    if (retrograde && loop.step == 0) {
        const secular::Equinoctial start = secular::toEquinoctial(loop.el, true);
        loop.x = secular::State{start.k, start.h, start.p, start.q};
    }
    model.retrograde = retrograde;

    // nsteps steps in all, the first at T = 0 with the deck's elements.
    secular::EvolutionState state{loop.step, loop.T, loop.x, loop.dxdt, loop.carried};
    const bool symplectic = method == secular::IntegrationMethod::SYMPLECTIC;
    if (symplectic && retrograde) {
        throw textio::retrogradeSymplectic("the test body", loop.shown.i);
    }
    secular::EvolutionPlan plan{method, tolerance, records, s.dt, s.nsteps, true, {}, false};
    // A body of no mass: its pairs per unit mass, about the central mass
    // alone; the fixed planets force it.
    plan.Lambda = {secular::poincareLambda(0.0, secular::GAUSS_K2 * s.Mcentral, a)};
    plan.forced = s.planets() > 0;
    BodyObserver observer(model, termed, loop, sink, retrograde, terms.empty());
    observer.prograde = symplectic;
    secular::evolve(termed, plan, state, observer);
}

}  // namespace driftbody
