// Gauss's rings as an averaging method (secular/model.h): its registry
// entry and what it evaluates for a test body under fixed planets, a point
// and a planetary system, each perturber's orbit a time-weighted ring
// (secular/rings.h). A ring average has no sampled pairs: enc is 0 and
// Rmax, hence Rsec/Rmax, not computed (a not-a-number).
#include <limits>
#include <memory>
#include <vector>

#include "secular/model.h"
#include "secular/rings.h"

namespace secular {

namespace {

const RingQuadrature QUADRATURE{};

class RingFixedPlanets : public FixedPlanetRates {
public:
    RingFixedPlanets(std::span<const ElementSet> planets, double centralMass)
        : gm_(GAUSS_K2 * centralMass)  // the test body has no mass
    {
        for (const ElementSet& pl : planets) {
            if (count_ == BODY_SLOTS) break;
            rings_[count_++] = makeRing(pl, GAUSS_K2 * pl.m);
        }
    }

    BodyEvaluation classical(const ElementSet& body, const Execution& how) override
    {
        // The rings sum on this thread alone: the work meant to overlap the
        // sums goes out first, as a run that writes before it computes has it.
        if (how.meanwhile) how.meanwhile();
        return evaluate(body);
    }

    BodyEvaluation equinoctial(const Equinoctial& x, const Execution&,
                               bool retrograde = false) override
    {
        BodyEvaluation out = evaluate(toClassical(x, 0.0, retrograde), retrograde);
        out.rates = RateSet{};
        return out;
    }

    BodyEvaluation equinoctialRates(const Equinoctial& x, const Execution&,
                                    bool retrograde = false) override
    {
        // The drift alone: no classical rates and no potentials (Rsec), which
        // take as many ring fields again; whether the orbits meet is the
        // drift's own average's verdict.
        const ElementSet body = toClassical(x, 0.0, retrograde);
        const RingDrift d = ringDrift(body, gm_, rings_, count_, QUADRATURE);
        BodyEvaluation out;
        out.converged = d.converged;
        const RingElementRates v = ringElementRates(body, gm_, d, retrograde);
        out.state = EquinoctialRates{v.dkdt, v.dhdt, v.dpdt, v.dqdt};
        out.Rsec = std::numeric_limits<double>::quiet_NaN();
        out.Rmax = std::numeric_limits<double>::quiet_NaN();
        return out;
    }

private:
    BodyEvaluation evaluate(const ElementSet& body, bool retrograde = false) const
    {
        const RingDrift d = ringDrift(body, gm_, rings_, count_, QUADRATURE);
        BodyEvaluation out;
        out.converged = d.converged;
        out.rates = ringRates(body, gm_, d);
        out.rates.dMrdt = 0.0;
        const RingElementRates v = ringElementRates(body, gm_, d, retrograde);
        out.state = EquinoctialRates{v.dkdt, v.dhdt, v.dpdt, v.dqdt};
        // Rsec: -a dR/da over the body's orbit and, per planet, -a' dR/da'
        // over the planet's (Euler's theorem, as ringPotential).
        double Rsec = 0.0;
        for (int k = 0; k < count_; ++k) {
            const RingPotential pot = ringPotential(body, rings_[k], QUADRATURE);
            if (!pot.converged && out.meets == 0) {
                out.meets = k + 1;
            }
            out.converged = out.converged && pot.converged;
            Rsec = Rsec + pot.R;
        }
        out.Rsec = Rsec;
        // No sampled pairs, hence no largest pair term: the record's R/Rmax
        // is not computed, a not-a-number on every path, and enc stays 0.
        out.Rmax = std::numeric_limits<double>::quiet_NaN();
        out.enc = 0;
        return out;
    }

    Ring rings_[BODY_SLOTS];
    int count_ = 0;
    double gm_;  // of the test body's Kepler orbit, AU^3/day^2
};

// The rings as the rates of a whole system: each body feels the rings of
// all the others (ringSystemDrift), its Kepler orbit having the central
// mass and its own. A body whose average does not converge (orbits that
// meet or nearly meet) is marked so, with the values the sums gave.
class RingMutual : public MutualRates {
public:
    RingMutual(std::span<const ElementSet> bodies, double centralMass)
        : bodies_(bodies.begin(), bodies.end()), centralMass_(centralMass)
    {}

    void classical(std::span<const ElementSet> bodies, BodyEvaluation* out,
                   const Execution& how) override
    {
        // The rings sum on this thread alone: the work meant to overlap the
        // sums goes out first, as a run that writes before it computes has it.
        if (how.meanwhile) how.meanwhile();
        const int np = static_cast<int>(bodies.size());
        if (np <= 0) return;
        RingDrift drifts[BODY_SLOTS];
        ringSystemDrift(bodies.data(), np, centralMass_, QUADRATURE, drifts);
        for (int p = 0; p < np; ++p) {
            const double gm = GAUSS_K2 * (centralMass_ + bodies[p].m);
            out[p] = BodyEvaluation{};
            out[p].converged = drifts[p].converged;
            out[p].rates = ringRates(bodies[p], gm, drifts[p]);
            out[p].rates.dMrdt = 0.0;
            out[p].Rsec = ringSystemPotential(bodies.data(), np, drifts, p);
        }
    }

    void equinoctial(const State& x, BodyEvaluation* out, const Execution&) override
    {
        const int np = static_cast<int>(bodies_.size());
        if (np <= 0) return;
        ElementSet el[BODY_SLOTS];
        elementsAt(x, el);
        RingDrift drifts[BODY_SLOTS];
        ringSystemDrift(el, np, centralMass_, QUADRATURE, drifts);
        for (int p = 0; p < np; ++p) {
            const double gm = GAUSS_K2 * (centralMass_ + el[p].m);
            const RingElementRates r =
                ringElementRates(el[p], gm, drifts[p], retrogradeBody(p + 1));
            out[p] = BodyEvaluation{};
            out[p].converged = drifts[p].converged;
            out[p].state = EquinoctialRates{r.dkdt, r.dhdt, r.dpdt, r.dqdt};
            out[p].Rsec = ringSystemPotential(el, np, drifts, p);
        }
    }

    bool formsPotentialsAlone() const override { return true; }

    void potentials(const State& x, int from, BodyEvaluation* out, const Execution&) override
    {
        const int np = static_cast<int>(bodies_.size());
        if (np <= 0) return;
        ElementSet el[BODY_SLOTS];
        elementsAt(x, el);
        // ringSystemPotential's sum for body p + 1 from the ring potentials
        // (the same two radial averages of each pair, Euler's theorem), in
        // the same cyclic order after it: half the ring averages of the rates.
        for (int p = from - 1; p < np; ++p) {
            double R = 0.0;
            bool converged = true;
            for (int s = 1; s < np; ++s) {
                const int q = (p + s) % np;
                const Ring ring = makeRing(el[q], GAUSS_K2 * el[q].m);
                const RingPotential pot = ringPotential(el[p], ring, QUADRATURE);
                converged = converged && pot.converged;
                R = R + pot.R;
            }
            out[p].converged = converged;
            out[p].Rsec = R;
        }
    }

private:
    // The bodies' elements at x (radians), a and m from the model's bodies.
    void elementsAt(const State& x, ElementSet* el) const
    {
        for (std::size_t p = 0; p < bodies_.size(); ++p) {
            const std::size_t o = STATE_PER_BODY * p;
            el[p] = toClassical(Equinoctial{bodies_[p].a, x[o], x[o + 1], x[o + 2], x[o + 3]},
                                bodies_[p].m, retrogradeBody(static_cast<int>(p) + 1));
        }
    }

    std::vector<ElementSet> bodies_;  // a and m; the rest comes from the state
    double centralMass_;
};

BodyEvaluation point(const ElementSet& body, std::span<const ElementSet> planets,
                     double centralMass, PointTables*, const Execution&)
{
    Ring rings[BODY_SLOTS];
    const int count = static_cast<int>(planets.size() < BODY_SLOTS ? planets.size() : BODY_SLOTS);
    for (int p = 0; p < count; ++p) {
        rings[p] = makeRing(planets[static_cast<std::size_t>(p)],
                            GAUSS_K2 * planets[static_cast<std::size_t>(p)].m);
    }
    const double gm = GAUSS_K2 * centralMass;  // n a^2 from the central mass alone
    const RingDrift drift = ringDrift(body, gm, rings, count, QUADRATURE);
    BodyEvaluation out;
    out.rates = ringRates(body, gm, drift);
    // Rsec summed in the planets' order, as the sampled Rsec is.
    double Rsec = 0.0;
    bool potentials = true;
    for (int p = 0; p < count; ++p) {
        const RingPotential pot = ringPotential(body, rings[p], QUADRATURE);
        if (!pot.converged && potentials) {
            potentials = false;
            out.meets = p + 1;
        }
        Rsec = Rsec + pot.R;
    }
    out.converged = potentials && drift.converged;
    out.Rsec = Rsec;
    // No pair terms, hence no largest one: Rsec/Rmax is not computed.
    out.Rmax = std::numeric_limits<double>::quiet_NaN();
    return out;
}

std::unique_ptr<MutualRates> mutual(std::span<const ElementSet> bodies, double centralMass)
{
    return std::make_unique<RingMutual>(bodies, centralMass);
}

std::unique_ptr<FixedPlanetRates> fixedPlanets(std::span<const ElementSet> planets,
                                               double centralMass)
{
    return std::make_unique<RingFixedPlanets>(planets, centralMass);
}

}  // namespace

// Gauss's rings (secular/rings.h): no pairs, and orbits that meet are
// found by the average itself. Under ADAPTIVE the records are interpolated;
// a system's record needs only the last planet's Rsec at its state.
extern const AveragingMethod RINGS_AVERAGING;
const AveragingMethod RINGS_AVERAGING{
    "rings",
    /*pairs=*/false,
    /*undefinedRatesAreNaN=*/true,
    /*meetingKnownUpFront=*/false,
    /*bodyRecords=*/RecordTimes::INTERPOLATE,
    /*systemRecords=*/RecordTimes::INTERPOLATE_STATE,
    &defaultRingTolerance,
    &fixedPlanets,
    &point,
    /*pointTables=*/false,
    &mutual,
};

}  // namespace secular
