// The central body's precession terms as entries of the rate-term table:
// general relativity ("gr") and the zonal harmonics J2, J4 ("oblateness").
// The physics is in precession.cpp; this file adapts it to the seam and
// names the options users set it with.
#include <cstdio>

#include "secular/model.h"
#include "secular/precession.h"

namespace secular {

namespace {

// --------------------------------------------------------------- relativity
//
// gm is the body's Kepler orbit's: the central mass plus the body's own for
// a planet of a system (secular/precession.h says why).

void relativityClassical(const TermBody& body, const double*, RateSet& rates)
{
    rates.dlperdt = relativityRates(body.orbit, body.gm).dlperdt;
}

void relativityEquinoctial(const TermBody& body, const double*, EquinoctialRates& rates)
{
    const EquinoctialRates r = relativityRates(body.state, body.gm);
    rates.dkdt = r.dkdt;
    rates.dhdt = r.dhdt;
}

double relativityTermPotential(const TermBody& body, const double*)
{
    return relativityPotential(body.orbit.a, body.orbit.e, body.gm);
}

constexpr TermOption RELATIVITY_OPTIONS[] = {
    {"gr", "", "general relativity: the first post-Newtonian precession of the pericentre", -1, 0,
     false},
};

// --------------------------------------------------------------- oblateness
//
// Parameters: J2, J4, the equatorial radius (AU), and the spin axis's
// inclination and node in the deck's frame (radians); then, prepared once,
// the figure's pole as a unit vector (p[5..7]) and whether it is the
// reference normal (p[8] != 0 is not needed: the vector says so).

void prepareFigure(double* p)
{
    const Oblateness b = oblatenessAbout(p[0], p[1], p[2], p[3], p[4]);
    p[5] = b.pole[0];
    p[6] = b.pole[1];
    p[7] = b.pole[2];
}

Oblateness figureOf(const double* p)
{
    Oblateness b;
    b.j2 = p[0];
    b.j4 = p[1];
    b.radius = p[2];
    b.pole[0] = p[5];
    b.pole[1] = p[6];
    b.pole[2] = p[7];
    b.poleIsReferenceNormal = p[5] == 0.0 && p[6] == 0.0 && p[7] == 1.0;
    return b;
}

void oblatenessClassical(const TermBody& body, const double* p, RateSet& rates)
{
    const Oblateness figure = figureOf(p);
    // About a tilted pole the vector route starts from the equinoctial state,
    // which the seam has formed already.
    const RateSet r =
        figure.poleIsReferenceNormal
            ? oblatenessRates(body.orbit, body.gm, body.centralGm, figure)
            : classicalRatesOf(body.state,
                               oblatenessVectorRates(vectorElements(body.state), body.state.a,
                                                     body.gm, body.centralGm, figure));
    rates.dedt = r.dedt;
    rates.didt = r.didt;
    rates.dlnoddt = r.dlnoddt;
    rates.dlperdt = r.dlperdt;
}

void oblatenessEquinoctial(const TermBody& body, const double* p, EquinoctialRates& rates)
{
    rates = oblatenessRates(body.state, body.gm, body.centralGm, figureOf(p));
}

bool oblatenessAdmits(const TermBody& body, const double* p, TermRefusal& why)
{
    const double radius = p[2];
    if (!(radius > 0.0)) {
        why = {"the central body's radius (--radius, AU)", radius,
               "it must be positive when J2 or J4 is given", false};
        return false;
    }
    if (!pericentreOutside(body.orbit.a, body.orbit.e, radius)) {
        char allowed[96];
        std::snprintf(allowed, sizeof allowed,
                      "it must lie outside the central body's radius, %.17g AU", radius);
        why = {"pericentre distance a(1 - e)", body.orbit.a * (1.0 - body.orbit.e), allowed};
        return false;
    }
    return true;
}

constexpr const char* OBLATENESS_PARAMETERS[] = {"j2", "j4", "radius (AU)",
                                                 "pole inclination (rad)", "pole node (rad)"};

constexpr TermOption OBLATENESS_OPTIONS[] = {
    {"j2", "J2", "the central body's J2 (needs --radius)", 0, 1, false},
    {"j4", "J4", "the central body's J4 (needs --radius)", 1, 1, false},
    {"radius", "R", "the central body's equatorial radius, AU", 2, 1, false},
    {"pole", "I,LNOD", "its spin axis's inclination and node in the deck's frame, degrees (0,0)", 3,
     2, true},
};

}  // namespace

extern const RateTerm RELATIVITY_TERM;
extern const RateTerm OBLATENESS_TERM;

const RateTerm RELATIVITY_TERM{"gr",
                               "general relativity: the first post-Newtonian precession of the "
                               "pericentre about the central mass",
                               0,
                               nullptr,
                               &relativityClassical,
                               &relativityEquinoctial,
                               RELATIVITY_OPTIONS,
                               1,
                               nullptr,
                               nullptr,
                               /*equinoctialUsesOrbit=*/false,
                               /*usesOthers=*/false,
                               &relativityTermPotential};

const RateTerm OBLATENESS_TERM{"oblateness",
                               "the central body's zonal harmonics J2 and J4 about its spin axis",
                               5,
                               OBLATENESS_PARAMETERS,
                               &oblatenessClassical,
                               &oblatenessEquinoctial,
                               OBLATENESS_OPTIONS,
                               4,
                               &oblatenessAdmits,
                               &prepareFigure,
                               /*equinoctialUsesOrbit=*/false,
                               /*usesOthers=*/false};

}  // namespace secular
