// Proper frequencies and elements of a body under evolving planets
// (secular/proper.h): the free terms of the frequency analysis of its z and
// zeta, told from the forced ones at the planets' measured modes.
#include "secular/proper.h"

#include <cmath>
#include <limits>

namespace secular {

ProperElements properElements(const std::vector<FrequencyTerm>& zTerms,
                              const std::vector<FrequencyTerm>& zetaTerms,
                              std::span<const double> gModes, std::span<const double> sModes,
                              double tolerance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ProperElements p;
    p.z = properTerms(zTerms, gModes, tolerance);
    p.zeta = properTerms(zetaTerms, sModes, tolerance);
    p.gFound = p.z.found;
    p.sFound = p.zeta.found;
    p.g = p.gFound ? p.z.proper.frequency : nan;
    p.dg = p.gFound ? p.z.proper.frequencyError : nan;
    p.e = p.gFound ? p.z.proper.modulus : nan;
    p.de = p.gFound ? p.z.proper.modulusError : nan;
    p.s = p.sFound ? p.zeta.proper.frequency : nan;
    p.ds = p.sFound ? p.zeta.proper.frequencyError : nan;
    // zeta's amplitude is A = sin(i_p/2): sin i_p = 2 sin(i_p/2) cos(i_p/2)
    // = 2 A sqrt(1 - A^2), and its estimate |d sin i_p / dA| dA.
    const double A = p.sFound ? p.zeta.proper.modulus : nan;
    const double dA = p.sFound ? p.zeta.proper.modulusError : nan;
    p.sini = 2.0 * A * std::sqrt(1.0 - A * A);
    p.dsini = std::fabs(2.0 * (1.0 - 2.0 * A * A) / std::sqrt(1.0 - A * A)) * dA;
    return p;
}

std::complex<double> eccentricitySignal(const ElementSet& orbit)
{
    return std::polar(orbit.e, orbit.lper);
}

std::complex<double> inclinationSignal(const ElementSet& orbit)
{
    return std::polar(std::sin(0.5 * orbit.i), orbit.lnod);
}

TrackModes measureTrackModes(const PlanetTrack& track, double dt, std::int64_t records,
                             const FrequencyOptions& options)
{
    const int np = track.planets();
    const std::size_t n = static_cast<std::size_t>(records);
    std::vector<std::vector<std::complex<double>>> z(static_cast<std::size_t>(np)),
        zeta(static_cast<std::size_t>(np));
    for (int p = 0; p < np; ++p) {
        z[static_cast<std::size_t>(p)].reserve(n);
        zeta[static_cast<std::size_t>(p)].reserve(n);
    }
    std::vector<ElementSet> planets(static_cast<std::size_t>(np));
    double t = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0) t = t + dt;  // repeated addition, as the bodies' records
        track.at(t, planets.data());
        for (int p = 0; p < np; ++p) {
            const ElementSet& o = planets[static_cast<std::size_t>(p)];
            z[static_cast<std::size_t>(p)].push_back(eccentricitySignal(o));
            zeta[static_cast<std::size_t>(p)].push_back(inclinationSignal(o));
        }
    }
    std::vector<std::vector<FrequencyTerm>> zTerms, zetaTerms;
    for (int p = 0; p < np; ++p) {
        zTerms.push_back(analyseFrequencies(0.0, dt, z[static_cast<std::size_t>(p)], options));
        zetaTerms.push_back(
            analyseFrequencies(0.0, dt, zeta[static_cast<std::size_t>(p)], options));
    }
    const double resolution = frequencyResolution(dt, n);
    TrackModes m;
    m.gTerms = matchModes(zTerms, resolution);
    m.sTerms = matchModes(zetaTerms, resolution);
    for (const MeasuredMode& mode : m.gTerms)
        m.g.push_back(mode.term.frequency);
    for (const MeasuredMode& mode : m.sTerms)
        m.s.push_back(mode.term.frequency);
    return m;
}

ProperElements properUnderTrack(const PlanetTrack& track, const TrackChoice& choice,
                                const ElementSet& body, double dt, std::int64_t records,
                                const TrackModes& modes, const FrequencyOptions& options,
                                const Execution& how)
{
    const std::size_t n = static_cast<std::size_t>(records);
    std::vector<std::complex<double>> z, zeta;
    z.reserve(n);
    zeta.reserve(n);
    evolveUnderTrack(
        track, choice, body, dt, records,
        [&](const TrackedRecord& r) {
            const ElementSet& o = r.orbit;
            if (!(std::isfinite(o.e) && o.e < 1.0 && std::isfinite(o.i) && std::isfinite(o.lnod) &&
                  std::isfinite(o.lper))) {
                throw NotBound{r.t};
            }
            z.push_back(eccentricitySignal(o));
            zeta.push_back(inclinationSignal(o));
        },
        how, true);
    const std::vector<FrequencyTerm> zTerms = analyseFrequencies(0.0, dt, z, options);
    const std::vector<FrequencyTerm> zetaTerms = analyseFrequencies(0.0, dt, zeta, options);
    return properElements(zTerms, zetaTerms, modes.g, modes.s, frequencyResolution(dt, n));
}

}  // namespace secular
