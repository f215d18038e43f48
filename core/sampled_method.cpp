// The sampled pair sums as the rate models of a body under fixed planets:
// the core's whole chain under driftbody's profile (its slots: 1 the test
// body, 2..5 its stepped copies, 6.. the planets in their order).
#include <memory>

#include "averagings.h"
#include "secular/crmath.h"

namespace secular {

namespace {

class SampledFixedPlanets : public FixedPlanetRates {
public:
    SampledFixedPlanets(std::span<const ElementSet> planets, double centralMass)
        : tables_(std::make_unique<CoreTables>()),
          last_(DRIFTBODY_PROFILE.firstPerturber() + static_cast<int>(planets.size()) - 1),
          centralMass_(centralMass)
    {
        const CoreProfile& profile = DRIFTBODY_PROFILE;
        BodyTable& bodies = tables_->bodies;
        const int first = profile.firstPerturber();
        for (std::size_t p = 0; p < planets.size(); ++p) {
            bodies.slot(first + static_cast<int>(p)) = planets[p];
        }
        // r_H = a*(m/(3(M+m)))^(1/3) (Murray & Dermott, eq. 3.75). The
        // quotient is taken as m/(M + m) and then divided by 3, and the
        // exponent is the double nearest one third rather than an exact cube
        // root: the close-approach flag at the edge of a Hill sphere depends
        // on both.
        const double third = 1.0 / 3.0;
        for (int s = first; s <= last_; ++s) {
            const ElementSet& pl = bodies.slot(s);
            const double q = pl.m / (centralMass + pl.m) / 3.0;
            bodies.rhill(s) = crmath::pow(q, third) * pl.a;
        }
        // The planets never move: sampled once here in mean longitude, they
        // serve every averaging.
        for (int s = first; s <= last_; ++s) {
            sampleOrbit(bodies, tables_->samples, s, profile.N, profile.perturberScheme);
        }
    }

    BodyEvaluation classical(const ElementSet& body, const Execution& how) override
    {
        // Copies stepped in e, i, lnod and lper; slots 1..5 in true anomaly,
        // N = 100; (1/d)*w pair terms against the planets' mean-longitude
        // samples; Rmax from RMAX_START and enc from 0 at every call, over
        // all five test slots; forward differences; Lagrange's equations with
        // n*a^2 from the central mass alone, the test body having none.
        tables_->bodies.slot(1) = body;
        const Evaluation ev =
            evaluateSecular(tables_->bodies, tables_->samples, tables_->rs, DRIFTBODY_PROFILE,
                            last_, centralMass_, Sampling::COPIES, how);
        BodyEvaluation out;
        out.Rsec = ev.averaging.Rsec;
        out.Rmax = ev.averaging.Rmax;
        out.enc = ev.averaging.enc;
        out.rates = ev.rates;
        return out;
    }

    BodyEvaluation equinoctial(const Equinoctial& x, const Execution& how) override
    {
        // The two stencil tables one after the other in slots 1..5; the
        // planets' samples from set-up serve both. Rsec, Rmax and enc are
        // those of the body and its four copies stepped in k and h: five
        // test orbits, as the classic run's Rmax and enc cover.
        const CoreProfile& profile = DRIFTBODY_PROFILE;
        const EquinoctialStencil st = makeStencil(x, 0.0);
        BodyTable& bodies = tables_->bodies;
        for (int c = 1; c <= STENCIL_SLOTS; ++c) {
            bodies.slot(c) = st.eccentricity[c - 1];
        }
        const AveragingResult ecc = averageDisturbingFunction(
            bodies, tables_->samples, profile, profile.C, profile.firstPerturber(), last_,
            tables_->rs, how, Sampling::COPIES);
        for (int c = 1; c <= STENCIL_SLOTS; ++c) {
            bodies.slot(c) = st.inclination[c - 1];
        }
        averageDisturbingFunction(bodies, tables_->samples, profile, profile.C,
                                  profile.firstPerturber(), last_, inclinationRows_, how,
                                  Sampling::COPIES);
        const EquinoctialPartials d =
            stencilPartials(tables_->rs, inclinationRows_, profile.firstPerturber(), last_, st);
        BodyEvaluation out;
        // n a^2 from the central mass alone: the test body has none.
        out.state = lagrangeRates(x, d, centralMass_);
        out.Rsec = ecc.Rsec;
        out.Rmax = ecc.Rmax;
        out.enc = ecc.enc;
        return out;
    }

private:
    std::unique_ptr<CoreTables> tables_;  // 330 KB: on the heap
    RsecMatrix inclinationRows_;
    int last_;  // the last planet's slot
    double centralMass_;
};

}  // namespace

std::unique_ptr<FixedPlanetRates> sampledFixedPlanets(std::span<const ElementSet> planets,
                                                      double centralMass)
{
    return std::make_unique<SampledFixedPlanets>(planets, centralMass);
}

}  // namespace secular
