// The time loop: clock, console, synchronous Euler advance, normalisation,
// the step's records, and only then the rates of every planet from that one
// snapshot, to be applied in the next step. On the fast path the console
// line and the records go to the run's sink while the workers sum.
#include <cmath>
#include <cstdint>
#include <vector>

#include "driftsys.h"
#include "integrate.h"
#include "textio/process.h"
#include "textio/record.h"

namespace driftsys {

// The counterpart of driftbody's normaliseBody, which differs on purpose:
// there the upper bound is tested first and 360 becomes 0.
void normaliseElements(secular::DegreeElements& pl)
{
    // Each test once, in this order, all strict: an angle moves by at most
    // one turn per step, exactly 0 and exactly 360 stay, and an inclination
    // above 180 is not folded.
    if (pl.i < 0.0) {
        pl.i = -pl.i;
        pl.lnod = pl.lnod + 180.0;
    }
    if (pl.e < 0.0) {
        pl.e = -pl.e;
        pl.lper = pl.lper + 180.0;
    }
    if (pl.lnod < 0.0) {
        pl.lnod = pl.lnod + 360.0;
    }
    if (pl.lper < 0.0) {
        pl.lper = pl.lper + 360.0;
    }
    if (pl.lnod > 360.0) {
        pl.lnod = pl.lnod - 360.0;
    }
    if (pl.lper > 360.0) {
        pl.lper = pl.lper - 360.0;
    }
}

void commitStepRecords(textio::RecordSink& sink, const PlanetTable& planets, double t,
                       double lastRsec)
{
    static const textio::Layout layout = textio::parseLayout(RECORD_LAYOUT);
    for (int p = 1; p <= planets.np; ++p) {
        const secular::DegreeElements& pl = planets.planet(p);
        sink.commit(layout, t, static_cast<std::int32_t>(p), pl.e, pl.i, pl.lnod, pl.lper,
                    lastRsec);
    }
}

void advanceEuler(SystemRun& run)
{
    PlanetTable& planets = run.planets;
    const double dt = run.settings.dt;
    for (int p = 1; p <= planets.np; ++p) {
        secular::DegreeElements& pl = planets.planet(p);
        const secular::RateSet& r = run.rates[p - 1];
        pl.e = pl.e + r.dedt * dt;
        pl.i = pl.i + r.didt * dt;
        pl.lnod = pl.lnod + r.dlnoddt * dt;
        pl.lper = pl.lper + r.dlperdt * dt;
    }
    for (int p = 1; p <= planets.np; ++p) {
        normaliseElements(planets.planet(p));
    }
}

void adoptStepRates(SystemRun& run, std::int64_t step, const MutualResult* all,
                    std::span<const secular::RateTermUse> terms, RunSink& sink, bool everyRsec)
{
    const int np = run.planets.np;
    for (int p = 1; p <= np; ++p) {
        run.rates[p - 1] = all[p - 1].rates;
        run.lastRsec = all[p - 1].Rsec;  // after the loop: planet np's Rsec
    }
    if (!terms.empty()) {
        std::vector<secular::ElementSet> el;
        for (int p = 1; p <= np; ++p) {
            el.push_back(secular::coreElements(run.planets.planet(p)));
        }
        std::vector<secular::ElementSet> others;
        for (int p = 1; p <= np; ++p) {
            others.clear();
            for (int q = 1; q <= np; ++q) {
                if (q != p) others.push_back(el[q - 1]);
            }
            secular::addRateTerms(terms,
                                  secular::termBody(el[p - 1], run.settings.Mcentral, true, others),
                                  run.rates[p - 1]);
        }
    }
    if (everyRsec) {
        double Rsec[TABLE_ENTRIES];
        for (int p = 1; p <= np; ++p) {
            Rsec[p - 1] = all[p - 1].Rsec;
        }
        sink.everyRsec(Rsec, np);
    }
    run.stepsDone = step;
    sink.stepDone(run);
}

void evolveSystem(SystemRun& run, const secular::AveragingMethod& averaging,
                  secular::MutualRates& averaged, std::span<const secular::RateTermUse> terms,
                  RunSink& sink)
{
    PlanetTable& planets = run.planets;
    const RunSettings& s = run.settings;

    // The step's time line and records, written while the worker threads
    // sum. The records show the state the rates start from: they go out
    // (and the file is closed) before any rate of this step is known, in
    // the order time line, records; the advance before them writes nothing
    // and the rates change no element, so the bytes, and what a failure or
    // a signal leaves behind, are those of a run that writes first and
    // computes afterwards (which the reference path does).
    auto writeMeanwhile = [&] {
        sink.timeLine(run.t);
        sink.records(planets, run.t, run.lastRsec);
    };
    secular::Execution how = run.execution;
    how.meanwhile = secular::CallerWork(writeMeanwhile);
    const bool everyRsec = sink.wantsEveryRsec();

    // A 64-bit counter: nsteps may be INT32_MAX, and the counter passes it.
    sink.start(run.stepsDone, s.nsteps);
    for (std::int64_t step = run.stepsDone + 1; step <= s.nsteps; ++step) {
        // Repeated addition, never step*dt: the printed times depend on it.
        run.t = run.t + s.dt;

        advanceEuler(run);

        MutualResult all[TABLE_ENTRIES];
        secular::BodyEvaluation at[TABLE_ENTRIES];
        averaged.classical(planetElements(planets), at, how);
        for (int p = 1; p <= planets.np; ++p) {
            if (!at[p - 1].converged) refuseNotConverged(p);
        }
        for (int p = 1; p <= planets.np; ++p) {
            all[p - 1].rates = at[p - 1].rates;
            all[p - 1].Rsec = at[p - 1].Rsec;
            if (averaging.undefinedRatesAreNaN) {
                // The rates only advance the planets (no record shows them):
                // an angle without meaning (lper at e = 0, lnod at i = 0),
                // whose rate is not-a-number, stays where it is.
                secular::RateSet& r = all[p - 1].rates;
                if (std::isnan(r.dlperdt)) r.dlperdt = 0.0;
                if (std::isnan(r.dlnoddt)) r.dlnoddt = 0.0;
            }
        }
        adoptStepRates(run, step, all, terms, sink, everyRsec);
    }
    sink.finish();
}

}  // namespace driftsys
