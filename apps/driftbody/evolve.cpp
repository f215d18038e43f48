// The time loop: clock, Euler update, normalisation, slot 1, evaluation
// (with the previous record and the time line written meanwhile), then the
// last record — nsteps steps, each shown through the run's sink.
#include <cmath>
#include <cstdint>

#include "driftbody.h"

namespace driftbody {

// The counterpart of driftsys's normaliseElements, which differs on purpose:
// there the lower bound is tested first and 0 and 360 both stay.
void normaliseBody(secular::DegreeElements& body)
{
    // Each test once, in this order: a value moves by at most one turn per
    // step (725 becomes 365, and 5 only in the next step), exactly 360
    // becomes 0, and an inclination above 180 is not folded.
    if (body.i < 0.0) {
        body.i = -body.i;
        body.lnod = body.lnod + 180.0;
    }
    if (body.e < 0.0) {
        body.e = -body.e;
        body.lper = body.lper + 180.0;
    }
    if (body.lnod >= 360.0) {
        body.lnod = body.lnod - 360.0;
    }
    if (body.lnod < 0.0) {
        body.lnod = body.lnod + 360.0;
    }
    if (body.lper >= 360.0) {
        body.lper = body.lper - 360.0;
    }
    if (body.lper < 0.0) {
        body.lper = body.lper + 360.0;
    }
}

void advanceEuler(secular::DegreeElements& body, const secular::RateSet& rates, double dt)
{
    body.e = (rates.dedt * dt) + body.e;
    body.i = (rates.didt * dt) + body.i;
    body.lnod = (rates.dlnoddt * dt) + body.lnod;
    body.lper = (rates.dlperdt * dt) + body.lper;
    normaliseBody(body);
}

void startBodyLoop(BodyRun& run)
{
    // The first step adds dt to -dt, so its time is exactly 0, and its
    // zero rates leave the deck's elements as they are.
    run.loop = LoopState{};
    run.loop.T = -run.settings.dt;
}

void refuseMeeting(int planet)
{
    throw textio::Refusal{"the planet whose orbit the test body's meets",
                          static_cast<double>(planet),
                          "the rings need orbits that keep apart; --averaging sampled averages "
                          "any orbits"};
}

void evolveBody(BodyRun& run, const secular::AveragingMethod& averaging,
                secular::FixedPlanetRates& averaged, std::span<const secular::RateTermUse> terms,
                RunSink& sink)
{
    const RunSettings& s = run.settings;
    secular::DegreeElements& body = run.body;
    const double dt = s.dt;
    LoopState& loop = run.loop;
    double& T = loop.T;
    secular::RateSet& rates = loop.rates;
    StepRecord& last = loop.last;  // the previous step's, written during this step's sums
    bool& written = loop.written;  // whether `last` is out already

    // What goes out while the worker threads sum a step: the previous
    // step's record, then this step's time line. The writes keep the order
    // of a run that computes each step between its time line and its
    // record, so the bytes, and what a failure or a signal leaves behind,
    // are the same. A resumed run recomputing steps whose records are on
    // file already shows their time lines no more (the sink knows).
    auto writeMeanwhile = [&] {
        if (!written) {
            sink.record(last);
            written = true;
        }
        sink.timeLine(T);
    };
    secular::Execution how = run.execution;
    how.meanwhile = secular::CallerWork(writeMeanwhile);

    // A run resumed where the last record was not yet on file shows that
    // record's time line again first, as the console of an uninterrupted
    // run has it just before the record.
    if (!written) {
        sink.timeLine(last.T);
    }
    sink.start(loop.step, s.nsteps);
    // A 64-bit counter: nsteps may be INT32_MAX, and the counter passes it.
    for (std::int64_t step = loop.step + 1; step <= s.nsteps; ++step) {
        // Repeated addition, never step*dt: the printed times depend on it.
        T = T + dt;

        advanceEuler(body, rates, dt);

        if (averaging.undefinedRatesAreNaN) {
            // An angle whose rate was undefined at the last record (lper at
            // e = 0, lnod at i = 0: the record shows a not-a-number) has no
            // meaning there: the step leaves it where it was instead of
            // carrying the not-a-number on, as a rate of 0 would.
            if (std::isnan(rates.dlnoddt) && !std::isnan(last.lnod)) body.lnod = last.lnod;
            if (std::isnan(rates.dlperdt) && !std::isnan(last.lper)) body.lper = last.lper;
        }
        const secular::BodyEvaluation r = averaged.classical(secular::coreElements(body), how);
        if (!r.converged) {
            refuseMeeting(r.meets);
        }
        rates = r.rates;
        addBodyTerms(run, terms, rates);

        last = StepRecord{T,         body.a, body.e, body.i, body.lnod,
                          body.lper, rates,  r.Rsec, r.enc,  r.Rsec / r.Rmax};
        written = false;
        loop.step = step;
        sink.stepDone(run);
    }
    if (!written) {
        sink.record(last);
        written = true;
    }
    sink.finish();
}

}  // namespace driftbody
