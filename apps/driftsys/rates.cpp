// Every planet's classic rates against all the others in one job (the
// core's mutualStepRates under the driftsys profile), from the planet table.
#include "driftsys.h"

namespace driftsys {

std::vector<secular::ElementSet> planetElements(const PlanetTable& planets)
{
    std::vector<secular::ElementSet> out;
    for (int p = 1; p <= planets.np; ++p) {
        out.push_back(secular::coreElements(planets.planet(p)));
    }
    return out;
}

void stepRates(const PlanetTable& planets, double Mcentral, StepTables& tables, MutualResult* out,
               const secular::Execution& how)
{
    const std::vector<secular::ElementSet> el = planetElements(planets);
    secular::RateSet rates[TABLE_ENTRIES];
    double Rsec[TABLE_ENTRIES];
    secular::mutualStepRates(el, Mcentral, tables, rates, Rsec, how);
    for (std::size_t p = 0; p < el.size(); ++p) {
        out[p].rates = rates[p];
        out[p].Rsec = Rsec[p];
    }
}

}  // namespace driftsys
