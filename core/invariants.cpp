// The conserved quantities of a planetary system's secular evolution
// (secular/invariants.h for the formulas).
#include "secular/invariants.h"

#include <cmath>
#include <vector>

#include "secular/constants.h"

namespace secular {

SystemInvariants systemInvariants(std::span<const ElementSet> bodies, double centralMass,
                                  std::span<const double> Rsec, std::span<const RateTermUse> terms)
{
    SystemInvariants out;
    double interaction = 0.0, own = 0.0;
    for (std::size_t p = 0; p < bodies.size(); ++p) {
        const ElementSet& b = bodies[p];
        const double gm = GAUSS_K2 * (centralMass + b.m);
        const double Lambda = b.m * std::sqrt(gm * b.a);
        const double G = Lambda * std::sqrt((1.0 - b.e) * (1.0 + b.e));
        const double si = std::sin(b.i), ci = std::cos(b.i);
        out.L[0] += G * (si * std::sin(b.lnod));
        out.L[1] += G * (-si * std::cos(b.lnod));
        out.L[2] += G * ci;
        out.amd += Lambda - G * ci;
        interaction += b.m * Rsec[p];
        if (terms.empty()) continue;
        std::vector<ElementSet> others;
        for (std::size_t q = 0; q < bodies.size(); ++q) {
            if (q != p) others.push_back(bodies[q]);
        }
        const TermBody body = termBody(b, centralMass, true, others);
        for (const RateTermUse& use : terms) {
            if (use.term->potential == nullptr) {
                out.energyComplete = false;
                continue;
            }
            own += b.m * use.term->potential(body, use.parameters);
        }
    }
    out.energy = -0.5 * interaction + own;
    return out;
}

}  // namespace secular
