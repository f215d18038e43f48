// The second order in the masses as a rate term of the model: each body's
// pairs with the other massive bodies (secular/second_order.h).
#include <cmath>

#include "secular/model.h"
#include "secular/second_order.h"

namespace secular {

namespace {

EquinoctialRates pairRates(const TermBody& body)
{
    return secondOrderRates(body.state, body.mass, body.gm, body.centralMass, body.others);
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

}  // namespace

extern const RateTerm SECOND_ORDER_TERM;
const RateTerm SECOND_ORDER_TERM{
    "second-order",
    "the secular part of the second order in the masses, from each pair's harmonics",
    0,
    nullptr,
    &addClassical,
    &addEquinoctial,
};

}  // namespace secular
