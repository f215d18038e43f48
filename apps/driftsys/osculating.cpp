// driftsys --osculating: a deck of heliocentric osculating elements turned
// into the mean elements the secular theory evolves.
//
// The two differ by the short-period terms of the first order in the
// masses, z_osc = z_mean + {z, chi1}(z_mean), with chi1 the generator that
// averages the mean longitudes out of each pair's interaction (Morbidelli
// 2002, Modern Celestial Mechanics, sec. 2.5; docs/manual/second-order.md,
// eq. 9): the heliocentric velocities are first turned into the canonical
// ones of the barycentric momenta, then the series is inverted by
// fixed-point iteration (secular::meanFromHeliocentric, the conversion of
// Python's secdrift.mean_elements, bit for bit). The terms turn with the
// mean longitudes, which the deck does not hold: the user gives them.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driftsys.h"
#include "secular/constants.h"
#include "secular/records.h"
#include "secular/second_order.h"

namespace driftsys {

namespace {

// Each divisor k.n of chi1 must stand clear of its harmonic's resonance,
// as the second-order term demands of the same divisors
// (secular/second_order.h): inside a libration zone the series in the
// masses diverges and the "mean" elements would be wild.
std::optional<textio::Refusal> commensurabilityOf(const PlanetTable& planets,
                                                  const RunSettings& settings)
{
    for (int p = 1; p <= planets.np; ++p) {
        std::vector<secular::ElementSet> others;
        for (int q = 1; q <= planets.np; ++q) {
            if (q != p) others.push_back(secular::coreElements(planets.planet(q)));
        }
        const secular::ElementSet own = secular::coreElements(planets.planet(p));
        const double gm = secular::GAUSS_K2 * (settings.Mcentral + own.m);
        const secular::BodyCommensurability near = secular::nearestCommensurabilityOf(
            secular::toEquinoctial(own), own.m, gm, settings.Mcentral, others);
        if (near.other < 0 || near.ratio <= secular::SECOND_ORDER_MAX_WIDTH_RATIO) continue;
        const secular::Commensurability& c = near.nearest;
        const double arcsecPerYear = secular::DAYS_PER_YEAR * 206264.80624709636;
        char what[240];
        std::snprintf(what, sizeof what,
                      "the resonance half-width w = %.4g\"/yr over the divisor |k.n| = %.4g\"/yr "
                      "at k = (%d, %d) towards the massive body at a = %.6g AU of planet %d",
                      near.width * arcsecPerYear, std::fabs(c.divisor) * arcsecPerYear, c.k1, c.k2,
                      others[static_cast<std::size_t>(near.other)].a, p);
        char allowed[200];
        std::snprintf(allowed, sizeof allowed,
                      "--osculating needs it at most %g to turn osculating elements into mean "
                      "ones (the pair is at or inside a mean-motion resonance)",
                      secular::SECOND_ORDER_MAX_WIDTH_RATIO);
        return textio::Refusal{what, near.ratio, allowed};
    }
    return std::nullopt;
}

}  // namespace

std::optional<textio::Refusal> meanFromOsculatingDeck(PlanetTable& planets,
                                                      const RunSettings& settings,
                                                      std::span<const double> longitudes)
{
    const int np = planets.np > 0 ? planets.np : 0;
    if (static_cast<std::size_t>(np) != longitudes.size()) {
        return textio::Refusal{"the number of mean longitudes --longitudes gives",
                               static_cast<double>(longitudes.size()),
                               "--osculating needs one for each of the deck's " +
                                   std::to_string(np) + " planets, in deck order"};
    }
    char what[96];
    for (int p = 1; p <= np; ++p) {
        const double m = planets.planet(p).m;
        if (!(m > 0.0) || !std::isfinite(m)) {
            std::snprintf(what, sizeof what, "mass of planet %d (solar masses)", p);
            return textio::Refusal{what, m,
                                   "--osculating needs a positive mass: the short-period terms "
                                   "are the planets' on each other"};
        }
    }
    if (np == 0) return std::nullopt;
    if (!(settings.Mcentral > 0.0) || !std::isfinite(settings.Mcentral)) {
        return textio::Refusal{"central mass (solar masses)", settings.Mcentral,
                               "--osculating needs a positive, finite mass"};
    }
    if (auto why = commensurabilityOf(planets, settings)) return why;
    std::vector<secular::OrbitAtEpoch> given(static_cast<std::size_t>(np));
    for (int p = 1; p <= np; ++p) {
        given[static_cast<std::size_t>(p - 1)] = {secular::coreElements(planets.planet(p)),
                                                  secular::DEG * longitudes[p - 1]};
    }
    const std::vector<secular::OrbitAtEpoch> mean =
        secular::meanFromHeliocentric(given, settings.Mcentral);
    for (int p = 1; p <= np; ++p) {
        const secular::ElementSet& o = mean[static_cast<std::size_t>(p - 1)].orbit;
        // Degrees as secdrift.mean_elements gives them: the node and the
        // perihelion in 0..360, the inclination as it is.
        secular::DegreeElements& pl = planets.planet(p);
        const secular::DegreeElements converted{o.a,
                                                o.e,
                                                o.i / secular::DEG,
                                                std::fmod(o.lnod / secular::DEG + 360.0, 360.0),
                                                std::fmod(o.lper / secular::DEG + 360.0, 360.0),
                                                o.m};
        if (!(converted.a > 0.0) || !std::isfinite(converted.a) ||
            !secular::keplerEccentricityAdmissible(converted.e) || !std::isfinite(converted.i) ||
            !std::isfinite(converted.lnod) || !std::isfinite(converted.lper)) {
            std::snprintf(what, sizeof what, "mean eccentricity of planet %d from --osculating", p);
            return textio::Refusal{what, converted.e,
                                   "the run needs a bound mean orbit, |e| < 1, of finite "
                                   "elements"};
        }
        pl = converted;
    }
    return std::nullopt;
}

}  // namespace driftsys
