// The second order in the masses as a rate term of the model: each body's
// pairs with the other massive bodies (secular/second_order.h).
#include <cmath>
#include <cstdio>
#include <string>

#include "secular/model.h"
#include "secular/second_order.h"

namespace secular {

namespace {

// The body's orbit as the seam formed it is the same bits as its entry
// among the other bodies' others, so one body's call works out the whole
// system's pairs and the others' calls find them.
EquinoctialRates pairRates(const TermBody& body)
{
    return secondOrderRates(body.state, body.orbit, body.gm, body.centralMass, body.others);
}

void addEquinoctial(const TermBody& body, const double*, EquinoctialRates& rates)
{
    const EquinoctialRates r = pairRates(body);
    rates.dkdt = rates.dkdt + r.dkdt;
    rates.dhdt = rates.dhdt + r.dhdt;
    rates.dpdt = rates.dpdt + r.dpdt;
    rates.dqdt = rates.dqdt + r.dqdt;
}

void addClassical(const TermBody& body, const double*, RateSet& rates)
{
    // The classical form of the same motion: the equinoctial rates turned
    // into de/dt and the angle rates by the chain rule.
    const RateSet r = classicalRates(body.state, pairRates(body));
    rates.dedt = rates.dedt + r.dedt;
    rates.didt = rates.didt + r.didt;
    rates.dlnoddt = rates.dlnoddt + r.dlnoddt;
    rates.dlperdt = rates.dlperdt + r.dlperdt;
}

// Refused where a pair lies too near a commensurability (a harmonic's
// divisor within twice its resonance's half-width, secular/second_order.h):
// the series in the masses does not converge there, and the rates would be
// wild.
bool admits(const TermBody& body, const double*, TermRefusal& why)
{
    if (body.others.empty()) return true;
    const BodyCommensurability near =
        nearestCommensurabilityOf(body.state, body.mass, body.gm, body.centralMass, body.others);
    if (near.other < 0 || near.ratio <= SECOND_ORDER_MAX_WIDTH_RATIO) return true;
    const Commensurability& c = near.nearest;
    const ElementSet& o = body.others[static_cast<std::size_t>(near.other)];
    const double arcsecPerYear = DAYS_PER_YEAR * 206264.80624709636;
    char text[240];
    std::snprintf(text, sizeof text,
                  "the resonance half-width w = %.4g\"/yr over the divisor |k.n| = %.4g\"/yr at "
                  "k = (%d, %d) towards the massive body at a = %.6g AU",
                  near.width * arcsecPerYear, std::fabs(c.divisor) * arcsecPerYear, c.k1, c.k2,
                  o.a);
    why.what = text;
    why.value = near.ratio;
    char allowed[160];
    std::snprintf(allowed, sizeof allowed,
                  "the second order in the masses needs it at most %g (the pair is at or inside a "
                  "mean-motion resonance)",
                  SECOND_ORDER_MAX_WIDTH_RATIO);
    why.allowed = allowed;
    return false;
}

constexpr TermOption OPTIONS[] = {
    {"second-order", "",
     "the secular part of the second order in the masses, from each pair's harmonics", -1, 0,
     false},
};

}  // namespace

extern const RateTerm SECOND_ORDER_TERM;
const RateTerm SECOND_ORDER_TERM{
    "second-order",
    "the secular part of the second order in the masses, from each pair's harmonics",
    0,
    nullptr,
    &addClassical,
    &addEquinoctial,
    OPTIONS,
    1,
    &admits,
};

}  // namespace secular
