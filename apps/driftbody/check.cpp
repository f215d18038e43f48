// driftbody --check: the deck as read, with the warnings for its values; a
// deck a run refuses, or cannot read, reported as far as it was read.
#include <cmath>
#include <string>
#include <vector>

#include "deckcheck/check.h"
#include "driftbody.h"
#include "secular/invariants.h"
#include "textio/args.h"
#include "textio/invariants_report.h"

namespace driftbody {

namespace {

// Reads in deck order: test body, np, one per planet, dt nsteps, Mcentral.
std::vector<deckcheck::ReadNames> readNames(int planets)
{
    std::vector<deckcheck::ReadNames> n;
    n.push_back({"test body", {"a", "e", "i", "lnod", "lper"}, {"AU", "", "deg", "deg", "deg"}});
    n.push_back({"", {"np"}, {""}});
    for (int p = 1; p <= planets; ++p) {
        n.push_back(deckcheck::planetLineNames(p));
    }
    n.push_back({"", {"dt", "nsteps"}, {"yr", ""}});
    n.push_back({"", {"Mcentral"}, {"Msun"}});
    return n;
}

constexpr std::size_t NP_READ = 1;              // np is the second read
constexpr std::size_t LABEL_AFTER_PLANETS = 3;  // and the fourth label follows the planets

}  // namespace

void checkBodyDeck(secular::BodyTable& bodies, secular::DegreeElements& deckBody,
                   RunSettings& settings, const std::string& method,
                   std::span<const secular::RateTermUse> terms,
                   const secular::AveragingMethod* reportUnder, bool evolvingPlanets)
{
    static textio::DeckTrace trace;
    try {
        readBodyDeck(bodies, deckBody, settings, &trace);
        // As a run refuses it (main.cpp): the terms of pairs see the planets.
        std::vector<secular::ElementSet> planets;
        for (int s = FIRST_PLANET_SLOT; s <= settings.lastPlanetSlot(); ++s) {
            planets.push_back(bodies.slot(s));
        }
        if (auto why = textio::termRefusal(terms, secular::coreElements(deckBody),
                                           settings.Mcentral, false, "the test body", planets)) {
            throw *why;
        }
    } catch (const textio::DeckStopped&) {
        deckcheck::Report report(PROGRAM, DECK_NAME, trace,
                                 readNames(deckcheck::planetCountOf(trace, NP_READ, MAX_PLANETS)));
        report.addReaderWarnings();
        report.finishStopped(NP_READ, LABEL_AFTER_PLANETS);
    } catch (const textio::Refusal& refusal) {
        deckcheck::Report report(PROGRAM, DECK_NAME, trace,
                                 readNames(deckcheck::planetCountOf(trace, NP_READ, MAX_PLANETS)));
        report.addReaderWarnings();
        report.checkPlanetCount(NP_READ, LABEL_AFTER_PLANETS);
        report.finishRefused(refusal);
    }
    const int np = settings.planets();
    deckcheck::Report report(PROGRAM, DECK_NAME, trace, readNames(np));
    report.addReaderWarnings();
    report.checkPlanetCount(NP_READ, LABEL_AFTER_PLANETS);

    const deckcheck::Orbit body = deckcheck::orbitOf(trace.reads[0], "the test body");
    std::vector<deckcheck::Orbit> planets;
    for (int p = 1; p <= np; ++p) {
        planets.push_back(deckcheck::orbitOf(trace.reads[1 + p], "planet " + std::to_string(p)));
    }
    if (settings.nsteps >= 1) {
        deckcheck::warnSingularElements(report, body, PROGRAM, method);
        deckcheck::warnRetrograde(report, body, PROGRAM, method);
    }
    for (const deckcheck::Orbit& planet : planets) {
        deckcheck::warnNegativeMass(report, planet);
        deckcheck::warnCrossing(report, body, planet);
    }
    if (settings.nsteps >= 1) {
        // The planets stay fixed: the test body's own free precession is the
        // only secular cycle of the run.
        const double A = deckcheck::testBodyFrequency(body.a, settings.Mcentral, planets);
        const std::size_t dtRead = trace.reads.size() - 2;
        deckcheck::warnLongStep(report, report.lineOf(dtRead, 0), settings.dt, {A}, "the test body",
                                method);
    }
    deckcheck::addTermsSection(report, terms);
    if (reportUnder != nullptr) {
        // What --report takes as the start of a run of this deck.
        std::vector<secular::ElementSet> fixed;
        for (int s = FIRST_PLANET_SLOT; s <= settings.lastPlanetSlot(); ++s) {
            fixed.push_back(bodies.slot(s));
        }
        const secular::ElementSet orbit = secular::coreElements(deckBody);
        const secular::BodyEvaluation at =
            reportUnder->fixedPlanets(fixed, settings.Mcentral)->classical(orbit, {});
        double n[3];
        secular::invariableAxis(fixed, settings.Mcentral, n);
        const secular::BodyInvariants start = secular::bodyInvariants(
            orbit, settings.Mcentral, at.converged ? at.Rsec : NAN, fixed, terms, n);
        std::vector<std::string> lines{
            std::string("Conserved quantities at the deck's start (--report; ") +
                reportUnder->name + " average):",
            "  test body: " + textio::bodyInvariantsText(start)};
        if (evolvingPlanets) {
            lines.push_back("  planets: " +
                            textio::systemInvariantsText(secular::systemInvariantsUnder(
                                *reportUnder, fixed, settings.Mcentral, terms)));
        }
        report.addSection(lines);
    }
    report.finish();
}

}  // namespace driftbody
