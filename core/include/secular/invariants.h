// secular/invariants.h: the quantities a secular evolution of a planetary
// system conserves, for the reports of a run's start and end.
//
//   L   = sum m sqrt(gm a (1 - e^2)) (sin i sin lnod, -sin i cos lnod, cos i)
//         the total orbital angular momentum (gm = k^2 (M + m), the Kepler
//         orbit's of each planet), conserved by any average invariant under
//         a common rotation of every orbit;
//   AMD = sum Lambda (1 - sqrt(1 - e^2) cos i), Lambda = m sqrt(gm a): the
//         angular momentum deficit (Laskar 1997, A&A 317, L75), the
//         difference between the circular, coplanar value sum Lambda and
//         L_z in a frame whose z is the invariable plane's normal; here
//         against the reference frame's z, which it equals while L keeps
//         its direction;
//   H   = -(1/2) sum_p m_p Rsec_p + sum_p m_p sum_terms <Phi_p>:
//         the secular energy, the averaged interaction with each pair once
//         (Rsec_p = sum over the others of k^2 m_j <1/Delta>, the averaging's
//         own, so that H is the function whose flow the rates are) plus the
//         extra terms' averaged potentials where known (RateTerm::potential).
// All in solar masses, AU and days: L and AMD in Msun AU^2/day, H in
// Msun AU^2/day^2.
#pragma once

#include <span>

#include "secular/model.h"

namespace secular {

struct SystemInvariants {
    double L[3] = {0.0, 0.0, 0.0};  // Msun AU^2/day
    double amd = 0.0;               // Msun AU^2/day
    double energy = 0.0;            // Msun AU^2/day^2
    // false: a term in force has no potential known, and H leaves it out.
    bool energyComplete = true;
};

// Of `bodies` (a AU, angles radians, m Msun) about a central mass M (Msun),
// with Rsec[p] each body's averaged disturbing function due to all the
// others (AU^2/day^2) and the extra terms in force.
SystemInvariants systemInvariants(std::span<const ElementSet> bodies, double centralMass,
                                  std::span<const double> Rsec, std::span<const RateTermUse> terms);

}  // namespace secular
