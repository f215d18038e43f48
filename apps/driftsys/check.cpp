// driftsys --check: the deck as read, with the warnings for its values; a
// deck a run refuses, or cannot read, reported as far as it was read.
#include <cstdio>
#include <string>
#include <vector>

#include "deckcheck/check.h"
#include "driftsys.h"
#include "secular/invariants.h"
#include "textio/args.h"
#include "textio/invariants_report.h"

namespace driftsys {

namespace {

// Reads in deck order: np, one per planet, dt nsteps, Mcentral.
std::vector<deckcheck::ReadNames> readNames(int planets)
{
    std::vector<deckcheck::ReadNames> n;
    n.push_back({"", {"np"}, {""}});
    for (int p = 1; p <= planets; ++p) {
        n.push_back(deckcheck::planetLineNames(p));
    }
    n.push_back({"", {"dt", "nsteps"}, {"yr", ""}});
    n.push_back({"", {"Mcentral"}, {"Msun"}});
    return n;
}

constexpr std::size_t NP_READ = 0;              // np is the first read
constexpr std::size_t LABEL_AFTER_PLANETS = 2;  // and the third label follows the planets

}  // namespace

void checkSystemDeck(PlanetTable& table, RunSettings& settings, const std::string& method,
                     std::span<const secular::RateTermUse> terms,
                     const secular::AveragingMethod* reportUnder,
                     const std::vector<double>* osculatingLongitudes)
{
    static textio::DeckTrace trace;
    try {
        readSystemDeck(table, settings, &trace);
        // As a run converts it (main.cpp): the deck's osculating elements.
        if (osculatingLongitudes != nullptr) {
            if (auto why = meanFromOsculatingDeck(table, settings, *osculatingLongitudes)) {
                throw *why;
            }
        }
        // As a run refuses it (main.cpp): a term that cannot act on a planet.
        if (auto why = termRefusalOfPlanets(table, settings, terms)) throw *why;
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
    const int np = table.np > 0 ? table.np : 0;
    deckcheck::Report report(PROGRAM, DECK_NAME, trace, readNames(np));
    report.addReaderWarnings();
    report.checkPlanetCount(NP_READ, LABEL_AFTER_PLANETS);

    std::vector<deckcheck::Orbit> planets;
    for (int p = 1; p <= np; ++p) {
        const secular::DegreeElements& pl = table.planet(p);
        deckcheck::Orbit o;
        o.who = "planet " + std::to_string(p);
        o.line = report.lineOf(static_cast<std::size_t>(p), 0);
        o.a = pl.a;
        o.e = pl.e;
        o.i = pl.i;  // degrees as read
        o.m = pl.m;
        o.lnod = pl.lnod;
        o.lper = pl.lper;
        planets.push_back(o);
    }
    for (const deckcheck::Orbit& o : planets) {
        if (settings.nsteps >= 1) {
            deckcheck::warnSingularElements(report, o, PROGRAM, method);
            deckcheck::warnRetrograde(report, o, PROGRAM, method);
        }
        deckcheck::warnNegativeMass(report, o);
    }
    for (std::size_t j = 0; j < planets.size(); ++j) {
        for (std::size_t k = j + 1; k < planets.size(); ++k) {
            deckcheck::warnCrossing(report, planets[j], planets[k]);
        }
    }
    if (settings.nsteps >= 1) {
        const std::size_t dtRead = trace.reads.size() - 2;
        deckcheck::warnLongStep(report, report.lineOf(dtRead, 0), settings.dt,
                                deckcheck::systemFrequencies(settings.Mcentral, planets),
                                "the planets' free modes", method);
    }
    report.addSection(
        deckcheck::modeSection(deckcheck::laplaceLagrangeModes(settings.Mcentral, planets)));
    deckcheck::addTermsSection(report, terms);
    if (osculatingLongitudes != nullptr && np > 0) {
        std::vector<std::string> lines{
            "--osculating: the deck read as heliocentric osculating elements at the mean",
            "longitudes given; the mean elements the run starts from (AU, degrees):"};
        for (int p = 1; p <= np; ++p) {
            const secular::DegreeElements& pl = table.planet(p);
            char text[160];
            std::snprintf(text, sizeof text,
                          "  planet %d  a %.9f  e %.9f  i %.7f  lnod %.7f  lper %.7f", p, pl.a,
                          pl.e, pl.i, pl.lnod, pl.lper);
            lines.emplace_back(text);
        }
        report.addSection(lines);
    }
    if (reportUnder != nullptr) {
        // What --report would print at the start of a run of this deck.
        const secular::SystemInvariants start = secular::systemInvariantsUnder(
            *reportUnder, planetElements(table), settings.Mcentral, terms);
        report.addSection({std::string("Conserved quantities at the deck's start (--report; ") +
                               reportUnder->name + " average):",
                           "  " + textio::systemInvariantsText(start)});
    }
    report.finish();
}

}  // namespace driftsys
