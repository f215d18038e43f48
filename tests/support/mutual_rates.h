// The plain formulation of driftsys's classic rates, one averaging of its
// own per planet, every slot sampled afresh: the oracle that stepRates'
// shared bank and one-job batch must match bit for bit.
#pragma once

#include "driftsys.h"

namespace driftsys {

// Rates and Rsec of planet p against all the other planets, from the
// current table; the table is only read.
MutualResult mutualRates(int p, const PlanetTable& planets, double Mcentral, CoreTables& core,
                         const secular::Execution& how = {});

}  // namespace driftsys
