// The sampled pair sums as an averaging method (secular/model.h): its
// registry entry and what it evaluates. A test body under fixed planets
// takes the core's whole chain under driftbody's profile (slots: 1 the test
// body, 2..5 its stepped copies, 6.. the planets in their order); a point
// takes pointgrad's profile (1 the body, 2..6 its copies, 7.. the planets);
// a system takes driftsys's, every body against all the others in one job.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "secular/model.h"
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

    BodyEvaluation equinoctial(const Equinoctial& x, const Execution& how,
                               bool retrograde = false) override
    {
        // The two stencil tables one after the other in slots 1..5; the
        // planets' samples from set-up serve both. Rsec, Rmax and enc are
        // those of the body and its four copies stepped in k and h: five
        // test orbits, as the classic run's Rmax and enc cover.
        const CoreProfile& profile = DRIFTBODY_PROFILE;
        const EquinoctialStencil st = makeStencil(x, 0.0, retrograde);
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
        out.state = lagrangeRates(x, d, centralMass_, retrograde);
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

// A body's four stepped copies, classic or equinoctial, fill the same
// orbits after it.
static_assert(DRIFTSYS_PROFILE.C == STENCIL_SLOTS);

// Body q's first orbit in a bank; its four stepped copies follow it.
int bankOrbit(int q)
{
    return (q - 1) * STENCIL_SLOTS + 1;
}

// The step tables' bank and batch. A body's samples depend only on its
// elements, so the samples a plain per-body averaging would make afresh are
// made once per step, by the core in the same job as the pair sums; each
// averaging names them in the slots that averaging would fill.
int prepareStep(std::span<const ElementSet> bodies, MutualStepTables& tables)
{
    const CoreProfile& profile = DRIFTSYS_PROFILE;
    const int np = static_cast<int>(bodies.size());
    if (np <= 0) {
        return 0;
    }
    const int first = profile.firstPerturber();  // slot 6
    const int last = np + first - 2;             // np + 4
    for (int q = 1; q <= np; ++q) {
        // The copies formed by the core's own stepping, exactly as in the call.
        tables.copies.slot(1) = bodies[static_cast<std::size_t>(q - 1)];
        makePerturbedCopies(tables.copies, profile);
        for (int c = 1; c <= profile.C; ++c) {
            tables.bank.orbit(bankOrbit(q) + c - 1) = tables.copies.slot(c);
        }
    }
    for (int p = 1; p <= np; ++p) {
        SharedAveraging& av = tables.batch[p - 1];
        av.C = profile.C;
        av.firstPerturber = first;
        av.lastPerturber = last;
        av.rs = &tables.rs[p - 1];
        for (int c = 1; c <= profile.C; ++c) {
            av.orbit[c - 1] = bankOrbit(p) + c - 1;
        }
        // The other bodies in cyclic order after p.
        for (int s = first; s <= last; ++s) {
            av.orbit[s - 1] = bankOrbit(cyclicOther(p, s - (first - 1), np));
        }
    }
    return np;
}

// The sampled averaging as the rates of a whole system. Under the methods
// each call samples every body and its eight stepped copies and averages
// each body against all the others on the core's fast path: in bank
// `eccentricity` body q's orbit 5q - 4 is the body and 5q - 3 .. 5q its
// copies in k and h; in bank `inclination` the same with p and q.
class SampledMutual : public MutualRates {
public:
    SampledMutual(std::span<const ElementSet> bodies, double centralMass)
        : bodies_(bodies.begin(), bodies.end()), centralMass_(centralMass)
    {}

    void classical(std::span<const ElementSet> bodies, BodyEvaluation* out,
                   const Execution& how) override
    {
        if (!step_) step_ = std::make_unique<MutualStepTables>();
        RateSet rates[MAX_MUTUAL_BODIES];
        double Rsec[MAX_MUTUAL_BODIES];
        mutualStepRates(bodies, centralMass_, *step_, rates, Rsec, how);
        for (std::size_t p = 0; p < bodies.size(); ++p) {
            out[p] = BodyEvaluation{};
            out[p].rates = rates[p];
            out[p].Rsec = Rsec[p];
        }
    }

    void equinoctial(const State& x, BodyEvaluation* out, const Execution& how) override
    {
        const CoreProfile& profile = DRIFTSYS_PROFILE;
        const int np = static_cast<int>(bodies_.size());
        if (np <= 0) {
            return;
        }
        if (!banks_) makeBanks();
        Banks& t = *banks_;
        for (int q = 1; q <= np; ++q) {
            EquinoctialStencil& st = t.stencil[q - 1];
            st = makeStencil(stateOf(x, q), bodies_[static_cast<std::size_t>(q - 1)].m,
                             retrogradeBody(q));
            for (int c = 1; c <= STENCIL_SLOTS; ++c) {
                t.bank[0].orbit(bankOrbit(q) + c - 1) = st.eccentricity[c - 1];
                t.bank[1].orbit(bankOrbit(q) + c - 1) = st.inclination[c - 1];
            }
        }
        for (int b = 0; b < 2; ++b) {
            averageSharedOrbits(t.bank[b], t.batch[b], np, profile, how, Sampling::ALL);
        }
        const int first = profile.firstPerturber();
        const int last = np + first - 2;
        for (int p = 1; p <= np; ++p) {
            const EquinoctialPartials d =
                stencilPartials(t.rs[0][p - 1], t.rs[1][p - 1], first, last, t.stencil[p - 1]);
            // n a^2 from the central mass and the body's own, the sum first,
            // as the classic rates form it.
            const double mass = centralMass_ + bodies_[static_cast<std::size_t>(p - 1)].m;
            out[p - 1] = BodyEvaluation{};
            out[p - 1].state = lagrangeRates(stateOf(x, p), d, mass, retrogradeBody(p));
            out[p - 1].Rsec = t.batch[0][p - 1].result.Rsec;
        }
    }

private:
    struct Banks {
        OrbitBank bank[2];
        SharedAveraging batch[2][MAX_MUTUAL_BODIES];
        RsecMatrix rs[2][MAX_MUTUAL_BODIES];
        EquinoctialStencil stencil[MAX_MUTUAL_BODIES];
    };

    Equinoctial stateOf(const State& x, int p) const
    {
        const std::size_t o = static_cast<std::size_t>(STATE_PER_BODY * (p - 1));
        return Equinoctial{bodies_[static_cast<std::size_t>(p - 1)].a, x[o], x[o + 1], x[o + 2],
                           x[o + 3]};
    }

    // One averaging per body and bank, against the other bodies' own orbits
    // in cyclic order after it, as the classic step orders them.
    void makeBanks()
    {
        banks_ = std::make_unique<Banks>();
        const CoreProfile& profile = DRIFTSYS_PROFILE;
        const int np = static_cast<int>(bodies_.size());
        const int first = profile.firstPerturber();  // slot 6
        const int last = np + first - 2;             // np + 4
        for (int b = 0; b < 2; ++b) {
            for (int p = 1; p <= np; ++p) {
                SharedAveraging& av = banks_->batch[b][p - 1];
                av.C = STENCIL_SLOTS;
                av.firstPerturber = first;
                av.lastPerturber = last;
                av.rs = &banks_->rs[b][p - 1];
                for (int c = 1; c <= STENCIL_SLOTS; ++c) {
                    av.orbit[c - 1] = bankOrbit(p) + c - 1;
                }
                for (int s = first; s <= last; ++s) {
                    av.orbit[s - 1] = bankOrbit(cyclicOther(p, s - (first - 1), np));
                }
            }
        }
    }

    std::vector<ElementSet> bodies_;  // a and m; the rest comes from the state
    double centralMass_;
    std::unique_ptr<MutualStepTables> step_;  // the classic loop's, 1.3 MB, made when first needed
    std::unique_ptr<Banks> banks_;            // the methods', 2.6 MB, likewise
};

}  // namespace

void mutualStepRates(std::span<const ElementSet> bodies, double Mcentral, MutualStepTables& tables,
                     RateSet* rates, double* Rsec, const Execution& how)
{
    const CoreProfile& profile = DRIFTSYS_PROFILE;
    const int np = prepareStep(bodies, tables);
    averageSharedOrbits(tables.bank, tables.batch, np, profile, how, Sampling::ALL);
    // Partials and rates of each body from its averaging, as evaluateSecular forms them.
    for (int p = 1; p <= np; ++p) {
        const SharedAveraging& av = tables.batch[p - 1];
        const RsecPartials partials =
            elementPartials(*av.rs, av.firstPerturber, av.lastPerturber, profile);
        rates[p - 1] = secularRates(tables.bank.orbit(bankOrbit(p)), partials, Mcentral, profile);
        Rsec[p - 1] = av.result.Rsec;
    }
}

namespace {

BodyEvaluation point(const ElementSet& body, std::span<const ElementSet> planets,
                     double centralMass, PointTables* tables, const Execution& how)
{
    // pointgrad's slots: 1 the body, 2..6 its copies stepped in e, i, lnod,
    // lper and a, 7.. the planets; every unused slot zero.
    const CoreProfile& profile = POINTGRAD_PROFILE;
    BodyTable& bodies = tables->core.bodies;
    bodies = BodyTable{};
    bodies.slot(1) = body;
    const int np = static_cast<int>(planets.size());
    for (int k = 1; k <= np; ++k) {
        bodies.slot(k + 6) = planets[static_cast<std::size_t>(k - 1)];
    }
    const int lastPerturber = np + 6;
    // The planets' samples are kept when the planets are those of the last
    // point, every element the same bits (so also the same NaNs).
    const bool same = tables->sampledPlanetCount == np &&
                      std::memcmp(tables->sampledPlanets, &bodies.slot(7),
                                  sizeof(ElementSet) * static_cast<std::size_t>(np)) == 0;
    // Until this evaluation has finished, the samples are no one's.
    tables->sampledPlanetCount = -1;
    const Evaluation ev =
        evaluateSecular(bodies, tables->core.samples, tables->core.rs, profile, lastPerturber,
                        centralMass, same ? Sampling::COPIES : Sampling::ALL, how);
    std::copy(&bodies.slot(7), &bodies.slot(7) + np, tables->sampledPlanets);
    tables->sampledPlanetCount = np;
    BodyEvaluation out;
    out.rates = ev.rates;
    out.Rsec = ev.averaging.Rsec;
    out.Rmax = ev.averaging.Rmax;
    out.enc = ev.averaging.enc;
    return out;
}

std::unique_ptr<MutualRates> mutual(std::span<const ElementSet> bodies, double centralMass)
{
    return std::make_unique<SampledMutual>(bodies, centralMass);
}

std::unique_ptr<FixedPlanetRates> fixedPlanets(std::span<const ElementSet> planets,
                                               double centralMass)
{
    return std::make_unique<SampledFixedPlanets>(planets, centralMass);
}

double defaultTolerance(double)
{
    return DEFAULT_TOLERANCE;
}

}  // namespace

// The sampled pair sums: orbits sampled at equally spaced points, the
// direct disturbing function averaged over every pair of points.
extern const AveragingMethod SAMPLED_AVERAGING;
const AveragingMethod SAMPLED_AVERAGING{
    "sampled",
    /*pairs=*/true,
    /*undefinedRatesAreNaN=*/false,
    /*meetingKnownUpFront=*/true,
    /*bodyRecords=*/RecordTimes::STEP_TO,
    /*systemRecords=*/RecordTimes::STEP_TO,
    &defaultTolerance,
    &fixedPlanets,
    &point,
    /*pointTables=*/true,
    &mutual,
};

}  // namespace secular
