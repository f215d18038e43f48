// The deck "driftbody.ent": label, the test body, label, np, label, one
// value read per planet, label, dt and nsteps, label, Mcentral — read
// strictly in that order, then closed before anything is computed.
#include <cmath>
#include <cstdio>
#include <optional>

#include "driftbody.h"
#include "textio/deck.h"
#include "textio/process.h"

namespace driftbody {

namespace {

// A planet is the only orbit this program passes through Kepler's equation:
// an eccentricity of 1 or more, or a longitude of perihelion so large that
// the mean-anomaly reduction would never end, would hang the set-up.
// The deck's degrees go into the message, so that it shows what was written.
std::optional<textio::Refusal> unsolvablePlanet(const secular::BodyTable& bodies,
                                                const RunSettings& settings,
                                                const secular::DegreeElements* deckPlanets)
{
    char what[96];
    for (int p = 1; p <= settings.planets(); ++p) {
        const secular::ElementSet& pl = bodies.slot(planetSlot(p));
        if (!secular::keplerEccentricityAdmissible(pl.e)) {
            std::snprintf(what, sizeof what, "eccentricity of planet %d", p);
            return textio::Refusal{what, pl.e, "Kepler's equation needs |e| < 1"};
        }
        if (!secular::keplerAngleAdmissible(pl.lper)) {
            std::snprintf(what, sizeof what, "longitude of perihelion of planet %d (degrees)", p);
            return textio::Refusal{what, deckPlanets[p - 1].lper,
                                   "at most 1e7 degrees in magnitude"};
        }
    }
    return std::nullopt;
}

textio::Refusal tooManyPlanets(int np)
{
    return {"number of planets", static_cast<double>(np), "at most 15 planets fit the body table"};
}

}  // namespace

void readBodyDeck(secular::BodyTable& bodies, secular::DegreeElements& body, RunSettings& settings,
                  textio::DeckTrace* trace)
{
    // 64 KB of read buffer: static storage, like the core's tables.
    static textio::DeckReader deck;
    deck.trace = trace;
    // Every destination starts at zero, so a null item or a slash leaves 0.
    body = secular::DegreeElements{};
    settings = RunSettings{};
    std::int32_t np = 0;
    secular::DegreeElements deckPlanets[MAX_PLANETS] = {};

    textio::openDeck(deck, DECK_NAME);
    textio::readLabel(deck);
    // The test body stays in degrees, unconverted: the first step
    // normalises it and only then is it loaded into slot 1.
    textio::readValues(deck, body.a, body.e, body.i, body.lnod, body.lper);
    textio::readLabel(deck);
    textio::readValues(deck, np);
    // Refused before any further read: nothing can be stored past the body
    // table, and a deck cut short after np is refused, not failed.
    if (np > MAX_PLANETS) {
        textio::refuseRead(PROGRAM, tooManyPlanets(np), trace != nullptr);
    }
    textio::readLabel(deck);
    for (int p = 1; p <= np; ++p) {
        secular::DegreeElements& pl = deckPlanets[p - 1];
        textio::readValues(deck, pl.a, pl.e, pl.i, pl.lnod, pl.lper, pl.m);
        bodies.slot(planetSlot(p)) = secular::coreElements(pl);
    }
    textio::readLabel(deck);
    textio::readValues(deck, settings.dt, settings.nsteps);
    textio::readLabel(deck);
    textio::readValues(deck, settings.Mcentral);
    textio::closeDeck(deck);
    settings.np = np;

    if (const auto why = unsolvablePlanet(bodies, settings, deckPlanets)) {
        textio::refuseRead(PROGRAM, *why, trace != nullptr);
    }
    if (const auto why = ratelessBody(body, settings)) {
        textio::refuseRead(PROGRAM, *why, trace != nullptr);
    }
}

std::optional<textio::Refusal> ratelessBody(const secular::DegreeElements& test,
                                            const RunSettings& settings)
{
    if (settings.nsteps < 1) return std::nullopt;  // no rate is computed
    // The mean motion divides by sqrt(M) and by a^1.5, and the test body's
    // own orbit is sampled through Kepler's equation.
    if (!(test.a > 0.0) || !std::isfinite(test.a)) {
        return textio::Refusal{"semi-major axis of the test body (AU)", test.a,
                               "the rates need a positive, finite a"};
    }
    if (!secular::keplerEccentricityAdmissible(test.e)) {
        return textio::Refusal{"eccentricity of the test body", test.e,
                               "Kepler's equation needs |e| < 1"};
    }
    if (!(settings.Mcentral > 0.0) || !std::isfinite(settings.Mcentral)) {
        return textio::Refusal{"central mass (solar masses)", settings.Mcentral,
                               "the rates need a positive, finite mass"};
    }
    return std::nullopt;
}

std::optional<textio::Refusal> setUpBodyRun(BodyRun& run, const secular::DegreeElements& body,
                                            const secular::DegreeElements* planets, int np,
                                            double dt, std::int32_t nsteps, double Mcentral)
{
    // readBodyDeck's order: the planet count, then the planets' orbits and
    // the body's rates once everything is in.
    if (np > MAX_PLANETS) {
        return tooManyPlanets(np);
    }
    run.body = body;
    run.body.m = 0.0;
    run.settings = RunSettings{};
    run.settings.np = np;
    run.settings.dt = dt;
    run.settings.nsteps = nsteps;
    run.settings.Mcentral = Mcentral;
    for (int p = 1; p <= np; ++p) {
        run.core.bodies.slot(planetSlot(p)) = secular::coreElements(planets[p - 1]);
    }
    if (const auto why = unsolvablePlanet(run.core.bodies, run.settings, planets)) {
        return why;
    }
    if (const auto why = ratelessBody(run.body, run.settings)) {
        return why;
    }
    preparePlanets(run.core, run.settings);
    return std::nullopt;
}

}  // namespace driftbody
