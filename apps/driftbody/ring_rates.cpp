// driftbody's rates under Gauss's rings, and its Euler loop with them.
#include "ring_rates.h"

#include <cmath>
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
                             double Mcentral, bool retrograde)
{
    const double gm = secular::GAUSS_K2 * Mcentral;  // the test body has no mass
    const secular::RingDrift d =
        secular::ringDrift(body, gm, planets.ring, planets.count, QUADRATURE);
    RingBodyResult out;
    out.converged = d.converged;
    out.at.rates = secular::ringRates(body, gm, d);
    out.at.rates.dMrdt = 0.0;
    out.vector = secular::ringElementRates(body, gm, d, retrograde);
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
    // No sampled pairs, hence no largest pair term: the record's R/Rmax is
    // not computed, a not-a-number on every path, and enc stays 0.
    out.at.Rmax = std::numeric_limits<double>::quiet_NaN();
    out.at.enc = 0;
    return out;
}

RingBodyRates::RingBodyRates(const CoreTables& core, const RunSettings& settings, double a)
    : planets_(planetRings(core, settings)), Mcentral_(settings.Mcentral), a_(a)
{}

void RingBodyRates::rates(const secular::State& x, secular::State& dxdt)
{
    const secular::ElementSet body =
        secular::toClassical(secular::Equinoctial{a_, x[0], x[1], x[2], x[3]}, 0.0, retrograde);
    const RingBodyResult r = ringBodyRates(body, planets_, Mcentral_, retrograde);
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

BodyRates ringStepRates(BodyRun& run, const secular::Execution& how)
{
    // The rings sum on this thread alone: the work meant to overlap the
    // sums (the previous record, this step's time line) goes out first, as
    // a run that writes before it computes has it.
    if (how.meanwhile) how.meanwhile();
    // An angle whose rate was undefined at the last record (lper at e = 0,
    // lnod at i = 0: the record shows a not-a-number) has no meaning there:
    // Euler's step leaves it where it was instead of carrying the
    // not-a-number on, as a rate of 0 would.
    const secular::RateSet& applied = run.loop.rates;
    if (std::isnan(applied.dlnoddt) && !std::isnan(run.loop.last.lnod)) {
        run.body.lnod = run.loop.last.lnod;
    }
    if (std::isnan(applied.dlperdt) && !std::isnan(run.loop.last.lper)) {
        run.body.lper = run.loop.last.lper;
    }
    const RingBodyResult r =
        ringBodyRates(secular::coreElements(run.body), planetRings(run.core, run.settings),
                      run.settings.Mcentral);
    if (!r.converged) {
        refuseMeeting(r.meets);
    }
    return r.at;
}

}  // namespace driftbody
