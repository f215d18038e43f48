// pointgrad --check: the deck as read, with the warnings for its values.
#include "pointgrad.h"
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

void checkPointDeck(const textio::DeckTrace& trace, const PointInput& input)
{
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
