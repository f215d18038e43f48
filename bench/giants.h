// The four giant planets as the benchmarks use them: the J2000 mean elements
// of examples/driftsys-giants (a in AU, e, then i, lnod, lper in degrees as the
// deck gives them, m in solar masses), returned in radians for the core.
#pragma once

#include <vector>

#include "secular/constants.h"
#include "secular/equinoctial.h"
#include "secular/integration.h"
#include "secular/records.h"

namespace bench {

inline std::vector<secular::ElementSet> giants()
{
    using secular::DEG;
    static const secular::ElementSet GIANTS[] = {
        {5.20288700, 0.04838624, 1.30439695, 100.47390909, 14.72847983, 9.54792e-04},
        {9.53667594, 0.05386179, 2.48599187, 113.66242448, 92.59887831, 2.85886e-04},
        {19.18916464, 0.04725744, 0.77263783, 74.01692503, 170.95427630, 4.36624e-05},
        {30.06992276, 0.00859048, 1.77004347, 131.78422574, 44.96476227, 5.15138e-05},
    };
    // DEG is set by initConstants, at run time.
    secular::initConstants();
    std::vector<secular::ElementSet> out;
    for (const secular::ElementSet& g : GIANTS) {
        secular::ElementSet p = g;
        p.i = DEG * g.i;
        p.lnod = DEG * g.lnod;
        p.lper = DEG * g.lper;
        out.push_back(p);
    }
    return out;
}

// A system's state as rk4, adaptive and the rate terms take it: each
// planet's k, h, p, q in turn, with the semi-major axes (AU) and masses
// (Msun) a TermedRateModel is built with.
struct SystemState {
    std::vector<double> a, m;
    secular::State x;
};

inline SystemState systemState(const std::vector<secular::ElementSet>& planets)
{
    SystemState s;
    for (const secular::ElementSet& el : planets) {
        s.a.push_back(el.a);
        s.m.push_back(el.m);
        const secular::Equinoctial q = secular::toEquinoctial(el);
        s.x.insert(s.x.end(), {q.k, q.h, q.p, q.q});
    }
    return s;
}

}  // namespace bench
