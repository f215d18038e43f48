// The conserved quantities of a planetary system's secular evolution
// (secular/invariants.h for the formulas).
#include "secular/invariants.h"

#include <cmath>
#include <limits>
#include <memory>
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
        if (p < Rsec.size()) interaction += b.m * Rsec[p];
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

SystemInvariants systemInvariantsUnder(const AveragingMethod& averaging,
                                       std::span<const ElementSet> bodies, double centralMass,
                                       std::span<const RateTermUse> terms, const Execution& how)
{
    std::vector<double> Rsec(bodies.size(), 0.0);
    if (!bodies.empty()) {
        const std::unique_ptr<MutualRates> averaged = averaging.mutual(bodies, centralMass);
        std::vector<BodyEvaluation> at(bodies.size());
        averaged->classical(bodies, at.data(), how);
        for (std::size_t p = 0; p < bodies.size(); ++p) {
            Rsec[p] = at[p].converged ? at[p].Rsec : std::numeric_limits<double>::quiet_NaN();
        }
    }
    return systemInvariants(bodies, centralMass, Rsec, terms);
}

void invariableAxis(std::span<const ElementSet> planets, double centralMass, double n[3])
{
    const SystemInvariants s = systemInvariants(planets, centralMass, {}, {});
    const double size = std::sqrt(s.L[0] * s.L[0] + s.L[1] * s.L[1] + s.L[2] * s.L[2]);
    if (!(size > 0.0)) {
        n[0] = 0.0;
        n[1] = 0.0;
        n[2] = 1.0;
        return;
    }
    for (int c = 0; c < 3; ++c) {
        n[c] = s.L[c] / size;
    }
}

bool axisymmetricPlanets(std::span<const ElementSet> planets)
{
    for (const ElementSet& p : planets) {
        if (p.e != 0.0) return false;
        const ElementSet& first = planets[0];
        const bool samePlane =
            (p.i == first.i && p.lnod == first.lnod) || (p.i == 0.0 && first.i == 0.0);
        if (!samePlane) return false;
    }
    return true;
}

BodyInvariants bodyInvariants(const ElementSet& body, double centralMass, double Rsec,
                              std::span<const ElementSet> planets,
                              std::span<const RateTermUse> terms, const double n[3])
{
    BodyInvariants out;
    const double G = std::sqrt(GAUSS_K2 * centralMass * body.a * ((1.0 - body.e) * (1.0 + body.e)));
    const double si = std::sin(body.i), ci = std::cos(body.i);
    out.h[0] = G * (si * std::sin(body.lnod));
    out.h[1] = G * (-si * std::cos(body.lnod));
    out.h[2] = G * ci;
    out.hAxis = (out.h[0] * n[0] + out.h[1] * n[1]) + out.h[2] * n[2];
    double own = 0.0;
    if (!terms.empty()) {
        const TermBody at = termBody(body, centralMass, false, planets);
        for (const RateTermUse& use : terms) {
            if (use.term->potential == nullptr) {
                out.energyComplete = false;
                continue;
            }
            own += use.term->potential(at, use.parameters);
        }
    }
    out.energy = -Rsec + own;
    return out;
}

}  // namespace secular
