// driftbody --planets evolving: the planets evolve under their mutual
// secular rates, integrated once over the run (secular/evolving.h), and the
// test body under them, its k, h, p, q and the time carried from record to
// record by rk4 or adaptive.
#include <cstdint>
#include <string>

#include "driftbody.h"
#include "integrate.h"
#include "secular/evolving.h"

namespace driftbody {

void evolveBodyTracked(BodyRun& run, const RunChoice& choice, MethodLoop& loop, RunSink& sink,
                       std::vector<secular::ElementSet>* planetsAtEnd)
{
    const RunSettings& s = run.settings;
    const double dt = s.dt;
    const std::vector<secular::ElementSet> planets = fixedPlanets(run);
    // Poincare's pairs are those of prograde orbits, the planets' and the
    // body's (the deck's degrees; the planets' i as read).
    if (choice.method == secular::IntegrationMethod::SYMPLECTIC) {
        for (int p = 1; p <= s.planets(); ++p) {
            if (planets[p - 1].i >= secular::PI / 2.0) {
                throw textio::retrogradeSymplectic("planet " + std::to_string(p),
                                                   planets[p - 1].i / secular::DEG);
            }
        }
        if (!(loop.shown.i < 90.0))
            throw textio::retrogradeSymplectic("the test body", loop.shown.i);
    }
    const secular::TrackChoice how{choice.averaging, choice.method, choice.tolerance, choice.terms};
    // The track reaches one step past the last record, whose time is summed.
    const double span = static_cast<double>(s.nsteps) * dt;
    const secular::PlanetTrack track(planets, s.Mcentral, how, span, secular::trackKnotSpacing(dt),
                                     run.execution);
    if (!track.converged()) {
        throw textio::Refusal{"the planets' evolution under the rings: orbits that meet", 0.0,
                              "the rings need orbits that keep apart; --averaging sampled "
                              "averages any orbits"};
    }
    secular::TrackedBodyRates model(track, *choice.averaging, choice.terms, run.body.a,
                                    run.execution);
    secular::DegreeElements& shown = loop.shown;
    secular::ElementSet& el = loop.el;
    double& T = loop.T;
    const double a = shown.a;
    secular::State x{loop.x[0], loop.x[1], loop.x[2], loop.x[3], 0.0};
    secular::State dxdt(x.size());
    secular::Integrator integrator(choice.method, choice.tolerance, choice.averaging->bodyRecords);
    integrator.setCanonical({secular::trackBodyLambda(track, a)}, track.planets() > 0);

    sink.start(loop.step, s.nsteps);
    for (std::int64_t step = loop.step + 1; step <= s.nsteps; ++step) {
        const double T0 = T;
        T = T + dt;  // repeated addition, never step*dt
        sink.timeLine(T);
        if (step == 1) {
            // T is exactly 0 (startMethodLoop's -dt plus dt): the deck's body
            // under the track at 0, the deck's planets, on one clock with them.
            x[secular::STATE_PER_BODY] = T;
            model.rates(x, dxdt);
        } else if (T != T0) {
            integrator.advance(model, x, dxdt, T0, T);
            // The record is at T itself, its rates taken there.
            if (x[secular::STATE_PER_BODY] != T) {
                x[secular::STATE_PER_BODY] = T;
                model.rates(x, dxdt);
            }
        }
        model.evaluateAt(x);
        const secular::BodyEvaluation& at = model.last();
        if (!at.converged) {
            refuseMeeting(at.meets);
        }

        // The elements at T, an angle without meaning keeping its last value.
        const secular::Equinoctial now{a, x[0], x[1], x[2], x[3]};
        const secular::ElementSet prev = el;
        el = secular::toClassical(now, prev);
        secular::showInDegrees(shown, el, prev);
        const secular::RateSet rates = secular::classicalRates(
            now, secular::EquinoctialRates{dxdt[0], dxdt[1], dxdt[2], dxdt[3]});
        sink.record(StepRecord{T, shown.a, shown.e, shown.i, shown.lnod, shown.lper, rates, at.Rsec,
                               at.enc, at.Rsec / at.Rmax});
        loop.step = step;
        for (int k = 0; k < secular::STATE_PER_BODY; ++k)
            loop.x[k] = x[k];
        sink.stepDone(loop);
    }
    if (planetsAtEnd != nullptr) {
        planetsAtEnd->assign(planets.size(), secular::ElementSet{});
        track.at(T, planetsAtEnd->data());
    }
    sink.finish();
}

}  // namespace driftbody
