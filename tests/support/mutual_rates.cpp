// The oracle of driftsys's step rates (see mutual_rates.h).
#include "mutual_rates.h"

namespace driftsys {

MutualResult mutualRates(int p, const PlanetTable& planets, double Mcentral, CoreTables& core,
                         const secular::Execution& how)
{
    const secular::CoreProfile& profile = secular::DRIFTSYS_PROFILE;
    const int np = planets.np;
    const int first = profile.firstPerturber();  // slot 6
    const int last = np + first - 2;             // np + 4: the np - 1 others

    core.bodies.slot(1) = secular::coreElements(planets.planet(p));
    // Slot first + k - 1 holds the k-th other planet in cyclic order: slot 6
    // is planet p + 1 (planet 1 when p = np).
    for (int s = first; s <= last; ++s) {
        const int q = secular::cyclicOther(p, s - (first - 1), np);
        core.bodies.slot(s) = secular::coreElements(planets.planet(q));
    }

    // Copies, sampling of slots 1..np+4 in order (every one afresh: the
    // samples of a planet do not depend on the call, so this changes no
    // result), averaging, partials and rates: the core's one chain.
    const secular::Evaluation ev = secular::evaluateSecular(
        core.bodies, core.samples, core.rs, profile, last, Mcentral, secular::Sampling::ALL, how);
    MutualResult out;
    out.rates = ev.rates;
    out.Rsec = ev.averaging.Rsec;
    return out;
}

}  // namespace driftsys
