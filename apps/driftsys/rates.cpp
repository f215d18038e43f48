// Every planet's rates against all the others in one job: each planet in
// slot 1 of its averaging, its four stepped copies in slots 2..5, the other
// planets in cyclic order after it from slot 6, everything sampled in true
// anomaly and weighted on both sides, then the core's partials and
// Lagrange's equations under the driftsys profile.
#include "driftsys.h"

namespace driftsys {

namespace {

// Planet q's orbit in the bank; its copies follow it.
int bankOrbit(int q)
{
    return (q - 1) * BANK_ORBITS_PER_PLANET + 1;
}

// The bank and the batch for one step. A planet's samples depend only on
// its elements, so the samples a plain per-planet averaging would make afresh
// are made once per step, by the core in the same job as the pair sums;
// each averaging names them in the slots that averaging would fill.
int prepareStep(const PlanetTable& planets, StepTables& tables)
{
    const secular::CoreProfile& profile = secular::DRIFTSYS_PROFILE;
    const int np = planets.np;
    if (np <= 0) {
        return 0;
    }
    const int first = profile.firstPerturber();  // slot 6
    const int last = np + first - 2;             // np + 4
    for (int q = 1; q <= np; ++q) {
        // The copies formed by the core's own stepping, exactly as in the call.
        tables.copies.slot(1) = secular::coreElements(planets.planet(q));
        secular::makePerturbedCopies(tables.copies, profile);
        for (int c = 1; c <= profile.C; ++c) {
            tables.bank.orbit(bankOrbit(q) + c - 1) = tables.copies.slot(c);
        }
    }

    for (int p = 1; p <= np; ++p) {
        secular::SharedAveraging& av = tables.batch[p - 1];
        av.C = profile.C;
        av.firstPerturber = first;
        av.lastPerturber = last;
        av.rs = &tables.rs[p - 1];
        for (int c = 1; c <= profile.C; ++c) {
            av.orbit[c - 1] = bankOrbit(p) + c - 1;
        }
        // The other planets in cyclic order after p.
        for (int s = first; s <= last; ++s) {
            av.orbit[s - 1] = bankOrbit(secular::cyclicOther(p, s - (first - 1), np));
        }
    }
    return np;
}

}  // namespace

void stepRates(const PlanetTable& planets, double Mcentral, StepTables& tables, MutualResult* out,
               const secular::Execution& how)
{
    const secular::CoreProfile& profile = secular::DRIFTSYS_PROFILE;
    const int np = prepareStep(planets, tables);
    secular::averageSharedOrbits(tables.bank, tables.batch, np, profile, how,
                                 secular::Sampling::ALL);
    // Partials and rates of each planet from its averaging, as evaluateSecular forms them.
    for (int p = 1; p <= np; ++p) {
        const secular::SharedAveraging& av = tables.batch[p - 1];
        const secular::RsecPartials partials =
            secular::elementPartials(*av.rs, av.firstPerturber, av.lastPerturber, profile);
        out[p - 1].rates =
            secular::secularRates(tables.bank.orbit(bankOrbit(p)), partials, Mcentral, profile);
        out[p - 1].Rsec = av.result.Rsec;
    }
}

}  // namespace driftsys
