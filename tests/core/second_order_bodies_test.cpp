// The second order on massless bodies riding evolving planets: the cross
// terms of order m_j m_k that the term leaves out, measured along the
// giants' own secular evolution rather than at one configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "planets.h"
#include "secular/constants.h"
#include "secular/equinoctial.h"
#include "secular/evolving.h"
#include "secular/model.h"
#include "secular/second_order.h"

namespace {

using namespace secular;

TEST(SecondOrderBodies, CrossTermsStayNegligibleAlongTheEvolvingGiants)
{
    // The four giants of examples/driftsys-giants evolve (first order,
    // Gauss's rings) over 1 Myr, which takes their e and i through a large
    // part of their g5-g6 and s6 cycles (Jupiter's e from about 0.03 to
    // 0.06); bodies at e = 0.1, i = 5 deg ride them. At 11 records 100 kyr
    // apart, the brackets between each body's pairs with every two planets
    // (all six pairs of planets) against the body's first-order perihelion
    // and node rates, and against the pairs' own second-order terms. Under
    // the fixed giants they were 1e-5 to 3e-5 of g (second_order_test.cpp).
    ElementSet giants[4];
    for (int p = 0; p < 4; ++p)
        giants[p] = testsupport::inRadians<ElementSet>(testsupport::GIANTS_J2000[p], DEG);
    const AveragingMethod& rings = *averagingNamed("rings");
    const TrackChoice choice{&rings, IntegrationMethod::RK4, DEFAULT_TOLERANCE, {}};
    const PlanetTrack track(giants, 1.0, choice, 1e6, 250.0);
    ASSERT_TRUE(track.converged());
    double worst[2] = {0.0, 0.0};         // cross over first order: g, s
    double worstOfPairs[2] = {0.0, 0.0};  // cross over the pairs' second order: g, s
    for (double a : {2.15, 2.3, 2.55, 2.75, 3.0}) {
        SCOPED_TRACE(a);
        std::vector<ElementSet> orbits;
        std::vector<double> times;
        evolveUnderTrack(track, choice, ElementSet{a, 0.1, DEG * 5.0, DEG * 60.0, DEG * 120.0, 0.0},
                         1e5, 11, [&](const TrackedRecord& r) {
                             orbits.push_back(r.orbit);
                             times.push_back(r.t);
                         });
        ASSERT_EQ(orbits.size(), 11U);
        for (std::size_t k = 0; k < orbits.size(); ++k) {
            ElementSet planets[4];
            track.at(times[k], planets);
            const Equinoctial x = toEquinoctial(orbits[k]);
            const RateSet first =
                classicalRates(x, rings.fixedPlanets(std::span<const ElementSet>(planets), 1.0)
                                      ->equinoctial(x, Execution{})
                                      .state);
            const RateSet pairs =
                classicalRates(x, secondOrderRates(x, 0.0, GAUSS_K2, 1.0, planets));
            EquinoctialRates sum{};
            for (int j = 0; j < 4; ++j) {
                for (int l = j + 1; l < 4; ++l) {
                    const EquinoctialRates c =
                        secondOrderCrossRates(x, GAUSS_K2, 1.0, planets[j], planets[l]);
                    sum.dkdt += c.dkdt;
                    sum.dhdt += c.dhdt;
                    sum.dpdt += c.dpdt;
                    sum.dqdt += c.dqdt;
                }
            }
            const RateSet cross = classicalRates(x, sum);
            worst[0] = std::max(worst[0], std::fabs(cross.dlperdt / first.dlperdt));
            worst[1] = std::max(worst[1], std::fabs(cross.dlnoddt / first.dlnoddt));
            worstOfPairs[0] = std::max(worstOfPairs[0], std::fabs(cross.dlperdt / pairs.dlperdt));
            worstOfPairs[1] = std::max(worstOfPairs[1], std::fabs(cross.dlnoddt / pairs.dlnoddt));
        }
    }
    std::printf(
        "cross terms / first order: g %.2e, s %.2e; / the pairs' second order: g %.2e, "
        "s %.2e\n",
        worst[0], worst[1], worstOfPairs[0], worstOfPairs[1]);
    // Measured: 3.4e-5 of g and 2.1e-5 of s at most (2.8e-3 and 2.2e-2 of
    // the pairs' own second-order g and s terms): the 1 % goals on g and s
    // need nothing near 1e-4.
    EXPECT_LT(worst[0], 1e-4);
    EXPECT_LT(worst[1], 1e-4);
}

}  // namespace
