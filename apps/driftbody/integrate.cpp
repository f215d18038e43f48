// driftbody under rk4 and adaptive: the sampled averaging as a rate model
// of the test body's non-singular elements, and the time loop that carries
// them from record to record.
#include "integrate.h"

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

void evolveBodyWith(BodyRun& run, secular::IntegrationMethod method, double tolerance,
                    BodyRateModel& model, std::span<const secular::RateTermUse> terms,
                    MethodLoop& loop, RunSink& sink, secular::RecordTimes records)
{
    const RunSettings& s = run.settings;
    secular::DegreeElements& shown = loop.shown;  // the record's degree values
    secular::ElementSet& el = loop.el;
    secular::State& x = loop.x;
    secular::State& dxdt = loop.dxdt;
    double& T = loop.T;
    const double dt = s.dt;
    const double a = shown.a;

    // What the integrator steps: the averaged rates and the extra terms.
    secular::TermedRateModel termed(model, terms, s.Mcentral, {a}, {0.0}, false, fixedPlanets(run));
    // The body's elements in the form regular at its inclination: direct
    // below 90 degrees, retrograde above (secular/equinoctial.h), chosen
    // from the last record's (or the deck's) elements. A fresh loop holds
    // the direct form; a resumed one holds the form so chosen. The extra
    // rate terms take the direct form only: with any, the body keeps it.
    bool retrograde = terms.empty() && secular::retrogradeOrbit(el);
    if (retrograde && loop.step == 0) {
        const secular::Equinoctial start = secular::toEquinoctial(el, true);
        x = secular::State{start.k, start.h, start.p, start.q};
    }
    model.retrograde = retrograde;
    // Poincare's pairs are those of prograde orbits: a body past 90 degrees
    // is refused under the symplectic method, at the start or when it
    // gets there.
    const auto refuseRetrograde = [&](bool form, double iDegrees) {
        if (form && method == secular::IntegrationMethod::SYMPLECTIC) {
            throw textio::retrogradeSymplectic("the test body", iDegrees);
        }
    };
    refuseRetrograde(retrograde, shown.i);
    secular::Integrator integrator(method, tolerance, records);
    // A body of no mass: its pairs per unit mass, about the central mass
    // alone; the fixed planets force it.
    integrator.setCanonical({secular::poincareLambda(0.0, secular::GAUSS_K2 * s.Mcentral, a)},
                            run.settings.planets() > 0);
    integrator.carryOn(termed, loop.carried);

    sink.start(loop.step, s.nsteps);
    for (std::int64_t step = loop.step + 1; step <= s.nsteps; ++step) {
        const double T0 = T;
        T = T + dt;  // repeated addition, never step*dt
        sink.timeLine(T);
        if (step == 1) {
            termed.rates(x, dxdt);
        } else if (T != T0) {
            integrator.advance(termed, x, dxdt, T0, T);
        }
        model.evaluateAt(x);

        // The elements at T, an angle without meaning keeping its last value.
        const secular::Equinoctial now = bodyState(x, a);
        const secular::ElementSet prev = el;
        el = secular::toClassical(now, prev, retrograde);
        shown.e = el.e;
        shown.i = el.i / secular::DEG;
        shown.lnod = el.lnod == prev.lnod ? secular::reducedDegrees(shown.lnod)
                                          : secular::degreesInTurn(el.lnod);
        shown.lper = el.lper == prev.lper ? secular::reducedDegrees(shown.lper)
                                          : secular::degreesInTurn(el.lper);
        const secular::RateSet rates = secular::classicalRates(
            now, secular::EquinoctialRates{dxdt[0], dxdt[1], dxdt[2], dxdt[3]}, retrograde);
        const BodyRates& at = model.last();
        sink.record(StepRecord{T, shown.a, shown.e, shown.i, shown.lnod, shown.lper, rates, at.Rsec,
                               at.enc, at.Rsec / at.Rmax});
        // A body whose inclination crossed 90 degrees goes on in the other
        // form, from the record's elements, with the rates there; the
        // integrator starts afresh from that state (its last step was taken
        // in the other form), keeping its step size.
        if (const bool wanted = terms.empty() && secular::retrogradeOrbit(el);
            wanted != retrograde) {
            refuseRetrograde(wanted, shown.i);
            retrograde = wanted;
            model.retrograde = retrograde;
            const secular::Equinoctial turned = secular::toEquinoctial(el, retrograde);
            x = secular::State{turned.k, turned.h, turned.p, turned.q};
            termed.rates(x, dxdt);
            integrator.restart();
        }
        loop.step = step;
        loop.carried = integrator.carried();
        sink.stepDone(loop);
    }
    sink.finish();
}

}  // namespace driftbody
