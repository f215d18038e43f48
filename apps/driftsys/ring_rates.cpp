// driftsys's rates under Gauss's rings, and its Euler loop with them.
#include "ring_rates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "textio/process.h"

namespace driftsys {

namespace {

const secular::RingQuadrature QUADRATURE{};
constexpr double UNPHYSICAL_RATE = 1e6;  // per year: e or tan(i/2) by a million in a year

// Refuses the run: planet p's ring average has not converged. Thrown up to
// whoever reports it (the program: refuseDeck).
[[noreturn]] void refuseNotConverged(int p)
{
    throw textio::Refusal{"the planet whose ring average does not converge", static_cast<double>(p),
                          "the rings need orbits that keep apart; --averaging sampled "
                          "averages any orbits"};
}

// Refuses the run when a planet's ring average has not converged.
void requireConverged(const secular::RingDrift* drifts, int np)
{
    for (int p = 1; p <= np; ++p) {
        if (!drifts[p - 1].converged) {
            refuseNotConverged(p);
        }
    }
}

}  // namespace

RingSystemRates::RingSystemRates(const PlanetTable& planets, double Mcentral)
    : planets_(planets), Mcentral_(Mcentral)
{}

void RingSystemRates::rates(const secular::State& x, secular::State& dxdt)
{
    const int np = planets_.np;
    if (np <= 0) {
        return;
    }
    secular::ElementSet el[TABLE_ENTRIES];
    elementsAt(x, el);
    secular::RingDrift drifts[TABLE_ENTRIES];
    converged_ = secular::ringSystemDrift(el, np, Mcentral_, QUADRATURE, drifts);
    std::copy(drifts, drifts + np, drifts_);
    for (int p = 1; p <= np; ++p) {
        const double gm = secular::GAUSS_K2 * (Mcentral_ + el[p - 1].m);
        secular::RingElementRates r = secular::ringElementRates(el[p - 1], gm, drifts[p - 1]);
        if (!converged_) {
            // A trial stage of a step may put orbits across each other (or
            // beyond e = 1). Rates far beyond any secular one give that
            // step an error estimate the controller rejects, shrinking the
            // step by its largest factor; not-a-number rates would end the
            // integration instead. Only a recorded state is refused.
            r = {UNPHYSICAL_RATE, UNPHYSICAL_RATE, UNPHYSICAL_RATE, UNPHYSICAL_RATE};
        }
        const int o = secular::STATE_PER_BODY * (p - 1);
        dxdt[o] = r.dkdt;
        dxdt[o + 1] = r.dhdt;
        dxdt[o + 2] = r.dpdt;
        dxdt[o + 3] = r.dqdt;
        Rsec_[p - 1] = secular::ringSystemPotential(el, np, drifts, p - 1);
    }
    last_ = x;
}

void RingSystemRates::elementsAt(const secular::State& x, secular::ElementSet* el) const
{
    for (int p = 1; p <= planets_.np; ++p) {
        const auto& pl = planets_.planet(p);  // a and m; degrees
        const int o = secular::STATE_PER_BODY * (p - 1);
        el[p - 1] = secular::toClassical(
            secular::Equinoctial{pl.a, x[o], x[o + 1], x[o + 2], x[o + 3]}, pl.m);
    }
}

void RingSystemRates::recordAt(const secular::State& x)
{
    recordPlanetsAt(x, planets_.np);
}

void RingSystemRates::recordEveryAt(const secular::State& x)
{
    recordPlanetsAt(x, 1);
}

void RingSystemRates::recordPlanetsAt(const secular::State& x, int from)
{
    const int np = planets_.np;
    if (np <= 0 || x == last_) {
        return;  // the Rsec of the last rates() call is at x
    }
    secular::ElementSet el[TABLE_ENTRIES];
    elementsAt(x, el);
    // ringSystemPotential's sum for planet p + 1 from the ring potentials
    // (the same two radial averages of each pair, Euler's theorem), in the
    // same cyclic order after it.
    for (int p = from - 1; p < np; ++p) {
        double R = 0.0;
        bool converged = true;
        for (int s = 1; s < np; ++s) {
            const int q = (p + s) % np;
            const secular::Ring ring = secular::makeRing(el[q], secular::GAUSS_K2 * el[q].m);
            const secular::RingPotential pot = secular::ringPotential(el[p], ring, QUADRATURE);
            converged = converged && pot.converged;
            R = R + pot.R;
        }
        // Planet np's record field ends the run where it has no value; the
        // run records the others' orbits as they are, so theirs is NaN.
        if (!converged && p == np - 1) {
            refuseNotConverged(np);
        }
        Rsec_[p] = converged ? R : std::numeric_limits<double>::quiet_NaN();
    }
    // The other planets' drifts and Rsec are no longer those of one state:
    // the next evaluateAt computes afresh, and Rsec(np) reads this one.
    converged_ = true;
    last_.clear();
}

double RingSystemRates::Rsec(int p) const
{
    // Asked for at every record, after evaluateAt: the state is a recorded
    // one, and orbits that meet there end the run.
    if (!converged_) {
        requireConverged(drifts_, planets_.np);
    }
    return Rsec_[p - 1];
}

void ringStepRates(const PlanetTable& planets, double Mcentral, MutualResult* out)
{
    const int np = planets.np;
    if (np <= 0) {
        return;
    }
    secular::ElementSet el[TABLE_ENTRIES];
    for (int p = 1; p <= np; ++p) {
        const auto& pl = planets.planet(p);  // degrees
        el[p - 1] = {
            pl.a, pl.e, secular::DEG * pl.i, secular::DEG * pl.lnod, secular::DEG * pl.lper, pl.m};
    }
    secular::RingDrift drifts[TABLE_ENTRIES];
    secular::ringSystemDrift(el, np, Mcentral, QUADRATURE, drifts);
    requireConverged(drifts, np);
    for (int p = 1; p <= np; ++p) {
        const double gm = secular::GAUSS_K2 * (Mcentral + el[p - 1].m);
        out[p - 1].rates = secular::ringRates(el[p - 1], gm, drifts[p - 1]);
        out[p - 1].rates.dMrdt = 0.0;
        // The rates only advance the planets (no record shows them): an
        // angle without meaning (lper at e = 0, lnod at i = 0), whose rate
        // is not-a-number, stays where it is.
        secular::RateSet& r = out[p - 1].rates;
        if (std::isnan(r.dlperdt)) r.dlperdt = 0.0;
        if (std::isnan(r.dlnoddt)) r.dlnoddt = 0.0;
        out[p - 1].Rsec = secular::ringSystemPotential(el, np, drifts, p - 1);
    }
}

void ringSystemStepRates(SystemRun& run, MutualResult* out, const secular::Execution& how)
{
    // The rings sum on this thread alone: the step's time line and records
    // go out first, as a run that writes before it computes has them.
    if (how.meanwhile) how.meanwhile();
    ringStepRates(run.planets, run.settings.Mcentral, out);
}

}  // namespace driftsys
