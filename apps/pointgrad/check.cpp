// pointgrad --check: the deck as read, with the warnings for its values; a
// deck a run refuses, or cannot read, reported as far as it was read.
#include "pointgrad.h"
#include "textio/args.h"
#include "deckcheck/check.h"
#include "textio/process.h"

namespace pointgrad {

namespace {

std::vector<deckcheck::ReadNames> readNames(int np)
{
    std::vector<deckcheck::ReadNames> n;
    n.push_back({"", {"Mcentral"}, {"Msun"}});
    n.push_back({"body", {"a", "e", "i", "lnod", "lper"}, {"AU", "", "deg", "deg", "deg"}});
    n.push_back({"", {"np"}, {""}});
    for (int p = 1; p <= np; ++p) {
        n.push_back(deckcheck::planetLineNames(p));
    }
    return n;
}

constexpr std::size_t NP_READ = 2;              // np is the third read
constexpr std::size_t LABEL_AFTER_PLANETS = 4;  // no label follows the planets

}  // namespace

void skipPointHeader()
{
    // What the header's free-form write leaves in the I/O state, which a deck
    // failure's report shows.
    textio::IoState& io = textio::ioState();
    io.currentUnit = textio::FILE_UNIT;
    io.reading = false;
    io.formatted = true;
    io.external = true;
    io.currentLayout = "list io";
}

void checkPointDeck(std::span<const secular::RateTermUse> terms)
{
    static textio::DeckTrace trace;
    PointInput input;
    try {
        input = readPointDeck(&trace);
        input.terms.assign(terms.begin(), terms.end());
        const Refusal refusal = refusalOf(input);
        if (refusal.refused()) throw textio::Refusal{refusal.what, refusal.value, refusal.allowed};
    } catch (const textio::DeckStopped&) {
        deckcheck::Report report(PROGRAM, DECK_NAME, trace,
                                 readNames(deckcheck::planetCountOf(trace, NP_READ, MAX_PLANETS)));
        report.addReaderWarnings();
        report.finishStopped(NP_READ, LABEL_AFTER_PLANETS);
    } catch (const textio::Refusal& refusal) {
        deckcheck::Report report(PROGRAM, DECK_NAME, trace,
                                 readNames(deckcheck::planetCountOf(trace, NP_READ, MAX_PLANETS)));
        report.addReaderWarnings();
        report.finishRefused(refusal);
    }
    deckcheck::Report report(PROGRAM, DECK_NAME, trace, readNames(input.planetCount));
    report.addReaderWarnings();
    const deckcheck::Orbit body = deckcheck::orbitOf(trace.reads[1], "the small body");
    deckcheck::warnRetrograde(report, body);
    for (int p = 1; p <= input.planetCount; ++p) {
        const deckcheck::Orbit planet =
            deckcheck::orbitOf(trace.reads[2 + p], "planet " + std::to_string(p));
        deckcheck::warnNegativeMass(report, planet);
        deckcheck::warnCrossing(report, body, planet);
    }
    deckcheck::addTermsSection(report, input.terms);
    report.finish();
}

}  // namespace pointgrad
