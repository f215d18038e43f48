// Gauss's rings as the rate models of a body under fixed planets: each
// planet's orbit a time-weighted ring (secular/rings.h). A ring average
// has no sampled pairs: enc is 0 and Rmax, hence Rsec/Rmax, not computed
// (a not-a-number).
#include <limits>
#include <memory>

#include "averagings.h"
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

    BodyEvaluation equinoctial(const Equinoctial& x, const Execution&) override
    {
        BodyEvaluation out = evaluate(toClassical(x, 0.0));
        out.rates = RateSet{};
        return out;
    }

private:
    BodyEvaluation evaluate(const ElementSet& body) const
    {
        const RingDrift d = ringDrift(body, gm_, rings_, count_, QUADRATURE);
        BodyEvaluation out;
        out.converged = d.converged;
        out.rates = ringRates(body, gm_, d);
        out.rates.dMrdt = 0.0;
        const RingElementRates v = ringElementRates(body, gm_, d);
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

}  // namespace

std::unique_ptr<FixedPlanetRates> ringFixedPlanets(std::span<const ElementSet> planets,
                                                   double centralMass)
{
    return std::make_unique<RingFixedPlanets>(planets, centralMass);
}

}  // namespace secular
