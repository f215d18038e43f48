// driftbody's rates under Gauss's rings, and its Euler loop with them.
#include "ring_rates.h"

#include <cstdint>
#include <limits>

#include "textio/process.h"

namespace driftbody {

namespace {

const secular::RingQuadrature QUADRATURE{};
// See driftsys's ring rates: a trial stage whose orbit meets a planet's gets
// rates the step controller rejects.
constexpr double UNPHYSICAL_RATE = 1e6;  // per year

// Thrown up to whoever reports it (the program: refuseDeck).
[[noreturn]] void refuseMeeting(int planet)
{
    throw textio::Refusal{"the planet whose orbit the test body's meets",
                          static_cast<double>(planet),
                          "the rings need orbits that keep apart; --averaging sampled averages "
                          "any orbits"};
}

}  // namespace

PlanetRings planetRings(const CoreTables& core, const RunSettings& settings)
{
    PlanetRings out;
    out.count = settings.planets();
    for (int p = 1; p <= out.count; ++p) {
        const secular::ElementSet& pl = core.bodies.slot(planetSlot(p));
        out.ring[p - 1] = secular::makeRing(pl, secular::GAUSS_K2 * pl.m);
    }
    return out;
}

RingBodyResult ringBodyRates(const secular::ElementSet& body, const PlanetRings& planets,
                             double Mcentral)
{
    const double gm = secular::GAUSS_K2 * Mcentral;  // the test body has no mass
    const secular::RingDrift d =
        secular::ringDrift(body, gm, planets.ring, planets.count, QUADRATURE);
    RingBodyResult out;
    out.converged = d.converged;
    out.at.rates = secular::ringRates(body, gm, d);
    out.at.rates.dMrdt = 0.0;
    out.vector = secular::ringElementRates(body, gm, d);
    // Rsec: -a dR/da over the body's orbit and, per planet, -a' dR/da'
    // over the planet's (Euler's theorem, as secular::ringPotential).
    double Rsec = 0.0;
    for (int k = 0; k < planets.count; ++k) {
        const secular::RingPotential pot =
            secular::ringPotential(body, planets.ring[k], QUADRATURE);
        if (!pot.converged && out.meets == 0) {
            out.meets = k + 1;
        }
        out.converged = out.converged && pot.converged;
        Rsec = Rsec + pot.R;
    }
    out.at.Rsec = Rsec;
    // No sampled pairs, hence no largest pair term: an infinite Rmax makes
    // the record's R/Rmax 0 on every path, and enc stays 0.
    out.at.Rmax = std::numeric_limits<double>::infinity();
    out.at.enc = 0;
    return out;
}

RingBodyRates::RingBodyRates(const CoreTables& core, const RunSettings& settings, double a)
    : planets_(planetRings(core, settings)), Mcentral_(settings.Mcentral), a_(a)
{}

void RingBodyRates::rates(const secular::State& x, secular::State& dxdt)
{
    const secular::ElementSet body =
        secular::toClassical(secular::Equinoctial{a_, x[0], x[1], x[2], x[3]}, 0.0);
    const RingBodyResult r = ringBodyRates(body, planets_, Mcentral_);
    converged_ = r.converged;
    meets_ = r.meets;
    if (converged_) {
        dxdt[0] = r.vector.dkdt;
        dxdt[1] = r.vector.dhdt;
        dxdt[2] = r.vector.dpdt;
        dxdt[3] = r.vector.dqdt;
    } else {
        dxdt[0] = dxdt[1] = dxdt[2] = dxdt[3] = UNPHYSICAL_RATE;
    }
    last_ = r.at;
    last_.rates = secular::RateSet{};
    lastState_ = x;
}

const BodyRates& RingBodyRates::last() const
{
    // Asked for at every record, after evaluateAt: a recorded orbit that
    // meets a planet's ends the run.
    if (!converged_) {
        refuseMeeting(meets_);
    }
    return last_;
}

void evolveBodyRings(BodyRun& run, std::span<const secular::RateTermUse> terms, RunSink& sink)
{
    const RunSettings& s = run.settings;
    secular::DegreeElements& body = run.body;
    const double dt = s.dt;
    const PlanetRings planets = planetRings(run.core, s);

    // The classic loop's order and groupings: the first step's time is
    // exactly 0 and its zero rates leave the deck's elements as they are;
    // each record holds the elements at T and the rates at those elements.
    // T and the rates live in the loop state (startBodyLoop, or a resumed
    // checkpoint); each record goes out within its step, so none waits.
    double& T = run.loop.T;
    secular::RateSet& rates = run.loop.rates;
    run.loop.written = true;
    sink.start(run.loop.step, s.nsteps);
    for (std::int64_t step = run.loop.step + 1; step <= s.nsteps; ++step) {
        T = T + dt;
        advanceEuler(body, rates, dt);
        const secular::ElementSet test = secular::coreElements(body);

        sink.timeLine(T);
        const RingBodyResult r = ringBodyRates(test, planets, s.Mcentral);
        if (!r.converged) {
            refuseMeeting(r.meets);
        }
        rates = r.at.rates;
        addBodyTerms(run, terms, rates);
        sink.record(StepRecord{T, body.a, body.e, body.i, body.lnod, body.lper, rates, r.at.Rsec,
                               r.at.enc, r.at.Rsec / r.at.Rmax});
        run.loop.step = step;
        sink.stepDone(run);
    }
    sink.finish();
}

}  // namespace driftbody
