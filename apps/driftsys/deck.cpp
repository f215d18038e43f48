// The deck "driftsys.ent": label, np, label, one line per planet, label,
// dt and nsteps, label, Mcentral — read strictly in that order.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "driftsys.h"
#include "secular/constants.h"
#include "textio/deck.h"
#include "textio/args.h"
#include "textio/process.h"

namespace driftsys {

namespace {

textio::Refusal tooManyPlanets(int np)
{
    return {"number of planets", static_cast<double>(np), "at most 16 planets fit the body table"};
}

}  // namespace

void readSystemDeck(PlanetTable& planets, RunSettings& settings, textio::DeckTrace* trace)
{
    // 64 KB of read buffer: static storage, like the core's tables.
    static textio::DeckReader deck;
    deck.trace = trace;
    // Every destination starts at zero, so a null item or a slash leaves 0.
    planets = PlanetTable{};
    settings = RunSettings{};
    std::int32_t np = 0;

    textio::openDeck(deck, DECK_NAME);
    textio::readLabel(deck);
    textio::readValues(deck, np);
    // Refused before any further read, so nothing can be written past the
    // table and a deck cut short after np is still refused, not failed.
    if (np > MAX_PLANETS) {
        textio::refuseRead(PROGRAM, tooManyPlanets(np), trace != nullptr);
    }
    textio::readLabel(deck);
    for (int p = 1; p <= np; ++p) {
        // Degrees as written: the normalisation of step 1 puts them right.
        secular::DegreeElements& pl = planets.planet(p);
        textio::readValues(deck, pl.a, pl.e, pl.i, pl.lnod, pl.lper, pl.m);
    }
    textio::readLabel(deck);
    textio::readValues(deck, settings.dt, settings.nsteps);
    textio::readLabel(deck);
    textio::readValues(deck, settings.Mcentral);
    textio::closeDeck(deck);
    planets.np = np;
    if (const auto why = ratelessSystem(planets, settings)) {
        textio::refuseRead(PROGRAM, *why, trace != nullptr);
    }
}

std::optional<textio::Refusal> ratelessSystem(const PlanetTable& planets,
                                              const RunSettings& settings)
{
    if (settings.nsteps < 1 || planets.np < 1) return std::nullopt;  // no rate is computed
    // The mean motions divide by sqrt(M) and by a^1.5, and Lagrange's
    // equations by sqrt(1 - e^2) (Murray & Dermott 1999, eqs. 6.145-6.150):
    // at e = 1 or beyond the orbit is not bound, the true-anomaly samples
    // have no finite distances, and every record from the second on would
    // be not-a-number.
    char what[64];
    for (int p = 1; p <= planets.np; ++p) {
        const double a = planets.planet(p).a;
        if (!(a > 0.0) || !std::isfinite(a)) {
            std::snprintf(what, sizeof what, "semi-major axis of planet %d (AU)", p);
            return textio::Refusal{what, a, "the rates need a positive, finite a"};
        }
        const double e = planets.planet(p).e;
        if (!secular::keplerEccentricityAdmissible(e)) {
            std::snprintf(what, sizeof what, "eccentricity of planet %d", p);
            return textio::Refusal{what, e, "the rates need a bound orbit, |e| < 1"};
        }
    }
    if (!(settings.Mcentral > 0.0) || !std::isfinite(settings.Mcentral)) {
        return textio::Refusal{"central mass (solar masses)", settings.Mcentral,
                               "the rates need a positive, finite mass"};
    }
    return std::nullopt;
}

std::optional<textio::Refusal> setUpSystemRun(SystemRun& run,
                                              const secular::DegreeElements* planets, int np,
                                              double dt, std::int32_t nsteps, double Mcentral)
{
    // readSystemDeck's order: the planet count first, the rates once
    // everything is in; then the start of main: zero rates, clock 0.
    if (np > MAX_PLANETS) {
        return tooManyPlanets(np);
    }
    run.planets = PlanetTable{};
    for (int p = 1; p <= np; ++p) {
        run.planets.planet(p) = planets[p - 1];
    }
    run.planets.np = np;
    run.settings = RunSettings{dt, nsteps, Mcentral};
    if (const auto why = ratelessSystem(run.planets, run.settings)) {
        return why;
    }
    for (secular::RateSet& r : run.rates) {
        r = secular::RateSet{};
    }
    run.t = 0.0;
    run.lastRsec = 0.0;
    run.stepsDone = 0;
    return std::nullopt;
}

std::optional<textio::Refusal> termRefusalOfPlanets(const PlanetTable& planets,
                                                    const RunSettings& settings,
                                                    std::span<const secular::RateTermUse> terms)
{
    if (terms.empty()) return std::nullopt;
    for (int p = 1; p <= planets.np; ++p) {
        std::vector<secular::ElementSet> others;
        for (int q = 1; q <= planets.np; ++q) {
            if (q != p) others.push_back(secular::coreElements(planets.planet(q)));
        }
        if (auto why = textio::termRefusal(terms, secular::coreElements(planets.planet(p)),
                                           settings.Mcentral, true, "planet " + std::to_string(p),
                                           others)) {
            return why;
        }
    }
    return std::nullopt;
}

}  // namespace driftsys
