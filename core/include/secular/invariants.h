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
// others (AU^2/day^2; empty: L and AMD alone, H left 0) and the extra
// terms in force.
SystemInvariants systemInvariants(std::span<const ElementSet> bodies, double centralMass,
                                  std::span<const double> Rsec, std::span<const RateTermUse> terms);

// The same with each body's Rsec formed by `averaging` (its MutualRates),
// run as `how` says. A body whose average does not converge (orbits that
// meet under the rings) leaves a not-a-number energy.
SystemInvariants systemInvariantsUnder(const AveragingMethod& averaging,
                                       std::span<const ElementSet> bodies, double centralMass,
                                       std::span<const RateTermUse> terms,
                                       const Execution& how = {});

// A massless body under planets that keep their orbits, per unit mass:
//
//   h = sqrt(gm a (1 - e^2)) (sin i sin lnod, -sin i cos lnod, cos i),
//       gm = k^2 M, its orbital angular momentum (AU^2/day);
//   h_axis = h . n, n the planets' invariable axis (the direction of their
//       total angular momentum L; the reference z when they have none);
//   E = -Rsec + sum_terms <Phi> (AU^2/day^2), its secular energy: the
//       function whose flow its averaged rates are (Rsec the averaging's).
//
// The fixed planets' averaged field does not depend on time, so E is
// conserved. h_axis is conserved only where that field is symmetric about
// n: every planet circular and all in one plane (then n is its normal),
// and the terms in force symmetric about it too; in general the planets'
// eccentric, mutually inclined rings torque the body about every axis.
struct BodyInvariants {
    double h[3] = {0.0, 0.0, 0.0};  // AU^2/day
    double hAxis = 0.0;             // AU^2/day
    double energy = 0.0;            // AU^2/day^2
    // false: a term in force has no potential known, and E leaves it out.
    bool energyComplete = true;
};

// n (unit vector) for `planets` (a AU, angles radians, m Msun) about M.
void invariableAxis(std::span<const ElementSet> planets, double centralMass, double n[3]);

// Whether the planets' field is symmetric about their invariable axis:
// none, or every planet circular (e = 0) and all with the same plane
// (the same i and lnod, or every i = 0).
bool axisymmetricPlanets(std::span<const ElementSet> planets);

// Of `body` (a AU, angles radians) about M (Msun) with its Rsec
// (AU^2/day^2) under `planets`, n from invariableAxis.
BodyInvariants bodyInvariants(const ElementSet& body, double centralMass, double Rsec,
                              std::span<const ElementSet> planets,
                              std::span<const RateTermUse> terms, const double n[3]);

}  // namespace secular
