// Rates of one planet against all the others: the planet in slot 1, its
// four stepped copies in slots 2..5, the other planets in cyclic order after
// it from slot 6, everything sampled in true anomaly and weighted on both
// sides, then the core's averaging, partials and Lagrange's equations under
// the driftsys profile.
#include "driftsys.h"

namespace driftsys {

namespace {

// A planet enters a working slot with a, e and m as they are and its angles
// converted to radians by one multiplication each.
void loadSlot(secular::ElementSet& slot, const secular::ElementSet& planet)
{
    slot.a = planet.a;
    slot.e = planet.e;
    slot.i = secular::DEG * planet.i;
    slot.lnod = secular::DEG * planet.lnod;
    slot.lper = secular::DEG * planet.lper;
    slot.m = planet.m;
}

}  // namespace

MutualResult mutualRates(int p, const PlanetTable& planets, double Mcentral, CoreTables& core)
{
    const secular::CoreProfile& profile = secular::DRIFTSYS_PROFILE;
    const int np = planets.np;
    const int first = profile.firstPerturber;   // slot 6
    const int last = np + first - 2;             // np + 4: the np - 1 others

    loadSlot(core.bodies.slot(1), planets.planet(p));
    // Slot s holds planet p + s - 5, wrapped past np: slot 6 is planet p + 1
    // (planet 1 when p = np). The order fixes the order of the sums of Rsec
    // and the partials, and with it their last bits.
    for (int s = first; s <= last; ++s) {
        int q = p + s - (first - 1);
        if (q > np) {
            q = q - np;
        }
        loadSlot(core.bodies.slot(s), planets.planet(q));
    }

    // Copies, sampling of slots 1..np+4 in order (every one afresh: the
    // samples of a planet do not depend on the call, so this changes no
    // result), averaging, partials and rates: the core's one chain.
    const secular::Evaluation ev = secular::evaluateSecular(core.bodies, core.samples, core.rs,
                                                            profile, last, Mcentral, true);
    MutualResult out;
    out.rates = ev.rates;
    out.Rsec = ev.averaging.Rsec;
    return out;
}

}  // namespace driftsys
